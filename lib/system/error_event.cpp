// ErrorEvent: the user-defined error and, when no one else takes it, its
// own error box.
#include "lib/system/error_event.h"
#include "engine/errors/error_box.h"
#include "engine/errors/help_link.h"
#include "engine/errors/messages.h"
#include "engine/core/modal_boxes.h"
#include "engine/core/process_state.h"
#include "engine/errors/run_codes.h"
#include "lib/system/system_services.h"
#include <cstdio>

namespace {

constexpr int kErrorModeOff = 0, kErrorModeCancel = 1;
constexpr int kFirstCode = 7000, kLastCode = 7999;
constexpr int kErrTextMax = 256;

int UserErrorOf(int32_t severity) {
  switch (severity) {
    case -1: return kMsgMinorUserDefinedError;
    case -2: return kMsgModerateUserDefinedError;
    case -3: return kMsgSevereUserDefinedError;
  }
  return 0;
}

// The box: "ERRORMSG" (OK only) when the run cannot go on, else "ERRORMSGB"
// (Continue and Exit); the error log in quiet mode. Answers the box's code.
INT_PTR ShowUserError(BDS *bds, const char *text, bool ok_only) {
  char heading[kScratchSlot];
  LoadMyString(bds, nullptr, kMsgUserDefinedError, heading, sizeof heading);
  snprintf(bds->scratch.err_msg, kScratchSlot, "%s  %d: %s", heading, int(bds->error.inner_err), text);
  if (bds->run.line) lstrcpynA(bds->scratch.err_line, bds->run.line, kScratchSlot);
  UINT style = MB_SETFOREGROUND | (ok_only ? MB_ICONERROR | MB_OK : MB_ICONWARNING | MB_OKCANCEL);
  if (bds->quiet.quiet_mode) return ShowOrLogMessage(bds, bds->host.hwnd_owner, text, bds->scratch.err_msg, style);
  int blocked = SetInputBlocking(bds, 1);
  if (bds->settings.sounds_on) PlaySoundEvent(bds, "SystemHand", 99);
  ForceForeground(bds, bds->host.hwnd_host, 0);
  char browser[MAX_PATH] = "";
  bool help =
      bds->error.error_help_link_on && bds->error.error_help_link[0] && GetBrowserCommand(bds, browser, sizeof browser);
  INT_PTR answer = DialogBoxCall(bds, ModuleInstance(), ok_only ? "ERRORMSG" : "ERRORMSGB", bds->host.hwnd_owner,
                                 ErrorMsgProc, reinterpret_cast<LPARAM>(bds));
  if (answer == IDC_ERR_WEB_PAGE && help) OpenUrl(bds, browser, bds->error.error_help_link);
  if (blocked >= 0) SetInputBlocking(bds, blocked);
  return answer;
}

}  // namespace

int FnErrorEvent(BDS *bds, int32_t severity, int32_t code, const char *text) {
  int err = UserErrorOf(severity);
  if (!err) {
    bds->error.err = kMsgErrorEventInvalidSeverity;
    return 1;
  }
  if (code < kFirstCode || code > kLastCode) {
    bds->error.err = kMsgErrorEventInvalidErrorCode;
    return 1;
  }
  bds->error.err = uint16_t(err);
  bds->error.inner_err = uint32_t(code);
  lstrcpynA(bds->error.err_text, text ? text : "", kErrTextMax);
  bool minor = severity == -1, severe = severity == -3;
  if ((bds->error.error_mode == kErrorModeOff && minor) || bds->error.errhandler_mode != 0) return 1;
  bool ok_only = bds->error.error_mode == kErrorModeCancel || severe;
  INT_PTR answer = ShowUserError(bds, bds->error.err_text, ok_only);
  bds->error.err = kRunUserError;
  // Only Continue goes on; a box that could not be shown ends the run too.
  if (!ok_only && answer == IDOK) bds->error.force_continue = 1;
  return 1;
}
