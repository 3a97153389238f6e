// Dialog() for the formats "KAVRONIX,6.1" and "KAVRONIX,6.2": the script
// function, the run of one dialog and the window procedure of its window
// class kq0wcdl3.
#pragma once
#include <windows.h>
#include "engine/core/bds.h"
#include "ui/dialog_records.h"

// Dialog(name [, show]): the show flag is the second argument's cell words
// (flags 0: not given). Answers the dialog's result.
int FnDialog(BDS *bds, const char *name, VARIANT variant, double real, int32_t integer, uint32_t flags);
// Reads, shows and runs one dialog of version 61 or 62; its result.
int RunDialog(BDS *bds, uint32_t version);
// Gives every control its window, in the final tab order: 1, or 0 with the
// error set.
int DialogCreateAllControls(DialogInstance *dlg, HWND dialog);
LRESULT CALLBACK DialogWndProc(HWND, UINT, WPARAM, LPARAM);  // "kq0wcdl3"
