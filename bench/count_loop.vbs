' A counted loop with integer arithmetic.
s = 0
For i = 1 To 300000
  s = s + i Mod 7
Next
