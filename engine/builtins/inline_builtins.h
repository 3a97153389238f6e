// The built-ins that the dispatchers carry out themselves: value tests and
// conversions, the settings words, system values, the text boxes, the
// settings files, and the front ends that check or choose before another
// operation runs. Texts are those the gateway converted; "the result" is
// the call's result cell, preset to the integer 0.
#pragma once
#include <windows.h>
#include <cstdint>
#include "engine/core/bds.h"

// --- values and conversions
int32_t BuiltinAbs(int32_t n);
// IsFloat and IsNumber: 1 when the value has (or is given) ANSI text and a
// float form; IsInt: and an integer form without accepting a float. err is
// cleared: a value that cannot be converted is no error.
int BuiltinIsNumber(BDS *bds, ExprCell *value);
int BuiltinIsInt(BDS *bds, ExprCell *value);
// The code of the first character: a byte, or lead byte * 256 + trail byte.
int BuiltinChar2Num(BDS *bds, const char *text);
// A text of the character n modulo 256 (two bytes for a lead byte in bits
// 8 to 15 on a double-byte system).
int BuiltinNum2Char(BDS *bds, ExprCell *result, int32_t n);
// The size in bytes of a text: mode 0 ANSI, 1 wide, -1 the form it came in
// (wide when the wide flag is set); 1809 for any other mode.
int BuiltinStrByteCount(BDS *bds, ExprCell *text, int32_t mode, int wide_flag);

// --- settings words: each answers the old value
int BuiltinDebug(BDS *bds, int32_t n, const char *watch);
int BuiltinDecimals(BDS *bds, int32_t n);
int BuiltinErrorMode(BDS *bds, int32_t n);
int BuiltinExclusive(BDS *bds, int32_t n);
int BuiltinSounds(BDS *bds, int32_t n);
// The last error a handler took (or the one it wraps); both words are cleared.
int BuiltinLastError(BDS *bds);

// --- system values
int BuiltinDosVersion(int32_t n);
int BuiltinIconArrange();
// WinMetrics and WinVersion fill the result (an integer, a float or a text).
int BuiltinWinMetrics(BDS *bds, ExprCell *result, int32_t n);
int BuiltinWinVersion(BDS *bds, ExprCell *result, int32_t n);
// Logs the user off; when the system agrees the run ends after this line.
int BuiltinEndSession(BDS *bds);
// The system's log-off call; tests replace it so that nobody is logged off.
extern BOOL(WINAPI *g_exit_windows)(UINT flags, DWORD reason);
int BuiltinYields(BDS *bds, int32_t n);

// --- texts and boxes
int BuiltinButtonNames(BDS *bds, ExprCell *ok, ExprCell *cancel);
int BuiltinMessage(BDS *bds, const char *title, const char *text);
int BuiltinMessageW(BDS *bds, const wchar_t *title, const wchar_t *text);
int BuiltinDebugData(BDS *bds, const char *caption, const char *text);
// Terminate: 1 when the condition is 0; otherwise err 9012 (after the box,
// unless both texts are empty) and 0.
int BuiltinTerminate(BDS *bds, int32_t condition, const char *title, const char *text);
int BuiltinTerminateW(BDS *bds, int32_t condition, const wchar_t *title, const wchar_t *text);

// --- settings files; file null means the system's settings file
int BuiltinIniRead(BDS *bds, ExprCell *result, const char *section, const char *key, const char *fallback,
                   const char *file);
int BuiltinIniWrite(BDS *bds, const char *section, const char *key, const char *value, const char *file);
int BuiltinIniDelete(BDS *bds, const char *section, const char *key, const char *file);

// --- front ends of other operations
int BuiltinFileExist(BDS *bds, const char *name);
int BuiltinFileExistW(BDS *bds, const wchar_t *name);
int BuiltinFileRead(BDS *bds, ExprCell *result, int32_t handle);
int BuiltinFileWrite(BDS *bds, int32_t handle, ExprCell *line);
// DllHwnd and DllHinst: the window of a title, or its instance handle.
int BuiltinDllWindow(BDS *bds, const char *title, int instance);
int BuiltinDllWindowW(BDS *bds, const wchar_t *title, int instance);
// Dialog: the host's own "dialog" function when the host asked for it,
// else the dialog engine with the callback context of this line.
int BuiltinDialog(BDS *bds, ExprCell *result, ArgFrame *args);
