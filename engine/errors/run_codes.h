// The engine's own codes for ending and unwinding a run. They travel in the
// error word as message numbers do (9000 and above), but no box shows them:
// each tells the levels above how the run ends or that an error was already
// dealt with further down.
#pragma once
#include <cstdint>
#include "engine/errors/message_ids.h"

enum RunCode : uint16_t {
  kRunExit = 9000,                // Exit: the run ends; the lowest of the codes
  kRunStopped = 9012,             // the host (its per-line hook) or Terminate stopped the run
  kRunReportedInCall = 9013,      // an error in a called script or an Execute was reported there
  kRunReportedInExtender = 9014,  // an extender's error was reported by its box
  kRunReportedInUdf = 9015,       // an error in a user-defined function was reported there
  kRunUserError = 9016,           // ErrorEvent's user-defined error was shown
  kRunHandled = 9998,             // the evaluator ran the error handler: the line goes on
  kRunCancel = kMsgUserRequestedCancel,  // 9999: the user cancelled; a cancel handler may take it
};

// The inner error of a run ended by Cancel in the box of an error reported
// inside an Execute or an extender.
constexpr uint32_t kInnerCancelled = 999;

// A code of the run's own (Exit, stop, cancel, ...) rather than a failure.
inline bool IsRunCode(uint32_t err) { return err >= kRunExit; }
// Codes whose real number waits in inner_err: the error was reported inside
// an extender, a called script or a user-defined function.
inline bool IsWrappedCode(uint32_t err) {
  return err == kMsgCmdExtenderMinorErrorOccurred || err == kMsgCmdExtenderModerateErrorOccurred ||
         err == kMsgCmdExtenderSevereErrorOccurred || (err >= kRunReportedInCall && err <= kRunUserError);
}

// Errors whose text was made at run time (extenders and ErrorEvent): their
// number is the one the raiser gave, their text is err_text.
inline bool HasRunTimeText(uint32_t err) {
  switch (err) {
    case kMsgCmdExtenderMinorErrorOccurred:
    case kMsgMinorUserDefinedError:
    case kMsgCmdExtenderModerateErrorOccurred:
    case kMsgModerateUserDefinedError:
    case kMsgCmdExtenderSevereErrorOccurred:
    case kMsgSevereUserDefinedError:
    case kRunReportedInExtender:
    case kRunUserError:
      return true;
  }
  return false;
}
