// Window procedures of the dialog engines' window classes, registered at
// initialisation.
#pragma once
#include <windows.h>

#include "ui/dialog_box.h"      // MyDialogWndProc, "kq9wcdlg"
#include "ui/legacy_dialog.h"  // MyDialogWndProc2, "kq0wcdl2"

LRESULT CALLBACK DialogWndProc(HWND, UINT, WPARAM, LPARAM);     // "kq0wcdl3", wide
