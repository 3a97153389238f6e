// Expression evaluator: recursive descent over the tokens of a line.
#include "engine/eval/evaluator.h"
#include "engine/errors/error_info.h"
#include "engine/builtins/gateway.h"
#include "engine/lex/keyword_ids.h"
#include "engine/lex/keyword_table.h"
#include "engine/core/number_text.h"
#include "engine/eval/operators.h"
#include "engine/eval/special_forms.h"
#include "engine/lex/tokenizer.h"
#include "engine/exec/udf.h"
#include "engine/core/value_cell.h"
#include "engine/core/variables.h"
#include "lib/values/arrays.h"
#include <cstring>

namespace {

// Token kinds of the tokenizer's state.
constexpr uint8_t kTokEnd = 0, kTokKeyword = 1, kTokVariable = 2, kTokInteger = 3, kTokString = 4,
                  kTokFloat = 5;

constexpr int kErrUnbalanced = 3065;
constexpr int kErrArgCount = 3066;
constexpr int kErrNoOpenParen = 3067;
constexpr int kErrDelimiter = 3068;
constexpr int kErrAssignNotLegal = 3069;
constexpr int kErrTooManyArgs = 3070;
constexpr int kErrIllegalSyntax = 3061;
constexpr int kErrExtraTokens = 3074;
constexpr int kErrUndefinedVar = 3051;
constexpr int kErrEmbeddedArray = 3647;
constexpr int kErrNoMemory = 3096;
constexpr int kErrNestingTooComplex = 3353;

// Stack the evaluator leaves free below its deepest level, for what one
// level calls: a built-in with its buffers, a box, the system's own calls.
constexpr uintptr_t kStackReserve = 128 * 1024;

// True when less than kStackReserve of the thread's stack is left. One line
// can nest parentheses and calls about a thousand deep (over 1 MB of stack,
// the size most hosts give their thread), and user-defined functions nest a
// hundred deep on top of that: the evaluator stops with an error instead of
// overflowing the host's stack.
bool StackNearlyFull() {
  // The stack's lowest address is asked once per stack: a system call on
  // every expression would cost more than the expression. The top of the
  // running stack (StackBase of the thread's own block, at fs:[4]) tells one
  // stack from another; what is known is kept per thread, since instances
  // may run on several threads at once.
  static thread_local void *known_stack = nullptr;
  static thread_local uintptr_t floor = 0;
  char here = 0;
  void *stack;
  asm("movl %%fs:4, %0" : "=r"(stack));
  if (stack != known_stack) {
    MEMORY_BASIC_INFORMATION mbi{};
    if (!VirtualQuery(&here, &mbi, sizeof mbi)) return false;
    floor = uintptr_t(mbi.AllocationBase) + kStackReserve;
    known_stack = stack;
  }
  return uintptr_t(&here) < floor;
}

inline bool IsOp(const BDS *bds, int id) { return bds->token_kind == kTokKeyword && bds->delim_type == id; }

void Fail(BDS *bds, int err) {
  if (!bds->err) bds->err = uint16_t(err);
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
  } else if (id >= 1000 && id <= 1998 && bds->host_keyword_table) {
    e = static_cast<const KeywordEntry *>(bds->host_keyword_table) + (id - 1000);
  } else if (id >= kUdfIdBase && id <= kUdfIdBase + 998) {
    UdfEntry *u = id - kUdfIdBase < int(kUdfMax) ? UdfRecord(bds, id - kUdfIdBase) : nullptr;
    if (!u) return false;
    *shape = {KIND_FUNCTION, u->param_count, 0, ~uint64_t(0), u->name};
    return true;
  } else if (id >= 10000 && id <= 10500 && bds->extender_keyword_table) {
    e = static_cast<const KeywordEntry *>(bds->extender_keyword_table) + (id - 10000);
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

// One left-associative binary level: operands from the next level, both
// always evaluated; the right operand is released after every operator.
template <Level Next, int... Ops>
void BinaryLevel(BDS *bds, ExprCell *result, bool compare) {
  Next(bds, result);
  while (!bds->err && bds->token_kind == kTokKeyword) {
    int op = bds->delim_type;
    if (!((op == Ops) || ...)) {
      if (compare && op == KW_ASSIGN) Fail(bds, kErrAssignNotLegal);
      return;
    }
    get_token(bds);
    if (bds->err) return;
    ExprCell right;
    InitExprCell(bds, &right);
    Next(bds, &right);
    if (!bds->err) {
      if (compare) ApplyCompareOp(bds, op, result, &right, 1, 0);
      else ApplyArithmeticOp(bds, op, result, &right);
    }
    ReleaseExprCell(bds, &right);
  }
}

void EvalPower(BDS *bds, ExprCell *r) { BinaryLevel<EvalPrimary, KW_OP_POWER>(bds, r, false); }
void EvalMultiplicative(BDS *bds, ExprCell *r) {
  BinaryLevel<EvalPower, KW_OP_MUL, KW_OP_DIV, KW_MOD>(bds, r, false);
}
void EvalAdditive(BDS *bds, ExprCell *r) { BinaryLevel<EvalMultiplicative, KW_OP_PLUS, KW_OP_MINUS>(bds, r, false); }
void EvalShift(BDS *bds, ExprCell *r) { BinaryLevel<EvalAdditive, KW_OP_SHL, KW_OP_SHR>(bds, r, false); }
void EvalConcat(BDS *bds, ExprCell *r) { BinaryLevel<EvalShift, KW_COLON>(bds, r, false); }
void EvalCompare(BDS *bds, ExprCell *r) {
  BinaryLevel<EvalConcat, KW_OP_NE, KW_OP_LT, KW_OP_LE, KW_OP_LTGT, KW_OP_EQ, KW_OP_GT, KW_OP_GE>(bds, r, true);
}
void EvalBitwise(BDS *bds, ExprCell *r) {
  BinaryLevel<EvalCompare, KW_OP_BITAND, KW_OP_BITXOR, KW_OP_BITOR>(bds, r, false);
}

void ConstantValue(BDS *bds, int32_t value, ExprCell *result) {
  if (IsFloatConstantCode(value)) {
    result->v.real = FloatConstantValue(value & 0x1F);
    result->v.flags = VAL_FLOAT;
  } else if (IsTextConstantCode(value)) {
    const char *text = TextConstantValue(value & 0xFF);
    uint32_t off = HeapStringCopy(bds, text, uint32_t(strlen(text)));
    if (!off) return Fail(bds, kErrNoMemory);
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
  if (!array || array->ndims == 0) return Fail(bds, 1710), nullptr;
  if (!array->cells) return Fail(bds, 1637), nullptr;
  uint32_t subs[kMaxArrayDims] = {};
  int given = 0;
  for (;;) {
    get_token(bds);
    if (bds->err) return nullptr;
    ExprCell sub;
    InitExprCell(bds, &sub);
    ProcessSubExpression(bds, &sub, 0, 0, nullptr);
    if (bds->err) return ReleaseExprCell(bds, &sub), nullptr;
    if (!IsOp(bds, KW_COMMA) && !IsOp(bds, KW_RBRACKET)) return ReleaseExprCell(bds, &sub), Fail(bds, 1633), nullptr;
    bool numeric = CellToInt(bds, &sub.v, 1) != 0;
    int32_t value = sub.v.integer;
    ReleaseExprCell(bds, &sub);
    if (!numeric) return Fail(bds, 1634), nullptr;
    if (given >= array->ndims || value < 0 || uint32_t(value) >= array->dims[given]) return Fail(bds, 1636), nullptr;
    subs[given++] = uint32_t(value);
    if (IsOp(bds, KW_RBRACKET)) break;
  }
  if (given != array->ndims) return Fail(bds, 1635), nullptr;
  uint32_t index = ArrayElementIndex(bds, array, subs);
  if (index >= array->count) return Fail(bds, 1636), nullptr;
  return &array->cells[index];
}

namespace {

void FetchOperand(BDS *bds, ExprCell *result) {
  switch (bds->token_kind) {
    case kTokVariable: {
      uint16_t index = find_var(bds, bds->token_text, 1);
      if (index == 0xFFFF) return;
      const ValueCell &cell = bds->var_table[index].cell;
      if (cell.flags & VAL_ARRAY) {
        get_token(bds);
        if (IsOp(bds, KW_LBRACKET)) {
          ValueCell *element = ParseArraySubscript(bds, cell.text);
          if (!element) return;
          if (!element->flags) return Fail(bds, 1640);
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
      result->v.integer = StrToInt(bds->token_text);
      result->v.flags = VAL_INT;
      break;
    case kTokString: {
      uint32_t off = HeapStringCopy(bds, bds->token_text, uint32_t(strlen(bds->token_text)));
      if (!off) return Fail(bds, kErrNoMemory);
      result->v.text = off;
      result->v.flags = VAL_STRING;
      break;
    }
    case kTokFloat: {
      double d;
      if (!StrToFloat(bds, bds->token_text, &d)) return Fail(bds, 3340);
      result->v.real = d;
      result->v.flags = VAL_FLOAT;
      break;
    }
    default:
      return Fail(bds, kErrIllegalSyntax);
  }
  get_token(bds);
}

void CallFunction(BDS *bds, int id, const CallShape &shape, ExprCell *result) {
  bool self_parsing = shape.required == kSelfParsing;
  int required = self_parsing ? 0 : shape.required, total = self_parsing ? 0 : shape.required + shape.optional;
  if (total > 16) return Fail(bds, kErrTooManyArgs);
  if (id == KW_Q_OLEOBJECT) {
    // A dotted member expression reads its path, arguments and assignment
    // from the line itself; its name is the dotted text.
    char path[kScratchSlot];
    lstrcpynA(path, bds->token_text, sizeof path);
    ArgFrame frame;
    for (auto &cell : frame.arg) InitExprCell(bds, &cell);
    CallBuiltin(bds, path, 0, 0, id, result, &frame, 1, 0, shape.argcode);
    for (auto &cell : frame.arg) ReleaseExprCell(bds, &cell);
    if (!bds->err) get_token(bds);
    return;
  }
  get_token(bds);
  if (bds->err) return;
  if (!IsOp(bds, KW_LPAREN)) return Fail(bds, kErrNoOpenParen);

  ArgFrame frame;
  for (auto &cell : frame.arg) InitExprCell(bds, &cell);
  int given = 0;
  if (!self_parsing) {
    get_token(bds);
    int i = 1;
    for (; !bds->err && i <= total; ++i) {
      if (IsOp(bds, KW_RPAREN) && i > required) break;
      if (i >= 2) get_token(bds);  // past the separator
      if (bds->err) break;
      ExprCell arg;
      InitExprCell(bds, &arg);
      ProcessSubExpression(bds, &arg, 0, 0, nullptr);
      if (bds->err) {
        ReleaseExprCell(bds, &arg);
        break;
      }
      // The argument moves into its cell; an array gains one reference.
      CopyValueCell(bds, &arg.v, &frame.arg[i].v, 0, CELL_EXPR | COPY_TO_EXPR | COPY_ADD_ARRAY_REF);
      given = i;
      if (i < required && !IsOp(bds, KW_COMMA)) Fail(bds, kErrDelimiter);
    }
    if (!bds->err && !IsOp(bds, KW_RPAREN)) Fail(bds, kErrArgCount);
  }
  if (!bds->err) {
    for (int i = 1; i <= given; ++i)
      if (frame.arg[i].v.flags & VAL_ARRAY) AddArrayReference(bds, &frame.arg[i].v);
    CallBuiltin(bds, shape.name, 0, 0, id, result, &frame, self_parsing, self_parsing ? 16 : given, shape.argcode);
    for (int i = 1; i <= given; ++i)
      if (frame.arg[i].v.flags & VAL_ARRAY) DropArrayReference(bds, &frame.arg[i].v);
    // A function that answers with one of its array arguments: that
    // argument's reference passes to the result instead of dying with the
    // frame, which would destroy the array the result names.
    if (!bds->err && (result->v.flags & VAL_ARRAY)) {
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
  if (!bds->err) get_token(bds);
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
  ValueCell *target = &bds->var_table[index].cell;
  uint32_t mode = CELL_EXPR | COPY_TO_RAW | COPY_DUP_STRINGS;
  if (value->v.flags & VAL_ARRAY) mode |= COPY_ADD_ARRAY_REF;
  bool owned_variant = (value->v.flags & VAL_VARIANT) && value->var_index == VAR_INDEX_NONE;
  if ((value->v.flags & VAL_VARIANT) && !owned_variant) mode |= COPY_VARIANT;
  if (!CopyValueCell(bds, &value->v, target, 0, mode)) return;
  if (owned_variant) {
    // The VARIANT moves to the variable: the result no longer owns it.
    value->var_index = index;
    value->var_segment = int16_t(bds->cur_segment);
  }
  bds->var_segments[bds->cur_segment <= 100 ? bds->cur_segment : 0].last_assigned = int16_t(index);
}

void StoreIntoElement(BDS *bds, ValueCell *element, ExprCell *value) {
  if (value->v.flags & VAL_ARRAY) return Fail(bds, kErrEmbeddedArray);
  uint32_t mode = CELL_EXPR | COPY_TO_RAW | COPY_DUP_STRINGS;
  bool owned_variant = (value->v.flags & VAL_VARIANT) && value->var_index == VAR_INDEX_NONE;
  if ((value->v.flags & VAL_VARIANT) && !owned_variant) mode |= COPY_VARIANT;
  if (!CopyValueCell(bds, &value->v, element, 0, mode)) return;
  if (owned_variant) value->var_index = VAR_INDEX_ELEMENT;
}

int32_t *PendingWord(BDS *bds) {
  if (bds->udf_current != -1 && bds->udf_buffer_active) {
    if (UdfEntry *entry = UdfRecord(bds, bds->udf_current)) return &entry->assign_target;
  }
  return &bds->pending_target;
}

// A statement written "*name = value": name holds a pointer text, and the
// variable it names (in whatever segment) takes the value. Without "=" the
// statement is the expression *name.
void AssignThroughPointer(BDS *bds, ExprCell *result, int allow_assign) {
  uint16_t index = uint16_t(find_var(bds, bds->token_text, 1));
  if (index == 0xFFFF) return;
  char *name_end = bds->prog;
  ValueCell &holder = bds->var_table[index].cell;
  if (!CellToString(bds, &holder)) return Fail(bds, 3813);
  char text[kVarPtrSize + 1];
  lstrcpynA(text, reinterpret_cast<const char *>(bds->heap_base + holder.text), sizeof text);
  VarPointer ptr;
  if (!ParseVarPointer(bds, text, &ptr)) return Fail(bds, 3813);
  get_token(bds);
  if (bds->err) return;
  if (!IsOp(bds, KW_ASSIGN)) {
    bds->prog = name_end;
    bds->err = 0;
    // As for *name inside an expression: the value holds no array reference
    // of its own, or the array outlives every holder.
    if (GetViaPointer(bds, result, text) && (result->v.flags & VAL_ARRAY) && ArrayReferences(result->v.text) > 2)
      DropArrayReference(bds, &result->v);
    if (!bds->err) get_token(bds);
    return;
  }
  if (!allow_assign) return Fail(bds, kErrAssignNotLegal);
  get_token(bds);
  if (bds->err) return;
  EvalLogical(bds, result);
  if (bds->err) return;
  if (bds->token_kind != kTokEnd) {
    Fail(bds, kErrExtraTokens);
    StoreErrorMessageInfo(bds, 9505);
    return;
  }
  SetViaPointer(bds, text, result->v);
}

struct SavedToken {
  uint8_t kind;
  int16_t id;
  char text[32];
};

}  // namespace

void InitExprCell(BDS *bds, ExprCell *cell) { InitValueCell(bds, &cell->v, CELL_EXPR, 0); }

void ReleaseExprCell(BDS *bds, ExprCell *cell) { ClearValueCell(bds, &cell->v, 0, CELL_EXPR); }

void EvalLogical(BDS *bds, ExprCell *r) { BinaryLevel<EvalBitwise, KW_OP_AND, KW_OP_OR>(bds, r, false); }

void EvalPrimary(BDS *bds, ExprCell *result) {
  if (bds->token_kind != kTokKeyword) return EvalAtom(bds, result);
  int id = bds->delim_type;
  CallShape shape;
  if (!ShapeOf(bds, id, &shape)) return EvalAtom(bds, result);
  if (shape.kind & kKindDisabled) return Fail(bds, kErrNotAvailable);
  switch (shape.kind & kKindMask) {
    case KIND_UNARY: {
      get_token(bds);
      if (bds->err) return;
      if (id == KW_OP_MUL && IsOp(bds, KW_Q_OLEOBJECT)) {
        bds->ole_star = 1;
        return EvalPrimary(bds, result);
      }
      EvalPrimary(bds, result);
      if (!bds->err) ApplyUnaryOp(bds, id, result);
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

void EvalAtom(BDS *bds, ExprCell *result) {
  if (IsOp(bds, KW_LPAREN)) {
    get_token(bds);
    if (bds->err) return;
    ProcessSubExpression(bds, result, 0, 0, nullptr);
    if (bds->err) return;
    if (!IsOp(bds, KW_RPAREN)) return Fail(bds, kErrUnbalanced);
    get_token(bds);
    return;
  }
  if (bds->token_kind == kTokKeyword) {
    CallShape shape;
    int id = bds->delim_type;
    if (id >= 0 && id < kBuiltinKeywordCount && (g_builtin_keywords[id].kind & kKindMask) == KIND_CONSTANT) {
      ConstantValue(bds, g_builtin_keywords[id].value, result);
      if (!bds->err) get_token(bds);
      return;
    }
    if (ShapeOf(bds, id, &shape) && (shape.kind & kKindMask) == KIND_CONSTANT) {
      const KeywordEntry *e = id >= 10000 ? static_cast<const KeywordEntry *>(bds->extender_keyword_table) + (id - 10000)
                                          : static_cast<const KeywordEntry *>(bds->host_keyword_table) + (id - 1000);
      ConstantValue(bds, e->value, result);
      if (!bds->err) get_token(bds);
      return;
    }
  }
  FetchOperand(bds, result);
}

extern "C" int ProcessSubExpression(BDS *bds, ExprCell *result, int allow_assign, int star_target,
                                    const char *handler_text) {
  if (StackNearlyFull()) {
    Fail(bds, kErrNestingTooComplex);
    return 0;
  }
  int32_t saved_allowed = bds->assign_allowed;
  bds->assign_allowed = allow_assign;
  (void)handler_text;
  if (star_target && bds->token_kind == kTokVariable) {
    AssignThroughPointer(bds, result, allow_assign);
    bds->assign_allowed = saved_allowed;
    return bds->err == 0;
  }
  if (bds->token_kind != kTokVariable || star_target) {
    if (star_target) Fail(bds, 3813);
    else EvalLogical(bds, result);
    bds->assign_allowed = saved_allowed;
    return bds->err == 0;
  }

  uint16_t index = lookup_var(bds, bds->token_text);
  SavedToken token{bds->token_kind, bds->delim_type, ""};
  lstrcpynA(token.text, bds->token_text, sizeof token.text);
  char *token_end = bds->prog;
  ValueCell *element = nullptr;
  if (index != 0xFFFF && (bds->var_table[index].cell.flags & VAL_ARRAY) && allow_assign &&
      IsArrayAssignment(bds->prog)) {
    get_token(bds);
    if (!IsOp(bds, KW_LBRACKET)) {
      Fail(bds, 1632);
      bds->assign_allowed = saved_allowed;
      return 0;
    }
    element = ParseArraySubscript(bds, bds->var_table[index].cell.text);
    if (!element) {
      bds->assign_allowed = saved_allowed;
      return 0;
    }
  }
  get_token(bds);
  if (!element && (bds->err || !IsOp(bds, KW_ASSIGN))) {
    if (!bds->err) bds->prog = token_end;
    bds->err = 0;
    bds->token_kind = token.kind;
    bds->delim_type = token.id;
    lstrcpynA(bds->token_text, token.text, sizeof token.text);
    EvalLogical(bds, result);
    bds->assign_allowed = saved_allowed;
    return bds->err == 0;
  }
  if (!allow_assign) {
    Fail(bds, kErrAssignNotLegal);
    StoreErrorMessageInfo(bds, 9506);
    bds->assign_allowed = saved_allowed;
    return 0;
  }
  if (index == 0xFFFF) {
    index = find_var(bds, token.text, 0);
    if (index == 0xFFFF) {
      Fail(bds, kErrUndefinedVar);
      bds->assign_allowed = saved_allowed;
      return 0;
    }
  }
  get_token(bds);
  *PendingWord(bds) = int32_t(uint32_t(bds->cur_segment) << 16 | index);
  if (!bds->err) EvalLogical(bds, result);
  if (element) {
    ClearValueCell(bds, element, 0, CELL_RAW);
    InitValueCell(bds, element, CELL_RAW, 0);
  }
  ValueCell *target = element ? element : &bds->var_table[index].cell;
  bool released = element || ReleaseTarget(bds, target, index, result);
  if (!bds->err && bds->token_kind != kTokEnd) {
    Fail(bds, kErrExtraTokens);
    StoreErrorMessageInfo(bds, 9505);
  }
  if (!bds->err && released) {
    if (element) StoreIntoElement(bds, element, result);
    else StoreIntoVariable(bds, index, result);
  }
  bds->assign_allowed = saved_allowed;
  return bds->err == 0;
}
