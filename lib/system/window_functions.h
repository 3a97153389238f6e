// The script functions on other programs' windows: activating, closing,
// showing and retitling one window, its state and program, waiting for a
// window, the text of a message box; placing and measuring windows; window
// lists; and arranging the visible windows. Each has the calling form its
// dispatcher row passes; the W twins take wide window references.
#pragma once
#include <windows.h>
#include <cstdint>
#include "engine/core/bds.h"

// One window (errors: the function's "Window not found").
int FnWinActivate(BDS *bds, const char *window);
int FnWinActivateW(BDS *bds, const wchar_t *window);
int FnWinClose(BDS *bds, const char *window);
int FnWinCloseW(BDS *bds, const wchar_t *window);
int FnWinHide(BDS *bds, const char *window);
int FnWinHideW(BDS *bds, const wchar_t *window);
int FnWinIconize(BDS *bds, const char *window);
int FnWinIconizeW(BDS *bds, const wchar_t *window);
int FnWinZoom(BDS *bds, const char *window);
int FnWinZoomW(BDS *bds, const wchar_t *window);
int FnWinShow(BDS *bds, const char *window);
int FnWinShowW(BDS *bds, const wchar_t *window);
int FnWinTitle(BDS *bds, const char *window, const char *title);
int FnWinTitleW(BDS *bds, const wchar_t *window, const wchar_t *title);
// 1 found, 0 not: one lookup round, no error.
int FnWinExist(BDS *bds, const char *window);
int FnWinExistW(BDS *bds, const wchar_t *window);
int FnWinExistChild(BDS *bds, const char *parent, const char *child);
int FnWinExistChildW(BDS *bds, const wchar_t *parent, const wchar_t *child);
// -1 hidden, 0 not found, 1 minimised, 2 normal, 3 maximised.
int FnWinState(BDS *bds, const char *window);
int FnWinStateW(BDS *bds, const wchar_t *window);
// The window `handle` when given, else the window named; quiet: no error
// when it is not a window.
int FnWinIsDos(BDS *bds, const char *window, HWND handle, int quiet);
int FnWinIsDosW(BDS *bds, const wchar_t *window, HWND handle, int quiet);
int FnWinExeName(BDS *bds, ExprCell *result, const char *window);
int FnWinExeNameW(BDS *bds, ExprCell *result, const wchar_t *window);
int FnWinName(BDS *bds, ExprCell *result);
int FnWinNameW(BDS *bds, ExprCell *result);
int FnMsgTextGet(BDS *bds, ExprCell *result, const char *box);
int FnWinActivChild(BDS *bds, const char *parent, const char *child);
int FnWinActivChildW(BDS *bds, const wchar_t *parent, const wchar_t *child);
// Reads its own arguments from the line; the current token is "(" on entry
// and ")" on return.
int FnWinCloseNot(BDS *bds);
int FnWinCloseNotW(BDS *bds);
extern "C" {
BOOL CALLBACK WinEnumClose(HWND window, LPARAM bds);
BOOL CALLBACK WinEnumCloseW(HWND window, LPARAM bds);
}

// Waits: time-out in seconds (-1 without end, at most 86400).
int FnWinWaitExist(BDS *bds, const char *window, int32_t timeout);
int FnWinWaitExistW(BDS *bds, const wchar_t *window, int32_t timeout);
int FnWinWaitChild(BDS *bds, const char *parent, const char *child, int32_t timeout);
int FnWinWaitChildW(BDS *bds, const wchar_t *parent, const wchar_t *child, int32_t timeout);
int FnWinWaitClose(BDS *bds, const char *window, int32_t timeout);
int FnWinWaitCloseW(BDS *bds, const wchar_t *window, int32_t timeout);

// Placement in thousandths of the screen (children: of the parent's client
// area). WinPlace and WinPosition take `handle` in place of a name when given.
int FnWinPlace(BDS *bds, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const char *window, HWND handle);
int FnWinPlaceW(BDS *bds, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const wchar_t *window, HWND handle);
int FnWinPlaceChild(BDS *bds, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const char *parent, const char *child);
int FnWinPlaceChildW(BDS *bds, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const wchar_t *parent,
                     const wchar_t *child);
int FnWinPosition(BDS *bds, ExprCell *result, const char *window, HWND handle);
int FnWinPositionW(BDS *bds, ExprCell *result, const wchar_t *window, HWND handle);
int FnWinPositionChild(BDS *bds, ExprCell *result, const char *parent, const char *child);
int FnWinPositionChildW(BDS *bds, ExprCell *result, const wchar_t *parent, const wchar_t *child);
// WinPlaceGet (set 0) and WinPlaceSet (set 1, positions the new text).
int FnWinPlaceGetSet(BDS *bds, ExprCell *result, int32_t type, const char *window, const char *positions, int set);
int FnWinPlaceGetSetW(BDS *bds, ExprCell *result, int32_t type, const wchar_t *window, const char *positions,
                      int set);

// Lists. WinItemize (child 0) and WinItemChild (child 1, parent named);
// pairs 1: WinItemNameId.
int FnWinItemize(BDS *bds, ExprCell *result, int child, const char *parent, int pairs);
int FnWinItemizeW(BDS *bds, ExprCell *result, int child, const wchar_t *parent, int pairs);
int FnWinItemizeEx(BDS *bds, ExprCell *result, const char *pattern, int32_t multiple, int32_t hidden, int32_t type);
int FnWinItemizeExW(BDS *bds, ExprCell *result, const wchar_t *pattern, int32_t multiple, int32_t hidden,
                    int32_t type);
int FnWinItemProcId(BDS *bds, ExprCell *result, int32_t pid, int32_t flags, int32_t type);
int FnWinItemProcIdW(BDS *bds, ExprCell *result, int32_t pid, int32_t flags, int32_t type);
int FnWinGetActive(BDS *bds, ExprCell *result);
int FnWinGetActiveW(BDS *bds, ExprCell *result);
int FnWinIdGet(BDS *bds, ExprCell *result, const char *window);
int FnWinIdGetW(BDS *bds, ExprCell *result, const wchar_t *window);
int FnFindWindow(BDS *bds, ExprCell *result, const char *class_name);
int FnFindWindowW(BDS *bds, ExprCell *result, const char *class_name);
int FnWallpaper(BDS *bds, const char *file, int32_t type);
extern "C" {
BOOL CALLBACK WinEnumItem(HWND window, LPARAM bds);
BOOL CALLBACK WinEnumItemW(HWND window, LPARAM bds);
BOOL CALLBACK WinEnumItemAndId(HWND window, LPARAM bds);
BOOL CALLBACK WinEnumItemAndIdW(HWND window, LPARAM bds);
BOOL CALLBACK WinEnumFromProcId(HWND window, LPARAM bds);
BOOL CALLBACK WinEnumFromProcIdW(HWND window, LPARAM bds);
BOOL CALLBACK WinEnumXXXIcon(HWND window, LPARAM bds);
}

// WinArrange: "2"/"A" arrange, "3"/"R" rows, "4"/"C" columns, else stack.
int FnWinArrange(BDS *bds, const char *style);
// The layout WinArrange gives the first `count` entries of the table for a
// style character (already upper-cased) over an area of width x height.
void ComputeArrangement(BDS *bds, char style, int width, int height);
