// Calls of user-defined functions and subroutines: a structure frame, a
// fresh variable segment for a function, the parameters set by name, and the
// body run by the line loop on its own copy.
#include "engine/exec/udf.h"
#include "engine/core/host_call.h"
#include "engine/exec/line_loop.h"
#include "engine/core/value_cell.h"
#include "engine/core/var_segments.h"
#include "engine/core/variables.h"
#include "lib/values/arrays.h"
#include <cstring>
#include <memory>

namespace {

constexpr int kErrNoBody = 3627;
constexpr int kErrNesting = 3353;
constexpr int kErrNoSegment = 1672;
constexpr int kErrSegmentLock = 3673;
constexpr int kEndedInside = 9015;
constexpr uint8_t kHookScriptChange = 8;

// What a call changes in the instance and puts back afterwards.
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
  char cancel_handler_udf[31], error_handler_udf[31];
  int32_t struct_depth;
};

void Save(const BDS *b, CallerState *s) {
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
  memcpy(s->cancel_handler_udf, b->cancel_handler_udf, sizeof s->cancel_handler_udf);
  memcpy(s->error_handler_udf, b->error_handler_udf, sizeof s->error_handler_udf);
  s->struct_depth = b->struct_depth;
}

void Restore(BDS *b, const CallerState &s) {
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
  memcpy(b->cancel_handler_udf, s.cancel_handler_udf, sizeof s.cancel_handler_udf);
  memcpy(b->error_handler_udf, s.error_handler_udf, sizeof s.error_handler_udf);
}

bool PushUdfFrame(BDS *b, int sub_kind) {
  if (b->struct_depth >= kMaxStructFrames - 1) return false;
  StructFrame &f = b->struct_stack[b->struct_depth];
  f = StructFrame{};
  f.id = kFrameUdf;
  f.resume = uint32_t(sub_kind);
  if (sub_kind == UDF_CALL_SCRIPT) {
    f.line_offset = b->cur_line_offset;
    f.buffer = uint32_t(reinterpret_cast<uintptr_t>(b->cur_line_buffer));
    f.udf = b->udf_current;
    f.udf_buffer = int16_t(b->udf_buffer_active);
  } else if (sub_kind == UDF_CALL_DIALOG) {
    f.line_offset = b->callback_line_offset;
    f.buffer = uint32_t(reinterpret_cast<uintptr_t>(b->callback_line_buffer));
    f.udf = b->callback_udf;
    f.udf_buffer = int16_t(b->udf_buffer_active);
  } else {
    f.udf = -1;
  }
  f.saved_in_loop = uint8_t(b->in_loop);
  b->in_loop = 0;
  ++b->struct_depth;
  return true;
}

// Drops the call's frame and everything a Return left above it.
void DropUdfFrame(BDS *b, int depth) {
  StructFrame &f = b->struct_stack[depth];
  b->in_loop = f.saved_in_loop;
  for (int i = depth; i < kMaxStructFrames; ++i) {
    if (i > depth && !b->struct_stack[i].id) break;
    b->struct_stack[i] = StructFrame{};
    b->struct_stack[i].udf = -1;
  }
  b->struct_depth = depth;
}

void NotifyScriptChange(BDS *b, const char *path, const char *how) {
  if (!(b->hook_flags & kHookScriptChange)) return;
  const char *texts[5] = {path, how, "", "", ""};
  CallHostHook(b, -5, texts, 5);
}

// Only entries below var_count were ever taken (later ones are empty).
void ReleaseAllVariables(BDS *b) {
  for (uint32_t i = 0; i < b->var_count && b->var_table; ++i)
    ClearValueCell(b, &b->var_table[i].cell, i, CELL_VAR);
}

}  // namespace

int CallUserFunctionById(BDS *b, int id, ExprCell *result, ArgFrame *args, UdfCallback callback, int sub_kind) {
  int index = id - kUdfIdBase;
  UdfEntry *udf = index >= 0 && index < int(b->udf_count) ? UdfRecord(b, index) : nullptr;
  if (!udf || !udf->body) {
    b->err = kErrNoBody;
    return 0;
  }
  bool function = udf->kind == 0;
  CallerState saved;
  Save(b, &saved);
  int depth = b->struct_depth;
  ++b->udf_call_depth;

  auto undo = [&](int err, int slot, const VarSegmentSave *segment) {
    if (segment) LeaveVarSegment(b, segment);
    if (slot) FreeVarSegment(b, slot);
    DropUdfFrame(b, depth);
    --b->udf_call_depth;
    Restore(b, saved);
    b->err = uint16_t(err ? err : b->err);
    return 0;
  };

  if (!PushUdfFrame(b, sub_kind)) return undo(kErrNesting, 0, nullptr);
  int slot = 0;
  if (function) {
    slot = AllocVarSegment(b, b->var_capacity);
    if (!slot) return undo(kErrNoSegment, 0, nullptr);
  }
  char saved_path[sizeof b->script_path];
  memcpy(saved_path, b->script_path, sizeof saved_path);
  bool path_changed = strcmp(b->script_path, udf->defined_in) != 0;
  if (path_changed) {
    lstrcpynA(b->script_path, udf->defined_in, sizeof b->script_path);
    NotifyScriptChange(b, b->script_path, "1");
  }
  b->branch_taken = 1;
  b->udf_current = int16_t(index);
  b->errhandler_mode = 0;
  b->udf_buffer_active = 1;
  b->cancel_mode = -1;
  b->debug_step = 0;
  b->trace_mode = 0;

  VarSegmentSave caller_segment;
  bool entered = false;
  if (function) {
    entered = EnterVarSegment(b, slot, &caller_segment) != 0;
    if (!entered) {
      memcpy(b->script_path, saved_path, sizeof saved_path);
      LeaveVarSegment(b, &caller_segment);
      return undo(kErrSegmentLock, slot, nullptr);
    }
    // Entry 0 is reserved in every table.
    VarEntry &zero = b->var_table[0];
    memset(&zero, 0, sizeof zero);
    zero.cell.flags = VAL_UNINIT;
    zero.cell.integer = -1;
    b->var_count = 1;
  }

  int answer;
  if (callback) {
    answer = callback(b, result, args);
  } else {
    for (int i = 0; i < udf->param_count; ++i) {
      if (!SetVarFromCell(b, udf->params[i], args->arg[i + 1].v)) {
        uint16_t err = b->err;
        memcpy(b->script_path, saved_path, sizeof saved_path);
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

  const StructFrame &frame = b->struct_stack[depth];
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
      memcpy(b->script_path, saved_path, sizeof saved_path);
      DropUdfFrame(b, depth);
      --b->udf_call_depth;
      Restore(b, saved);
      b->err = kErrSegmentLock;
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
  --b->udf_call_depth;
  Restore(b, saved);
  if (answer == 0 && b->err != 0 && b->err != 9000 && b->err != 9999) b->inner_err = b->err = kEndedInside;
  if (path_changed) {
    memcpy(b->script_path, saved_path, sizeof saved_path);
    NotifyScriptChange(b, b->script_path, b->err == kEndedInside ? "-1" : "0");
  }
  b->branch_taken = 0;
  return 1;
}

int CallUserFunctionByName(BDS *b, HWND window, const char *name, int32_t value, const ValueCell *cell_a,
                           const ValueCell *cell_b, UdfCallback callback) {
  if (!name || !IsCharAlphaA(name[0]) || !b->udf_count) return -1;
  int found = -1;
  for (uint32_t i = 0; i < b->udf_count; ++i) {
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
  if (cell_b) {
    args->arg[5].v.integer = cell_b->integer;
    args->arg[5].v.text = cell_b->text;
    args->arg[5].v.wide = cell_b->wide;
    args->arg[5].v.flags = cell_b->flags & ~(VAL_ARRAY | VAL_VARIANT | VAL_COMOBJ);
  }
  HWND saved_owner = b->hwnd_owner;
  b->hwnd_owner = window;
  ExprCell result;
  InitValueCell(b, &result.v, CELL_EXPR, 0);
  int ran = CallUserFunctionById(b, kUdfIdBase + found, &result, args.get(), callback, UDF_CALL_DIALOG);
  b->hwnd_owner = saved_owner;
  int answer = -1;
  if (ran && CellToInt(b, &result.v, 1)) answer = result.v.integer;
  ClearValueCell(b, &result.v, 0, CELL_EXPR);
  return answer;
}
