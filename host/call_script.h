// Call and ParseData: running another script file inside the running one,
// on the same variables, and splitting a parameter text into param1..paramN
// with the count in param0.
#pragma once
#include "engine/core/bds.h"

// Call(file, parameters): the result receives the value of a Return in the
// called file, else the integer 0. 1 when the file ran, 0 with err.
int FnCall(BDS *bds, ExprCell *result, ArgFrame *args);

// ParseData(text): removes the parameters of the last split, sets param1..
// paramN to the words of text and param0 to their count; answers the count.
// The wide twin stores the words as wide strings.
int FnParseData(BDS *bds, const char *text);
int FnParseDataW(BDS *bds, const wchar_t *text);
