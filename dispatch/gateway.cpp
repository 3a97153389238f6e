// The built-in gateway; see gateway.h. It runs once for every function call
// of a script, so it allocates nothing beyond the heap strings the
// conversions make.
#include "dispatch/gateway.h"
#include <cstdio>
#include "com/member_call.h"
#include "com/value_variant.h"
#include "dispatch/dispatch_common.h"
#include "engine/errors/error_info.h"
#include "engine/core/heap.h"
#include "engine/core/host_call.h"
#include "engine/errors/message_ids.h"
#include "engine/lex/keyword_ids.h"
#include "engine/errors/messages.h"
#include "engine/core/process_state.h"
#include "engine/lex/tokenizer.h"
#include "engine/core/value_cell.h"
#include "engine/exec/udf.h"

namespace {


inline bool IsUdfId(int id) { return id >= kUdfIdFirst && id <= kUdfIdLast; }

bool HoldsWideText(const ValueCell &cell) { return (cell.flags & VAL_UNICODE) || IsBstrVariant(&cell); }

// Stores number unless the conversion already stored an error of its own.
int Refuse(BDS *bds, uint16_t number) {
  if (!bds->error.err) bds->error.err = number;
  return 0;
}

// Integer: the cell's integer form (a float rounded, halves away from
// zero); failing that its float form, and the integer form of that.
int ToInteger(BDS *bds, ValueCell *cell, int n) {
  if (CellToInt(bds, cell, 1)) return 1;
  if (!bds->error.err && CellToFloat(bds, cell) && CellToInt(bds, cell, 1)) return 1;
  bds->error.err = kMsgVariableCouldNotConvertedValidNumber;
  char format[100], text[120];
  LoadMyString(bds, nullptr, kMsgArgumentNumberDCouldNotConverted, format, sizeof format);
  snprintf(text, sizeof text, format, n);
  StoreErrorInfo(bds, text);
  return 0;
}

int ToArray(BDS *bds, ValueCell *cell) {
  if ((cell->flags & VAL_VARIANT) && (cell->variant.vt & VT_ARRAY) &&
      !VariantArgToArray(bds, reinterpret_cast<ExprCell *>(cell)))
    return Refuse(bds, kMsgVariableNotArray);
  return (cell->flags & VAL_ARRAY) ? 1 : Refuse(bds, kMsgVariableNotArray);
}

int ToVariant(BDS *bds, ValueCell *cell) {
  if (cell->flags & VAL_VARIANT) return 1;
  if (ValueToVariant(bds, cell)) {
    // The VARIANT was made for the argument, which owns it now (not the
    // variable it was read from).
    ExprCell *arg = reinterpret_cast<ExprCell *>(cell);
    arg->var_index = VAR_INDEX_NONE;
    arg->var_segment = -1;
    arg->source_cell = 0;
    return 1;
  }
  bds->error.err = kMsgVariableCouldNotConvertedVariant;
  return 0;
}

int ToText(BDS *bds, ValueCell *cell, bool wide) {
  if (wide) return CellToUnicode(bds, cell) ? 1 : Refuse(bds, kMsgVariableCouldNotConvertedUnicode);
  return CellToString(bds, cell) ? 1 : Refuse(bds, kMsgVariableCouldNotConvertedString);
}

int ConvertArgument(BDS *bds, ValueCell *cell, int code, int n, int wide) {
  switch (code) {
    case ARG_TEXT: return ToText(bds, cell, false);
    case ARG_FLOAT: return CellToFloat(bds, cell) ? 1 : Refuse(bds, kMsgFPMathVariableCouldNotConverted);
    case ARG_ARRAY: return ToArray(bds, cell);
    case ARG_VARIANT: return ToVariant(bds, cell);
    case ARG_WIDE: return ToText(bds, cell, true);
    case ARG_TEXT_BY_FLAG: return ToText(bds, cell, wide != 0);
    case ARG_TEXT_BY_NT: return ToText(bds, cell, g_platform.nt);
    case ARG_TEXT_BY_BOTH: return ToText(bds, cell, wide && g_platform.nt);
    case ARG_AS_IS: return 1;
    default: return ToInteger(bds, cell, n);  // 0 and 9 to 14
  }
}

inline bool IsHostId(int id) { return id < 0 || (id >= kHostIdBase && id <= kHostIdLast); }  // < 0: notifications
inline bool IsExtenderId(int id) { return id >= kExtenderIdBase && id < kExtenderIdBase + kExtenderTableSize; }

// Extender functions go through the route the host layer registered.
// from a script; the table entry would name one.

// The one place that decides where a call goes: the COM member call, a
// user-defined, host or extender function, or a built-in by its table row.
void Route(BDS *bds, const char *name, DispatchCall &call) {
  int id = call.id;
  if (id == KW_Q_OLEOBJECT) FnOleObject(bds, name, call.R);
  else if (IsUdfId(id)) CallUserFunctionById(bds, id, call.R, call.F, nullptr, 0);
  else if (IsHostId(id)) CallHostFunctionByNumber(bds, id < 0 ? id : id - kHostIdBase, call.R, call.F, call.k);
  else if (IsExtenderId(id)) CallExtenderFunctionById(bds, id, call.R, call.F, call.k);
  else DispatchByTable(DispatchRangeFor(id), call);
}

// A numeric result drops its ANSI text, so that a later use as text
// formats the number afresh; a wide text form is kept.
void DropTextOfNumber(BDS *bds, ExprCell *result) {
  ValueCell &v = result->v;
  if (!(v.flags & (VAL_INT | VAL_FLOAT)) || !(v.flags & VAL_STRING) || (v.flags & VAL_ARRAY)) return;
  if (v.text) VFree(bds, v.text);
  v.text = 0;
  v.flags &= ~VAL_STRING;
}

// A floating-point fault inside the call outweighs what the call reported.
void TakePendingMathError(BDS *bds) {
  int code = g_pending_math_code;
  if (!code) return;
  g_pending_math_code = 0;
  bds->error.err = uint16_t(code);
}

}  // namespace

int ComputeWideFlag(const ArgFrame *frame, int count, uint64_t argcode) {
  for (int n = 1; n <= count && n <= 16; ++n) {
    int code = ArgCodeOf(argcode, n);
    if ((code == ARG_TEXT_BY_FLAG || (code == ARG_TEXT_BY_BOTH && g_platform.nt)) && HoldsWideText(frame->arg[n].v))
      return 1;
  }
  return 0;
}

int ConvertArguments(BDS *bds, ArgFrame *frame, int count, uint64_t argcode, int wide) {
  for (int n = 1; n <= count && n <= 16; ++n)
    if (!ConvertArgument(bds, &frame->arg[n].v, ArgCodeOf(argcode, n), n, wide)) return 0;
  return 1;
}

int CallBuiltin(BDS *bds, const char *name, int id, ExprCell *result, ArgFrame *frame, int self_parsing,
                int count, uint64_t argcode) {
  InitValueCell(bds, &result->v, CELL_EXPR, 0);
  int wide = 0;
  if (!self_parsing && !IsUdfId(id)) {
    wide = ComputeWideFlag(frame, count, argcode);
    if (!ConvertArguments(bds, frame, count, argcode, wide)) return 0;
  }
  DispatchCall call{bds, id, count, result, frame, wide, argcode, nullptr, false};
  Route(bds, name, call);
  DropTextOfNumber(bds, result);
  TakePendingMathError(bds);
  return bds->error.err == 0;
}
