// Integer expressions of prepared lines. The second time a line runs, an
// expression made of integer literals, integer constants, variables,
// parentheses and the integer operators is kept as a few operations on the
// line's own tokens (engine/lex/line_cache.h); from then on it is worked
// out from those, without reading its tokens or going down the precedence
// levels. It is used only while every variable it reads is the entry its
// name stands for and holds a plain integer, and while no operation would
// fail (a division by zero): otherwise the evaluator reads the expression
// as ever and reports what it reports.
#pragma once
#include "engine/core/bds.h"

// At the current token (the first of an expression): when a kept
// expression begins there and can be used, its value is put in result and
// the token after it read, as the evaluator leaves them; answers whether.
bool RunCompiledExpression(BDS *bds, ExprCell *result);

// At the current token (a variable's name at the beginning of an
// assignment): when the rest of the line is "= value" with a kept value
// and the variable holds an integer or nothing yet, the value is put in
// result, the line's end read and the variable's entry given; the caller
// stores it. Answers whether.
bool RunCompiledAssignedValue(BDS *bds, ExprCell *result, uint16_t *target);
