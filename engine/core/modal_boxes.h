// The system's modal boxes and dialogs: every layer opens them through
// these calls, which answer what the Windows functions answer (the common
// dialogs' calls are ui/common_dialog_calls.h).
#pragma once
#include <windows.h>
#include "engine/core/bds.h"

int MessageBoxCall(BDS *bds, HWND owner, const char *text, const char *caption, UINT style);
INT_PTR DialogBoxCall(BDS *bds, HINSTANCE module, const char *templ, HWND owner, DLGPROC proc,
                      LPARAM param);
