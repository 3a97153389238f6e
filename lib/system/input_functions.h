// The script functions of input and exchange: the environment, INI lists and
// version texts; the keyboard's toggle keys, waiting for keys, Shift and Ctrl,
// input blocking; keystrokes; the mouse; the clipboard, screen capture and
// help files. Each has the calling form its dispatcher row passes.
#pragma once
#include <windows.h>
#include <cstdint>
#include "engine/core/bds.h"
#include "engine/core/value_cell.h"

// ---- environment, INI lists, versions
int FnEnvironment(BDS *bds, const char *name, ExprCell *result);
int FnEnvironSet(BDS *bds, const char *name, const char *value);
int FnEnvItemize(BDS *bds, ExprCell *result);
// IniItemize (file empty: WIN.INI) and IniItemizePvt.
int FnIniItemize(BDS *bds, ExprCell *result, const char *section, const char *file);
// Version (dll 0: the host's function 1001) and VersionDll (dll 1).
int FnVersion(BDS *bds, ExprCell *result, int dll);

// ---- keyboard state and input blocking
// KeyToggleGet (set 0) and KeyToggleSet (set 1): the previous state.
int FnKeyToggle(BDS *bds, int set, int32_t code, int32_t state);
int FnWaitForKey(BDS *bds, ArgFrame *args);
int FnWaitForKeyEx(BDS *bds, const char *list, double seconds);
int FnIsKeyDown(BDS *bds, int32_t request);
int FnIgnoreInput(BDS *bds, int32_t mode);

// ---- keystrokes: 0 sent, -1 a bad brace (the keys before it were sent)
int FnSendKey(BDS *bds, const char *keys);
// SendKey's bookkeeping of the window its keys go to: a window (or title)
// not seen last is remembered and its mode decided, console typing or
// waiting for its program; then, in the waiting mode, waits until that
// program is idle for input.
void FollowSendKeyTarget(BDS *bds, HWND window);
int FnSendKeysTo(BDS *bds, const char *window, const char *keys);
int FnSendKeysChild(BDS *bds, const char *parent, const char *child, const char *keys);

// ---- the mouse
int FnMouseInfo(BDS *bds, ExprCell *result, int32_t request);
int FnMouseClick(BDS *bds, int32_t type, int32_t modifiers);
int FnMouseClickBtn(BDS *bds, const char *parent, const char *child, const char *caption);
int FnMouseCoords(BDS *bds, ExprCell *result, const char *parent, const char *child);
int FnMouseMove(BDS *bds, int32_t x, int32_t y, const char *parent, const char *child);
int FnMousePlay(BDS *bds, const char *coordinates, const char *parent, const char *child, int32_t flags,
                double seconds);

// ---- the clipboard, screen capture, help
// put 1: ClipPut (append 0) or ClipAppend (append 1) of text in format;
// put 0: ClipGet (format 0) or ClipGetEx.
int FnClipboardText(BDS *bds, int put, int append, ExprCell *result, ExprCell *text, int format);
int FnClipHasFormat(BDS *bds, int32_t format);
int FnSnapShot(BDS *bds, int32_t request);
int FnWinHelp(BDS *bds, const char *file, const char *command, const char *topic);

// ---- shared with keystroke sending and the IntControl requests
// The Caps Lock style toggle: the previous state; set presses the key when
// its state must change.
int KeyToggle(BDS *bds, int set, int32_t code, int32_t state);
// The address of SendInput in USER32, or null.
FARPROC SendInputEntry();
// One input record through that entry.
void SendInputRecord(FARPROC send_input, INPUT &input);
// One mouse event as the user's own input: SendInput where the system has
// it, else mouse_event.
void SendMouseInput(DWORD flags, LONG dx, LONG dy, DWORD data, ULONG_PTR extra);
