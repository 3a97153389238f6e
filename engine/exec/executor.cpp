// Line execution: runs a line's statement, keeps its value and error, and
// decides what an error means: the cancel or error handler takes it, a
// minor error is passed over under ErrorMode @OFF, or the error box (the
// quiet-mode log) shows it and says whether the run goes on.
#include "engine/exec/executor.h"
#include "engine/errors/error_box.h"
#include "engine/errors/error_handlers.h"
#include "engine/errors/error_info.h"
#include "engine/errors/run_codes.h"
#include "engine/lex/keyword_ids.h"
#include "engine/exec/statements.h"
#include "engine/exec/structure_stack.h"
#include "engine/core/value_cell.h"
#include "engine/debug/step_dialog.h"
#include "engine/debug/trace.h"

namespace {

constexpr int kErrorModeOff = 0;
constexpr uint32_t kClassHandler = 9;
enum GosubKind : uint32_t { GOSUB_STATEMENT = 0, GOSUB_CANCEL_HANDLER = 1, GOSUB_ERROR_HANDLER = 2 };
enum HandlerMode : int32_t { HANDLER_DEFAULT = -1, HANDLER_NONE = 0, HANDLER_GOTO = 1, HANDLER_GOSUB = 2,
                             HANDLER_FUNCTION = 3 };

int SeverityOf(int err) {
  if (err <= 2000) return SEVERITY_MINOR;
  if (err <= 3000) return SEVERITY_MODERATE;
  return SEVERITY_SEVERE;
}

bool IsError(int err) { return err > 0 && !IsRunCode(uint32_t(err)); }

// The line's value moves to last_value. An array stays in the result as
// well: the line loop decides whether anything still holds it.
void KeepLineValue(BDS *bds, ExprCell *result) {
  ReleaseLastValue(bds);  // a call inside the line may have left one
  bds->run.last_value = *result;
  if (!(result->v.flags & VAL_ARRAY)) InitValueCell(bds, &result->v, CELL_EXPR, 0);
}

// The GoSub frame through which a GoSub handler returns to the next line.
int PushHandlerGosub(BDS *bds, uint32_t *read_pos, GosubKind kind) {
  int16_t id = GosubFrameId(bds);
  if (!PushFrame(bds, NewFrame(bds, id, *read_pos, SF_RUN))) return 0;
  bds->run.if_state = -1;
  bds->run.stmt_class = kClassHandler;
  bds->run.branch_taken = 1;
  bds->run.gosub_kind = kind;
  bds->run.in_loop = 0;
  return 1;
}

int JumpToHandlerLabel(BDS *bds, const char *label, uint32_t *read_pos, HGLOBAL buffer, uint32_t length) {
  return FindGotoLabel(bds, label, read_pos, 0, 0, buffer, length, 1);
}

// A cancel (kRunCancel): the cancel handler, when one is armed, takes it.
int HandleCancel(BDS *bds, uint32_t *read_pos, HGLOBAL buffer, uint32_t length) {
  int32_t mode = bds->error.cancel_mode;
  if (mode == HANDLER_NONE) return 0;
  if (mode == HANDLER_FUNCTION) {
    if (bds->error.handler_ran) return 0;
    SetErrorHandlerVars(bds, buffer, 1, 1);
    bds->error.err = 0;
    if (CallHandlerUdf(bds, 1)) return 1;
    if (bds->error.err != kRunExit) bds->error.err = kRunCancel;
    return 0;
  }
  if (mode == HANDLER_GOSUB && !PushHandlerGosub(bds, read_pos, GOSUB_CANCEL_HANDLER)) {
    bds->error.err = kMsgUnableCallCancelHandlerNestingStructures;
    return 0;
  }
  SetErrorHandlerVars(bds, buffer, 1, 0);
  bds->error.err = 0;
  if (mode != HANDLER_DEFAULT) bds->error.cancel_mode = HANDLER_NONE;
  if (JumpToHandlerLabel(bds, kCancelLabel, read_pos, buffer, length)) return 1;
  bds->error.err = kRunCancel;
  return 0;
}

// An error (1..8999): the error handler, when one is armed, takes it.
int HandleError(BDS *bds, uint32_t *read_pos, HGLOBAL buffer, uint32_t length, bool *vars_set) {
  int32_t mode = bds->error.errhandler_mode;
  uint16_t err = bds->error.err;
  if (mode == HANDLER_FUNCTION) {
    if (bds->error.handler_ran) return 0;  // the evaluator ran it and it asked for the report
    bds->error.handler_err = err;
    SetErrorHandlerVars(bds, buffer, 0, 1);
    bds->error.err = 0;
    if (CallHandlerUdf(bds, 0)) return 1;
    if (bds->error.err != kRunExit) bds->error.err = err;
    return 0;
  }
  if (mode != HANDLER_GOTO && mode != HANDLER_GOSUB) return 0;
  if (mode == HANDLER_GOSUB && !PushHandlerGosub(bds, read_pos, GOSUB_ERROR_HANDLER)) {
    bds->error.err = kMsgUnableCallErrorHandlerNestingStructures;
    return 0;
  }
  bds->error.handler_err = err;
  *vars_set = SetErrorHandlerVars(bds, buffer, 0, 0) != 0;
  bds->error.err = 0;
  if (mode == HANDLER_GOTO) {
    // The jump leaves the structure: it must not go on passing lines over.
    StructFrame *top = TopFrame(bds);
    if (top && (top->id == kFrameIf || top->id == KW_SWITCH)) top->state = SF_RUN;
  }
  bds->error.errhandler_mode = HANDLER_NONE;
  if (JumpToHandlerLabel(bds, kErrorHandlerLabel, read_pos, buffer, length)) return 1;
  bds->error.err = err;
  return 0;
}

// An error no handler took: the box, or under @OFF a minor error passed
// over (its description still set for LastError and the handler variables).
int ReportError(BDS *bds, const char *line, HGLOBAL buffer, bool vars_set) {
  int err = bds->error.err;
  lstrcpynA(bds->scratch.err_line, line, kScratchSlot);
  int severity = SeverityOf(err);
  if (bds->error.error_mode == kErrorModeOff && severity == SEVERITY_MINOR && !vars_set) {
    bds->error.handler_err = uint32_t(err);
    SetErrorHandlerVars(bds, buffer, 0, 0);
    bds->error.err = uint16_t(err);
  }
  int answer = ShowScriptError(bds, nullptr, 0, err, severity);
  FreeErrorInfo(bds);
  return answer;
}

// What the statement's error means for the run; answers the line's answer.
int RouteError(BDS *bds, int answer, const char *line, uint32_t *read_pos, HGLOBAL buffer, uint32_t length) {
  if (IsRunCode(bds->error.err)) answer = 0;
  if (bds->error.force_continue) {  // the error was reported where it arose
    bds->error.err = 0;
    return 1;
  }
  if (bds->error.err == kRunHandled) {
    bds->error.last_err = bds->error.inner_err;
    bds->error.inner_err = 0;
    bds->error.err = 0;
    return 1;
  }
  if (bds->error.err == kRunCancel) answer = HandleCancel(bds, read_pos, buffer, length);
  bool vars_set = false;
  if (IsError(bds->error.err)) answer = HandleError(bds, read_pos, buffer, length, &vars_set);
  if (IsError(bds->error.err)) answer = ReportError(bds, line, buffer, vars_set);
  return answer;
}

}  // namespace

void ReleaseLastValue(BDS *bds) {
  ClearValueCell(bds, &bds->run.last_value.v, 0, CELL_EXPR | CLEAR_KEEP_ARRAY);
  InitValueCell(bds, &bds->run.last_value.v, CELL_EXPR, 0);
}

int ExecuteLine(BDS *bds, ExprCell *result, char *line, int stmt_offset, uint32_t *read_pos, uint32_t line_start,
                HGLOBAL buffer, uint32_t length, int substituted) {
  // What the line before did is still in the record: the trace and the step
  // dialog show it before this line runs.
  TraceLineStart(bds, line);
  if (bds->debug.debug_step) {
    if (!ShowDebugDialog(bds, line)) {
      ReleaseLastValue(bds);
      return 0;
    }
    lstrcpynA(bds->debug.debug_line, line, sizeof bds->debug.debug_line);
  } else {
    bds->debug.debug_line[0] = 0;
  }
  ReleaseLastValue(bds);
  bds->error.err = 0;
  bds->run.stmt_class = 0;
  bds->run.top_state = 0;
  bds->error.force_continue = 0;
  bds->error.handler_ran = 0;
  bds->lex.prog = line + stmt_offset;
  int answer = 0;
  if (bds->run.pending_line_err) {
    bds->error.err = uint16_t(bds->run.pending_line_err);
    bds->run.pending_line_err = 0;
  } else {
    answer = ExecuteStatement(bds, result, line, stmt_offset, read_pos, line_start, buffer, length, substituted);
  }
  bds->error.last_err = bds->error.err;
  if (bds->error.err) answer = RouteError(bds, answer, line, read_pos, buffer, length);
  if (answer == 1) {
    KeepLineValue(bds, result);
    return 1;
  }
  ReleaseLastValue(bds);
  if (bds->debug.trace_mode && bds->debug.trace_file[0]) {
    // The final records show the line's value: lent for them, the result
    // (a function's Return value) stays where it is.
    ExprCell lent = bds->run.last_value;
    bds->run.last_value = *result;
    TraceLineEnd(bds, line);
    bds->run.last_value = lent;
  }
  if (bds->debug.debug_step && bds->funcs.udf_current < 0 && (!bds->error.err || IsError(bds->error.err) || IsWrappedCode(bds->error.err))) {
    char end[200];
    ShowEndOfJob(bds, end, sizeof end);
  }
  return answer;
}
