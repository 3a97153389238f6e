// See modal_boxes.h.
#include "engine/core/modal_boxes.h"

// Forwards each request straight to the ANSI Windows call and returns its answer unchanged,
// failure values included.
int MessageBoxCall(BDS *, HWND owner, const char *text, const char *caption, UINT style) {
  return MessageBoxA(owner, text, caption, style);
}

INT_PTR DialogBoxCall(BDS *, HINSTANCE module, const char *templ, HWND owner, DLGPROC proc, LPARAM param) {
  return DialogBoxParamA(module, templ, owner, proc, param);
}
