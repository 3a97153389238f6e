// The About box: the host's version texts, the interpreter's name and the
// module's name; a short notice that closes itself or a box with OK.
#include <windows.h>
#include <cstring>
#include "engine/core/process_state.h"
#include "engine/errors/dialog_helpers.h"
#include "engine/errors/message_ids.h"
#include "engine/errors/messages.h"
#include "lib/system/foreground.h"
#include "ui/ask_boxes.h"
#include "ui/box_protocol.h"

extern "C" INT_PTR CALLBACK AboutProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

namespace {

constexpr int kHostTextId = 10, kVersionId = 500, kInterpreterId = 501;
constexpr UINT_PTR kAboutTimer = 4;
constexpr UINT kNoticeMs = 3500;
constexpr int kNoticeMode = 0;
const char kModuleName[] = "KTRVA08J";

// What the box needs while it is open. It lives on the stack of DoDllAbout, which does not return
// before the box has closed.
struct AboutCall {
  BDS *bds;
  int16_t mode;
  bool timer;
};

void InitAbout(HWND dialog, AboutCall *call) {
  BDS *bds = call->bds;
  // Must come before the timer is started, because AboutProc ignores the closing messages until it
  // finds this state.
  AttachBoxState(dialog, call, bds);
  SetWindowTextA(dialog, "ZYL About Box");
  SetDlgItemTextA(dialog, kVersionId, bds->scratch.host_about_title);
  SetDlgItemTextA(dialog, kHostTextId, bds->scratch.host_about_text);
  // The interpreter's name comes from the module's own table, never from a language module.
  char line[160] = "";
  // At most 99 characters are loaded, and " using " and the module's name add 15, so the line
  // stays within its 160 bytes.
  LoadStringA(ModuleInstance(), kMsgProductName, line, 100);
  strcat(line, " using ");
  strcat(line, kModuleName);
  SetDlgItemTextA(dialog, kInterpreterId, line);
  if (call->mode != kNoticeMode) {
    char ok[40] = "";
    LoadMyString(bds, nullptr, kMsgOk, ok, sizeof ok);
    SetDlgItemTextA(dialog, IDOK, ok);
  } else {
    ShowWindow(GetDlgItem(dialog, IDOK), SW_HIDE);
    // If no timer could be had, the flag stays false and the notice still closes on a key or a
    // click.
    call->timer = SetTimer(dialog, kAboutTimer, kNoticeMs, nullptr) != 0;
  }
  CenterWindow(dialog);
  if (bds->settings.fg_method_dialog > 0) ForceForeground(bds, dialog, 0);
}

}  // namespace

extern "C" INT_PTR CALLBACK AboutProc(HWND dialog, UINT message, WPARAM, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    InitAbout(dialog, reinterpret_cast<AboutCall *>(lparam));
    return TRUE;
  }
  switch (message) {
    case WM_KEYDOWN:
    case WM_COMMAND:
    case WM_LBUTTONDOWN:
    case WM_TIMER:
      // Every one of these messages closes the box, whichever control or key it came from. One
      // that arrives before WM_INITDIALOG finds no state and is left to the default handling.
      if (auto *call = BoxState<AboutCall>(dialog)) {
        if (call->timer) KillTimer(dialog, kAboutTimer);
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

int DoDllAbout(BDS *bds, HWND owner, int mode, const char *text1, const char *, const char *, const char *text4) {
  if (mode == 0 || mode == 3) {
    lstrcpynA(bds->scratch.host_about_title, text1 ? text1 : "", kScratchSlot);
    lstrcpynA(bds->scratch.host_about_text, text4 ? text4 : "", kScratchSlot);
  }
  AboutCall call{bds, int16_t(mode), false};
  ForceForeground(bds, bds->host.hwnd_host, 0);
  Win<char>::Box("NEWABOUT", owner, AboutProc, &call);
  return 1;
}

// The host's entry: the same box for the instance whose block it hands over.
extern "C" int ExportedDoDllAbout(HGLOBAL bds_handle, HWND owner, int mode, const char *text1, const char *text2,
                                  const char *text3, const char *text4) {
  // The block stays locked until the box has closed, because the dialog works with the pointer all
  // that time. A null handle or a failed lock gives 0 and no box.
  auto *bds = bds_handle ? static_cast<BDS *>(GlobalLock(bds_handle)) : nullptr;
  if (!bds) return 0;
  int answer = DoDllAbout(bds, owner, mode, text1, text2, text3, text4);
  GlobalUnlock(bds_handle);
  return answer;
}
