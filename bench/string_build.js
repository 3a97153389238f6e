// A string built by concatenation, one piece a round.
var s = "";
for (var i = 1; i <= 20000; i++) {
  s = s + "ab";
}
var n = s.length;
