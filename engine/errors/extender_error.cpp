// Errors of negative extender and host-function answers.
#include "engine/errors/extender_error.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "engine/errors/error_box.h"
#include "engine/errors/message_ids.h"
#include "engine/errors/messages.h"
#include "lib/system/system_services.h"

namespace {

// Run-ending codes these errors end in.
constexpr uint16_t kReported = 9014;   // the error was shown already
// Set both for EXT_CANCEL and when the Execute box is answered with Cancel.
constexpr uint16_t kCancel = 9999;
constexpr uint16_t kHostStop = 9012;
constexpr int kWebPageAnswer = 140;

enum FailureClass { CLASS_MINOR, CLASS_MODERATE, CLASS_SEVERE };

// Any code other than -1 and -2 counts as severe, so -3 and, say, -50 are treated alike.
FailureClass ClassOf(int32_t code) {
  return code == EXT_MINOR ? CLASS_MINOR : code == EXT_MODERATE ? CLASS_MODERATE : CLASS_SEVERE;
}

const char *CurrentLine(const BDS *bds) { return bds->run.line ? bds->run.line : ""; }

// Inside an Execute statement: the box names the line and the error text;
// Cancel (and quiet mode's answer) ends the run.
int ReportInsideExecute(BDS *bds) {
  // Mode 2 skips the box and goes on as if OK had been chosen. Mode 1 offers only OK, yet quiet
  // mode still answers IDCANCEL and so ends the run.
  if (bds->run.execute_error_mode != 2) {
    char caption[300];
    snprintf(caption, sizeof caption, "EXECUTE::%s", bds->error.err_text);
    UINT style = MB_SETFOREGROUND | MB_ICONWARNING | (bds->run.execute_error_mode == 1 ? MB_OK : MB_OKCANCEL);
    int blocked = SetInputBlocking(bds, 1);
    if (bds->settings.sounds_on) PlaySoundEvent(bds, "SystemHand", 99);
    int answer = ShowOrLogMessage(bds, bds->host.hwnd_owner, CurrentLine(bds), caption, style);
    if (blocked >= 0) SetInputBlocking(bds, blocked);
    if (answer == IDCANCEL) {
      bds->error.err = kCancel;
      return 0;
    }
  }
  bds->error.force_continue = 1;
  bds->error.err = kReported;
  return 1;
}

}  // namespace

// Starts inner_err at 999, which stays unless the error text names a number. Cancel, stop and
// array failure return early, so for them err_text is not looked at.
void RaiseExtenderError(BDS *bds, int32_t code) {
  bds->error.inner_err = 999;
  switch (code) {
    case EXT_MINOR: bds->error.err = kMsgCmdExtenderMinorErrorOccurred; break;
    case EXT_MODERATE: bds->error.err = kMsgCmdExtenderModerateErrorOccurred; break;
    case EXT_SEVERE: bds->error.err = kMsgCmdExtenderSevereErrorOccurred; break;
    case EXT_CANCEL: bds->error.err = kCancel; return;
    case EXT_STOP: bds->error.err = kHostStop; return;
    case EXT_ARRAY_FAILED: bds->error.err = kMsgCmdExtenderErrorCreatingArray; return;
    default: bds->error.err = kMsgCmdExtenderOutMemorySaveResult; break;
  }
  // An error text that begins with a number and a colon names the error.
  char head[11];
  // Eleven bytes hold ten characters, so the colon must be among the first ten. "1024: no file" is
  // cut to "1024: no f", then to "1024", and inner_err becomes 1024; "abc: x" converts to 0 and
  // leaves 999.
  lstrcpynA(head, bds->error.err_text, sizeof head);
  if (char *colon = strchr(head, ':')) {
    *colon = 0;
    long n = strtol(head, nullptr, 10);
    if (n) bds->error.inner_err = uint32_t(n);
  }
}

int ReportExtenderFailure(BDS *bds, int32_t code) {
  RaiseExtenderError(bds, code);
  if (code == EXT_ANSWER_FAILED || code == EXT_CANCEL || code == EXT_STOP || code == EXT_ARRAY_FAILED) return 0;
  FailureClass kind = ClassOf(code);
  // Checked before the Execute case, so an armed handler gets the error even inside an Execute
  // statement. Nothing is shown here, and err keeps the error's own number rather than 9014.
  if ((bds->error.error_mode == 0 && kind == CLASS_MINOR) || bds->error.errhandler_mode != 0) return 0;
  if (bds->run.in_execute) return ReportInsideExecute(bds);

  char heading[200];
  LoadMyString(bds, nullptr, kMsgZYLExtenderError, heading, sizeof heading);
  // ShowPreparedErrorBox is passed no text, so the message and the line must be in the scratch
  // slots before it is called.
  snprintf(bds->scratch.err_msg, kScratchSlot, "%s  %s", heading, bds->error.err_text);
  lstrcpynA(bds->scratch.err_line, CurrentLine(bds), kScratchSlot);
  // With error_mode 1 or a severe error the box can't let the script go on: the call answers 0
  // whatever button was used. Otherwise only IDOK leads to force_continue.
  bool ok_only = bds->error.error_mode == 1 || kind == CLASS_SEVERE;
  INT_PTR answer = ShowPreparedErrorBox(bds, bds->host.hwnd_owner, ok_only);
  bds->error.err = kReported;
  if (ok_only || answer == IDCANCEL || answer == kWebPageAnswer || answer != IDOK) return 0;
  bds->error.force_continue = 1;
  return 1;
}
