// Opening the clipboard for the instance, with its retries.
#include "lib/values/clipboard_open.h"
#include "engine/exec/message_pump.h"

namespace {

constexpr int kOpenTries = 30;
constexpr uint32_t kTryDelayMs = 1000;

}  // namespace

HWND ClipboardOwnerWindow(BDS *bds) {
  if (bds->hwnd_host && IsWindow(bds->hwnd_host)) return bds->hwnd_host;
  if (!bds->clipboard_window || !IsWindow(bds->clipboard_window))
    bds->clipboard_window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, nullptr, nullptr,
                                            GetModuleHandleA(nullptr), nullptr);
  return bds->clipboard_window;
}

void ReleaseClipboardWindow(BDS *bds) {
  if (bds->clipboard_window && IsWindow(bds->clipboard_window)) DestroyWindow(bds->clipboard_window);
  bds->clipboard_window = nullptr;
}

OpenedClipboard::OpenedClipboard(BDS *bds, uint16_t failure) {
  HWND owner = ClipboardOwnerWindow(bds);
  for (int i = 1;; ++i) {
    if (OpenClipboard(owner)) {
      open_ = true;
      return;
    }
    if (i == kOpenTries || bds->cancel_flag) break;
    DelayWithMessages(bds, kTryDelayMs);
    if (bds->cancel_flag) break;
  }
  bds->err = failure;
}

OpenedClipboard::~OpenedClipboard() {
  if (open_) CloseClipboard();
}
