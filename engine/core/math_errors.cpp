// The run-time library's math-error callback.
#include "engine/core/math_errors.h"
#include "engine/core/process_state.h"
#include "engine/errors/message_ids.h"
#include <math.h>

// The callback itself: by the exception type 1..6 a message number.


namespace {

// Turns run-time math faults into a process-wide pending message number. The callback, reached
// from the library or through RaiseMathError, stores the number and picks a substitute result;
// MovePendingMathError later hands the number to an instance and empties the slot. A newer fault
// overwrites a number not yet moved.
int __cdecl MathErrorHook(struct _exception *e) {
  int code = MathErrorCode(e->type);
  if (e->type == _UNDERFLOW) e->retval = 0.0;
  else e->retval = 1.0;
  // Underflow maps to 0, so it leaves an earlier pending code in place.
  if (code) g_pending_math_code = code;
  // Nonzero tells the library that the error is handled, so it returns retval and reports nothing
  // itself.
  return 1;
}

}  // namespace

int MathErrorCode(int type) {
  switch (type) {
    case _DOMAIN: return kMsgFPMathArgumentFunctionOutsideDomain;
    case _SING: return kMsgFPMathIllegalValuePassedFunction;
    case _OVERFLOW: return kMsgFPMathResultTooLargeRepresented;
    case _UNDERFLOW: return 0;
    case _TLOSS: return kMsgFPMathTotalLossSignificanceOccurred;
    case _PLOSS: return kMsgFPMathPartialLossSignificanceOccurred;
    default: return kMsgFPMathUndocumentedLibraryErrorPassed;
  }
}

double RaiseMathError(int type, const char *name, double x, double result) {
  struct _exception e = {};
  e.type = type;
  e.name = const_cast<char *>(name);
  e.arg1 = x;
  e.retval = result;
  MathErrorHook(&e);
  return e.retval;
}

void InstallMathErrorHook() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  __setusermatherr(MathErrorHook);
}

void ClearPendingMathError() { g_pending_math_code = 0; }

bool PendingMathError() { return g_pending_math_code != 0; }

bool MovePendingMathError(BDS *bds) {
  int code = g_pending_math_code;
  if (!code) return false;
  g_pending_math_code = 0;
  if (!bds->error.err) bds->error.err = uint16_t(code);
  return true;
}
