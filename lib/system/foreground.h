// Bringing windows forward: the six forcing methods the run settings choose
// (IntControl 61 for other programs' windows, 62 for the processor's own
// boxes), the shared activation step of the window functions, and the
// hidden forcing dialog of method 5.
#pragma once
#include <windows.h>
#include "engine/core/bds.h"
#include "lib/system/system_services.h"

constexpr int kForcingTimerId = 4;

// ForceForeground with the window's extended style read through the wide
// window-long call (windows of the wide dialog engine).
void ForceForegroundW(BDS *bds, HWND window, int which);
// The method of `which` (1 activation, 0 dialog): below 0 nothing; 0 and
// above 5 SetForegroundWindow; 1 click, 2 minimise and switch, 3 lock
// time-out, 4 attach input, 5 forcing dialog then attach input.
void ForceForegroundByMethod(BDS *bds, HWND window, int which, int wide);
// SwitchToThisWindow(window, TRUE) where the system has it: 1, else 0.
int CallSwitchToThisWindow(HWND window);
// Activates the window (or the enabled window it waits for when it is
// disabled), restoring a minimised one, then forces it by the activation
// method unless that is 0.
void ActivateWindow(BDS *bds, HWND window);

extern "C" INT_PTR CALLBACK DummyDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
