// Window procedures of the dialog engines' window classes, registered at
// initialisation.
#pragma once
#include <windows.h>

#include "ui/dialog_box.h"      // MyDialogWndProc, "kq9wcdlg"
#include "ui/dialog_window.h"   // DialogWndProc, "kq0wcdl3", wide
#include "ui/legacy_dialog.h"  // MyDialogWndProc2, "kq0wcdl2"
