// What a call of a user-defined function or of a script file changes in the
// instance (tokenizer position, line and outcome fields, handlers, trace and
// single-step state) and puts back when it returns.
#pragma once
#include "engine/core/bds.h"

struct CallerState {
  char *line;
  char *prog;
  uint8_t token_kind;
  int16_t delim_type;
  int32_t eval_state;
  uint32_t cur_line_offset;
  HGLOBAL cur_line_buffer;
  int32_t final_offset;
  int16_t final_udf;
  HGLOBAL final_buffer;
  int16_t udf_current;
  uint32_t stmt_class;
  int32_t if_state;
  uint32_t udf_buffer_active;
  int32_t cancel_mode, errhandler_mode;
  uint32_t debug_step;
  int32_t trace_mode;
  char trace_file[sizeof(DebugState::trace_file)];
  char cancel_handler_udf[31], error_handler_udf[31];
  int32_t struct_depth;
};


void SaveCallerState(const BDS *b, CallerState *s);
// Puts everything back except struct_depth, which each caller restores its
// own way.
void RestoreCallerState(BDS *b, const CallerState &s);
