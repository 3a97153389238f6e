// 100,000 lines written to a text file with FileSystemObject.
var fso = new ActiveXObject("Scripting.FileSystemObject");
var f = fso.CreateTextFile("written.txt", true);
for (var i = 1; i <= 100000; i++) {
  f.WriteLine("line of the text file");
}
f.Close();
