// Text results of the string functions, built straight in the string heap:
// a block of the size the result needs, attached to the result cell as its
// ANSI (VAL_STRING) or wide (VAL_UNICODE) string.
#pragma once
#include <cstdint>
#include "engine/core/bds.h"


// Room for `units` characters and a terminator (both the first unit and the
// one after the room are set to 0), now the result's string: its address, or
// null with err 3096 and the result untouched when the heap has no room.
char *NewResultText(BDS *bds, ExprCell *result, uint64_t units, char *);
wchar_t *NewResultText(BDS *bds, ExprCell *result, uint64_t units, wchar_t *);
template <class C>
C *NewResultText(BDS *bds, ExprCell *result, uint64_t units) {
  return NewResultText(bds, result, units, static_cast<C *>(nullptr));
}

// A copy of `units` characters of text as the result: 1, or 0 with err 3096.
int SetResultText(BDS *bds, ExprCell *result, const char *text, uint64_t units);
int SetResultText(BDS *bds, ExprCell *result, const wchar_t *text, uint64_t units);
