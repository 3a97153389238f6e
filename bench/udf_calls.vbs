' Calls of a one-line user-defined function.
Function Twice(x)
  Twice = x * 2
End Function
n = 0
For i = 1 To 50000
  n = n + Twice(i)
Next
