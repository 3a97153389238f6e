// The floating-point functions: the one-argument math functions of the
// language (FnFloatMath, switched on the keyword id) and DataCast, which
// reinterprets the 32 bits of an integer as a single-precision float and back.
#pragma once
#include <cstdint>
#include "engine/core/bds.h"

// Acos, Asin, Atan, Ceiling, Cos, Cosh, Exp, Fabs, Floor, Log10, LogE, Sin,
// Sinh, Sqrt, Tan and Tanh of x: the result is always a float. Atan, Cos,
// Exp, Log10, LogE, Sin, Sqrt and Tan are the processor's own instructions
// and never reach the run-time library's math-error callback (an invalid
// argument gives a NaN, a result out of range an infinity); the others are
// the run-time library's, which reports 1341 (domain) and 1342 (overflow)
// through the callback. A NaN result is 1599 whatever else was reported.
int FnFloatMath(BDS *bds, int id, ExprCell *result, double x);

// DataCast (value, mode): mode 0 gives the float whose 32 bits are the
// value's integer (3057), mode 1 the 32 bits of the value rounded to single
// precision (3340); any other mode 1812. The result stays as it was on failure.
int FnDataCast(BDS *bds, ExprCell *result, ExprCell *value, int32_t mode);
