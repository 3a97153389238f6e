' A counted integer loop.
total = 0
For i = 1 To 30000
  total = total + i
Next
