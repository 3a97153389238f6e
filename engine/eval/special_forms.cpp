// Special forms on variables.
#include "com/safe_arrays.h"
#include "engine/eval/special_forms.h"
#include "com/variant_type_names.h"
#include "engine/errors/error_info.h"
#include "engine/errors/message_ids.h"
#include "engine/lex/keyword_ids.h"
#include "engine/lex/keyword_table.h"
#include "engine/errors/messages.h"
#include "engine/lex/tokenizer.h"
#include "engine/eval/evaluator.h"
#include "engine/core/value_cell.h"
#include "engine/core/var_segments.h"
#include "engine/core/variables.h"
#include <cstdio>
#include <cstring>

namespace {

// Runs the forms whose argument is a variable name or a pointer to a variable. EvalSpecialForm
// checks the opening parenthesis and hands over to Drop, Inspect or PointerForm, which read the
// argument tokens themselves and move past the closing parenthesis. They share the current token
// in b->lex and the error in b->error.err, which is tested after token reads because a failed read
// leaves nothing usable. Variables in another segment are reached by running a lambda through
// RunInSegment.
inline bool IsOp(const BDS *b, int id) { return b->lex.token_kind == TOK_KEYWORD && b->lex.delim_type == id; }

// The extended information is stored only together with the error that is kept, so the two belong
// together.
void Fail(BDS *b, int err, int info = 0) {
  if (b->error.err) return;
  b->error.err = uint16_t(err);
  if (info) StoreErrorMessageInfo(b, info);
}

void PointerFail(BDS *b, int info) { Fail(b, kMsgPointerError, info); }

// Expects the closing parenthesis and reads the token after it.
void CloseForm(BDS *b) {
  // Does nothing after an error, so callers can end with it without a test of their own.
  if (b->error.err) return;
  if (!IsOp(b, KW_RPAREN)) return Fail(b, kMsgWrongNumberArgumentsFunction, kMsgMissingParenthesis);
  get_token(b);
}

void SetInt(ExprCell *r, int32_t v) {
  r->v.integer = v;
  r->v.flags = VAL_INT;
}

void SetPointerText(BDS *b, ExprCell *r, const char *name) {
  char text[kVarPtrSize];
  int n = FormatVarPointer(b, name, text);
  uint32_t off = HeapStringCopy(b, text, uint32_t(n));
  if (!off) return Fail(b, kMsgMemoryAllocationFailureOutMemoryStrings);
  r->v.text = off;
  r->v.flags = VAL_STRING;
}

// The pointer held by the variable of the current token (written *name).
bool ReadPointer(BDS *b, VarPointer *ptr) {
  // The pointer variable is looked up in the current segment and its cell is converted to text in
  // place. A failure may leave err set; both callers clear it.
  int index = lookup_var(b, b->lex.token_text);
  if (index == kNoVar) return false;
  ValueCell &cell = b->vars.var_table[index].cell;
  if (!CellToString(b, &cell)) return false;
  return ParseVarPointer(b, reinterpret_cast<const char *>(b->heap.heap_base + cell.text), ptr) != 0;
}

// Only the entries in use are searched: the host's table may hold anything
// past var_count.
int FindByName(BDS *b, const char *name) {
  for (int i = 0; i < b->vars.var_count && b->vars.var_table; ++i) {
    const VarEntry &e = b->vars.var_table[i];
    // Zero flags mark a free slot, whose name must not match.
    if (e.cell.flags && !lstrcmpA(e.name, name)) return i;
  }
  return kNoVar;
}

void DropEntry(BDS *b, const char *name) {
  int index = FindByName(b, name);
  // A missing variable and one in use are both passed over without an error, and the form still
  // answers 1.
  if (index == kNoVar || IsVarInUse(b, index)) return;
  VarEntry &e = b->vars.var_table[index];
  // The value is released while the flags still tell what the cell holds; after that the slot is
  // marked free.
  ClearValueCell(b, &e.cell, uint32_t(index), CELL_VAR);
  e.cell.flags = 0;
  e.name[0] = 0;
  e.name[kVarMarkByte] = 0;
  // Only the last slot shortens the table; others stay as holes, so the indexes of other variables
  // do not shift. With five entries, dropping index 3 leaves var_count at 5, and dropping index 4
  // then makes it 4.
  if (index == b->vars.var_count - 1) --b->vars.var_count;
}

void Drop(BDS *b, ExprCell *result) {
  SetInt(result, 1);
  do {
    // Steps over the opening parenthesis on the first pass and over the comma on later ones.
    get_token(b);
    if (b->error.err) return;
    bool star = IsOp(b, KW_OP_MUL);
    if (star) get_token(b);
    if (b->error.err) return;
    if (b->lex.token_kind != TOK_VARIABLE) return Fail(b, kMsgDropCanOnlyDropVariables);
    if (star) {
      VarPointer ptr;
      if (ReadPointer(b, &ptr)) RunInSegment(b, ptr.segment, [&] {
          DropEntry(b, ptr.name);
          return 1;
        });
      b->error.err = 0;  // an invalid pointer drops nothing
    } else {
      char name[kVarKeySize];
      lstrcpynA(name, b->lex.token_text, sizeof name);
      DropEntry(b, name);
    }
    get_token(b);
  } while (!b->error.err && IsOp(b, KW_COMMA));
  CloseForm(b);
}

// The flags of the variable named by the current token (after an optional
// *), or of its element when it holds an array and [...] follows: 0 for a
// missing or uninitialised one, -1 for a token that is no name or an
// invalid pointer. A failed look-up leaves no error; a bad subscript does.
// Afterwards the current token is the one after what was inspected.
int64_t InspectFlags(BDS *b, VARTYPE *vt) {
  *vt = VT_EMPTY;
  bool star = IsOp(b, KW_OP_MUL);
  if (star) get_token(b);
  if (b->error.err || b->lex.token_kind != TOK_VARIABLE) {
    b->error.err = 0;
    // The offending token is skipped, but a closing parenthesis stays current because CloseForm
    // expects it. An empty argument list thus gives -1 without a syntax error.
    if (b->lex.token_kind != TOK_END && !IsOp(b, KW_RPAREN)) get_token(b);
    return -1;
  }
  // A copy made by assignment and not cleared here: strings and arrays in it still belong to the
  // variable.
  ValueCell cell{};
  bool found = false;
  auto take = [&](const char *name) {
    int index = lookup_var(b, name);
    if (index == kNoVar) return;
    cell = b->vars.var_table[index].cell;
    found = true;
  };
  bool valid = true;
  if (!star) {
    take(b->lex.token_text);
  } else {
    VarPointer ptr;
    // The lambda answers 1 even if the name is missing, so a well-formed pointer to a missing
    // variable gives 0 and not -1.
    valid = ReadPointer(b, &ptr) && RunInSegment(b, ptr.segment, [&] {
      take(ptr.name);
      return 1;
    });
  }
  // Cleared before the next token is read, so that an error tested below comes from the tokenizer
  // and not from the look-up.
  b->error.err = 0;
  get_token(b);
  if (b->error.err || !valid) return -1;
  // The element's subscripts are read in the current segment, whichever
  // segment the array's variable lies in.
  if (found && HoldsSafeArray(cell) && IsOp(b, KW_LBRACKET)) {
    // An element of a VARIANT array is inspected as the value it reads as.
    ExprCell element;
    InitValueCell(b, &element.v, CELL_EXPR, 0);
    if (!SafeArrayElementGet(b, &cell, &element)) return -1;
    int64_t flags = element.v.flags;
    *vt = element.v.variant.vt;
    // This element is a temporary of its own, unlike cell, and must be released. Its flags and
    // type are read first.
    ClearValueCell(b, &element.v, 0, CELL_EXPR);
    get_token(b);
    return flags;
  }
  if (found && (cell.flags & VAL_ARRAY) && IsOp(b, KW_LBRACKET)) {
    ValueCell *element = ParseArraySubscript(b, cell.text);
    if (!element) return -1;
    cell = *element;
    get_token(b);
  }
  if (!found || cell.flags == VAL_UNINIT || !cell.flags) return 0;
  *vt = cell.variant.vt;
  return cell.flags;
}

void Inspect(BDS *b, int id, ExprCell *result) {
  get_token(b);
  if (b->error.err) return;
  VARTYPE vt;
  int64_t flags = InspectFlags(b, &vt);
  if (b->error.err) return;
  if (id == KW_VARTYPE) {
    // Only the low 16 bits of the flags are shown to the script; -1 stands for an invalid name or
    // pointer.
    SetInt(result, flags < 0 ? -1 : int32_t(flags & 0xFFFF));
  } else if (id == KW_ISDEFINED) {
    SetInt(result, flags < 0 ? -1 : flags == 0 ? 0 : 1);
  } else {
    char text[kVariantTypeTextSize] = "";
    // Anything that is not a VARIANT, a missing variable included, answers an empty text.
    if (flags > 0 && (flags & VAL_VARIANT)) VariantTypeText(b, vt, text);
    uint32_t off = HeapStringCopy(b, text, uint32_t(strlen(text)));
    if (!off) return Fail(b, kMsgMemoryAllocationFailureOutMemoryStrings);
    result->v.text = off;
    result->v.flags = VAL_STRING;
  }
  CloseForm(b);
}

// Reads the name of a pointer form; answers its index in the current
// segment (kNoVar when it could not be had, err set).
int PointerName(BDS *b, int id) {
  if (id == KW_Q_MAKEPOINTER || id == KW_PTRGLOBALDEFINE) b->parse.addr_of_pending = 1;
  if (id == KW_PTRPERSISTENT) b->parse.persistent_name = 1;
  get_token(b);
  // Reset right after one token, so the setting covers the variable name and nothing that follows
  // it.
  b->parse.persistent_name = 0;
  if (b->error.err == kMsgVariableNameOver30CharsToo3055 && id == KW_PTRPERSISTENT) {
    // Fail keeps the first error, so the general one has to be cleared before the pointer error
    // can take its place.
    b->error.err = 0;
    PointerFail(b, kMsgPersistentVariableNameCannotLongerThan);
    return kNoVar;
  }
  if (b->error.err) return kNoVar;
  if (b->lex.token_kind != TOK_VARIABLE) {
    if (id == KW_Q_MAKEPOINTER) Fail(b, kMsgMakePointerNotVariableName);
    else PointerFail(b, kMsgNotVariableName);
    return kNoVar;
  }
  int index = lookup_var(b, b->lex.token_text);
  // For ?MakePointer this raises no pointer error, and the caller copes with kNoVar. The other
  // forms need an existing entry, which lets PointerForm use e and index without a test.
  if (index == kNoVar && id != KW_Q_MAKEPOINTER) PointerFail(b, kMsgUnableCreatePointerVariable);
  return index;
}

void PointerForm(BDS *b, int id, ExprCell *result) {
  SetInt(result, 1);
  if (id == KW_PTRGLOBALDEFINE && b->vars.cur_segment != 0)
    return PointerFail(b, kMsgPtrGlobalDefineMayOnlyCalledMainScript);
  auto body = [&] {
    int index = PointerName(b, id);
    if (b->error.err) return;
    char name[kVarKeySize];
    // Copied now because reading the next token replaces token_text.
    lstrcpynA(name, b->lex.token_text, sizeof name);
    VarEntry *e = index != kNoVar ? &b->vars.var_table[index] : nullptr;
    bool initialised = e && e->cell.flags != VAL_UNINIT;
    bool global = e && (uint8_t(e->name[kVarMarkByte]) & kVarMarkGlobal);
    get_token(b);
    switch (id) {
      case KW_PTRGLOBALTEST:
        SetInt(result, initialised && global ? 1 : 0);
        break;
      case KW_PTRGLOBAL:
        if (!initialised) return PointerFail(b, kMsgVariableNotFound);
        if (!global) return PointerFail(b, kMsgNotGlobalVariable);
        break;
      case KW_PTRGLOBALDEFINE:
        // Sets one bit and keeps the other marks stored in the same byte.
        e->name[kVarMarkByte] = char(uint8_t(e->name[kVarMarkByte]) | kVarMarkGlobal);
        break;
      case KW_PTRPERSISTENT: {
        if (!IsOp(b, KW_COMMA)) return Fail(b, kMsgWrongNumberArgumentsFunction);
        get_token(b);
        ExprCell value;
        InitExprCell(b, &value);
        // The second argument is evaluated even if the variable already has a value, and with
        // segment 0 current.
        ProcessSubExpression(b, &value, 0, 0, nullptr);
        if (b->error.err) return ReleaseExprCell(b, &value);
        ValueCell &target = b->vars.var_table[index].cell;
        // The value is an initial one: it is stored while the variable is uninitialised, and a
        // variable already set keeps what it has.
        if (target.flags == VAL_UNINIT) CopyValueCell(b, &value.v, &target, 0, CELL_EXPR | COPY_TO_VAR);
        else ReleaseExprCell(b, &value);
        break;
      }
      default:
        break;
    }
    if (b->error.err) return;
    if (!IsOp(b, KW_RPAREN)) return Fail(b, kMsgWrongNumberArgumentsFunction, kMsgMissingParenthesis);
    // FormatVarPointer is given no segment, so the text is made here, while the variable's segment
    // is still the current one.
    if (id != KW_PTRGLOBALTEST) SetPointerText(b, result, name);
  };
  // ?MakePointer works on the caller's own segment; all other pointer forms work on segment 0.
  if (id == KW_Q_MAKEPOINTER) body();
  else RunInSegment(b, 0, [&] {
      body();
      return b->error.err ? 0 : 1;
    });
  // The body stops at the closing parenthesis, so the token after it is read back in the caller's
  // segment.
  if (!b->error.err) get_token(b);
}

}  // namespace

void EvalSpecialForm(BDS *b, int id, ExprCell *result) {
  get_token(b);
  if (b->error.err) return;
  if (!IsOp(b, KW_LPAREN)) return FailNoOpenParen(b, g_builtin_keywords[id].name);
  switch (id) {
    case KW_DROP: return Drop(b, result);
    case KW_ISDEFINED:
    case KW_VARTYPE:
    case KW_OBJECTTYPEGET: return Inspect(b, id, result);
    // Every other id is taken for a pointer form, so the caller must pass only ids of special
    // forms.
    default: return PointerForm(b, id, result);
  }
}
