// What every ask box shares: the steps around the modal box (host window
// forward, input let through, the settle after it), its first-message setup
// (button names, title, centring, one-time placement, sound, foreground),
// the ANSI and wide forms of the window calls, and the button pair that
// follows a resized box.
#pragma once
#include <windows.h>
#include <cstring>
#include <cwchar>
#include <new>
#include "engine/core/bds.h"
#include "engine/errors/message_ids.h"

constexpr int kBoxTextChars = 2050;    // the title, prompt and default work buffers
constexpr int kBoxResultChars = 1281;  // the short answer buffer

// The window calls in the form of a text width.
template <class Char>
struct Win;

template <>
struct Win<char> {
  static constexpr bool wide = false;
  static LRESULT Send(HWND w, UINT m, WPARAM wp, LPARAM lp) { return SendMessageA(w, m, wp, lp); }
  static LRESULT SendItem(HWND d, int id, UINT m, WPARAM wp, LPARAM lp) {
    return SendDlgItemMessageA(d, id, m, wp, lp);
  }
  static void SetText(HWND w, const char *t) { SetWindowTextA(w, t); }
  static void SetItemText(HWND d, int id, const char *t) { SetDlgItemTextA(d, id, t); }
  static int GetText(HWND w, char *t, int n) { return GetWindowTextA(w, t, n); }
  static int TextLength(HWND w) { return GetWindowTextLengthA(w); }
  static size_t Length(const char *t) { return strlen(t); }
  static void Copy(char *to, const char *from, int n) { lstrcpynA(to, from ? from : "", n); }
  static INT_PTR Box(const char *name, HWND owner, DLGPROC proc, void *state);
  static LONG_PTR GetLong(HWND w, int i) { return GetWindowLongPtrA(w, i); }
  static void SetLong(HWND w, int i, LONG_PTR v) { SetWindowLongPtrA(w, i, v); }
};

template <>
struct Win<wchar_t> {
  static constexpr bool wide = true;
  static LRESULT Send(HWND w, UINT m, WPARAM wp, LPARAM lp) { return SendMessageW(w, m, wp, lp); }
  static LRESULT SendItem(HWND d, int id, UINT m, WPARAM wp, LPARAM lp) {
    return SendDlgItemMessageW(d, id, m, wp, lp);
  }
  static void SetText(HWND w, const wchar_t *t) { SetWindowTextW(w, t); }
  static void SetItemText(HWND d, int id, const wchar_t *t) { SetDlgItemTextW(d, id, t); }
  static int GetText(HWND w, wchar_t *t, int n) { return GetWindowTextW(w, t, n); }
  static int TextLength(HWND w) { return GetWindowTextLengthW(w); }
  static size_t Length(const wchar_t *t) { return wcslen(t); }
  static void Copy(wchar_t *to, const wchar_t *from, int n) { lstrcpynW(to, from ? from : L"", n); }
  static INT_PTR Box(const char *name, HWND owner, DLGPROC proc, void *state);
  static LONG_PTR GetLong(HWND w, int i) { return GetWindowLongPtrW(w, i); }
  static void SetLong(HWND w, int i, LONG_PTR v) { SetWindowLongPtrW(w, i, v); }
};

// Before a box: the host window forward, input let through; answers the
// value that restores the input block (below 0: nothing to restore).
int BeginAskBox(BDS *bds);
void RestoreInput(BDS *bds, int saved);
// After a dialog box: a 20 ms wait with messages, a pump and the working
// cursor again.
void SettleAfterBox(BDS *bds);

// A new record of one box's call, or none with 1588 stored.
template <class Call>
Call *NewBoxCall(BDS *bds) {
  auto *call = new (std::nothrow) Call();
  if (!call) bds->error.err = kMsgUnableAllocateLockMemory;
  return call;
}

// The answer as a new heap text of the box's width (ANSI VAL_STRING, wide
// VAL_UNICODE): 1, or 0 with 3096 stored.
int SetBoxAnswer(BDS *bds, ExprCell *result, const char *text, size_t length);
int SetBoxAnswer(BDS *bds, ExprCell *result, const wchar_t *text, size_t length);

// The dialog's record of its call, kept in its DWLP_USER word; the instance
// is registered for the owner as well, as every box of the processor does.
void AttachBoxState(HWND dialog, void *state, BDS *bds);
template <class State>
State *BoxState(HWND dialog) {
  return reinterpret_cast<State *>(GetWindowLongPtrA(dialog, DWLP_USER));
}

// The box's window title, and the box centred on the screen.
void SetBoxTitle(BDS *bds, HWND dialog, const char *title);
void SetBoxTitleW(BDS *bds, HWND dialog, const wchar_t *title);
// The first steps of a box's WM_INITDIALOG: the script's button names for
// this one box, then the title and centring.
void StartBoxInit(BDS *bds, HWND dialog, const char *title);
void StartBoxInit(BDS *bds, HWND dialog, const wchar_t *title);
// The placement IntControl set for the next box (thousandths of the
// screen), used when its right and bottom values are above 0, and cleared
// either way.
void ApplyBoxPlacement(BDS *bds, HWND dialog);
// The last steps: "SystemQuestion" when sounds are on, and the box forward
// by the dialog method when one is set.
void FinishBoxInit(BDS *bds, HWND dialog, bool wide);
// The given controls in the GUI font (0 ends the list).
void SetGuiFont(HWND dialog, const int *ids);

// OK and Cancel keep their sizes and their gap, centred as a pair on a
// client area `width` wide, their tops at `top`.
void PlaceButtonPair(HWND dialog, int width, int top);
