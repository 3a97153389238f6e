// DialogBox: a dialog drawn as a text picture in a file (at most 60 columns
// and 21 lines), every bracketed field a control whose variable is named in
// the bracket, shown in a window of the class kq9wcdlg with OK and Cancel
// and its own message loop.
#pragma once
#include <windows.h>
#include "engine/core/bds.h"

// Shows the picture in file with the title: 1 after OK (every field stored
// into its variable); 0 with 9999 after Cancel, 3090 when the file cannot be
// opened, 3091 when the picture is too large, 3104 when the window fails.
int FnDialogBox(BDS *bds, const char *title, const char *file);

extern "C" LRESULT CALLBACK MyDialogWndProc(HWND, UINT, WPARAM, LPARAM);
