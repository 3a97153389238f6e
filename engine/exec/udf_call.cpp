// Calls of user-defined functions and subroutines: a structure frame, a
// fresh variable segment for a function, the parameters set by name, and the
// body run by the line loop on its own copy.
#include "engine/exec/udf.h"
#include "engine/exec/caller_state.h"
#include "engine/core/host_call.h"
#include "engine/debug/trace.h"
#include "engine/errors/message_ids.h"
#include "engine/errors/run_codes.h"
#include "engine/exec/line_loop.h"
#include "engine/core/value_cell.h"
#include "engine/core/var_segments.h"
#include "engine/core/variables.h"
#include "engine/core/arrays.h"
#include <cstring>
#include <memory>

namespace {

constexpr uint8_t kHookScriptChange = 8;

bool PushUdfFrame(BDS *b, int sub_kind) {
  if (b->stack.struct_depth >= kMaxStructFrames - 1) return false;
  StructFrame &f = b->stack.struct_stack[b->stack.struct_depth];
  f = StructFrame{};
  f.id = kFrameUdf;
  f.resume = uint32_t(sub_kind);
  if (sub_kind == UDF_CALL_SCRIPT) {
    f.line_offset = b->run.cur_line_offset;
    f.buffer = uint32_t(reinterpret_cast<uintptr_t>(b->run.cur_line_buffer));
    f.udf = b->funcs.udf_current;
    f.udf_buffer = int16_t(b->funcs.udf_buffer_active);
  } else if (sub_kind == UDF_CALL_DIALOG) {
    f.line_offset = b->run.callback_line_offset;
    f.buffer = uint32_t(reinterpret_cast<uintptr_t>(b->run.callback_line_buffer));
    f.udf = b->run.callback_udf;
    f.udf_buffer = int16_t(b->funcs.udf_buffer_active);
  } else {
    f.udf = -1;
  }
  f.saved_in_loop = uint8_t(b->run.in_loop);
  b->run.in_loop = 0;
  ++b->stack.struct_depth;
  return true;
}

// Drops the call's frame and everything a Return left above it.
void DropUdfFrame(BDS *b, int depth) {
  StructFrame &f = b->stack.struct_stack[depth];
  b->run.in_loop = f.saved_in_loop;
  for (int i = depth; i < kMaxStructFrames; ++i) {
    if (i > depth && !b->stack.struct_stack[i].id) break;
    b->stack.struct_stack[i] = StructFrame{};
    b->stack.struct_stack[i].udf = -1;
  }
  b->stack.struct_depth = depth;
}

void NotifyScriptChange(BDS *b, const char *path, const char *how) {
  if (!(b->host.hook_flags & kHookScriptChange)) return;
  const char *texts[5] = {path, how, "", "", ""};
  CallHostHook(b, -5, texts, 5);
}

// Releases the variables of the call's table and clears it while it is
// still current, so that it goes back to the spare tables without a lock of
// its own. Only entries below var_count were ever taken (later ones are
// empty).
void ReleaseAllVariables(BDS *b) {
  for (uint32_t i = 0; i < b->vars.var_count && b->vars.var_table; ++i)
    ClearValueCell(b, &b->vars.var_table[i].cell, i, CELL_VAR);
  ClearCurrentVarTable(b);
}

}  // namespace

int CallUserFunctionById(BDS *b, int id, ExprCell *result, ArgFrame *args, UdfCallback callback, int sub_kind) {
  int index = id - kUdfIdFirst;
  UdfEntry *udf = index >= 0 && index < int(b->funcs.udf_count) ? UdfRecord(b, index) : nullptr;
  if (!udf || !udf->body) {
    b->error.err = kMsgErrorProcessingUserDefinedFunction;
    return 0;
  }
  bool function = udf->kind == 0;
  CallerState saved;
  SaveCallerState(b, &saved);
  int depth = b->stack.struct_depth;
  ++b->funcs.udf_call_depth;

  auto undo = [&](int err, int slot, const VarSegmentSave *segment) {
    if (segment) LeaveVarSegment(b, segment);
    if (slot) FreeVarSegment(b, slot);
    DropUdfFrame(b, depth);
    --b->funcs.udf_call_depth;
    RestoreCallerState(b, saved);
    b->error.err = uint16_t(err ? err : b->error.err);
    return 0;
  };

  if (!PushUdfFrame(b, sub_kind)) return undo(kMsgStructErrorNestingStructuresTooComplex, 0, nullptr);
  int slot = 0;
  if (function) {
    slot = AllocVarSegment(b, b->vars.var_capacity);
    if (!slot) return undo(kMsgUnableAllocateMemoryUserDefinedFunction, 0, nullptr);
  }
  // The caller's path is kept only when the function's differs: a call
  // from the file that defined the function leaves it as it is.
  char saved_path[sizeof b->run.script_path];
  bool path_changed = strcmp(b->run.script_path, udf->defined_in) != 0;
  if (path_changed) {
    memcpy(saved_path, b->run.script_path, sizeof saved_path);
    lstrcpynA(b->run.script_path, udf->defined_in, sizeof b->run.script_path);
    NotifyScriptChange(b, b->run.script_path, "1");
  }
  b->funcs.udf_current = int16_t(index);
  if (sub_kind == UDF_CALL_DIALOG || sub_kind == UDF_CALL_COM_EVENT)
    WriteDebugTrace(b, TRACE_MESSAGE,
                    sub_kind == UDF_CALL_DIALOG ? kMsgDialogCallbackTriggered : kMsgCOMEventCallbackTriggered);
  if (!TraceCallStep(b, CALL_STEP_UDF, 1)) {  // cancelled in the step dialog: the body does not run
    if (path_changed) memcpy(b->run.script_path, saved_path, sizeof saved_path);
    return undo(kRunCancel, slot, nullptr);
  }
  EnterCalledCode(b, 1);

  VarSegmentSave caller_segment;
  bool entered = false;
  if (function) {
    entered = EnterVarSegment(b, slot, &caller_segment) != 0;
    if (!entered) {
      if (path_changed) memcpy(b->run.script_path, saved_path, sizeof saved_path);
      LeaveVarSegment(b, &caller_segment);
      return undo(kMsgUnableLockMemoryUserDefinedFunction, slot, nullptr);
    }
    // Entry 0 is reserved in every table.
    VarEntry &zero = b->vars.var_table[0];
    memset(&zero, 0, sizeof zero);
    zero.cell.flags = VAL_UNINIT;
    zero.cell.integer = -1;
    b->vars.var_count = 1;
  }

  int answer;
  if (callback) {
    answer = callback(b, result, args);
  } else {
    for (int i = 0; i < udf->param_count; ++i) {
      if (!SetVarFromCell(b, udf->params[i], args->arg[i + 1].v)) {
        uint16_t err = b->error.err;
        if (path_changed) memcpy(b->run.script_path, saved_path, sizeof saved_path);
        if (function) {
          ReleaseAllVariables(b);
          return undo(err, slot, &caller_segment);
        }
        return undo(err, 0, nullptr);
      }
    }
    uint32_t line_start = 0, read_pos = 0;
    answer = RunScriptBuffer(b, result, udf->body, udf->body_length, &line_start, &read_pos);
  }

  const StructFrame &frame = b->stack.struct_stack[depth];
  bool returned = frame.id == kFrameUdf && frame.slot;
  if (function) {
    // An array returned from a local variable survives the variables.
    bool keep_array = returned && (result->v.flags & VAL_ARRAY);
    if (keep_array) AddArrayReference(b, &result->v);
    ReleaseAllVariables(b);
    // The hold taken above is handed to the result, which then holds the
    // array as a new array is held: a caller's variable that takes it adds
    // its own reference, and a result nothing takes dies with its line.
    if (keep_array) HandOverMyArrayReference(result->v.text);
    bool left = LeaveVarSegment(b, &caller_segment) != 0;
    FreeVarSegment(b, slot);
    if (!left) {
      if (path_changed) memcpy(b->run.script_path, saved_path, sizeof saved_path);
      DropUdfFrame(b, depth);
      --b->funcs.udf_call_depth;
      RestoreCallerState(b, saved);
      b->error.err = kMsgUnableLockMemoryUserDefinedFunction;
      return 0;
    }
    if (result->var_segment == int16_t(slot)) {
      result->var_index = VAR_INDEX_NONE;
      result->var_segment = -1;
    }
  }
  if (!returned) {
    ClearValueCell(b, &result->v, 0, CELL_EXPR);
    InitValueCell(b, &result->v, CELL_EXPR, 0);
  }
  DropUdfFrame(b, depth);
  --b->funcs.udf_call_depth;
  RestoreCallerState(b, saved);
  if (answer == 0 && b->error.err != 0 && b->error.err != kRunExit && b->error.err != kRunCancel)
    b->error.inner_err = b->error.err = kRunReportedInUdf;
  if (path_changed) {
    memcpy(b->run.script_path, saved_path, sizeof saved_path);
    NotifyScriptChange(b, b->run.script_path, b->error.err == kRunReportedInUdf ? "-1" : "0");
  }
  // The step out names the function returned from.
  b->funcs.udf_current = int16_t(index);
  TraceCallStep(b, CALL_STEP_UDF, 0);
  b->funcs.udf_current = saved.udf_current;
  return 1;
}

int CallUserFunctionByName(BDS *b, HWND window, const char *name, int32_t value, const ValueCell *cell_a,
                           const ValueCell *cell_b, UdfCallback callback, void *callback_data) {
  if (!name || !IsCharAlphaA(name[0]) || !b->funcs.udf_count) return -1;
  int found = -1;
  for (uint32_t i = 0; i < b->funcs.udf_count; ++i) {
    UdfEntry *u = UdfRecord(b, int(i));
    if (u && !lstrcmpiA(u->name, name)) {
      found = int(i);
      break;
    }
  }
  if (found < 0 || UdfRecord(b, found)->param_count != 5) return -1;
  std::unique_ptr<ArgFrame> args(new ArgFrame());
  for (auto &cell : args->arg) InitValueCell(b, &cell.v, CELL_EXPR, 0);
  // The texts of the two cells are shared, not copied: the frame is never
  // released, only dropped.
  args->arg[1].v.integer = int32_t(reinterpret_cast<intptr_t>(window));
  args->arg[2].v.integer = value;
  if (cell_a) {
    args->arg[3].v.integer = cell_a->integer;
    args->arg[3].v.text = cell_a->text;
    args->arg[3].v.wide = cell_a->wide;
    args->arg[3].v.flags = cell_a->flags & ~(VAL_ARRAY | VAL_VARIANT | VAL_COMOBJ);
  }
  // Cell B is the event's data, the fourth parameter; the fifth stays 0.
  if (cell_b) {
    args->arg[4].v.integer = cell_b->integer;
    args->arg[4].v.text = cell_b->text;
    args->arg[4].v.wide = cell_b->wide;
    args->arg[4].v.flags = cell_b->flags & ~(VAL_ARRAY | VAL_VARIANT | VAL_COMOBJ);
  }
  HWND saved_owner = b->host.hwnd_owner;
  b->host.hwnd_owner = window;
  ExprCell result;
  InitValueCell(b, &result.v, CELL_EXPR, 0);
  ArgFrame *frame = callback_data ? static_cast<ArgFrame *>(callback_data) : args.get();
  int ran = CallUserFunctionById(b, kUdfIdFirst + found, &result, frame, callback, UDF_CALL_DIALOG);
  b->host.hwnd_owner = saved_owner;
  int answer = -1;
  if (ran && CellToInt(b, &result.v, 1)) answer = result.v.integer;
  ClearValueCell(b, &result.v, 0, CELL_EXPR);
  return answer;
}
