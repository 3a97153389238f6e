// Searching, cutting, case and length of a text, once a round.
var t = "The quick brown fox jumps over the lazy dog";
var n = 0;
for (var i = 1; i <= 20000; i++) {
  var p = t.indexOf("fox") + 1;
  var w = t.substr(p - 1, 3);
  var u = w.toUpperCase();
  n = n + u.length;
}
