' Searching, cutting, case and length of a text, once a round.
t = "The quick brown fox jumps over the lazy dog"
n = 0
For i = 1 To 20000
  p = InStr(t, "fox")
  w = Mid(t, p, 3)
  u = UCase(w)
  n = n + Len(u)
Next
