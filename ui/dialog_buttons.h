// The push and picture buttons of a Dialog() window: the window procedure
// that keeps their caption and their focused, pressed and default looks,
// and has the engine paint them.
#pragma once
#include <windows.h>
#include "ui/dialog_records.h"

// Installed on PUSHBUTTON and PICTUREBUTTON windows by their create function.
LRESULT CALLBACK ButtonSubclassProc(HWND w, UINT m, WPARAM wp, LPARAM lp);
// Has every button that shows the default look painted anew: its default
// frame shows only while the dialog is the foreground window.
void RepaintDefaultButtons(DialogInstance *dlg);
