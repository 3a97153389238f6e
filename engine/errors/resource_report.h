// The report of the interpreter's resources: how many variables, files,
// buffers, extenders, structures and functions are in use and free, and the
// lists of them. It answers IntControl 77 and writes the internal-state
// paragraphs of the debug trace.
#pragma once
#include "engine/core/bds.h"

// Answers request `request` into result. The IntControl form (report 0): a
// count is the answer and leaves the result alone, a list answers 1 and puts
// its items, TAB-separated, into the result (an unknown request is 1622 and
// answers 0). The report form (report 1): every request answers its count
// (1 for lists) and puts its report line, or a heading and the items one a
// line, into the result; an unknown request answers -999 without an error.
int IntControl77Report(BDS *bds, ExprCell *result, int32_t request, const ValueCell *object, int report);
