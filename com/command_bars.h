// Choosing a menu item of another running application that shows its menus
// as command bars, through the application's automation object.
#pragma once
#include <windows.h>
#include <oaidl.h>
#include "engine/core/bds.h"

// Chooses the item of the path in the running application of the ProgID:
// its CommandBars' ActiveMenuBar, then the control of each caption in turn,
// then Execute on the last one. The path's captions are separated by "|"
// (blanks and tabs around each are ignored). 1 when the item was executed,
// else 0; stores no error (the caller reports its own). COM is initialised
// for the call alone.
int SelectOfficeMenuPath(BDS *bds, const char *prog_id, const char *path);

// The application object's CommandBars, then their ActiveMenuBar, into
// menu_bar (an object, or the call fails).
HRESULT GetActiveMenuBar(IDispatch *application, VARIANT *menu_bar);

// One step of the path: from the current object (the menu bar at step 0;
// at later steps the control the step before found, whose own CommandBar
// is taken first), the control of the caption among its Controls, into
// control.
HRESULT SelectCommandBarControl(IDispatch *current, const wchar_t *caption, VARIANT *control, int step);
