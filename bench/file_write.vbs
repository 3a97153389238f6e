' 100,000 lines written to a text file with FileSystemObject.
Set fso = CreateObject("Scripting.FileSystemObject")
Set f = fso.CreateTextFile("written.txt", True)
For i = 1 To 100000
  f.WriteLine "line of the text file"
Next
f.Close
