// The push and picture buttons' own window procedure.
#include "ui/dialog_buttons.h"
#include <cstdlib>
#include <cstring>
#include "ui/control_painting.h"
#include "ui/dialog_controls.h"
#include "ui/dialog_requests.h"
#include "ui/dialog_services.h"

namespace {

bool AnswersPing(HWND w) { return w && SendMessageW(w, WM_DLGPING, 0, 0) == WM_DLGPING; }

void SetLook(HWND w, WPARAM style) { SendMessageW(w, BM_SETSTYLE, style, TRUE); }

// The caption lives in the control: a new text goes into its block when it
// fits, else into a new copy. 0 when no copy could be made.
LRESULT StoreCaption(DialogControl *c, const wchar_t *text) {
  if (!text) text = L"";
  size_t n = wcslen(text);
  if (c->text && n + 1 <= c->text_capacity) {
    memmove(c->text, text, (n + 1) * sizeof(wchar_t));
    return 1;
  }
  uint32_t capacity = 0;
  wchar_t *copy = DupControlTextW(text, &capacity);
  if (!copy) return 0;
  free(c->text);
  c->text = copy;
  c->text_capacity = capacity;
  return 1;
}

LRESULT CopyCaption(const DialogControl *c, WPARAM size, wchar_t *out) {
  if (!size || !out) return 0;
  const wchar_t *caption = c->text ? c->text : L"";
  size_t n = wcslen(caption);
  if (n > size - 1) n = size - 1;
  memcpy(out, caption, n * sizeof(wchar_t));
  out[n] = 0;
  return LRESULT(n);
}

}  // namespace

// The button with the focus shows the default look; while the focus is on
// a control that is no push button, the dialog's default button shows it;
// Enter presses the button that shows it.
LRESULT CALLBACK ButtonSubclassProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  DialogControl *c = SubclassedControl(w);
  if (!c) return DefWindowProcW(w, m, wp, lp);
  DialogInstance *dlg = SubclassedDialog(w);
  DialogControl *def = dlg->default_button;
  switch (m) {
    case WM_SETFOCUS:
      c->button_state |= kButtonFocused;
      if (def && def != c && def->hwnd) SetLook(def->hwnd, BS_PUSHBUTTON);
      if (!(c->button_state & kButtonDefaultLook)) SetLook(w, BS_DEFPUSHBUTTON);
      InvalidateRect(w, nullptr, FALSE);
      break;
    case WM_KILLFOCUS:
      c->button_state &= ~kButtonFocused;
      if (def && def != c && def->hwnd && !AnswersPing(reinterpret_cast<HWND>(wp))) SetLook(def->hwnd, BS_DEFPUSHBUTTON);
      if (def != c) SetLook(w, BS_PUSHBUTTON);
      InvalidateRect(w, nullptr, FALSE);  // its focus rectangle goes, the default button's too
      break;
    case WM_SETTEXT: {
      if (!StoreCaption(c, reinterpret_cast<const wchar_t *>(lp))) return 0;
      if (!(c->type == CT_PICTUREBUTTON && c->bitmap)) InvalidateRect(w, nullptr, FALSE);
      return 1;
    }
    case WM_GETTEXT:
      return CopyCaption(c, wp, reinterpret_cast<wchar_t *>(lp));
    case WM_GETTEXTLENGTH:
      return c->text ? LRESULT(wcslen(c->text)) : 0;
    case WM_PAINT:
      if (c->type == CT_PICTUREBUTTON && c->bitmap)
        PaintButtonFrame(dlg->bds, w, c);
      else
        PaintButtonContent(w, c);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case BM_SETSTATE:
      if (wp && !(c->button_state & kButtonPressed)) {
        c->button_state |= kButtonPressed;
        InvalidateRect(w, nullptr, FALSE);
      } else if (!wp && (c->button_state & kButtonPressed)) {
        c->button_state &= ~kButtonPressed;
        InvalidateRect(w, nullptr, FALSE);
      }
      break;
    case BM_SETSTYLE:
      // Kept here: the system's button never carries the default style itself.
      if (wp & BS_DEFPUSHBUTTON) {
        c->button_state |= kButtonDefaultLook;
      } else {
        if (!(c->button_state & kButtonDefaultLook)) return 0;
        c->button_state &= ~kButtonDefaultLook;
      }
      if (LOWORD(lp)) InvalidateRect(w, nullptr, FALSE);
      return 0;
    case WM_DLGPING:
      return WM_DLGPING;
    default:
      break;
  }
  return CallWindowProcW(c->old_wndproc, w, m, wp, lp);
}

void RepaintDefaultButtons(DialogInstance *dlg) {
  for (int i = 0; i < dlg->control_count; ++i) {
    const DialogControl *c = dlg->controls[i];
    if ((c->type == CT_PUSHBUTTON || c->type == CT_PICTUREBUTTON) && (c->button_state & kButtonDefaultLook) && c->hwnd)
      InvalidateRect(c->hwnd, nullptr, FALSE);
  }
}
