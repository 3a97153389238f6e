// Foreground forcing and input blocking for the processor's boxes and dialogs.
#include "lib/system/system_services.h"

void ForceForeground(BDS *bds, HWND window, int which) {
  if (!window) return;
  int method = which ? bds->settings.fg_method_activate : bds->settings.fg_method_dialog;
  if (method < 0) return;
  if (method > 0) {
    // The stronger methods attach to the foreground thread's input so that
    // the focus may be taken from another program.
    HWND fg = GetForegroundWindow();
    DWORD fg_thread = fg ? GetWindowThreadProcessId(fg, nullptr) : 0;
    DWORD me = GetCurrentThreadId();
    if (fg_thread && fg_thread != me && AttachThreadInput(me, fg_thread, TRUE)) {
      SetForegroundWindow(window);
      AttachThreadInput(me, fg_thread, FALSE);
      return;
    }
  }
  SetForegroundWindow(window);
}

int SetInputBlocking(BDS *bds, int flag) {
  if (!bds->api.block_input) return -1;
  typedef BOOL(WINAPI * BlockInputFn)(BOOL);
  auto block = reinterpret_cast<BlockInputFn>(reinterpret_cast<void *>(bds->api.block_input));
  // The platform keeps no readable block state; the instance remembers it.
  int previous = bds->res.input_blocked ? 0 : 1;
  if (block(flag ? FALSE : TRUE)) bds->res.input_blocked = flag ? 0 : 1;
  return previous;
}
