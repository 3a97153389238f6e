// The floating-point functions. The ones the processor computes itself are
// written as x87 instructions: the run-time library's versions of sqrt and
// log report a negative argument through the math-error callback, which
// would turn the NaN these functions must answer into a domain error with
// the callback's replacement value.
#include "lib/values/float_math.h"
#include <cmath>
#include <cstring>
#include "engine/core/math_errors.h"
#include "engine/core/result_cell.h"
#include "engine/errors/message_ids.h"
#include "engine/lex/keyword_ids.h"

namespace {

constexpr uint16_t kAllExceptionsMasked = 0x3F;  // x87 control word: IM DM ZM OM UM PM

// Masks the x87 exceptions for the length of a computation, whatever the
// host set, so that invalid operations give NaNs and overflows infinities
// instead of faults; the exception flags raised meanwhile are cleared.
class MaskedFpu {
 public:
  MaskedFpu() {
    asm volatile("fnstcw %0" : "=m"(saved_));
    uint16_t masked = saved_ | kAllExceptionsMasked;
    asm volatile("fldcw %0" : : "m"(masked));
  }
  ~MaskedFpu() { asm volatile("fnclex\n\tfldcw %0" : : "m"(saved_)); }
  MaskedFpu(const MaskedFpu &) = delete;
  MaskedFpu &operator=(const MaskedFpu &) = delete;

 private:
  uint16_t saved_ = 0;
};

// fsin, fcos and fptan take arguments below 2^63 only (C2 set, the operand
// left as it is, otherwise; C2 is status bit 0x400): the argument is first
// reduced modulo 2 pi.
#define ZYL_REDUCE_IF_OUT_OF_RANGE(op)     \
  "fnstsw %%ax\n\t"                        \
  "testw $0x400, %%ax\n\t"                 \
  "jz 2f\n\t"                              \
  "fldpi\n\t"                              \
  "fadd %%st(0), %%st\n\t"                 \
  "fxch %%st(1)\n"                         \
  "1:\n\t"                                 \
  "fprem1\n\t"                             \
  "fnstsw %%ax\n\t"                        \
  "testw $0x400, %%ax\n\t"                 \
  "jnz 1b\n\t"                             \
  "fstp %%st(1)\n\t" op "\n"               \
  "2:\n\t"

double X87Sin(double x) {
  double r;
  asm("fsin\n\t" ZYL_REDUCE_IF_OUT_OF_RANGE("fsin") : "=t"(r) : "0"(x) : "ax", "st(1)");
  return r;
}

double X87Cos(double x) {
  double r;
  asm("fcos\n\t" ZYL_REDUCE_IF_OUT_OF_RANGE("fcos") : "=t"(r) : "0"(x) : "ax", "st(1)");
  return r;
}

// fptan pushes 1.0 above the tangent when it succeeds; that is dropped.
double X87Tan(double x) {
  double r;
  asm("fptan\n\t" ZYL_REDUCE_IF_OUT_OF_RANGE("fptan") "fstp %%st(0)" : "=t"(r) : "0"(x) : "ax", "st(1)");
  return r;
}
#undef ZYL_REDUCE_IF_OUT_OF_RANGE

double X87Sqrt(double x) {
  double r;
  asm("fsqrt" : "=t"(r) : "0"(x));
  return r;
}

// atan2 (x, 1).
double X87Atan(double x) {
  double r;
  asm("fld1\n\tfpatan" : "=t"(r) : "0"(x) : "st(1)");
  return r;
}

// ln 2 times log2 x; log10 2 times log2 x.
double X87LogE(double x) {
  double r;
  asm("fldln2\n\tfxch %%st(1)\n\tfyl2x" : "=t"(r) : "0"(x) : "st(1)");
  return r;
}

double X87Log10(double x) {
  double r;
  asm("fldlg2\n\tfxch %%st(1)\n\tfyl2x" : "=t"(r) : "0"(x) : "st(1)");
  return r;
}

// 2 to the power x log2 e: the whole part by fscale, the fraction (within
// -0.5..0.5) by f2xm1. An infinite argument gives its limit directly, since
// its fraction would be a NaN.
double X87Exp(double x) {
  if (std::isinf(x)) return x > 0 ? x : 0.0;
  double r;
  asm("fldl2e\n\t"
      "fmulp\n\t"               // y = x log2 e
      "fld %%st(0)\n\t"
      "frndint\n\t"             // n = round (y), above y
      "fxch %%st(1)\n\t"
      "fsub %%st(1), %%st\n\t"  // f = y - n
      "f2xm1\n\t"
      "fld1\n\t"
      "faddp\n\t"               // 2^f
      "fscale\n\t"              // 2^f 2^n
      "fstp %%st(1)"
      : "=t"(r)
      : "0"(x)
      : "st(1)");
  return r;
}

// A run-time library function that met a fault without reporting it (Wine's
// cosh and sinh overflow silently) reports it here through the same
// callback: a NaN from an argument that was none is a domain error, an
// infinity from a finite argument an overflow.
double Reported(double (*function)(double), const char *name, double x) {
  double value = function(x);
  if (PendingMathError()) return value;
  if (std::isnan(value) && !std::isnan(x)) return RaiseMathError(_DOMAIN, name, x, value);
  if (std::isinf(value) && std::isfinite(x)) return RaiseMathError(_OVERFLOW, name, x, value);
  return value;
}

// Kept out of line so that the computation stays inside the masked section.
__attribute__((noinline)) double Compute(int id, double x) {
  switch (id) {
    case KW_ACOS: return Reported(acos, "acos", x);
    case KW_ASIN: return Reported(asin, "asin", x);
    case KW_ATAN: return X87Atan(x);
    case KW_CEILING: return ceil(x);
    case KW_COS: return X87Cos(x);
    case KW_COSH: return Reported(cosh, "cosh", x);
    case KW_EXP: return X87Exp(x);
    case KW_FABS: return x < 0 ? -x : x;  // -0.0 and NaN come back unchanged
    case KW_FLOOR: return floor(x);
    case KW_LOG10: return X87Log10(x);
    case KW_LOGE: return X87LogE(x);
    case KW_SIN: return X87Sin(x);
    case KW_SINH: return Reported(sinh, "sinh", x);
    case KW_SQRT: return X87Sqrt(x);
    case KW_TAN: return X87Tan(x);
    case KW_TANH: return tanh(x);
    default: return x;
  }
}

}  // namespace

int FnFloatMath(BDS *bds, int id, ExprCell *result, double x) {
  ClearPendingMathError();
  double value;
  {
    MaskedFpu masked;
    value = Compute(id, x);
  }
  MovePendingMathError(bds);
  if (std::isnan(value)) bds->error.err = kMsgFPMathFunctionReturnedInvalidFloating;
  SetFloatResult(result, value);
  return 1;
}

int FnDataCast(BDS *bds, ExprCell *result, ExprCell *value, int32_t mode) {
  if (mode == 0) {
    if (!CellToInt(bds, &value->v, 1)) {
      if (!bds->error.err) bds->error.err = kMsgVariableCouldNotConvertedValidNumber;
      return 0;
    }
    float single;
    memcpy(&single, &value->v.integer, sizeof single);
    SetFloatResult(result, double(single));
    return 1;
  }
  if (mode == 1) {
    if (!CellToFloat(bds, &value->v)) {
      if (!bds->error.err) bds->error.err = kMsgFPMathVariableCouldNotConverted;
      return 0;
    }
    float single = float(value->v.real);
    int32_t bits;
    memcpy(&bits, &single, sizeof bits);
    SetIntResult(result, bits);
    return 1;
  }
  bds->error.err = kMsgInvalidMode;
  return 0;
}
