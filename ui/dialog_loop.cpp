// The old dialog windows' message loop.
#include "ui/dialog_loop.h"

// Pumps messages for a dialog window until a quit message or the cancel flag ends the loop.
bool RunDialogLoop(BDS *bds, HWND dialog) {
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    // Tested after a message is fetched, so on a stop that message is dropped undelivered.
    if (bds->error.cancel_flag) {
      if (IsWindow(dialog)) DestroyWindow(dialog);
      DropQuitMessage();
      return false;
    }
    if (IsWindow(dialog) && IsDialogMessageA(dialog, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return true;
}

void SetCloseBoxIcon(HWND dialog) {
  if (HICON icon = LoadIconA(GetModuleHandleA(nullptr), "MYICON"))
    SendMessageA(dialog, WM_SETICON, ICON_SMALL, LPARAM(icon));
}

void DropQuitMessage() {
  MSG quit;
  PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
}
