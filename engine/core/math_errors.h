// Floating-point faults of the run-time library as pending error numbers:
// the library's math-error callback leaves a process-wide code that the
// operators and the gateway move into err.
#pragma once
#include "engine/core/bds.h"

// Installs the callback (once per process).
void InstallMathErrorHook();
void ClearPendingMathError();
// Whether a code is pending.
bool PendingMathError();
// Moves a pending code into err (when err is still 0) and clears it;
// answers whether there was one.
bool MovePendingMathError(BDS *bds);
// The callback itself: by the exception type 1..6 a message number.
int MathErrorCode(int type);
// Reports a fault of the run-time library function `name` (argument x, its
// result) through the callback, as the library itself does where it reports
// at all: answers the callback's replacement value.
double RaiseMathError(int type, const char *name, double x, double result);
