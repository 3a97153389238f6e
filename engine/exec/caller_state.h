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
  int32_t trace_mode, saved_trace_mode;
  char trace_file[sizeof(DebugState::trace_file)];
  char trace_last_line[sizeof(DebugState::trace_last_line)];
  char cancel_handler_udf[31], error_handler_udf[31];
  int32_t struct_depth;
};


void SaveCallerState(const BDS *b, CallerState *s);
// Puts everything back except struct_depth, which each caller restores its
// own way.
void RestoreCallerState(BDS *b, const CallerState &s);

// What the called code starts with: no handlers, no stepping, no tracing
// (DebugTrace 22 brings back the trace mode the call began with, kept in
// saved_trace_mode) and an empty trace line.
void EnterCalledCode(BDS *b, uint32_t udf_buffer_active);

// Statement classes of the steps into and out of a call.
enum CallStepClass : uint32_t { CALL_STEP_UDF = 13, CALL_STEP_SCRIPT = 14 };

// A step into (branch_taken 1) or out of (0) a user-defined function or a
// called file: with stmt_class set to step_class for its length, the trace
// record (kind 6) when tracing, the step dialog when stepping, and the
// line's value released. 0 when the user cancelled in the dialog (err 9999).
int TraceCallStep(BDS *b, uint32_t step_class, int taken);
