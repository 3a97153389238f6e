// The dialog engines' window classes. Until the engines exist their windows
// behave as plain windows.
#include "ui/window_procs.h"

LRESULT CALLBACK DialogWndProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return DefWindowProcW(w, m, wp, lp);
}
