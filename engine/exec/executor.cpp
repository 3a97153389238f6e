// Line execution: runs a line's statement, keeps its value and error, and
// decides what an error means: the cancel or error handler takes it, a
// minor error is passed over under ErrorMode @OFF, or the error box (the
// quiet-mode log) shows it and says whether the run goes on.
#include "engine/exec/executor.h"
#include "engine/errors/error_box.h"
#include "engine/errors/error_handlers.h"
#include "engine/errors/error_info.h"
#include "engine/lex/keyword_ids.h"
#include "engine/exec/statements.h"
#include "engine/exec/structure_stack.h"
#include "engine/core/value_cell.h"
#include "engine/debug/step_dialog.h"
#include "engine/debug/trace.h"

namespace {

constexpr int kControlCodes = 9000;
constexpr int kHandledInside = 9998;
constexpr int kCancel = 9999;
constexpr int kExitRun = 9000;
constexpr int kErrCancelHandlerNesting = 3618;
constexpr int kErrErrorHandlerNesting = 3619;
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

bool IsError(int err) { return err > 0 && err < kControlCodes; }

void ReleaseLastValue(BDS *bds) {
  ClearValueCell(bds, &bds->last_value.v, 0, CELL_EXPR | CLEAR_KEEP_ARRAY);
  InitValueCell(bds, &bds->last_value.v, CELL_EXPR, 0);
}

// The line's value moves to last_value. An array stays in the result as
// well: the line loop decides whether anything still holds it.
void KeepLineValue(BDS *bds, ExprCell *result) {
  ReleaseLastValue(bds);  // a call inside the line may have left one
  bds->last_value = *result;
  if (!(result->v.flags & VAL_ARRAY)) InitValueCell(bds, &result->v, CELL_EXPR, 0);
}

// The GoSub frame through which a GoSub handler returns to the next line.
int PushHandlerGosub(BDS *bds, uint32_t *read_pos, GosubKind kind) {
  int16_t id = GosubFrameId(bds);
  if (!PushFrame(bds, NewFrame(bds, id, *read_pos, SF_RUN))) return 0;
  bds->if_state = -1;
  bds->stmt_class = kClassHandler;
  bds->branch_taken = 1;
  bds->gosub_kind = kind;
  bds->in_loop = 0;
  return 1;
}

int JumpToHandlerLabel(BDS *bds, const char *label, uint32_t *read_pos, HGLOBAL buffer, uint32_t length) {
  return FindGotoLabel(bds, label, read_pos, 0, 0, buffer, length, 1);
}

// A cancel (9999): the cancel handler, when one is armed, takes it.
int HandleCancel(BDS *bds, uint32_t *read_pos, HGLOBAL buffer, uint32_t length) {
  int32_t mode = bds->cancel_mode;
  if (mode == HANDLER_NONE) return 0;
  if (mode == HANDLER_FUNCTION) {
    SetErrorHandlerVars(bds, buffer, 1, 1);
    bds->err = 0;
    if (CallHandlerUdf(bds, 1)) return 1;
    if (bds->err != kExitRun) bds->err = kCancel;
    return 0;
  }
  if (mode == HANDLER_GOSUB && !PushHandlerGosub(bds, read_pos, GOSUB_CANCEL_HANDLER)) {
    bds->err = kErrCancelHandlerNesting;
    return 0;
  }
  SetErrorHandlerVars(bds, buffer, 1, 0);
  bds->err = 0;
  if (mode != HANDLER_DEFAULT) bds->cancel_mode = HANDLER_NONE;
  if (JumpToHandlerLabel(bds, kCancelLabel, read_pos, buffer, length)) return 1;
  bds->err = kCancel;
  return 0;
}

// An error (1..8999): the error handler, when one is armed, takes it.
int HandleError(BDS *bds, uint32_t *read_pos, HGLOBAL buffer, uint32_t length, bool *vars_set) {
  int32_t mode = bds->errhandler_mode;
  uint16_t err = bds->err;
  if (mode == HANDLER_FUNCTION) {
    bds->handler_err = err;
    SetErrorHandlerVars(bds, buffer, 0, 1);
    bds->err = 0;
    if (CallHandlerUdf(bds, 0)) return 1;
    if (bds->err != kExitRun) bds->err = err;
    return 0;
  }
  if (mode != HANDLER_GOTO && mode != HANDLER_GOSUB) return 0;
  if (mode == HANDLER_GOSUB && !PushHandlerGosub(bds, read_pos, GOSUB_ERROR_HANDLER)) {
    bds->err = kErrErrorHandlerNesting;
    return 0;
  }
  bds->handler_err = err;
  *vars_set = SetErrorHandlerVars(bds, buffer, 0, 0) != 0;
  bds->err = 0;
  if (mode == HANDLER_GOTO) {
    // The jump leaves the structure: it must not go on passing lines over.
    StructFrame *top = TopFrame(bds);
    if (top && (top->id == kFrameIf || top->id == KW_SWITCH)) top->state = SF_RUN;
  }
  bds->errhandler_mode = HANDLER_NONE;
  if (JumpToHandlerLabel(bds, kErrorHandlerLabel, read_pos, buffer, length)) return 1;
  bds->err = err;
  return 0;
}

// An error no handler took: the box, or under @OFF a minor error passed
// over (its description still set for LastError and the handler variables).
int ReportError(BDS *bds, const char *line, HGLOBAL buffer, bool vars_set) {
  int err = bds->err;
  lstrcpynA(bds->scratch.err_line, line, kScratchSlot);
  int severity = SeverityOf(err);
  if (bds->error_mode == kErrorModeOff && severity == SEVERITY_MINOR && !vars_set) {
    bds->handler_err = uint32_t(err);
    SetErrorHandlerVars(bds, buffer, 0, 0);
    bds->err = uint16_t(err);
  }
  int answer = ShowScriptError(bds, nullptr, 0, err, severity);
  FreeErrorInfo(bds);
  return answer;
}

// What the statement's error means for the run; answers the line's answer.
int RouteError(BDS *bds, int answer, const char *line, uint32_t *read_pos, HGLOBAL buffer, uint32_t length) {
  if (bds->err >= kControlCodes) answer = 0;
  if (bds->force_continue) {  // the error was reported where it arose
    bds->err = 0;
    return 1;
  }
  if (bds->err == kHandledInside) {
    bds->last_err = bds->inner_err;
    bds->inner_err = 0;
    bds->err = 0;
    return 1;
  }
  if (bds->err == kCancel) answer = HandleCancel(bds, read_pos, buffer, length);
  bool vars_set = false;
  if (IsError(bds->err)) answer = HandleError(bds, read_pos, buffer, length, &vars_set);
  if (IsError(bds->err)) answer = ReportError(bds, line, buffer, vars_set);
  return answer;
}

}  // namespace

int ExecuteLine(BDS *bds, ExprCell *result, char *line, int stmt_offset, uint32_t *read_pos, uint32_t line_start,
                HGLOBAL buffer, uint32_t length, int substituted) {
  // What the line before did is still in the record: the trace and the step
  // dialog show it before this line runs.
  TraceLineStart(bds, line);
  if (bds->debug_step) {
    if (!ShowDebugDialog(bds, line)) {
      ReleaseLastValue(bds);
      return 0;
    }
    lstrcpynA(bds->debug_line, line, sizeof bds->debug_line);
  } else {
    bds->debug_line[0] = 0;
  }
  ReleaseLastValue(bds);
  bds->err = 0;
  bds->stmt_class = 0;
  bds->top_state = 0;
  bds->force_continue = 0;
  bds->prog = line + stmt_offset;
  int answer = 0;
  if (bds->pending_line_err) {
    bds->err = uint16_t(bds->pending_line_err);
    bds->pending_line_err = 0;
  } else {
    answer = ExecuteStatement(bds, result, line, stmt_offset, read_pos, line_start, buffer, length, substituted);
  }
  bds->last_err = bds->err;
  if (bds->err) answer = RouteError(bds, answer, line, read_pos, buffer, length);
  if (answer == 1) {
    KeepLineValue(bds, result);
    return 1;
  }
  KeepLineValue(bds, result);
  TraceLineEnd(bds, line);
  if (bds->debug_step && bds->udf_current < 0 && (!bds->err || IsError(bds->err) || bds->err == 9013 ||
                                                  bds->err == 9014 || bds->err == 9015 || bds->err == 9016)) {
    char end[200];
    ShowEndOfJob(bds, end, sizeof end);
  }
  ReleaseLastValue(bds);
  return answer;
}
