// Button names and centring for the processor's boxes.
#include "engine/errors/dialog_helpers.h"
#include "engine/errors/message_ids.h"
#include "engine/errors/messages.h"

namespace {

constexpr int kButtonNameMax = 40;  // a button name holds at most 39 characters
constexpr MessageId kDefaultButtonText[2] = {kMsgOk, kMsgCancel};

}  // namespace

void ApplyButtonNames(BDS *bds, HWND dialog) {
  constexpr int kFieldChars = sizeof bds->ui.button_names[0];
  for (int i = 0; i < 2; ++i) {
    char text[kButtonNameMax] = "";
    // The name field may be full to its last byte: never read past it.
    if (bds->ui.button_names_set)
      lstrcpynA(text, bds->ui.button_names[i], kFieldChars < kButtonNameMax ? kFieldChars : kButtonNameMax);
    // Reached when no names were set and also when the script's name is empty, so a button does
    // not end up blank.
    if (!text[0]) LoadMyString(bds, nullptr, kDefaultButtonText[i], text, sizeof text);
    // The controls' ids are 1 and 2 (IDOK and IDCANCEL). A box without a second button is simply
    // passed over.
    if (HWND button = GetDlgItem(dialog, i + 1)) SetWindowTextA(button, text);
  }
  bds->ui.button_names_set = 0;
}

void ApplyButtonNamesW(BDS *bds, HWND dialog) {
  // The wide calls count characters, not bytes, hence the division here and kButtonNameMax in
  // place of sizeof below.
  constexpr int kFieldChars = sizeof bds->ui.button_names_w[0] / sizeof(wchar_t);
  for (int i = 0; i < 2; ++i) {
    wchar_t text[kButtonNameMax] = L"";
    if (bds->ui.button_names_set_w)
      lstrcpynW(text, bds->ui.button_names_w[i], kFieldChars < kButtonNameMax ? kFieldChars : kButtonNameMax);
    if (!text[0]) LoadMyStringW(bds, nullptr, kDefaultButtonText[i], text, kButtonNameMax);
    if (HWND button = GetDlgItem(dialog, i + 1)) SetWindowTextW(button, text);
  }
  bds->ui.button_names_set_w = 0;
}

void CenterWindow(HWND window) {
  RECT r;
  if (!GetWindowRect(window, &r)) return;
  int width = r.right - r.left, height = r.bottom - r.top;
  // A window larger than the screen gets a negative origin: 1000 wide on a screen of 800 starts at
  // -100.
  MoveWindow(window, (GetSystemMetrics(SM_CXSCREEN) - width) / 2, (GetSystemMetrics(SM_CYSCREEN) - height) / 2,
             width, height, FALSE);
}
