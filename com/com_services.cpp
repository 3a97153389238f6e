// Boxes and the release of a cell's VARIANT.
#include "com/com_services.h"
#include "com/value_variant.h"

int MessageBoxCall(BDS *, HWND owner, const char *text, const char *caption, UINT style) {
  return MessageBoxA(owner, text, caption, style);
}

INT_PTR DialogBoxCall(BDS *, HINSTANCE module, const char *templ, HWND owner, DLGPROC proc, LPARAM param) {
  return DialogBoxParamA(module, templ, owner, proc, param);
}

void ReleaseCellVariant(BDS *, ValueCell *cell) {
  if (!(cell->flags & VAL_VARIANT)) return;
  ReleaseValueVariant(cell->flags, &cell->variant);
  cell->flags &= ~(VAL_VARIANT | VAL_COMOBJ);
}
