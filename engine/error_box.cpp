// The script error box. Until the error dialogs exist the error is shown in
// a message box with the line and the message, or logged in quiet mode.
#include "engine/error_box.h"
#include "engine/messages.h"
#include <cstdio>

int ShowScriptError(BDS *bds, HWND owner, int text_number, int err, int severity) {
  bds->handler_err = uint32_t(err);
  if (bds->error_mode == 0 && severity == SEVERITY_MINOR) return 1;  // @OFF
  char *line = bds->scratch.err_line;
  char *msg = bds->scratch.err_msg;
  if (text_number >= 100) LoadMyString(bds, nullptr, text_number, line, kScratchSlot);
  if (err >= 100) {
    char text[kScratchSlot];
    LoadMyString(bds, nullptr, err, text, sizeof text);
    snprintf(msg, kScratchSlot, "%d:  %s", err, text);
  }
  bool ok_only = bds->error_mode == 1 || severity == SEVERITY_SEVERE;  // @CANCEL or severe
  UINT style = MB_SETFOREGROUND | (ok_only ? (MB_ICONERROR | MB_OK) : (MB_ICONWARNING | MB_OKCANCEL));
  int answer = ShowOrLogMessage(bds, owner ? owner : bds->hwnd_owner, line, msg, style);
  if (ok_only || answer == IDCANCEL) return 0;
  bds->err = 0;
  return 1;
}
