// Floating-point faults of the run-time library as pending error numbers:
// the library's math-error callback leaves a process-wide code that the
// operators and the gateway move into err.
#pragma once
#include "engine/core/bds.h"

// Installs the callback (once per process).
void InstallMathErrorHook();
void ClearPendingMathError();
// Moves a pending code into err (when err is still 0) and clears it;
// answers whether there was one.
bool MovePendingMathError(BDS *bds);
