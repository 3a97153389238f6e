// The built-ins that the dispatchers carry out themselves: the settings
// words, the text boxes and the front ends that check or choose before
// another operation runs; the libraries' own are in their headers, included
// here. Texts are those the gateway converted; "the result" is the call's
// result cell, preset to the integer 0.
#pragma once
#include <windows.h>
#include <cstdint>
#include "engine/core/bds.h"
#include "lib/system/inline_ini.h"
#include "lib/system/inline_system.h"
#include "lib/values/inline_values.h"

// --- settings words: each answers the old value
int BuiltinDebug(BDS *bds, int32_t n, const char *watch);
int BuiltinDecimals(BDS *bds, int32_t n);
int BuiltinErrorMode(BDS *bds, int32_t n);
int BuiltinExclusive(BDS *bds, int32_t n);
int BuiltinSounds(BDS *bds, int32_t n);
// The last error a handler took (or the one it wraps); both words are cleared.
int BuiltinLastError(BDS *bds);

// --- texts and boxes
int BuiltinButtonNames(BDS *bds, ExprCell *ok, ExprCell *cancel);
int BuiltinMessage(BDS *bds, const char *title, const char *text);
int BuiltinMessageW(BDS *bds, const wchar_t *title, const wchar_t *text);
int BuiltinDebugData(BDS *bds, const char *caption, const char *text);
// Terminate: 1 when the condition is 0; otherwise err kRunStopped (after the box,
// unless both texts are empty) and 0.
int BuiltinTerminate(BDS *bds, int32_t condition, const char *title, const char *text);
int BuiltinTerminateW(BDS *bds, int32_t condition, const wchar_t *title, const wchar_t *text);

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
int BuiltinDialog(BDS *bds, ExprCell *result, ArgFrame *args, int count);
