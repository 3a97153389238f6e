// The wide comparison primitives behind StrCmp, StrICmp, the comparison
// operators and the item sort: below, equal to or above 0.
#pragma once
#include "engine/core/bds.h"

// lstrcmpW on the NT family; elsewhere both texts in the script code page
// compared with lstrcmpA, or unit by unit when they cannot be converted.
int CompareStrW(BDS *bds, const wchar_t *a, const wchar_t *b);
// The same without case: lstrcmpiW, lstrcmpiA, or _wcsicmp.
int CompareStrNoCaseW(BDS *bds, const wchar_t *a, const wchar_t *b);
