' A string built by concatenation, one piece a round.
s = ""
For i = 1 To 20000
  s = s & "ab"
Next
n = Len(s)
