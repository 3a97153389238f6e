// The DrawDib entry points of the video library (msvfw32.dll), loaded on first use.
#pragma once
#include "engine/core/bds.h"

// Loads the video library into the instance when it is not loaded yet and
// records its DrawDib entries (all empty when the library is missing);
// true when DrawDib can be used. Only pictures in dialogs draw through it,
// so a run that shows none never loads the library (and comctl32 with it).
bool VideoLibraryReady(BDS *bds);

// Frees the instance's video library at shut-down and forgets its entries.
void FreeVideoLibrary(BDS *bds);
