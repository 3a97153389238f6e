' Array elements read and written in a loop.
Dim a(999)
For i = 0 To 999
  a(i) = i
Next
For k = 1 To 50
  For i = 0 To 999
    a(i) = a(i) + 1
  Next
Next
