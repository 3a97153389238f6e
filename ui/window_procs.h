// Window procedures of the dialog engines' window classes, registered at
// initialisation.
#pragma once
#include <windows.h>

extern "C" {
LRESULT CALLBACK MyDialogWndProc(HWND, UINT, WPARAM, LPARAM);   // "kq9wcdlg"
LRESULT CALLBACK MyDialogWndProc2(HWND, UINT, WPARAM, LPARAM);  // "kq0wcdl2"
}
#include "ui/dialog_window.h"  // DialogWndProc: "kq0wcdl3", wide
