' The 100,000 lines of a text file read with FileSystemObject.
Set fso = CreateObject("Scripting.FileSystemObject")
Set f = fso.OpenTextFile("lines.txt", 1)
n = 0
Do Until f.AtEndOfStream
  line = f.ReadLine
  n = n + 1
Loop
f.Close
