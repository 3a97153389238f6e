// Saving and restoring the caller's state around calls.
#include "engine/exec/caller_state.h"
#include <cstring>

void SaveCallerState(const BDS *b, CallerState *s) {
  s->line = b->line;
  s->prog = b->prog;
  s->token_kind = b->token_kind;
  s->delim_type = b->delim_type;
  s->eval_state = b->eval_state;
  s->cur_line_offset = b->cur_line_offset;
  s->cur_line_buffer = b->cur_line_buffer;
  s->final_offset = b->final_offset;
  s->final_udf = b->final_udf;
  s->final_buffer = b->final_buffer;
  s->udf_current = b->udf_current;
  s->stmt_class = b->stmt_class;
  s->if_state = b->if_state;
  s->udf_buffer_active = b->udf_buffer_active;
  s->cancel_mode = b->cancel_mode;
  s->errhandler_mode = b->errhandler_mode;
  s->debug_step = b->debug_step;
  s->trace_mode = b->trace_mode;
  memcpy(s->trace_file, b->trace_file, sizeof s->trace_file);
  memcpy(s->cancel_handler_udf, b->cancel_handler_udf, sizeof s->cancel_handler_udf);
  memcpy(s->error_handler_udf, b->error_handler_udf, sizeof s->error_handler_udf);
  s->struct_depth = b->struct_depth;
}

void RestoreCallerState(BDS *b, const CallerState &s) {
  b->line = s.line;
  b->prog = s.prog;
  b->token_kind = s.token_kind;
  b->delim_type = s.delim_type;
  b->eval_state = s.eval_state;
  b->cur_line_offset = s.cur_line_offset;
  b->cur_line_buffer = s.cur_line_buffer;
  b->final_offset = s.final_offset;
  b->final_udf = s.final_udf;
  b->final_buffer = s.final_buffer;
  b->udf_current = s.udf_current;
  b->stmt_class = s.stmt_class;
  b->if_state = s.if_state;
  b->udf_buffer_active = s.udf_buffer_active;
  b->cancel_mode = s.cancel_mode;
  b->errhandler_mode = s.errhandler_mode;
  b->debug_step = s.debug_step;
  b->trace_mode = s.trace_mode;
  memcpy(b->trace_file, s.trace_file, sizeof s.trace_file);
  memcpy(b->cancel_handler_udf, s.cancel_handler_udf, sizeof s.cancel_handler_udf);
  memcpy(b->error_handler_udf, s.error_handler_udf, sizeof s.error_handler_udf);
}

