// The errors of negative answers from extender functions and the host's
// functions: the message by the answer's class, the inner error named by the
// answer's error text, and the box, the Execute box or the pending error the
// line executor then handles.
#pragma once
#include <cstdint>
#include "engine/core/bds.h"

// Answer codes with a meaning of their own (every other negative answer is
// an error of the class below).
enum ExtenderAnswerCode : int32_t {
  EXT_MINOR = -1,           // 1213, minor
  EXT_MODERATE = -2,        // 2214, moderate
  EXT_SEVERE = -3,          // 3215, severe
  EXT_ANSWER_FAILED = -4,   // the answer could not be stored (3210)
  EXT_CANCEL = -5,          // the user cancelled (9999)
  EXT_STOP = -6,            // stop the run (9012)
  EXT_ARRAY_FAILED = -7,    // the answered array could not be made (1643)
};

// Sets the error word and inner_err for answer `code` (< 0) from its class
// and the error text in err_text ("1024: ..." names inner error 1024).
void RaiseExtenderError(BDS *bds, int32_t code);

// Raises the error of answer `code` (< 0) and meets it as an extender call's
// error is met: pending for the line executor (minor under @OFF, or with an
// error handler armed), shown in the Execute box inside an Execute
// statement, else shown in the error box. Answers 1 when the script goes on
// with the next line (err 9014, force_continue set), 0 when the call failed
// (err says why: the error itself, or 9014 once it was shown, or a control
// code).
int ReportExtenderFailure(BDS *bds, int32_t code);
