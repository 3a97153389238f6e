// The special forms: keywords that look like functions but take a variable
// (or a pointer to one) instead of a value — Drop, IsDefined, VarType,
// ObjectTypeGet and the pointer forms ?MakePointer, PtrGlobal,
// PtrGlobalDefine, PtrGlobalTest and PtrPersistent.
#pragma once
#include "engine/core/bds.h"

// Runs the form `id` with the keyword as the current token; afterwards the
// current token is the one after the closing parenthesis.
void EvalSpecialForm(BDS *bds, int id, ExprCell *result);
