// What the engine calls in the COM layer: VARIANT release and the shutdown
// of COM.
#pragma once
#include <windows.h>
#include "engine/core/bds.h"

// Releases the VARIANT of a cell (flags VAL_VARIANT) and clears it.
void ReleaseCellVariant(BDS *bds, ValueCell *cell);
// Instance shutdown of COM: uninitialises OLE when this instance initialised
// it, on the thread that did.
void ComTerminate(BDS *bds);
