// A counted integer loop.
var total = 0;
for (var i = 1; i <= 300000; i++) {
  total = total + i;
}
