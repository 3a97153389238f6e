// What the engine calls in the COM layer: message and dialog boxes, VARIANT
// release and the shutdown of COM.
#pragma once
#include <windows.h>
#include "engine/core/bds.h"

// The system's modal boxes and dialogs go through these: each answers what
// the Windows function answers.
int MessageBoxCall(BDS *bds, HWND owner, const char *text, const char *caption, UINT style);
INT_PTR DialogBoxCall(BDS *bds, HINSTANCE module, const char *templ, HWND owner, DLGPROC proc,
                      LPARAM param);
// The common dialogs' wrappers are ui/common_dialog_calls.h.
// Releases the VARIANT of a cell (flags VAL_VARIANT) and clears it.
void ReleaseCellVariant(BDS *bds, ValueCell *cell);
// Instance shutdown of COM: uninitialises OLE when this instance initialised
// it, on the thread that did.
void ComTerminate(BDS *bds);
