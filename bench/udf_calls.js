// Calls of a one-line user-defined function.
function twice(x) {
  return x * 2;
}
var n = 0;
for (var i = 1; i <= 50000; i++) {
  n = n + twice(i);
}
