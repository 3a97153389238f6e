// The functions that read their own argument lists from the line (each
// argument evaluated in turn, separated by commas, up to the closing
// parenthesis, where the tokenizer is left): StrCat, Average, Max and Min.
#pragma once
#include "engine/core/bds.h"

// All values (1 to 1024) joined as text: wide text when any of them holds
// wide text or a VARIANT, else ANSI. Errors 2058 (syntax, or more than 1024
// values), 3056 (a value with no text), 1588 (no work block).
void FnStrCat(BDS *bds, ExprCell *result, ArgFrame *frame);

// id KW_AVERAGE: the mean, a float; KW_MAX and KW_MIN: the largest or
// smallest value, also an integer when every value was one. Errors 2060
// (syntax), 3057 (not a number), 3066 (no values).
void FnAverageMaxMin(BDS *bds, ExprCell *result, ArgFrame *frame, int id);
