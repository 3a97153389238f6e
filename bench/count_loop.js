// A counted loop with integer arithmetic.
var s = 0;
for (var i = 1; i <= 300000; i++) {
  s = s + i % 7;
}
