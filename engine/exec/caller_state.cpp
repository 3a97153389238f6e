// Saving and restoring the caller's state around calls.
#include "engine/exec/caller_state.h"
#include <cstring>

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
  memcpy(s->trace_file, b->debug.trace_file, sizeof s->trace_file);
  memcpy(s->cancel_handler_udf, b->error.cancel_handler_udf, sizeof s->cancel_handler_udf);
  memcpy(s->error_handler_udf, b->error.error_handler_udf, sizeof s->error_handler_udf);
  s->struct_depth = b->stack.struct_depth;
}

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
  memcpy(b->debug.trace_file, s.trace_file, sizeof s.trace_file);
  memcpy(b->error.cancel_handler_udf, s.cancel_handler_udf, sizeof s.cancel_handler_udf);
  memcpy(b->error.error_handler_udf, s.error_handler_udf, sizeof s.error_handler_udf);
}

