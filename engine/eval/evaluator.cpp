// Expression evaluator: recursive descent over the tokens of a line.
#include "engine/eval/evaluator.h"
#include "engine/eval/compiled_expr.h"
#include "engine/errors/error_handlers.h"
#include "engine/errors/error_info.h"
#include "engine/errors/message_ids.h"
#include "engine/errors/messages.h"
#include "engine/errors/run_codes.h"
#include "engine/eval/builtin_call.h"
#include "engine/errors/message_ids.h"
#include "engine/lex/keyword_ids.h"
#include "engine/lex/keyword_table.h"
#include "engine/core/heap.h"
#include "engine/core/number_text.h"
#include "engine/eval/operators.h"
#include "engine/eval/special_forms.h"
#include "engine/lex/tokenizer.h"
#include "engine/exec/udf.h"
#include "engine/core/value_cell.h"
#include "engine/core/variables.h"
#include "engine/core/arrays.h"
#include "com/safe_arrays.h"
#include <cstdio>
#include <cstring>

// The two lowest levels: a function call, special form or unary operator, and
// a single operand.
static void EvalPrimary(BDS *bds, ExprCell *result);
static void EvalAtom(BDS *bds, ExprCell *result);

namespace {

// Token kinds of the tokenizer's state.
constexpr uint8_t kTokEnd = 0, kTokKeyword = 1, kTokVariable = 2, kTokInteger = 3, kTokString = 4,
                  kTokFloat = 5;

constexpr int32_t kHandlerFunction = 3;  // handler mode: a user-defined function

// Stack the evaluator leaves free below its deepest level, for what one
// level calls: a built-in with its buffers, a box, the system's own calls.
constexpr uintptr_t kStackReserve = 128 * 1024;

}  // namespace

// True when less than kStackReserve of the thread's stack is left. One line
// can nest parentheses and calls about a thousand deep (over 1 MB of stack,
// the size most hosts give their thread), and user-defined functions nest a
// hundred deep on top of that: the evaluator stops with an error instead of
// overflowing the host's stack.
bool StackNearlyFull(BDS *bds) {
  // The stack's lowest address is asked once per stack: a system call on
  // every expression would cost more than the expression. The top of the
  // running stack (StackBase of the thread's own block, at fs:[4]) tells one
  // stack from another; the instance keeps the last one it ran on (an
  // instance runs on one thread at a time, though not always the same one,
  // and several instances may run on several threads at once).
  // The thread's id (at fs:[0x24]) goes with it, so that a later thread
  // whose stack happens to end at the same address is asked anew.
  char here = 0;
  void *stack;
  uint32_t thread;
  asm("movl %%fs:4, %0" : "=r"(stack));
  asm("movl %%fs:0x24, %0" : "=r"(thread));
  if (stack != bds->parse.known_stack || thread != bds->parse.known_thread) {
    MEMORY_BASIC_INFORMATION mbi{};
    if (!VirtualQuery(&here, &mbi, sizeof mbi)) return false;
    bds->parse.stack_floor = uintptr_t(mbi.AllocationBase) + kStackReserve;
    bds->parse.known_stack = stack;
    bds->parse.known_thread = thread;
  }
  return uintptr_t(&here) < bds->parse.stack_floor;
}

namespace {

inline bool IsOp(const BDS *bds, int id) { return bds->lex.token_kind == kTokKeyword && bds->lex.delim_type == id; }

void Fail(BDS *bds, int err) {
  if (!bds->error.err) bds->error.err = uint16_t(err);
}

// A syntax error with its hint for the user in the extended information.
void FailWithHint(BDS *bds, int err, int hint) {
  if (bds->error.err) return;
  bds->error.err = uint16_t(err);
  StoreErrorMessageInfo(bds, hint);
}

void FailAssignNotLegal(BDS *bds) {
  FailWithHint(bds, kMsgAssignmentNotLegalHereUseEquality, kMsgCompareTwoValuesUseInstead);
}

// The record that describes a keyword id in its range (built-in, host,
// user-defined or extender), or null.
struct CallShape {
  int kind;
  int required, optional;
  uint64_t argcode;
  const char *name;
};

bool ShapeOf(BDS *bds, int id, CallShape *shape) {
  const KeywordEntry *e = nullptr;
  if (id >= 0 && id < kBuiltinKeywordCount) {
    e = &g_builtin_keywords[id];
  } else if (id >= kHostIdBase && id <= kHostIdLast && bds->host.host_keyword_table) {
    e = static_cast<const KeywordEntry *>(bds->host.host_keyword_table) + (id - kHostIdBase);
  } else if (id >= kUdfIdFirst && id <= kUdfIdLast) {
    UdfEntry *u = id - kUdfIdFirst < int(kUdfMax) ? UdfRecord(bds, id - kUdfIdFirst) : nullptr;
    if (!u) return false;
    *shape = {KIND_FUNCTION, u->param_count, 0, ~uint64_t(0), u->name};
    return true;
  } else if (id >= 10000 && id <= 10500 && bds->ext.extender_keyword_table) {
    e = static_cast<const KeywordEntry *>(bds->ext.extender_keyword_table) + (id - 10000);
  }
  if (!e) return false;
  shape->kind = e->kind;
  shape->required = e->counts.required;
  shape->optional = e->counts.optional;
  shape->argcode = e->argcode;
  shape->name = e->name;
  return true;
}

typedef void (*Level)(BDS *, ExprCell *);

// The operators of one left-associative binary level after its first
// operand (in result): right operands from the next level, always
// evaluated; the right operand is released after every operator.
template <Level Next, int... Ops>
void BinaryTail(BDS *bds, ExprCell *result, bool compare) {
  while (!bds->error.err && bds->lex.token_kind == kTokKeyword) {
    int op = bds->lex.delim_type;
    if (!((op == Ops) || ...)) {
      if (compare && op == KW_ASSIGN) FailAssignNotLegal(bds);
      return;
    }
    get_token(bds);
    if (bds->error.err) return;
    ExprCell right;
    InitExprCell(bds, &right);
    Next(bds, &right);
    if (!bds->error.err) {
      if (compare) ApplyCompareOp(bds, op, result, &right, 1, 0);
      else ApplyArithmeticOp(bds, op, result, &right);
    }
    ReleaseExprCell(bds, &right);
  }
}

// Each level: its first operand from the next level, then its operators
// (its tail, also used where that operand was read otherwise).
template <Level First, Level Tail>
void LevelOf(BDS *bds, ExprCell *r) {
  First(bds, r);
  Tail(bds, r);
}
void PowerTail(BDS *bds, ExprCell *r) { BinaryTail<EvalPrimary, KW_OP_POWER>(bds, r, false); }
constexpr Level EvalPower = LevelOf<EvalPrimary, PowerTail>;
void MultiplicativeTail(BDS *bds, ExprCell *r) {
  BinaryTail<EvalPower, KW_OP_MUL, KW_OP_DIV, KW_MOD>(bds, r, false);
}
constexpr Level EvalMultiplicative = LevelOf<EvalPower, MultiplicativeTail>;
void AdditiveTail(BDS *bds, ExprCell *r) { BinaryTail<EvalMultiplicative, KW_OP_PLUS, KW_OP_MINUS>(bds, r, false); }
constexpr Level EvalAdditive = LevelOf<EvalMultiplicative, AdditiveTail>;
void ShiftTail(BDS *bds, ExprCell *r) { BinaryTail<EvalAdditive, KW_OP_SHL, KW_OP_SHR>(bds, r, false); }
constexpr Level EvalShift = LevelOf<EvalAdditive, ShiftTail>;
void ConcatTail(BDS *bds, ExprCell *r) { BinaryTail<EvalShift, KW_COLON>(bds, r, false); }
constexpr Level EvalConcat = LevelOf<EvalShift, ConcatTail>;
void CompareTail(BDS *bds, ExprCell *r) {
  BinaryTail<EvalConcat, KW_OP_NE, KW_OP_LT, KW_OP_LE, KW_OP_LTGT, KW_OP_EQ, KW_OP_GT, KW_OP_GE>(bds, r, true);
}
constexpr Level EvalCompare = LevelOf<EvalConcat, CompareTail>;
void BitwiseTail(BDS *bds, ExprCell *r) {
  BinaryTail<EvalCompare, KW_OP_BITAND, KW_OP_BITXOR, KW_OP_BITOR>(bds, r, false);
}
constexpr Level EvalBitwise = LevelOf<EvalCompare, BitwiseTail>;
void LogicalTail(BDS *bds, ExprCell *r) { BinaryTail<EvalBitwise, KW_OP_AND, KW_OP_OR>(bds, r, false); }

// EvalLogical with the first operand of the concatenation level already in
// result: the rest of that level and of every level below it.
void ContinueAfterConcatOperand(BDS *bds, ExprCell *r) {
  ConcatTail(bds, r);
  CompareTail(bds, r);
  BitwiseTail(bds, r);
  LogicalTail(bds, r);
}

// The same with an atom, the first operand of every level, in result.
void ContinueAfterAtom(BDS *bds, ExprCell *r) {
  PowerTail(bds, r);
  MultiplicativeTail(bds, r);
  AdditiveTail(bds, r);
  ShiftTail(bds, r);
  ContinueAfterConcatOperand(bds, r);
}

void ConstantValue(BDS *bds, int32_t value, ExprCell *result) {
  if (IsFloatConstantCode(value)) {
    result->v.real = FloatConstantValue(value & 0x1F);
    result->v.flags = VAL_FLOAT;
  } else if (IsTextConstantCode(value)) {
    const char *text = TextConstantValue(value & 0xFF);
    uint32_t off = HeapStringCopy(bds, text, uint32_t(strlen(text)));
    if (!off) return Fail(bds, kMsgMemoryAllocationFailureOutMemoryStrings);
    result->v.text = off;
    result->v.flags = VAL_STRING;
  } else {
    result->v.integer = value;
    result->v.flags = VAL_INT;
  }
}

}  // namespace

ValueCell *ParseArraySubscript(BDS *bds, uint32_t array_text) {
  MyArray *array = LiveArray(array_text);
  if (!array || array->ndims == 0) return Fail(bds, kMsgArrayEmpty), nullptr;
  if (!array->cells) return Fail(bds, kMsgErrorAccessingArrayData), nullptr;
  uint32_t subs[kMaxArrayDims] = {};
  int given = 0;
  for (;;) {
    get_token(bds);
    if (bds->error.err) return nullptr;
    ExprCell sub;
    InitExprCell(bds, &sub);
    ProcessSubExpression(bds, &sub, 0, 0, nullptr);
    if (bds->error.err) return ReleaseExprCell(bds, &sub), nullptr;
    if (!IsOp(bds, KW_COMMA) && !IsOp(bds, KW_RBRACKET))
      return ReleaseExprCell(bds, &sub), Fail(bds, kMsgArrayVariableIllegalSyntax), nullptr;
    bool numeric = CellToInt(bds, &sub.v, 1) != 0;
    int32_t value = sub.v.integer;
    ReleaseExprCell(bds, &sub);
    if (!numeric) return Fail(bds, 1634), nullptr;
    if (value < 0 || uint32_t(value) >= array->dims[given]) return Fail(bds, 1636), nullptr;
    subs[given++] = uint32_t(value);
    if (IsOp(bds, KW_RBRACKET)) break;
    // One subscript a dimension: a further comma leaves the bracket unclosed.
    if (given == array->ndims) return Fail(bds, 1633), nullptr;
  }
  if (given != array->ndims) return Fail(bds, kMsgArrayVariableIncorrectNumberDimensions), nullptr;
  uint32_t index = ArrayElementIndex(bds, array, subs);
  if (index >= array->count) return Fail(bds, kMsgArraySubscriptOutBounds), nullptr;
  return &array->cells[index];
}

void FailNoOpenParen(BDS *bds, const char *name) {
  if (bds->error.err) return;
  char text[kScratchSlot], hint[256];
  LoadMyString(bds, nullptr, kMsgNotFollowedOpenParenthesis, hint, sizeof hint);
  snprintf(text, sizeof text, "%s %s", name ? name : "", hint);
  bds->error.err = kMsgFunctionSyntaxOpeningParenthesisMissing;
  StoreErrorInfo(bds, text);
}

namespace {

bool NextCharIsBracket(const char *p) {
  while (*p == ' ' || *p == '\t') ++p;
  return *p == '[';
}

void FetchOperand(BDS *bds, ExprCell *result) {
  switch (bds->lex.token_kind) {
    case kTokVariable: {
      uint16_t index = find_var(bds, bds->lex.token_text, 1);
      if (index == kNoVar) return;
      const ValueCell &cell = bds->vars.var_table[index].cell;
      if (HoldsSafeArray(cell) && NextCharIsBracket(bds->lex.prog)) {
        get_token(bds);
        if (!SafeArrayElementGet(bds, &bds->vars.var_table[index].cell, result)) return;
        break;
      }
      if (cell.flags & VAL_ARRAY) {
        get_token(bds);
        if (IsOp(bds, KW_LBRACKET)) {
          ValueCell *element = ParseArraySubscript(bds, cell.text);
          if (!element) return;
          if (!element->flags) return Fail(bds, kMsgUninitializedArrayElement);
          if (!CopyValueCell(bds, element, &result->v, 0, CELL_RAW | COPY_TO_EXPR | COPY_DUP_STRINGS)) return;
          break;
        }
        // An array read whole shares the variable's array and holds no
        // reference of its own.
        CopyValueCell(bds, &cell, &result->v, index, CELL_VAR | COPY_TO_EXPR);
        return;
      }
      if (!CopyValueCell(bds, &cell, &result->v, index, CELL_VAR | COPY_TO_EXPR | COPY_DUP_STRINGS)) return;
      break;
    }
    case kTokInteger:
      result->v.integer = StrToInt(bds->lex.token_text);
      result->v.flags = VAL_INT;
      break;
    case kTokString: {
      uint32_t off = HeapStringCopy(bds, bds->lex.token_text, uint32_t(strlen(bds->lex.token_text)));
      if (!off) return Fail(bds, kMsgMemoryAllocationFailureOutMemoryStrings);
      result->v.text = off;
      result->v.flags = VAL_STRING;
      break;
    }
    case kTokFloat: {
      double d;
      if (!StrToFloat(bds, bds->lex.token_text, &d)) return Fail(bds, kMsgFPMathVariableCouldNotConverted);
      result->v.real = d;
      result->v.flags = VAL_FLOAT;
      break;
    }
    default:
      return Fail(bds, kMsgIllegalSyntax);
  }
  get_token(bds);
}

void CallFunction(BDS *bds, int id, const CallShape &shape, ExprCell *result) {
  bool self_parsing = shape.required == kSelfParsing;
  int required = self_parsing ? 0 : shape.required, total = self_parsing ? 0 : shape.required + shape.optional;
  if (total > 16) return Fail(bds, kMsgInternalError3070TooManyArguments);
  if (id == KW_Q_OLEOBJECT) {
    // A dotted member expression reads its path, arguments and assignment
    // from the line itself; its name is the dotted text.
    char path[kScratchSlot];
    lstrcpynA(path, bds->lex.token_text, sizeof path);
    ArgFrame frame;
    for (auto &cell : frame.arg) InitExprCell(bds, &cell);
    CallBuiltin(bds, path, id, result, &frame, 1, 0, shape.argcode);
    for (auto &cell : frame.arg) ReleaseExprCell(bds, &cell);
    if (!bds->error.err) get_token(bds);
    return;
  }
  get_token(bds);
  if (bds->error.err) return;
  if (!IsOp(bds, KW_LPAREN)) return FailNoOpenParen(bds, shape.name);

  ArgFrame frame;
  for (auto &cell : frame.arg) InitExprCell(bds, &cell);
  int given = 0;
  if (!self_parsing) {
    get_token(bds);
    int i = 1;
    for (; !bds->error.err && i <= total; ++i) {
      if (IsOp(bds, KW_RPAREN) && i > required) break;
      if (i >= 2) get_token(bds);  // past the separator
      if (bds->error.err) break;
      ExprCell arg;
      InitExprCell(bds, &arg);
      ProcessSubExpression(bds, &arg, 0, 0, nullptr);
      if (bds->error.err) {
        ReleaseExprCell(bds, &arg);
        break;
      }
      // The argument moves into its cell; an array gains one reference.
      CopyValueCell(bds, &arg.v, &frame.arg[i].v, 0, CELL_EXPR | COPY_TO_EXPR | COPY_ADD_ARRAY_REF);
      given = i;
      if (i < required && !IsOp(bds, KW_COMMA))
        FailWithHint(bds, kMsgFunctionSyntaxIllegalDelimiterFound, kMsgArgumentsSeparatedCommas);
    }
    if (!bds->error.err && !IsOp(bds, KW_RPAREN))
      FailWithHint(bds, kMsgWrongNumberArgumentsFunction, kMsgMissingParenthesis);
  }
  if (!bds->error.err) {
    for (int i = 1; i <= given; ++i)
      if (frame.arg[i].v.flags & VAL_ARRAY) AddArrayReference(bds, &frame.arg[i].v);
    CallBuiltin(bds, shape.name, id, result, &frame, self_parsing, self_parsing ? 16 : given, shape.argcode);
    for (int i = 1; i <= given; ++i)
      if (frame.arg[i].v.flags & VAL_ARRAY) DropArrayReference(bds, &frame.arg[i].v);
    // A function that answers with one of its array arguments: that
    // argument's reference passes to the result instead of dying with the
    // frame, which would destroy the array the result names.
    if (!bds->error.err && (result->v.flags & VAL_ARRAY)) {
      for (int i = 1; i <= given; ++i) {
        ValueCell &arg = frame.arg[i].v;
        if ((arg.flags & VAL_ARRAY) && arg.text == result->v.text) {
          HandOverMyArrayReference(arg.text);
          arg.flags &= ~VAL_ARRAY;
          arg.text = 0;
          break;
        }
      }
    }
  }
  for (auto &cell : frame.arg) ReleaseExprCell(bds, &cell);
  if (!bds->error.err) get_token(bds);
}

// Puts the old value of an assignment's target away; the target becomes the
// integer 0 (an array variable assigned its own array is left alone).
bool ReleaseTarget(BDS *bds, ValueCell *target, uint16_t index, const ExprCell *value) {
  if ((target->flags & VAL_ARRAY) && value->v.flags == VAL_ARRAY && value->v.text == target->text) return false;
  ClearValueCell(bds, target, index, CELL_VAR);
  InitValueCell(bds, target, CELL_VAR | INIT_KEEP_VT, 0);
  return true;
}

void StoreIntoVariable(BDS *bds, uint16_t index, ExprCell *value) {
  ValueCell *target = &bds->vars.var_table[index].cell;
  uint32_t mode = CELL_EXPR | COPY_TO_RAW | COPY_DUP_STRINGS;
  if (value->v.flags & VAL_ARRAY) mode |= COPY_ADD_ARRAY_REF;
  bool owned_variant = (value->v.flags & VAL_VARIANT) && value->var_index == VAR_INDEX_NONE;
  if ((value->v.flags & VAL_VARIANT) && !owned_variant) mode |= COPY_VARIANT;
  if (!CopyValueCell(bds, &value->v, target, 0, mode)) return;
  if (owned_variant) {
    // The VARIANT moves to the variable: the result no longer owns it.
    value->var_index = index;
    value->var_segment = int16_t(bds->vars.cur_segment);
  }
  bds->vars.var_segments[bds->vars.cur_segment <= 100 ? bds->vars.cur_segment : 0].last_assigned = int16_t(index);
}

void StoreIntoElement(BDS *bds, ValueCell *element, ExprCell *value) {
  if (value->v.flags & VAL_ARRAY) return Fail(bds, kMsgCannotCreateEmbeddedArrays);
  uint32_t mode = CELL_EXPR | COPY_TO_RAW | COPY_DUP_STRINGS;
  bool owned_variant = (value->v.flags & VAL_VARIANT) && value->var_index == VAR_INDEX_NONE;
  if ((value->v.flags & VAL_VARIANT) && !owned_variant) mode |= COPY_VARIANT;
  if (!CopyValueCell(bds, &value->v, element, 0, mode)) return;
  if (owned_variant) value->var_index = VAR_INDEX_ELEMENT;
}

int32_t *PendingWord(BDS *bds) {
  if (bds->funcs.udf_current != -1 && bds->funcs.udf_buffer_active) {
    if (UdfEntry *entry = UdfRecord(bds, bds->funcs.udf_current)) return &entry->assign_target;
  }
  return &bds->parse.pending_target;
}

// A statement written "*name = value": name holds a pointer text, and the
// variable it names (in whatever segment) takes the value. Without "=" the
// statement is the expression *name.
void AssignThroughPointer(BDS *bds, ExprCell *result, int allow_assign) {
  uint16_t index = uint16_t(find_var(bds, bds->lex.token_text, 1));
  if (index == kNoVar) return;
  char *name_end = bds->lex.prog;
  ValueCell &holder = bds->vars.var_table[index].cell;
  if (!CellToString(bds, &holder)) return Fail(bds, kMsgNotVariablePointer);
  char text[kVarPtrSize + 1];
  lstrcpynA(text, reinterpret_cast<const char *>(bds->heap.heap_base + holder.text), sizeof text);
  VarPointer ptr;
  if (!ParseVarPointer(bds, text, &ptr)) return Fail(bds, kMsgNotVariablePointer);
  get_token(bds);
  if (bds->error.err) return;
  if (!IsOp(bds, KW_ASSIGN)) {
    bds->lex.prog = name_end;
    bds->error.err = 0;
    // As for *name inside an expression: the value holds no array reference
    // of its own, or the array outlives every holder.
    if (GetViaPointer(bds, result, text) && (result->v.flags & VAL_ARRAY) && ArrayReferences(result->v.text) > 2)
      DropArrayReference(bds, &result->v);
    if (!bds->error.err) get_token(bds);
    return;
  }
  if (!allow_assign) return FailAssignNotLegal(bds);
  get_token(bds);
  if (bds->error.err) return;
  EvalLogical(bds, result);
  if (bds->error.err) return;
  if (bds->lex.token_kind != kTokEnd) {
    Fail(bds, kMsgExpressionContinuesPastExpectedEnd);
    StoreErrorMessageInfo(bds, kMsgCheckExtraEndMissingBeforeComment);
    return;
  }
  SetViaPointer(bds, text, result->v);
}

// An error in the value of an assignment, taken by a handler function: the
// handler runs now and what it left in element 11 of kqerrorarray becomes
// the value; err becomes the silent code and the assignment goes on. Any
// other error, or a handler that failed or asked for the report, stays.
void TakeHandlerValue(BDS *bds, ExprCell *result, const char *handler_text) {
  uint16_t first = bds->error.err;
  bool cancel = first == kRunCancel;
  int32_t mode = cancel ? bds->error.cancel_mode : bds->error.errhandler_mode;
  if (mode != kHandlerFunction || (!cancel && IsRunCode(first))) return;
  if (handler_text) {
    if (!cancel) bds->error.handler_err = first;
    SetErrorHandlerVars(bds, bds->run.cur_line_buffer, cancel, 1);
  }
  bds->error.err = 0;
  ReleaseExprCell(bds, result);
  InitExprCell(bds, result);
  if (!CallHandlerUdf(bds, cancel)) {
    bds->error.handler_ran = 1;
    if (bds->error.err != kRunExit) bds->error.err = first;
    return;
  }
  if (ValueCell *value = FindArrayElementByText(bds, "kqerrorarray", "11")) {
    bool empty_text = (value->flags & VAL_STRING) && !(value->flags & ~VAL_STRING) &&
                      !(value->text && bds->heap.heap_base[value->text]);
    if (value->flags && !empty_text) CopyValueCell(bds, value, &result->v, 0, CELL_RAW | COPY_TO_EXPR | COPY_DUP_STRINGS);
  }
  if (bds->error.err) return;
  bds->error.inner_err = first;
  bds->error.err = kRunHandled;
}

struct SavedToken {
  uint8_t kind;
  int16_t id;
  char text[32];
};

// lstrcpynA's copy (at most size - 1 bytes, then the terminator) without
// the system call: an assignment saves and may restore its first token.
void CopyTokenText(char *to, const char *from, int size) {
  int n = 0;
  for (; n < size - 1 && from[n]; ++n) to[n] = from[n];
  to[n] = 0;
}

// Whether text (the rest of a line) can run anything: a call, a special
// form or a parenthesised part, outside quoted texts.
bool MayRunCode(const char *text) {
  char quote = 0;
  for (const char *p = text; *p; ++p) {
    if (quote) {
      if (*p == quote) quote = 0;
    } else if (*p == '"' || *p == '\'' || *p == '`') {
      quote = *p;
    } else if (*p == '(' || *p == ';') {
      return *p == '(';
    }
  }
  return false;
}

// Appends an ANSI text to the plain text of variable `index` where it lies,
// the block grown by doubling when it is full: appending stays linear in
// the length built. 0 with err 3096 when the heap is exhausted.
bool AppendInPlace(BDS *bds, uint16_t index, const char *piece) {
  ValueCell &target = bds->vars.var_table[index].cell;
  uint32_t off = target.text;
  const char *text = reinterpret_cast<const char *>(bds->heap.heap_base + off);
  // The length kept from the last append holds while its block was not
  // freed (VFree forgets it) and the text still ends there.
  uint32_t length = bds->heap.append_text == off && !text[bds->heap.append_length] &&
                            (bds->heap.append_length == 0 || text[bds->heap.append_length - 1])
                        ? bds->heap.append_length
                        : uint32_t(strlen(text));
  uint32_t extra = uint32_t(strlen(piece));
  uint64_t need = uint64_t(length) + extra + 1;
  if (need > kMaxRequest / 2) return Fail(bds, kMsgMemoryAllocationFailureOutMemoryStrings), false;
  if (need > VPayloadSize(bds, off)) {
    uint32_t grown = VMalloc(bds, uint32_t(need * 2));
    if (!grown) return Fail(bds, kMsgMemoryAllocationFailureOutMemoryStrings), false;
    memcpy(bds->heap.heap_base + grown, bds->heap.heap_base + off, length);
    VFree(bds, off);
    off = target.text = grown;
  }
  memcpy(bds->heap.heap_base + off + length, piece, extra + 1);
  target.flags = VAL_STRING;
  target.integer = 0;
  target.real = 0;
  bds->heap.append_text = off;
  bds->heap.append_length = length + extra;
  return true;
}

// The value of an assignment to variable `index` (named target_name) that
// starts "NAME :" with the target's own name. Answers 0 when it does not
// (nothing read; the current token is as it was), 1 when the piece was
// appended to the variable where it lies (a plain ANSI text, the line
// ending after the piece, and nothing in the piece that could run code
// and change the variable meanwhile), -1 when result holds the value
// evaluated as EvalLogical would (or err is set) and the store is left to
// the caller.
int AppendToOwnOperand(BDS *bds, uint16_t index, const char *target_name, ExprCell *result, bool keep_value) {
  if (bds->lex.token_kind != kTokVariable || strcmp(bds->lex.token_text, target_name)) return 0;
  const ValueCell &cell = bds->vars.var_table[index].cell;
  if ((cell.flags & ~(VAL_INT | VAL_FLOAT)) != VAL_STRING || !cell.text) return 0;
  char *name_end = bds->lex.prog;
  int16_t name_id = bds->lex.delim_type;
  get_token(bds);
  if (bds->error.err || !IsOp(bds, KW_COLON) || MayRunCode(bds->lex.prog)) {
    bds->error.err = 0;
    bds->lex.prog = name_end;
    bds->lex.token_kind = kTokVariable;
    bds->lex.delim_type = name_id;
    lstrcpynA(bds->lex.token_text, target_name, kVarKeySize);
    return 0;
  }
  get_token(bds);
  if (bds->error.err) return -1;
  ExprCell piece;
  InitExprCell(bds, &piece);
  EvalShift(bds, &piece);
  bool plain = !bds->error.err && !(piece.v.flags & (VAL_UNICODE | VAL_VARIANT)) && bds->lex.token_kind == kTokEnd;
  if (plain && CellToString(bds, &piece.v)) {
    bool appended = AppendInPlace(bds, index, reinterpret_cast<const char *>(bds->heap.heap_base + piece.v.text));
    ReleaseExprCell(bds, &piece);
    if (!appended) return -1;
    // The line's own value; a statement's is never read after the line.
    if (keep_value) CopyValueCell(bds, &bds->vars.var_table[index].cell, &result->v, index, CELL_VAR | COPY_TO_EXPR | COPY_DUP_STRINGS);
    return 1;
  }
  // Any other value: the text as the general evaluation would build it
  // (the piece could not change the variable, so reading it now is the
  // same as reading it first).
  if (!bds->error.err) {
    CopyValueCell(bds, &bds->vars.var_table[index].cell, &result->v, index, CELL_VAR | COPY_TO_EXPR | COPY_DUP_STRINGS);
    if (!bds->error.err) ApplyConcatOp(bds, result, &piece);
  }
  ReleaseExprCell(bds, &piece);
  if (!bds->error.err) ContinueAfterConcatOperand(bds, result);
  return -1;
}

}  // namespace

void InitExprCell(BDS *bds, ExprCell *cell) { InitValueCell(bds, &cell->v, CELL_EXPR, 0); }

void ReleaseExprCell(BDS *bds, ExprCell *cell) { ClearValueCell(bds, &cell->v, 0, CELL_EXPR); }

void EvalLogical(BDS *bds, ExprCell *r) {
  if (RunCompiledExpression(bds, r)) return;
  // A first operand that is no keyword (a number, a text, a variable) is
  // the atom every level down would come to: read at once, not one call a
  // level.
  if (bds->lex.token_kind != kTokKeyword) {
    EvalAtom(bds, r);
    return ContinueAfterAtom(bds, r);
  }
  EvalBitwise(bds, r);
  LogicalTail(bds, r);
}

static void EvalPrimary(BDS *bds, ExprCell *result) {
  if (bds->lex.token_kind != kTokKeyword) return EvalAtom(bds, result);
  int id = bds->lex.delim_type;
  CallShape shape;
  if (!ShapeOf(bds, id, &shape)) return EvalAtom(bds, result);
  if (shape.kind & kKindDisabled) return Fail(bds, kMsgFunctionNotAvailableProduct);
  switch (shape.kind & kKindMask) {
    case KIND_UNARY: {
      get_token(bds);
      if (bds->error.err) return;
      if (id == KW_OP_MUL && IsOp(bds, KW_Q_OLEOBJECT)) {
        bds->parse.ole_star = 1;
        return EvalPrimary(bds, result);
      }
      EvalPrimary(bds, result);
      if (!bds->error.err) ApplyUnaryOp(bds, id, result);
      return;
    }
    case KIND_FUNCTION:
      return CallFunction(bds, id, shape, result);
    case KIND_SPECIAL:
      return EvalSpecialForm(bds, id, result);
    default:
      return EvalAtom(bds, result);
  }
}

static void EvalAtom(BDS *bds, ExprCell *result) {
  if (IsOp(bds, KW_LPAREN)) {
    get_token(bds);
    if (bds->error.err) return;
    ProcessSubExpression(bds, result, 0, 0, nullptr);
    if (bds->error.err) return;
    if (!IsOp(bds, KW_RPAREN)) return Fail(bds, kMsgUnbalancedParenthesis);
    get_token(bds);
    return;
  }
  if (bds->lex.token_kind == kTokKeyword) {
    CallShape shape;
    int id = bds->lex.delim_type;
    if (id >= 0 && id < kBuiltinKeywordCount && (g_builtin_keywords[id].kind & kKindMask) == KIND_CONSTANT) {
      ConstantValue(bds, g_builtin_keywords[id].value, result);
      if (!bds->error.err) get_token(bds);
      return;
    }
    if (ShapeOf(bds, id, &shape) && (shape.kind & kKindMask) == KIND_CONSTANT) {
      const KeywordEntry *e =
          id >= kExtenderIdBase
              ? static_cast<const KeywordEntry *>(bds->ext.extender_keyword_table) + (id - kExtenderIdBase)
              : static_cast<const KeywordEntry *>(bds->host.host_keyword_table) + (id - kHostIdBase);
      ConstantValue(bds, e->value, result);
      if (!bds->error.err) get_token(bds);
      return;
    }
  }
  FetchOperand(bds, result);
}

namespace {

// Sets assign_allowed for the length of one expression and gives the outer
// expression its own value back on every way out.
class AssignAllowedScope {
 public:
  AssignAllowedScope(BDS *bds, int32_t allowed) : bds_(bds), saved_(bds->parse.assign_allowed) {
    bds->parse.assign_allowed = allowed;
  }
  ~AssignAllowedScope() { bds_->parse.assign_allowed = saved_; }
  AssignAllowedScope(const AssignAllowedScope &) = delete;
  AssignAllowedScope &operator=(const AssignAllowedScope &) = delete;

 private:
  BDS *bds_;
  int32_t saved_;
};

}  // namespace

extern "C" int ProcessSubExpression(BDS *bds, ExprCell *result, int allow_assign, int star_target,
                                    const char *handler_text) {
  if (StackNearlyFull(bds)) {
    Fail(bds, kMsgStructErrorNestingStructuresTooComplex);
    return 0;
  }
  AssignAllowedScope assign_scope(bds, allow_assign);
  (void)handler_text;
  if (!star_target) {
    // An assignment of a kept integer expression to a variable that holds
    // an integer or nothing.
    uint16_t target;
    if (allow_assign && RunCompiledAssignedValue(bds, result, &target)) {
      *PendingWord(bds) = int32_t(uint32_t(bds->vars.cur_segment) << 16 | target);
      ReleaseTarget(bds, &bds->vars.var_table[target].cell, target, result);
      StoreIntoVariable(bds, target, result);
      return bds->error.err == 0;
    }
    // An expression kept with its line is no assignment (an "=" after its
    // first name would have ended it).
    if (RunCompiledExpression(bds, result)) return 1;
  }
  if (star_target && bds->lex.token_kind == kTokVariable) {
    AssignThroughPointer(bds, result, allow_assign);
    return bds->error.err == 0;
  }
  if (bds->lex.token_kind != kTokVariable || star_target) {
    if (star_target) Fail(bds, kMsgNotVariablePointer);
    else EvalLogical(bds, result);
    return bds->error.err == 0;
  }

  uint16_t index = lookup_var(bds, bds->lex.token_text);
  SavedToken token{bds->lex.token_kind, bds->lex.delim_type, ""};
  CopyTokenText(token.text, bds->lex.token_text, sizeof token.text);
  char *token_end = bds->lex.prog;
  ValueCell *element = nullptr;
  if (index != kNoVar && allow_assign && HoldsSafeArray(bds->vars.var_table[index].cell) &&
      IsArrayAssignment(bds->lex.prog))
    return SafeArrayElementSet(bds, index, result), bds->error.err == 0;
  if (index != kNoVar && (bds->vars.var_table[index].cell.flags & VAL_ARRAY) && allow_assign &&
      IsArrayAssignment(bds->lex.prog)) {
    get_token(bds);
    if (!IsOp(bds, KW_LBRACKET)) {
      Fail(bds, kMsgArrayVariableMustIncludeDimensions);
      return 0;
    }
    element = ParseArraySubscript(bds, bds->vars.var_table[index].cell.text);
    if (!element) return 0;
  }
  get_token(bds);
  if (!element && (bds->error.err || !IsOp(bds, KW_ASSIGN))) {
    if (!bds->error.err) bds->lex.prog = token_end;
    bds->error.err = 0;
    bds->lex.token_kind = token.kind;
    bds->lex.delim_type = token.id;
    CopyTokenText(bds->lex.token_text, token.text, sizeof token.text);
    EvalLogical(bds, result);
    return bds->error.err == 0;
  }
  if (!allow_assign) {
    FailAssignNotLegal(bds);
    return 0;
  }
  if (index == kNoVar) {
    index = find_var(bds, token.text, 0);
    if (index == kNoVar) {
      Fail(bds, kMsgUndefinedVariableFunction);
      return 0;
    }
  }
  get_token(bds);
  *PendingWord(bds) = int32_t(uint32_t(bds->vars.cur_segment) << 16 | index);
  if (!bds->error.err) {
    int appended = element ? 0 : AppendToOwnOperand(bds, index, token.text, result, handler_text == nullptr);
    if (appended == 1) {
      bds->vars.var_segments[bds->vars.cur_segment <= 100 ? bds->vars.cur_segment : 0].last_assigned = int16_t(index);
        return 1;
    }
    if (appended == 0) EvalLogical(bds, result);
  }
  if (bds->error.err) TakeHandlerValue(bds, result, handler_text);
  if (element) {
    ClearValueCell(bds, element, 0, CELL_RAW);
    InitValueCell(bds, element, CELL_RAW, 0);
  }
  ValueCell *target = element ? element : &bds->vars.var_table[index].cell;
  bool released = element || ReleaseTarget(bds, target, index, result);
  // A value a handler supplied (err is the silent code) is stored as well;
  // the evaluation stopped at the error, so the rest of the line is unread.
  uint16_t handled = bds->error.err == kRunHandled ? bds->error.err : 0;
  if (handled) bds->error.err = 0;
  if (!bds->error.err && !handled && bds->lex.token_kind != kTokEnd)
    FailWithHint(bds, kMsgExpressionContinuesPastExpectedEnd, kMsgCheckExtraEndMissingBeforeComment);
  if (!bds->error.err && released) {
    if (element) StoreIntoElement(bds, element, result);
    else StoreIntoVariable(bds, index, result);
  }
  if (!bds->error.err) bds->error.err = handled;
  return bds->error.err == 0;
}
