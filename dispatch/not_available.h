// What this build does not offer: the "not available" answer, and the
// embedded script engine object, as which the processor never runs.
#pragma once
#include "engine/core/bds.h"

// Stores 3472 "Function not available in this product"; answers 0.
int NotAvailable(BDS *bds);

// Whether the processor runs as the embedded script engine object, which
// this build never does.
inline int IsScriptEngineObject(BDS *) { return 0; }
