// Operators and operand promotion.
#include "engine/eval/operators.h"
#include "engine/core/heap.h"
#include "engine/errors/message_ids.h"
#include "engine/lex/keyword_ids.h"
#include "engine/core/math_errors.h"
#include "engine/core/number_text.h"
#include "engine/core/value_cell.h"
#include "engine/core/variables.h"
#include "engine/core/arrays.h"
#include <cmath>
#include <cstring>

namespace {


// Applies the operators of expressions to ExprCell temporaries and leaves the result in the left
// or single operand. For arithmetic, Promote turns each operand into an integer or float in place,
// KeepNumberOnly then strips the left cell, and IntOperation or FloatOperation stores the result.
// A comparison first picks a mode from the stored types and from trial conversions, gets a sign
// from the comparer for that mode, and turns the sign into 1 or 0. Failures go to bds->error.err,
// where the first one stays; trial conversions put the earlier err back.
enum NumberKind { NUM_NONE, NUM_INT, NUM_FLOAT };

// Keeps the first error, so a general message from a caller does not replace one that a failed
// conversion has already set.
void Fail(BDS *bds, int err) {
  if (!bds->error.err) bds->error.err = uint16_t(err);
}

// The operand as an integer or a float: integers and floats as they are; a
// VARIANT as an integer (no fraction), else a float; a text as an integer
// (floats allowed), else a float.
NumberKind Promote(BDS *bds, ExprCell *c) {
  ValueCell *v = &c->v;
  if (v->flags & VAL_INT) return NUM_INT;
  if (v->flags & VAL_FLOAT) return NUM_FLOAT;
  if (v->flags & VAL_VARIANT) {
    if (CellToInt(bds, v, 0)) return NUM_INT;
    if (CellToFloat(bds, v)) return NUM_FLOAT;
    return NUM_NONE;
  }
  if (!(v->flags & (VAL_STRING | VAL_UNICODE))) return NUM_NONE;
  // An err from the failed integer attempt must not outlive a successful float attempt. If the
  // float attempt fails too, its own err stays.
  uint16_t saved = bds->error.err;
  if (CellToInt(bds, v, 1)) return NUM_INT;
  bds->error.err = saved;
  if (CellToFloat(bds, v)) return NUM_FLOAT;
  return NUM_NONE;
}

// Keeps only the number of a result cell: strings are released, a borrowed
// VARIANT is forgotten and the cell no longer refers to any variable.
void KeepNumberOnly(BDS *bds, ExprCell *c) {
  // A cell with a var_index got its VARIANT from that variable, so clearing the cell must not
  // release the object the variable still holds.
  bool borrowed = c->var_index != VAR_INDEX_NONE;
  ClearValueCell(bds, &c->v, 0, CELL_EXPR | (borrowed ? uint32_t(CLEAR_KEEP_VARIANT) : 0u) | CLEAR_KEEP_ARRAY);
  // A VARIANT kept by the clear is still marked in the flags. Unmarking it and setting VT_EMPTY
  // stops a later clear of this temporary from releasing the variable's object.
  if (c->v.flags & VAL_VARIANT) {
    c->v.flags &= ~(VAL_VARIANT | VAL_COMOBJ);
    c->v.variant.vt = VT_EMPTY;
  }
  c->v.flags &= ~(VAL_STRING | VAL_UNICODE | VAL_ARRAY);
  // Without a var_index the cell counts as a plain temporary, and a later clear treats its
  // contents as its own.
  c->source_cell = 0;
  c->var_index = VAR_INDEX_NONE;
  c->var_segment = -1;
}

// Overwrites all flags, so a string the cell owns has to be released first; afterwards nothing
// marks it as held.
void SetInt(ExprCell *c, int32_t value) {
  c->v.integer = value;
  c->v.flags = VAL_INT;
}

void SetFloat(ExprCell *c, double value) {
  c->v.real = value;
  c->v.flags = VAL_FLOAT;
}

inline bool IsZero(double d) { return d == 0.0; }  // true for +0.0 and -0.0

// Takes the operands by value because the caller has already stripped left. On failure it returns
// before SetInt, so left gets no result.
void IntOperation(BDS *bds, int op, ExprCell *left, int32_t a, int32_t b) {
  int32_t r;
  switch (op) {
    case KW_OP_BITAND: r = a & b; break;
    case KW_OP_BITXOR: r = a ^ b; break;
    case KW_OP_BITOR: r = a | b; break;
    // Both operands were evaluated before the call, so there is no short-circuit here.
    case KW_OP_AND: r = (a && b) ? 1 : 0; break;
    case KW_OP_OR: r = (a || b) ? 1 : 0; break;
    case KW_OP_MUL: r = WrapMul(a, b); break;
    case KW_OP_PLUS: r = WrapAdd(a, b); break;
    case KW_OP_MINUS: r = WrapSub(a, b); break;
    case KW_OP_DIV:
    case KW_MOD:
      // ScriptDiv and ScriptMod require a non-zero divisor; integer division by zero is undefined
      // in C++.
      if (b == 0) return Fail(bds, kMsgAttemptDivideZero);
      r = op == KW_OP_DIV ? ScriptDiv(a, b) : ScriptMod(a, b);
      break;
    // The count is taken modulo 32, since a shift by 32 or more is undefined: 1 shifted by 33
    // gives 2. The unsigned cast lets bits move through the sign position.
    case KW_OP_SHL: r = int32_t(uint32_t(a) << (b & 31)); break;
    case KW_OP_SHR: r = a >> (b & 31); break;  // arithmetic on this compiler
    case KW_OP_POWER:
      // Cast to unsigned, an exponent of -1 would become 4294967295. With a float operand the same
      // power goes through pow instead, so 2.0 to the power -1 gives 0.5.
      if (b < 0) return Fail(bds, kMsgFPMathFactArgsMustPositive);
      r = ScriptIntPower(a, uint32_t(b));
      break;
    default:
      return Fail(bds, kMsgBinaryOperationNotLegalTypeNumber);
  }
  SetInt(left, r);
}

void FloatOperation(BDS *bds, int op, ExprCell *left, double a, double b) {
  // Drops a math error left over from earlier work, so that the MovePendingMathError after this
  // operation reports this operation's own.
  ClearPendingMathError();
  double r;
  switch (op) {
    case KW_OP_MUL: r = a * b; break;
    case KW_OP_PLUS: r = a + b; break;
    case KW_OP_MINUS: r = a - b; break;
    case KW_OP_POWER: r = pow(a, b); break;
    case KW_OP_DIV:
      if (IsZero(b)) return Fail(bds, kMsgAttemptDivideZero);
      r = a / b;
      break;
    case KW_MOD:
      if (IsZero(b)) return Fail(bds, kMsgAttemptDivideZero);
      // Truncating the quotient gives the remainder the sign of a, as % does for integers: for
      // -7.5 and 2 the quotient -3.75 becomes -3, and -7.5 + 6 is -1.5.
      r = a - b * trunc(a / b);
      break;
    // The logical operators give the integer 1 or 0 even for floats and so return before the range
    // checks.
    case KW_OP_AND: return SetInt(left, (!IsZero(a) && !IsZero(b)) ? 1 : 0);
    case KW_OP_OR: return SetInt(left, (!IsZero(a) || !IsZero(b)) ? 1 : 0);
    default:
      // Bit operators and shifts end here once either operand is a float, even one without a
      // fraction.
      return Fail(bds, kMsgBinaryOperationNotLegalTypeNumber);
  }
  // Also catches an infinite result: 1e200 * 1e200 fails here instead of being stored.
  if (fabs(r) > 1e300) return Fail(bds, kMsgFPMathResultTooLargeRepresented);
  // Tiny results become exactly zero, so 1e-305 is stored as 0.0 and a later division by it fails
  // as a division by zero.
  if (fabs(r) < 1e-300) r = 0.0;
  SetFloat(left, r);
}

}  // namespace

// Signed overflow is undefined in C++, while unsigned arithmetic wraps modulo 2^32: 2147483647 + 1
// gives -2147483648.
int32_t WrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t WrapSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
int32_t WrapMul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

int32_t ScriptDiv(int32_t a, int32_t b) {
  if (b == -1) return WrapSub(0, a);  // -2147483648 / -1 wraps to itself
  return a / b;
}

int32_t ScriptMod(int32_t a, int32_t b) {
  // The remainder by -1 is zero for every a, but -2147483648 % -1 is undefined in C++ because the
  // quotient does not fit.
  if (b == -1) return 0;
  return a % b;
}

// Each set bit of the exponent multiplies in the matching square of the base. For 3 to the power 5
// (binary 101), result becomes 3, factor goes through 9 to 81, and 3 * 81 gives 243. Exponent 0
// gives 1 for any base, including 0.
int32_t ScriptIntPower(int32_t base, uint32_t exponent) {
  uint32_t result = 1, factor = uint32_t(base);
  while (exponent) {
    if (exponent & 1) result *= factor;
    factor *= factor;
    exponent >>= 1;
  }
  return int32_t(result);
}

// Both operands are converted in place, but only left is stripped and overwritten; releasing right
// is left to the caller. Two integers, or texts that read as integers, stay integers, so 7 / 2
// gives 3.
void ApplyArithmeticOp(BDS *bds, int op, ExprCell *left, ExprCell *right) {
  if (op == KW_COLON) return ApplyConcatOp(bds, left, right);
  NumberKind lk = Promote(bds, left);
  if (lk == NUM_NONE) return Fail(bds, kMsgVariableCouldNotConvertedValidNumber);
  NumberKind rk = Promote(bds, right);
  if (rk == NUM_NONE) return Fail(bds, kMsgVariableCouldNotConvertedValidNumber);
  // One float makes the whole operation a float one. For 1 + 2.5 the left cell is converted to 1.0
  // and the result is 3.5.
  if (lk == NUM_FLOAT || rk == NUM_FLOAT) {
    if (lk == NUM_INT) CellToFloat(bds, &left->v);
    if (rk == NUM_INT) CellToFloat(bds, &right->v);
    lk = rk = NUM_FLOAT;
  }
  // The numbers are read before KeepNumberOnly clears the cell. Only the pair that matches lk is
  // used below.
  int32_t ai = left->v.integer, bi = right->v.integer;
  double af = left->v.real, bf = right->v.real;
  KeepNumberOnly(bds, left);
  if (lk == NUM_INT) IntOperation(bds, op, left, ai, bi);
  else FloatOperation(bds, op, left, af, bf);
  MovePendingMathError(bds);
}

void ApplyConcatOp(BDS *bds, ExprCell *left, ExprCell *right) {
  // One wide or VARIANT operand makes the result wide, so wide characters need not pass through
  // the ANSI code page.
  bool wide = ((left->v.flags | right->v.flags) & (VAL_UNICODE | VAL_VARIANT)) != 0;
  if (wide) {
    if (!CellToUnicode(bds, &left->v) || !CellToUnicode(bds, &right->v))
      return Fail(bds, kMsgVariableCouldNotConvertedString);
    const wchar_t *a = reinterpret_cast<const wchar_t *>(bds->heap.heap_base + left->v.wide);
    const wchar_t *b = reinterpret_cast<const wchar_t *>(bds->heap.heap_base + right->v.wide);
    size_t na = wcslen(a), nb = wcslen(b);
    // Two bytes per character plus the terminator: joining "ab" and "cde" takes (2 + 3 + 1) * 2 =
    // 12 bytes.
    uint32_t off = VMalloc(bds, uint32_t((na + nb + 1) * 2));
    if (!off) return Fail(bds, kMsgMemoryAllocationFailureOutMemoryStrings);
    auto *to = reinterpret_cast<wchar_t *>(bds->heap.heap_base + off);
    // The texts are re-read after the allocation: the heap does not move.
    memcpy(to, bds->heap.heap_base + left->v.wide, na * 2);
    // The extra two bytes bring the terminator along from the right text.
    memcpy(to + na, bds->heap.heap_base + right->v.wide, nb * 2 + 2);
    // The old left text is the source of the copy above, so it can be released only now. If the
    // allocation fails, left still holds its own text.
    ClearValueCell(bds, &left->v, 0,
                   CELL_EXPR | (left->var_index != VAR_INDEX_NONE ? uint32_t(CLEAR_KEEP_VARIANT) : 0u));
    InitValueCell(bds, &left->v, CELL_EXPR, 0);
    left->v.flags = VAL_UNICODE;
    left->v.wide = off;
  } else {
    if (!CellToString(bds, &left->v) || !CellToString(bds, &right->v))
      return Fail(bds, kMsgVariableCouldNotConvertedString);
    size_t na = strlen(reinterpret_cast<const char *>(bds->heap.heap_base + left->v.text));
    size_t nb = strlen(reinterpret_cast<const char *>(bds->heap.heap_base + right->v.text));
    uint32_t off = VMalloc(bds, uint32_t(na + nb + 1));
    if (!off) return Fail(bds, kMsgMemoryAllocationFailureOutMemoryStrings);
    memcpy(bds->heap.heap_base + off, bds->heap.heap_base + left->v.text, na);
    memcpy(bds->heap.heap_base + off + na, bds->heap.heap_base + right->v.text, nb + 1);
    ClearValueCell(bds, &left->v, 0,
                   CELL_EXPR | (left->var_index != VAR_INDEX_NONE ? uint32_t(CLEAR_KEEP_VARIANT) : 0u));
    InitValueCell(bds, &left->v, CELL_EXPR, 0);
    left->v.flags = VAL_STRING;
    left->v.text = off;
  }
  // The joined text is a new value and no longer stands for the variable that left was read from.
  left->source_cell = 0;
  left->var_index = VAR_INDEX_NONE;
  left->var_segment = -1;
}

namespace {

// The class is how an operand is stored; the mode is how a pair of operands is compared.
enum CompareClass { CLS_NONE, CLS_INT, CLS_FLOAT, CLS_TEXT, CLS_WIDE };
enum CompareMode { MODE_INT, MODE_FLOAT, MODE_TEXT, MODE_WIDE, MODE_DECIMAL };

// Nine decimal digits fit a 32-bit integer (999999999 is below 2147483647), but a longer text may
// not.
constexpr size_t kLongText = 9;

// If a cell carries both a number and a text, the number decides. A VARIANT without any of these
// flags gives CLS_NONE and has to be converted first.
CompareClass ClassOf(const ExprCell *c) {
  uint32_t f = c->v.flags;
  if (f & VAL_INT) return CLS_INT;
  if (f & VAL_FLOAT) return CLS_FLOAT;
  if (f & VAL_STRING) return CLS_TEXT;
  if (f & VAL_UNICODE) return CLS_WIDE;
  return CLS_NONE;
}

bool IsLong(BDS *bds, const ExprCell *c) {
  if (c->v.flags & VAL_STRING)
    return strlen(reinterpret_cast<const char *>(bds->heap.heap_base + c->v.text)) > kLongText;
  if (c->v.flags & VAL_UNICODE)
    return wcslen(reinterpret_cast<const wchar_t *>(bds->heap.heap_base + c->v.wide)) > kLongText;
  return false;
}

// The conversion works on the cell itself, so after a success the integer is in place for MODE_INT
// to read. err is restored either way because a failed trial is no error of the script.
bool TryInt(BDS *bds, ExprCell *c, int allow_float) {
  uint16_t saved = bds->error.err;
  bool ok = CellToInt(bds, &c->v, allow_float) != 0;
  bds->error.err = saved;
  return ok;
}

bool TryFloat(BDS *bds, ExprCell *c) {
  uint16_t saved = bds->error.err;
  bool ok = CellToFloat(bds, &c->v) != 0;
  bds->error.err = saved;
  return ok;
}

// A number against a text: the text as an integer (or a decimal text when
// it is long), else as a float, else both compare as texts.
CompareMode NumberAgainstText(BDS *bds, ExprCell *number, ExprCell *text, CompareClass text_class) {
  if (TryInt(bds, text, 1)) return IsLong(bds, text) ? MODE_DECIMAL : MODE_INT;
  if (TryFloat(bds, text)) return MODE_FLOAT;
  (void)number;
  // Neither trial worked, as for 5 against "abc": the comparer then turns the number into text as
  // well.
  return text_class == CLS_WIDE ? MODE_WIDE : MODE_TEXT;
}

CompareMode TextAgainstText(BDS *bds, ExprCell *a, ExprCell *b, bool wide) {
  // Both texts have to be integers for this. "12" and "7" then compare as 12 > 7, whereas as texts
  // "12" would come first.
  if (TryInt(bds, a, 0) && TryInt(bds, b, 0)) return (IsLong(bds, a) || IsLong(bds, b)) ? MODE_DECIMAL : MODE_INT;
  if (TryFloat(bds, a) && TryFloat(bds, b)) return MODE_FLOAT;
  return wide ? MODE_WIDE : MODE_TEXT;
}

// Pairs are tested from the most numeric to the least. Operands of class CLS_NONE must be rejected
// before the call, because whatever falls through to the end is treated as two texts.
CompareMode ChooseMode(BDS *bds, ExprCell *l, ExprCell *r, CompareClass lc, CompareClass rc) {
  bool l_text = lc == CLS_TEXT || lc == CLS_WIDE, r_text = rc == CLS_TEXT || rc == CLS_WIDE;
  if (lc == CLS_INT && rc == CLS_INT) return MODE_INT;
  if ((lc == CLS_INT || lc == CLS_FLOAT) && (rc == CLS_INT || rc == CLS_FLOAT)) return MODE_FLOAT;
  if (lc == CLS_INT && r_text) return NumberAgainstText(bds, l, r, rc);
  // Swapping the arguments affects only the choice of mode; the comparison itself still runs left
  // against right.
  if (rc == CLS_INT && l_text) return NumberAgainstText(bds, r, l, lc);
  if (lc == CLS_FLOAT && r_text) return TryFloat(bds, r) ? MODE_FLOAT : (rc == CLS_WIDE ? MODE_WIDE : MODE_TEXT);
  if (rc == CLS_FLOAT && l_text) return TryFloat(bds, l) ? MODE_FLOAT : (lc == CLS_WIDE ? MODE_WIDE : MODE_TEXT);
  uint16_t saved = bds->error.err;
  CompareMode m = TextAgainstText(bds, l, r, lc == CLS_WIDE || rc == CLS_WIDE);
  bds->error.err = saved;
  return m;
}

int Sign(double d) { return d < 0 ? -1 : d > 0 ? 1 : 0; }

int CompareWide(BDS *bds, ExprCell *l, ExprCell *r, int ignore_case) {
  if (!CellToUnicode(bds, &l->v) || !CellToUnicode(bds, &r->v)) {
    Fail(bds, kMsgVariableCouldNotConvertedUnicode);
    // The 0 would read as equal, so the caller has to test err before using the sign.
    return 0;
  }
  const wchar_t *a = reinterpret_cast<const wchar_t *>(bds->heap.heap_base + l->v.wide);
  const wchar_t *b = reinterpret_cast<const wchar_t *>(bds->heap.heap_base + r->v.wide);
  // lstrcmpW orders by the user's locale, not by character code.
  return ignore_case ? lstrcmpiW(a, b) : lstrcmpW(a, b);
}

int CompareTexts(BDS *bds, ExprCell *l, ExprCell *r, int ignore_case) {
  if (!CellToString(bds, &l->v) || !CellToString(bds, &r->v)) {
    Fail(bds, kMsgVariableCouldNotConvertedString);
    return 0;
  }
  const char *a = reinterpret_cast<const char *>(bds->heap.heap_base + l->v.text);
  const char *b = reinterpret_cast<const char *>(bds->heap.heap_base + r->v.text);
  return ignore_case ? lstrcmpiA(a, b) : lstrcmpA(a, b);
}

// Two floats are equal when they print the same under the Decimals setting.
int CompareFloatsForEquality(BDS *bds, double a, double b) {
  // Only zero or non-zero means anything here: as texts "10" sorts before "9", so the sign does
  // not give the numeric order. Ordering operators use Sign on the difference instead.
  char ta[64], tb[64];
  if (!FloatToStr(bds, a, ta) || !FloatToStr(bds, b, tb)) return Sign(a - b);
  return lstrcmpA(ta, tb);
}

}  // namespace

int ApplyCompareOp(BDS *bds, int op, ExprCell *left, ExprCell *right, int release_operands, int ignore_case) {
  CompareClass lc = ClassOf(left), rc = ClassOf(right);
  // A VARIANT is compared through its text, and its class is read again after the conversion. A
  // text that reads as a number can still be compared as a number by ChooseMode.
  if (lc == CLS_NONE && (left->v.flags & VAL_VARIANT) && CellToString(bds, &left->v)) lc = ClassOf(left);
  if (rc == CLS_NONE && (right->v.flags & VAL_VARIANT) && CellToString(bds, &right->v)) rc = ClassOf(right);
  if (lc == CLS_NONE || rc == CLS_NONE) {
    Fail(bds, kMsgVariableCouldNotConvertedValidNumber);
    return 0;
  }
  bool equality = op == KW_OP_EQ || op == KW_OP_NE || op == KW_OP_LTGT;
  CompareMode mode = ChooseMode(bds, left, right, lc, rc);
  int sign = 0;
  switch (mode) {
    case MODE_INT:
      sign = left->v.integer < right->v.integer ? -1 : left->v.integer > right->v.integer ? 1 : 0;
      break;
    case MODE_FLOAT: {
      CellToFloat(bds, &left->v);
      CellToFloat(bds, &right->v);
      double a = left->v.real, b = right->v.real;
      sign = equality ? CompareFloatsForEquality(bds, a, b) : Sign(a - b);
      break;
    }
    case MODE_TEXT: sign = CompareTexts(bds, left, right, ignore_case); break;
    case MODE_WIDE: sign = CompareWide(bds, left, right, ignore_case); break;
    case MODE_DECIMAL:
      // CompareNumStrings takes two texts, so a plain integer operand is turned into one too.
      if (!CellToString(bds, &left->v) || !CellToString(bds, &right->v)) {
        Fail(bds, kMsgVariableCouldNotConvertedString);
        return 0;
      }
      sign = CompareNumStrings(bds, reinterpret_cast<const char *>(bds->heap.heap_base + left->v.text),
                               reinterpret_cast<const char *>(bds->heap.heap_base + right->v.text));
      break;
  }
  // A comparer that failed returned 0, which would pass for equal. An err set before the call also
  // ends here.
  if (bds->error.err) return 0;
  int truth;
  switch (op) {
    case KW_OP_NE:
    case KW_OP_LTGT: truth = sign != 0; break;
    case KW_OP_LT: truth = sign < 0; break;
    case KW_OP_LE: truth = sign <= 0; break;
    case KW_OP_EQ: truth = sign == 0; break;
    case KW_OP_GT: truth = sign > 0; break;
    case KW_OP_GE: truth = sign >= 0; break;
    default:
      Fail(bds, kMsgBinaryOperationNotLegalTypeNumber);
      return 0;
  }
  // Without release_operands the text of left is not released here; SetInt just overwrites the
  // flags.
  if (release_operands) KeepNumberOnly(bds, left);
  SetInt(left, truth);
  MovePendingMathError(bds);
  return sign;
}

namespace {

// &name: the pointer text of the variable the operand was read from.
void MakePointerOp(BDS *bds, ExprCell *cell) {
  if (cell->var_index >= VAR_INDEX_ELEMENT || !bds->vars.var_table) return Fail(bds, kMsgInvalidUseOperator);
  char name[kVarKeySize];
  lstrcpynA(name, bds->vars.var_table[cell->var_index].name, sizeof name);
  // The array and the VARIANT belong to the variable whose address is taken, so this clear leaves
  // both alone.
  ClearValueCell(bds, &cell->v, 0, CELL_EXPR | CLEAR_KEEP_ARRAY | CLEAR_KEEP_VARIANT);
  InitValueCell(bds, &cell->v, CELL_EXPR, 0);
  char text[kVarPtrSize];
  int n = FormatVarPointer(bds, name, text);
  uint32_t off = HeapStringCopy(bds, text, uint32_t(n));
  if (!off) return Fail(bds, kMsgMemoryAllocationFailureOutMemoryStrings);
  cell->v.text = off;
  cell->v.flags = VAL_STRING;
}

// *text: the value of the variable the pointer names. The copy takes an
// array reference of its own, but a value read from a variable holds none
// (the variable's keeps the array alive, as when it is read by name): kept,
// that reference outlived every holder and the array was never freed.
void DereferenceOp(BDS *bds, ExprCell *cell) {
  char text[kVarPtrSize + 1];
  // The pointer text lies in the string that the next line releases, so it is copied out first.
  lstrcpynA(text, reinterpret_cast<const char *>(bds->heap.heap_base + cell->v.text), sizeof text);
  ClearValueCell(bds, &cell->v, 0, CELL_EXPR);
  InitValueCell(bds, &cell->v, CELL_EXPR, 0);
  if (GetViaPointer(bds, cell, text) && (cell->v.flags & VAL_ARRAY) && ArrayReferences(cell->v.text) > 2)
    DropArrayReference(bds, &cell->v);
}

}  // namespace

void ApplyUnaryOp(BDS *bds, int op, ExprCell *cell) {
  // Address-of needs the variable the cell came from, not its value, so it is handled before any
  // conversion.
  if (op == KW_OP_BITAND) return MakePointerOp(bds, cell);
  // Only a text can be dereferenced. Any other operand of * goes on and ends in the default case
  // of the switch below.
  if (op == KW_OP_MUL && (cell->v.flags & VAL_STRING) && cell->v.text) return DereferenceOp(bds, cell);
  NumberKind k = Promote(bds, cell);
  if (k == NUM_NONE) return Fail(bds, kMsgVariableCouldNotConvertedValidNumber);
  if (k == NUM_INT) {
    int32_t v = cell->v.integer, r;
    switch (op) {
      case KW_OP_NOT: r = v == 0; break;
      case KW_OP_PLUS: r = v; break;
      // Negating -2147483648 wraps and gives the same number again.
      case KW_OP_MINUS: r = WrapSub(0, v); break;
      case KW_OP_BITNOT: r = ~v; break;
      default: return Fail(bds, kMsgUnaryOperationNotLegalTypeNumber);
    }
    KeepNumberOnly(bds, cell);
    SetInt(cell, r);
  } else {
    double v = cell->v.real;
    KeepNumberOnly(bds, cell);
    switch (op) {
      case KW_OP_NOT: SetInt(cell, IsZero(v) ? 1 : 0); break;
      case KW_OP_PLUS: SetFloat(cell, v); break;
      case KW_OP_MINUS: SetFloat(cell, -v); break;
      // Bitwise not is refused for floats. By this point the cell has already been stripped.
      default: return Fail(bds, kMsgUnaryOperationNotLegalTypeNumber);
    }
  }
  MovePendingMathError(bds);
}
