// The dialog engines' window classes. Until the engines exist their windows
// behave as plain windows.
#include "ui/window_procs.h"

extern "C" LRESULT CALLBACK MyDialogWndProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return DefWindowProcA(w, m, wp, lp);
}

extern "C" LRESULT CALLBACK MyDialogWndProc2(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return DefWindowProcA(w, m, wp, lp);
}
