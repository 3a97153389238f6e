// The machine's names and network providers, and the process search the
// program-ending and program-waiting functions use; the script functions
// on other programs' processes and windows: messages, ending a program,
// holding a window on top, waiting until it is ready, testing whether a
// program runs, and choosing an item of its menu.
#pragma once
#include <windows.h>
#include <cstdint>
#include "engine/core/bds.h"

// The process id of the first process of that name (or, by_id, of that
// decimal id); 0 none; -1 the search failed (recorded by SaveLastError).
// current_session: only processes of the caller's terminal session.
int ProcessListFind(BDS *bds, const char *name, int current_session, int by_id);
// The same by a wide program name (NT family), compared as the system
// names the processes, without a conversion to ANSI.
int ProcessListFindW(BDS *bds, const wchar_t *name, int current_session);

// Boxes that stand for network-share operations this processor does not
// carry out: 1 after the box ("Not Impl Yet"). No script function reaches them.
int FnNetShareAdd(BDS *bds);
int FnNetShareExist(BDS *bds);
int FnNetShareStop(BDS *bds);
// Sends the text by WM_COPYDATA to the first window of the debug-output
// viewer's class: 1 sent, 0 for an empty text or when no viewer runs.
int DebugOutSend(const char *text);

int FnNetInfo(BDS *bds, ExprCell *result, int32_t kind);
int FnComputerNameGet(BDS *bds, ExprCell *result, int32_t format);
int FnComputerNameGetW(BDS *bds, ExprCell *result, int32_t format);
int FnComputerNameSet(BDS *bds, const char *name, int32_t format);
int FnComputerNameSetW(BDS *bds, const wchar_t *name, int32_t format);

int FnSendMessageA(BDS *bds, const char *window, int32_t message, int32_t wparam, const char *text);
int FnSendMessageW(BDS *bds, const char *window, int32_t message, int32_t wparam, const wchar_t *text);
int FnTerminateApp(BDS *bds, const char *name, int32_t type, int32_t session);
int FnTerminateAppW(BDS *bds, const wchar_t *name, int32_t type, int32_t session);
int FnWindowOnTop(BDS *bds, const char *window, int32_t mode);
int FnWindowOnTopW(BDS *bds, const wchar_t *window, int32_t mode);
int FnWinWaitReady(BDS *bds, const char *window, int32_t milliseconds);
int FnWinWaitReadyW(BDS *bds, const wchar_t *window, int32_t milliseconds);
// AppExist (wait_close 0) and AppWaitClose (1); flags 1 the current
// session only, 2 the name is a process id.
int FnAppExist(BDS *bds, const char *name, int wait_close, int32_t flags, int32_t retries);
int FnSendMenusTo(BDS *bds, const char *window, const char *path);
int FnSendMenusToEx(BDS *bds, const char *window, const char *path, const char *application, int32_t mode,
                    int32_t unused);

// IntControl 25's walk over a window's children (the instance as the
// parameter): each child whose class name equals one of
// bds->lib.child_wanted (with case) marks its digit in bds->lib.child_found,
// 1 hidden or 2 visible; a visible one is not marked down again.
extern "C" BOOL CALLBACK WinEnumChildClasses(HWND child, LPARAM bds);
