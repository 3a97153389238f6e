// Array elements read and written in a loop.
var a = new Array(1000);
for (var i = 0; i <= 999; i++) {
  a[i] = i;
}
for (var k = 1; k <= 50; k++) {
  for (var i = 0; i <= 999; i++) {
    a[i] = a[i] + 1;
  }
}
