// Saving and restoring the caller's state around calls, and the trace and
// step dialog at their entry and return.
#include "engine/exec/caller_state.h"
#include <cstddef>
#include "engine/debug/step_dialog.h"
#include "engine/debug/trace.h"
#include "engine/errors/run_codes.h"
#include "engine/exec/executor.h"

namespace {

// The texts are copied up to their terminator (nothing reads beyond it):
// a call saves and restores them on every call, and they are mostly empty.
template <size_t N>
void CopyText(char (&to)[N], const char (&from)[N]) {
  size_t n = 0;
  // Stops one short of N to leave room for the terminator; a longer text would be cut to N - 1
  // characters.
  for (; n + 1 < N && from[n]; ++n) to[n] = from[n];
  to[n] = 0;
}

}  // namespace

// Has to run before EnterCalledCode, which overwrites several of these fields. The current line is
// kept as a pointer and not as text, so the caller's program text must stay in place until the
// restore.
void SaveCallerState(const BDS *b, CallerState *s) {
  s->line = b->run.line;
  s->prog = b->lex.prog;
  s->token_kind = b->lex.token_kind;
  s->delim_type = b->lex.delim_type;
  s->eval_state = b->parse.eval_state;
  s->cur_line_offset = b->run.cur_line_offset;
  s->cur_line_buffer = b->run.cur_line_buffer;
  s->final_offset = b->outcome.final_offset;
  s->final_udf = b->outcome.final_udf;
  s->final_buffer = b->outcome.final_buffer;
  s->udf_current = b->funcs.udf_current;
  s->stmt_class = b->run.stmt_class;
  s->if_state = b->run.if_state;
  s->udf_buffer_active = b->funcs.udf_buffer_active;
  s->cancel_mode = b->error.cancel_mode;
  s->errhandler_mode = b->error.errhandler_mode;
  s->debug_step = b->debug.debug_step;
  s->trace_mode = b->debug.trace_mode;
  s->saved_trace_mode = b->debug.saved_trace_mode;
  CopyText(s->trace_file, b->debug.trace_file);
  CopyText(s->trace_last_line, b->debug.trace_last_line);
  CopyText(s->cancel_handler_udf, b->error.cancel_handler_udf);
  CopyText(s->error_handler_udf, b->error.error_handler_udf);
  s->struct_depth = b->stack.struct_depth;
}

// err is not among the restored fields, so an error raised in the called code is still there for
// the caller. Of the current token, the kind and the keyword id come back, but token_text does
// not.
void RestoreCallerState(BDS *b, const CallerState &s) {
  b->run.line = s.line;
  b->lex.prog = s.prog;
  b->lex.token_kind = s.token_kind;
  b->lex.delim_type = s.delim_type;
  b->parse.eval_state = s.eval_state;
  b->run.cur_line_offset = s.cur_line_offset;
  b->run.cur_line_buffer = s.cur_line_buffer;
  b->outcome.final_offset = s.final_offset;
  b->outcome.final_udf = s.final_udf;
  b->outcome.final_buffer = s.final_buffer;
  b->funcs.udf_current = s.udf_current;
  b->run.stmt_class = s.stmt_class;
  b->run.if_state = s.if_state;
  b->funcs.udf_buffer_active = s.udf_buffer_active;
  b->error.cancel_mode = s.cancel_mode;
  b->error.errhandler_mode = s.errhandler_mode;
  b->debug.debug_step = s.debug_step;
  b->debug.trace_mode = s.trace_mode;
  b->debug.saved_trace_mode = s.saved_trace_mode;
  CopyText(b->debug.trace_file, s.trace_file);
  CopyText(b->debug.trace_last_line, s.trace_last_line);
  CopyText(b->error.cancel_handler_udf, s.cancel_handler_udf);
  CopyText(b->error.error_handler_udf, s.error_handler_udf);
}

// Gives the called code its own error, cancel and debug modes. The names of the handler functions
// are left as they are; only the modes change.
void EnterCalledCode(BDS *b, uint32_t udf_buffer_active) {
  b->funcs.udf_buffer_active = udf_buffer_active;
  b->error.cancel_mode = -1;
  b->error.errhandler_mode = 0;
  b->debug.debug_step = 0;
  // Has to come before trace_mode is set to 0, or the caller's mode would be lost to the called
  // code.
  b->debug.saved_trace_mode = b->debug.trace_mode;
  b->debug.trace_mode = 0;
  b->debug.trace_last_line[0] = 0;
}

int TraceCallStep(BDS *b, uint32_t step_class, int taken) {
  uint32_t saved_class = b->run.stmt_class;
  // The trace writer and the dialog run with the class of this step; the statement's own class is
  // put back before returning. branch_taken keeps its new value.
  b->run.stmt_class = step_class;
  b->run.branch_taken = uint32_t(taken);
  if (TraceOn(b)) WriteDebugTrace(b, TRACE_CALL, 0);
  int go_on = 1;
  // After a cancel no dialog is shown, and the answer stays 1.
  if (b->debug.debug_step && b->error.err != kRunCancel) {
    // The dialog shows the calling line as the step's line and as the next.
    const char *line = b->run.line ? b->run.line : "";
    // lstrcpynA cuts a long line to the buffer size and still terminates it.
    lstrcpynA(b->debug.debug_line, line, sizeof b->debug.debug_line);
    go_on = ShowDebugDialog(b, line);
  }
  ReleaseLastValue(b);
  b->run.stmt_class = saved_class;
  // 1 unless the dialog was shown; then it is the dialog's answer.
  return go_on;
}
