// Opening the Windows clipboard for the processor: for the host's window, or
// for a hidden window of the processor's own when the host gave none (an
// owner is what lets EmptyClipboard and SetClipboardData work); another
// program holding the clipboard is waited for, a second a try.
#pragma once
#include <windows.h>
#include "engine/core/bds.h"

// The clipboard opened for one call; closed when the object goes. A failed
// open (30 tries, a stop request ends them) stores `failure`.
class OpenedClipboard {
 public:
  OpenedClipboard(BDS *bds, uint16_t failure);
  ~OpenedClipboard();
  OpenedClipboard(const OpenedClipboard &) = delete;
  OpenedClipboard &operator=(const OpenedClipboard &) = delete;
  bool open() const { return open_; }

 private:
  bool open_ = false;
};

// The window the clipboard is opened for (made on first use when needed).
HWND ClipboardOwnerWindow(BDS *bds);
// Destroys the processor's own owner window, at the instance's end.
void ReleaseClipboardWindow(BDS *bds);
