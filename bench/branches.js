// Nested if and switch on a counter.
var n = 0;
for (var i = 1; i <= 100000; i++) {
  var m = i % 7;
  if (m < 3) {
    if (m == 0) {
      n = n + 1;
    } else {
      n = n + 2;
    }
  } else {
    switch (m) {
      case 3:
        n = n + 3;
        break;
      case 4:
      case 5:
        n = n + 4;
        break;
      case 6:
        n = n - 1;
        break;
    }
  }
}
