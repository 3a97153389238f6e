// The system built-ins the dispatchers call directly: system values, the
// icon arrangement and the log-off.
#pragma once
#include <windows.h>
#include <cstdint>
#include "engine/core/bds.h"

int BuiltinDosVersion(int32_t n);
int BuiltinIconArrange();
// WinMetrics and WinVersion fill the result (an integer, a float or a text).
int BuiltinWinMetrics(BDS *bds, ExprCell *result, int32_t n);
int BuiltinWinVersion(BDS *bds, ExprCell *result, int32_t n);
// Logs the user off; when the system agrees the run ends after this line.
int BuiltinEndSession(BDS *bds);
// The system's log-off call; tests replace it so that nobody is logged off.
extern BOOL(WINAPI *g_exit_windows)(UINT flags, DWORD reason);
