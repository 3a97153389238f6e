// The operators of expressions applied to value cells: arithmetic, bit and
// logical operators with integer/float promotion, concatenation, the
// relational operators and the unary operators. The result always replaces
// the left (or only) operand; failures are left in err.
#pragma once
#include "engine/core/bds.h"

void ApplyArithmeticOp(BDS *bds, int op, ExprCell *left, ExprCell *right);
void ApplyConcatOp(BDS *bds, ExprCell *left, ExprCell *right);
// Answers the sign of the comparison; left becomes the integer 1 or 0.
int ApplyCompareOp(BDS *bds, int op, ExprCell *left, ExprCell *right, int release_operands, int ignore_case);
void ApplyUnaryOp(BDS *bds, int op, ExprCell *cell);

// Integer operations as scripts see them: 32-bit wrap-around, and the two
// quotients the hardware cannot represent defined.
int32_t WrapAdd(int32_t a, int32_t b);
int32_t WrapSub(int32_t a, int32_t b);
int32_t WrapMul(int32_t a, int32_t b);
int32_t ScriptDiv(int32_t a, int32_t b);  // b != 0; INT_MIN / -1 gives INT_MIN
int32_t ScriptMod(int32_t a, int32_t b);  // b != 0; INT_MIN mod -1 gives 0
int32_t ScriptIntPower(int32_t base, uint32_t exponent);  // by squaring, wrapping
