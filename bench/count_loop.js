// A counted integer loop.
var total = 0;
for (var i = 1; i <= 30000; i++) {
  total = total + i;
}
