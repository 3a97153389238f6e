' A counted integer loop.
total = 0
For i = 1 To 300000
  total = total + i
Next
