// The tokenizer's look past a bracketed subscript: whether a name followed
// by "[...]" is an array element whose member is taken ("a[1].Name").
#pragma once

// 1 when text, after blanks, is a bracketed subscript followed directly by
// a full stop (an array element whose member is taken), else 0.
int IsSubscriptThenDot(const char *text);
