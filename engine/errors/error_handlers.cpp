// What a handler learns of an error, and the call of a handler function.
#include "engine/errors/error_handlers.h"
#include "engine/errors/error_info.h"
#include "engine/errors/messages.h"
#include "engine/errors/run_codes.h"
#include "engine/exec/script_lines.h"
#include "engine/exec/udf.h"
#include "engine/core/value_cell.h"
#include "engine/core/variables.h"
#include "engine/core/arrays.h"
#include <cstring>
#include <utility>

// The cell (empty) gets a heap copy of text as its string: 1, or 0 with err
// 3096 when the heap is exhausted.
static int SetCellString(BDS *bds, ValueCell *cell, const char *text);

namespace {

constexpr int kErrorArraySize = 12;

// The elements of kqerrorarray.
enum ErrorElement {
  // The order gives the index a script uses: ELEM_NUMBER is 0 and ELEM_RESERVED is 11, which must
  // agree with kErrorArraySize. Moving an entry changes what existing handlers read.
  ELEM_NUMBER, ELEM_LINE, ELEM_OFFSET, ELEM_ASSIGNMENT, ELEM_FILE, ELEM_MESSAGE, ELEM_INFO, ELEM_FUNCTION,
  ELEM_LINE_NUMBER, ELEM_LINE_IN_FUNCTION, ELEM_MARKER_KIND, ELEM_RESERVED,
};

struct ErrorDescription {
  int32_t number;
  char message[kScratchSlot];
  char info[kScratchSlot];
  char assignment[kVarKeySize];
  char function[32];
  char file[MAX_PATH + 1];
  int32_t line_number, line_in_function, marker_kind;
};

void DescribeNumber(BDS *bds, bool is_cancel, ErrorDescription *d) {
  // A cancel has no error number to look up, so it gets fixed texts and returns before the
  // gathered error information is read.
  if (is_cancel) {
    d->number = kRunCancel;
    lstrcpynA(d->message, "Cancel", sizeof d->message);
    lstrcpynA(d->info, "User pressed Cancel", sizeof d->info);
    return;
  }
  // handler_err may be a run code rather than the error itself. For an error reported inside a
  // call or a function, and for one with a run-time text, the number comes from inner_err.
  uint32_t err = bds->error.handler_err;
  d->number = int32_t(err);
  if (err == kRunReportedInCall) d->number = int32_t(bds->error.inner_err);
  if (HasRunTimeText(err)) {
    d->number = int32_t(bds->error.inner_err);
    // This text was already made when the error arose, so it is copied instead of being loaded by
    // number.
    lstrcpynA(d->message, bds->error.err_text, sizeof d->message);
  } else {
    if (err == kRunReportedInUdf) d->number = int32_t(bds->error.inner_err);
    LoadMyString(bds, nullptr, d->number, d->message, sizeof d->message);
  }
  ErrorInfoText(bds, d->info, sizeof d->info);
}

// The variable the failing line was assigning to, when it lies in the
// current variable table.
void DescribeAssignment(BDS *bds, ErrorDescription *d) {
  int32_t target = bds->parse.pending_target;
  // While a function runs from its own buffer, its entry holds the assignment target instead of
  // the parser's pending one.
  if (bds->funcs.udf_current != -1 && bds->funcs.udf_buffer_active) {
    if (UdfEntry *entry = UdfRecord(bds, bds->funcs.udf_current)) target = entry->assign_target;
  }
  // A target packs the segment in its high 16 bits and the variable's index in the low 16:
  // 0x00030005 is variable 5 of segment 3. The cast to unsigned keeps a segment of 0x8000 or more
  // from being sign-extended. A target of another segment is left out, since its index would name
  // an unrelated variable here.
  if (target == -1 || (uint32_t(target) >> 16) != bds->vars.cur_segment) return;
  uint32_t index = uint32_t(target) & 0xFFFF;
  // Index 0 is not taken as a variable, and one at or past var_count is refused; the name then
  // stays empty.
  if (index && index < bds->vars.var_count) lstrcpynA(d->assignment, bds->vars.var_table[index].name, kVarKeySize);
}

void Describe(BDS *bds, HGLOBAL buffer, bool is_cancel, ErrorDescription *d) {
  // Clearing everything first makes each text that is not filled in later a valid empty string and
  // each number 0. marker_kind needs its own start value, because 0 is a real kind.
  memset(d, 0, sizeof *d);
  d->marker_kind = -1;
  DescribeNumber(bds, is_cancel, d);
  DescribeAssignment(bds, d);
  // The script's path stands in until a known offset lets the lookup give the file in which the
  // line really lies.
  lstrcpynA(d->file, bds->run.script_path, sizeof d->file);
  if (bds->outcome.final_offset != -1) {
    ScriptLine line;
    d->line_number = LookupScriptLine(bds, buffer, uint32_t(bds->outcome.final_offset), bds->funcs.udf_current,
                                      int(bds->funcs.udf_buffer_active), &line);
    lstrcpynA(d->file, line.file, sizeof d->file);
    d->line_in_function = line.in_function;
    d->marker_kind = line.kind;
  }
  if (bds->funcs.udf_current >= 0 && bds->funcs.udf_current < kUdfMax) {
    if (UdfEntry *udf = UdfRecord(bds, bds->funcs.udf_current)) lstrcpynA(d->function, udf->name, sizeof d->function);
  }
}

const char *LineText(BDS *bds) { return bds->run.line ? bds->run.line : ""; }

int FillArray(BDS *bds, ValueCell *cells, const ErrorDescription &d) {
  const int32_t numbers[][2] = {{ELEM_NUMBER, d.number},
                                {ELEM_OFFSET, bds->outcome.final_offset},
                                {ELEM_LINE_NUMBER, d.line_number},
                                {ELEM_LINE_IN_FUNCTION, d.line_in_function},
                                {ELEM_MARKER_KIND, d.marker_kind},
                                {ELEM_RESERVED, 0}};
  // The numbers go first because they need no string heap: they are in place even if a text below
  // cannot be stored.
  for (const auto &n : numbers) InitValueCell(bds, &cells[n[0]], CELL_RAW, n[1]);
  const std::pair<int, const char *> texts[] = {{ELEM_LINE, LineText(bds)},    {ELEM_ASSIGNMENT, d.assignment},
                                                {ELEM_FILE, d.file},           {ELEM_MESSAGE, d.message},
                                                {ELEM_INFO, d.info},           {ELEM_FUNCTION, d.function}};
  for (const auto &t : texts)
    if (!SetCellString(bds, &cells[t.first], t.second)) return 0;
  return 1;
}

int SetSystemVariables(BDS *bds, const ErrorDescription &d) {
  // The && chain stops at the first variable that cannot be set; the ones after it keep their
  // earlier values.
  return SetVar(bds, "kqerrorhandlerline", LineText(bds), 0, SETVAR_STRING) &&
         SetVar(bds, "kqerrorhandleroffset", nullptr, bds->outcome.final_offset, SETVAR_INT) &&
         SetVar(bds, "kqerrorhandlerassignment", d.assignment, 0, SETVAR_STRING) &&
         SetVar(bds, "kqerrorhandlerfile", d.file, 0, SETVAR_STRING) &&
         SetVar(bds, "kqerrortextstring", d.message, 0, SETVAR_STRING) &&
         SetVar(bds, "kqerroradditionalinfo", d.info, 0, SETVAR_STRING) &&
         SetVar(bds, "kqerrorinsegment", d.function, 0, SETVAR_STRING) &&
         SetVar(bds, "kqerrorhandlerlinenumber", nullptr, d.line_number, SETVAR_INT);
}

// The function of that name (any case) taking one parameter, or -1.
int HandlerFunction(BDS *bds, const char *name) {
  if (!name[0] || !IsCharAlphaA(name[0]) || !bds->funcs.udf_count) return -1;
  for (uint32_t i = 0; i < bds->funcs.udf_count && i < uint32_t(kUdfMax); ++i) {
    UdfEntry *udf = UdfRecord(bds, int(i));
    // The first entry with the name decides. If it does not take exactly one parameter the answer
    // is -1, without a search for another.
    if (udf && !lstrcmpiA(udf->name, name)) return udf->param_count == 1 ? int(i) : -1;
  }
  return -1;
}

}  // namespace

static int SetCellString(BDS *bds, ValueCell *cell, const char *text) {
  uint32_t offset = HeapStringCopy(bds, text, uint32_t(strlen(text)));
  if (!offset) {
    // An error already pending is kept; the memory error is set only when there is none. The cell
    // is not touched unless the copy succeeded.
    if (!bds->error.err) bds->error.err = kMsgMemoryAllocationFailureOutMemoryStrings;
    return 0;
  }
  cell->text = offset;
  cell->flags = VAL_STRING;
  return 1;
}

int SetErrorHandlerVars(BDS *bds, HGLOBAL buffer, int is_cancel, int array_only) {
  ValueCell made{};
  if (CreateMyArray(bds, &made, kErrorArraySize, 0, 0, 0, 0, 0, 1) != 1) return 0;
  AddArrayReference(bds, &made);
  MyArray *array = LiveArray(made.text);
  // The array is tied to its variable before it is filled; the cells are then written through the
  // pointer to the live array.
  if (!SetVar(bds, "kqerrorarray", array, 0, SETVAR_ARRAY)) {
    FreeMyArray(bds, &made.text, 1);
    return 0;
  }
  ErrorDescription d;
  Describe(bds, buffer, is_cancel != 0, &d);
  // A text that no longer fits in the heap leaves its element empty; the
  // handler still runs, as with any string function that failed.
  uint16_t err = bds->error.err;
  FillArray(bds, array->cells, d);
  // With array_only the separate kqerror variables keep what they held.
  if (!array_only) SetSystemVariables(bds, d);
  bds->error.err = err;
  return 1;
}

int CallHandlerUdf(BDS *bds, int is_cancel) {
  int index = HandlerFunction(bds, is_cancel ? bds->error.cancel_handler_udf : bds->error.error_handler_udf);
  if (index < 0) return 0;
  int holder = lookup_var(bds, "kqerrorarray");
  // The handler's argument is the array in kqerrorarray, so SetErrorHandlerVars must have run
  // before; without an array no call is made.
  if (holder == kNoVar || !(bds->vars.var_table[holder].cell.flags & VAL_ARRAY)) return 0;
  ArgFrame args;
  for (auto &cell : args.arg) InitValueCell(bds, &cell.v, CELL_EXPR, 0);
  // The single argument goes in slot 1; the other slots stay empty cells.
  args.arg[1].v.flags = VAL_ARRAY;
  args.arg[1].v.text = bds->vars.var_table[holder].cell.text;
  AddArrayReference(bds, &args.arg[1].v);  // the call's own reference
  ExprCell result;
  InitValueCell(bds, &result.v, CELL_EXPR, 0);
  int ran = CallUserFunctionById(bds, kUdfIdFirst + index, &result, &args, nullptr, UDF_CALL_HANDLER);
  // err is saved around the conversion, so a result that is not a number counts as 0 without
  // adding an error of its own.
  uint16_t err = bds->error.err;
  int32_t value = ran && CellToInt(bds, &result.v, 1) ? result.v.integer : 0;
  bds->error.err = err;
  ClearValueCell(bds, &result.v, 0, CELL_EXPR);
  ClearValueCell(bds, &args.arg[1].v, 0, CELL_EXPR);
  // Bit 1 keeps the handler mode on, and bit 2 makes the answer 0. So 1 keeps the mode and goes
  // on, 0 switches it off and goes on, 3 keeps it but answers 0. A call that failed counts as 0
  // and switches the mode off.
  if (!(value & 1)) {
    if (is_cancel) bds->error.cancel_mode = 0;
    else bds->error.errhandler_mode = 0;
  }
  if (value & 2) return 0;
  // Even without bit 2, an error left by the handler itself makes the answer 0.
  return bds->error.err == 0;
}
