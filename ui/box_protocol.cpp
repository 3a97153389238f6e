// The steps every ask box shares; see box_protocol.h.
#include "ui/box_protocol.h"
#include "engine/core/process_state.h"
#include "engine/core/result_cell.h"
#include "engine/errors/dialog_helpers.h"
#include "engine/exec/message_pump.h"
#include "lib/system/foreground.h"

namespace {

// Carries out the common steps around and inside a modal ask box. A caller runs BeginAskBox,
// Win::Box, then RestoreInput and SettleAfterBox; within WM_INITDIALOG it runs AttachBoxState,
// StartBoxInit, ApplyBoxPlacement and FinishBoxInit. The BDS passed along supplies the settings
// and takes the one-time placement's reset.
constexpr int kSoundQuiet = 99;  // asynchronous, silent when the sound is unknown
constexpr int kSettleMs = 20;

// A dialog template's name in the form DialogBoxParamW takes (the names are plain ASCII).
struct WideName {
  wchar_t text[32];
  explicit WideName(const char *name) {
    int i = 0;
    // Stops at 31 characters to leave room for the terminator.
    for (; name[i] && i < 31; ++i) text[i] = wchar_t(static_cast<unsigned char>(name[i]));
    text[i] = 0;
  }
};

}  // namespace

INT_PTR Win<char>::Box(const char *name, HWND owner, DLGPROC proc, void *state) {
  return DialogBoxParamA(ModuleInstance(), name, owner, proc, reinterpret_cast<LPARAM>(state));
}

INT_PTR Win<wchar_t>::Box(const char *name, HWND owner, DLGPROC proc, void *state) {
  // The temporary WideName lives until the full expression ends, so its text stays valid while the
  // modal box runs.
  return DialogBoxParamW(ModuleInstance(), WideName(name).text, owner, proc, reinterpret_cast<LPARAM>(state));
}

int BeginAskBox(BDS *bds) {
  ForceForeground(bds, bds->host.hwnd_host, 0);
  return SetInputBlocking(bds, 1);
}

void RestoreInput(BDS *bds, int saved) {
  // A negative value leaves the input block as it is.
  if (saved >= 0) SetInputBlocking(bds, saved);
}

void SettleAfterBox(BDS *bds) {
  DelayWithMessages(bds, kSettleMs);
  PumpMessages(bds);
  if (bds->ui.cur_cursor) SetCursor(bds->ui.cur_cursor);
}

int SetBoxAnswer(BDS *bds, ExprCell *result, const char *text, size_t length) {
  return SetTextResult(bds, result, text, uint32_t(length));
}

int SetBoxAnswer(BDS *bds, ExprCell *result, const wchar_t *text, size_t length) {
  return SetWideResult(bds, result, text, uint32_t(length));
}

void AttachBoxState(HWND dialog, void *state, BDS *bds) {
  // Until this runs BoxState returns null, which the dialog procedures test for.
  SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
  DlgPointLookup(dialog, reinterpret_cast<uintptr_t>(bds));
}

void SetBoxTitle(BDS *, HWND dialog, const char *title) {
  SetWindowTextA(dialog, title);
  CenterWindow(dialog);
}

void SetBoxTitleW(BDS *, HWND dialog, const wchar_t *title) {
  SetWindowTextW(dialog, title);
  CenterWindow(dialog);
}

void StartBoxInit(BDS *bds, HWND dialog, const char *title) {
  ApplyButtonNames(bds, dialog);
  SetBoxTitle(bds, dialog, title);
}

void StartBoxInit(BDS *bds, HWND dialog, const wchar_t *title) {
  ApplyButtonNamesW(bds, dialog);
  SetBoxTitleW(bds, dialog, title);
}

void ApplyBoxPlacement(BDS *bds, HWND dialog) {
  int32_t *p = bds->lib.box_placement;
  if (p[2] > 0 && p[3] > 0) {
    int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    // With a screen of 1920 by 1080, the values 250, 250, 500, 500 give position 480, 270 and size
    // 960 by 540.
    SetWindowPos(dialog, nullptr, MulDiv(p[0], cx, 1000), MulDiv(p[1], cy, 1000), MulDiv(p[2], cx, 1000),
                 MulDiv(p[3], cy, 1000), SWP_NOACTIVATE | SWP_NOZORDER);
  }
  // Cleared even when unused, so a placement cannot carry over to a later box.
  p[0] = p[1] = p[2] = p[3] = 0;
}

void FinishBoxInit(BDS *bds, HWND dialog, bool wide) {
  if (bds->settings.sounds_on) PlaySoundEvent(bds, "SystemQuestion", kSoundQuiet);
  if (bds->settings.fg_method_dialog > 0) ForceForegroundByMethod(bds, dialog, 0, wide ? 1 : 0);
}

void SetGuiFont(HWND dialog, const int *ids) {
  auto font = reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT));
  for (; *ids; ++ids) SendDlgItemMessageA(dialog, *ids, WM_SETFONT, font, FALSE);
}

// Does nothing unless both buttons exist. The sizes and the gap are measured from the current
// positions, so repeated resizing keeps them.
void PlaceButtonPair(HWND dialog, int width, int top) {
  HWND ok = GetDlgItem(dialog, IDOK), cancel = GetDlgItem(dialog, IDCANCEL);
  if (!ok || !cancel) return;
  RECT a, b;
  GetWindowRect(ok, &a);
  GetWindowRect(cancel, &b);
  // Window rectangles come in screen coordinates, while child windows are placed in the dialog's
  // client coordinates.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&a), 2);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&b), 2);
  int ok_width = a.right - a.left, cancel_width = b.right - b.left, gap = b.left - a.right;
  // For two buttons of 80 with a gap of 10 on a width of 400, left is (400 - 170) / 2 = 115 and
  // Cancel starts at 205.
  int left = (width - (ok_width + gap + cancel_width)) / 2;
  SetWindowPos(ok, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  SetWindowPos(cancel, nullptr, left + ok_width + gap, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}
