// The expression evaluator: a recursive descent with one routine per
// precedence level, down to unary operators, function calls, special forms
// and atoms; ProcessSubExpression also carries out assignments.
#pragma once
#include "engine/core/bds.h"

extern "C" {
// Evaluates one expression (or, with allow_assign, an assignment) starting at
// the current token; afterwards the current token is the one after it.
// star_target: the statement began with `*`, the target is the variable a
// pointer names. handler_text: the statement's text for an error handler.
int ProcessSubExpression(BDS *bds, ExprCell *result, int allow_assign, int star_target, const char *handler_text);
}

// The levels, lowest first; the statement executor uses EvalLogical where no
// assignment may stand.
void EvalLogical(BDS *bds, ExprCell *result);

// Reads the subscripts in brackets (the current token is "[") of the array
// whose cell text is array_text; afterwards the current token is the closing
// "]". The element, or null with err set.
ValueCell *ParseArraySubscript(BDS *bds, uint32_t array_text);

// True when so little of the thread's stack is left that the evaluator
// stops with an error rather than going a level deeper.
bool StackNearlyFull(BDS *bds);

// An empty temporary (the integer 0, referring to nothing).
void InitExprCell(BDS *bds, ExprCell *cell);
// Releases a temporary.
void ReleaseExprCell(BDS *bds, ExprCell *cell);

// Reads the subscripts in brackets of the array at heap offset array_text
// (the current token is "["); afterwards the current token is the closing
// "]". The element, or null with err set.
ValueCell *ParseArraySubscript(BDS *bds, uint32_t array_text);

// 3067 for the function or form `name` not followed by "(", with the hint
// "NAME not followed by open parenthesis" in the extended information.
void FailNoOpenParen(BDS *bds, const char *name);
