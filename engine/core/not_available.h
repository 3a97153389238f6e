// What this build does not offer: the embedded script engine object, as
// which the processor never runs.
#pragma once
#include "engine/core/bds.h"

// Whether the processor runs as the embedded script engine object, which
// this build never does.
inline int IsScriptEngineObject(BDS *) { return 0; }
