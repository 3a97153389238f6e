' Nested If and Select Case on a counter.
n = 0
For i = 1 To 100000
  m = i Mod 7
  If m < 3 Then
    If m = 0 Then
      n = n + 1
    Else
      n = n + 2
    End If
  Else
    Select Case m
      Case 3
        n = n + 3
      Case 4, 5
        n = n + 4
      Case 6
        n = n - 1
    End Select
  End If
Next
