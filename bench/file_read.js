// The 100,000 lines of a text file read with FileSystemObject.
var fso = new ActiveXObject("Scripting.FileSystemObject");
var f = fso.OpenTextFile("lines.txt", 1);
var n = 0;
while (!f.AtEndOfStream) {
  var line = f.ReadLine();
  n++;
}
f.Close();
