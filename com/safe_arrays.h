// VARIANT arrays seen from scripts: element reads and assignments with the
// script's subscripts, ArrInfo of a SAFEARRAY, and the element sizes and
// addresses both array conversions use. A SAFEARRAY's dimensions appear in
// reverse order and every subscript counts from 0, whatever the lower bound.
#pragma once
#include <windows.h>
#include <oaidl.h>
#include <cstdint>
#include "engine/core/bds.h"

constexpr int kMaxSafeArrayDims = 5;

// A SAFEARRAY's shape in script order: counts[0] is the script's first
// subscript (the array's last dimension).
struct SafeArrayShape {
  int dims = 0;
  uint32_t counts[kMaxSafeArrayDims] = {};
  LONG lower[kMaxSafeArrayDims] = {};
  uint32_t total = 0;  // 1 for zero dimensions, 0 for a null array
};

// The SAFEARRAY a VARIANT holds (also by reference), or null.
SAFEARRAY *SafeArrayOf(const VARIANT *v);
// Reads the shape; false with err 1726 (more than five dimensions) or 1675.
bool GetSafeArrayBounds(BDS *bds, SAFEARRAY *array, SafeArrayShape *shape);
// Where the value of a VARIANT of element type t lies for SafeArrayGetElement
// (reading) or SafeArrayPutElement (writing); null for a type without one.
void *VariantDataPointer(VARIANT *v, VARTYPE t, bool writing);
// Bytes of one element of type t (0 for types that have no fixed size here).
uint32_t VariantElementSize(VARTYPE t);

// The engine's entries. The tokenizer's current token is the "[" after a
// variable whose cell holds a VARIANT array.
// Reads the element the subscripts name into result: 1, or 0 with err.
int SafeArrayElementGet(BDS *bds, ValueCell *array, ExprCell *result);
// With the cursor just after the variable's name: when "[subscripts] =
// expression" follows, evaluates it and stores it into that element (1);
// 0 without error when the line is no such assignment, 0 with err on failure.
int SafeArrayElementSet(BDS *bds, int var_index, ExprCell *result);
// The ArrInfo answer for a cell holding a VARIANT (err 1641/1642/1675/1726).
int SafeArrayArrInfo(BDS *bds, ValueCell *cell, int32_t request);
// Whether a cell holds a VARIANT array.
inline bool HoldsSafeArray(const ValueCell &c) {
  return (c.flags & VAL_VARIANT) && (c.variant.vt & VT_ARRAY) && !(c.flags & VAL_COMOBJ);
}
