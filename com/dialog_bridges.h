// What the Dialog() engine reaches the control host through: the ZylComWin
// class and its messages, frozen events around dialog procedures, the
// control or a picture as a script object handle, two host properties, and
// whether the processor runs as the embedded script-engine object.
#pragma once
#include <windows.h>
#include <oaidl.h>
#include <olectl.h>
#include "engine/core/bds.h"

// Registers the host's two messages and the window class ZylComWin (once;
// wide or ANSI as the first caller asks).
void RegisterZylComWinClass(int wide);
// Freezes (1) or releases (0) the hosted control's events; nothing for a
// non-window. Returns 0.
int FreezeControlEvents(HWND window, int freeze);
// A picture file or URL as an object handle in result: 1, or 0 with the error.
int DialogControlLoadPicture(BDS *bds, ValueCell *path, ExprCell *result);
// The hosted control as an object handle in result: 1, or 0 with the error
// (1540 for a window without a control).
int DialogControlObject(BDS *bds, HWND window, ExprCell *result);
// The ambient fore (fore non-zero) or back colour, told to the control: 1,
// or 0 for a window that is no host.
int SetControlAmbientColor(HWND window, COLORREF colour, int fore);
// Whether pages in the host may run scripts: 1, or 0 for a window that is no host.
int SetControlScriptsAllowed(HWND window, int allowed);
// The hosted control's IDispatch with a reference added: S_OK, E_FAIL for a
// non-window or no control, E_POINTER without out.
HRESULT HostGetControl(HWND window, IDispatch **out);
// 1 when the host runs the processor as the embedded script-engine object
// (DialogBox and the old Dialog formats are refused then), else 0.
inline int IsScriptEngineObject(const BDS *bds) { return bds->lib.engine_object_mode ? 1 : 0; }
