// Storing a built-in's answer in its result cell, which the gateway hands
// over holding the integer 0 and nothing of its own: an integer, a float or
// a new heap text.
#pragma once
#include <cstdint>
#include "engine/core/bds.h"

inline void SetIntResult(ExprCell *result, int32_t value) {
  result->v.integer = value;
  result->v.flags = VAL_INT;
}

inline void SetFloatResult(ExprCell *result, double value) {
  result->v.real = value;
  result->v.flags = VAL_FLOAT;
}

// The result becomes a heap copy of length bytes of text: 1, or 0 with err
// 3096 (the result then stays the integer 0).
int SetTextResult(BDS *bds, ExprCell *result, const char *text, uint32_t length);
// The same with a NUL-terminated text.
int SetTextResult(BDS *bds, ExprCell *result, const char *text);
// The result becomes a heap copy of length UTF-16 units of text.
int SetWideResult(BDS *bds, ExprCell *result, const wchar_t *text, uint32_t length);
