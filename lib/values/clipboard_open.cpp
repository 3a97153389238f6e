// Opening the clipboard for the instance, with its retries.
#include "lib/values/clipboard_open.h"
#include "engine/exec/message_pump.h"

namespace {

// Gets an owner window, then repeats OpenClipboard until it succeeds, the tries run out or a stop
// request comes in; the destructor closes only what was opened.
constexpr int kOpenTries = 30;
constexpr uint32_t kTryDelayMs = 1000;

}  // namespace

HWND ClipboardOwnerWindow(BDS *bds) {
  if (bds->host.hwnd_host && IsWindow(bds->host.hwnd_host)) return bds->host.hwnd_host;
  // IsWindow also catches a kept handle whose window has since been destroyed.
  if (!bds->lib.clipboard_window || !IsWindow(bds->lib.clipboard_window))
    bds->lib.clipboard_window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, nullptr, nullptr,
                                            GetModuleHandleA(nullptr), nullptr);
  return bds->lib.clipboard_window;
}

void ReleaseClipboardWindow(BDS *bds) {
  if (bds->lib.clipboard_window && IsWindow(bds->lib.clipboard_window)) DestroyWindow(bds->lib.clipboard_window);
  bds->lib.clipboard_window = nullptr;
}

OpenedClipboard::OpenedClipboard(BDS *bds, uint16_t failure) {
  HWND owner = ClipboardOwnerWindow(bds);
  for (int i = 1;; ++i) {
    if (OpenClipboard(owner)) {
      open_ = true;
      return;
    }
    // Tested before the delay, so the last try is not followed by a wait: 30 tries, 29 waits.
    if (i == kOpenTries || bds->error.cancel_flag) break;
    DelayWithMessages(bds, kTryDelayMs);
    // A stop request may arrive during the delay.
    if (bds->error.cancel_flag) break;
  }
  bds->error.err = failure;
}

OpenedClipboard::~OpenedClipboard() {
  if (open_) CloseClipboard();
}
