// StrCat, Average, Max and Min: the self-parsing value-list functions.
#include "lib/values/value_lists.h"
#include <windows.h>
#include <cstring>
#include <cwchar>
#include <string>
#include "engine/errors/message_ids.h"
#include "engine/eval/evaluator.h"
#include "engine/lex/keyword_ids.h"
#include "engine/lex/tokenizer.h"
#include "lib/values/text_result.h"

namespace {


constexpr int kStrCatMax = 1024;    // values StrCat joins at most
constexpr int kInlineCells = 16;    // values held without a work block

bool AtOperator(const BDS *bds, int id) { return bds->lex.token_kind == TOK_KEYWORD && bds->lex.delim_type == id; }

void Fail(BDS *bds, uint16_t number) {
  if (!bds->error.err) bds->error.err = number;
}

// Evaluates the arguments after the opening parenthesis one by one and hands
// each to take(cell), which owns it from then on and answers false to stop.
// The list must not be empty (empty_error) and each argument must be
// followed by a comma or the closing parenthesis (syntax_error). Answers
// true with the closing parenthesis as the current token.
template <class Take>
bool ReadArguments(BDS *bds, uint16_t syntax_error, uint16_t empty_error, Take take) {
  for (bool first = true;; first = false) {
    get_token(bds);
    if (bds->error.err) return false;
    if (first && empty_error && AtOperator(bds, KW_RPAREN)) {
      bds->error.err = empty_error;
      return false;
    }
    ExprCell cell;
    InitExprCell(bds, &cell);
    ProcessSubExpression(bds, &cell, 0, 0, nullptr);
    bool closing = AtOperator(bds, KW_RPAREN);
    if (!bds->error.err && !closing && !AtOperator(bds, KW_COMMA)) bds->error.err = syntax_error;
    if (bds->error.err) {
      ReleaseExprCell(bds, &cell);
      return false;
    }
    if (!take(cell)) return false;
    if (closing) return true;
  }
}

// The values of one StrCat call: the first few on the stack, the rest in a
// moveable work block of kStrCatMax cells taken when they no longer fit.
class ValueCells {
 public:
  explicit ValueCells(BDS *bds) : bds_(bds) {}
  ~ValueCells() {
    for (int i = 0; i < count_; ++i) ReleaseExprCell(bds_, &cells_[i]);
    if (block_) {
      GlobalUnlock(block_);
      GlobalFree(block_);
    }
  }
  ValueCells(const ValueCells &) = delete;
  ValueCells &operator=(const ValueCells &) = delete;

  // Takes the cell over: false (and the cell released) with the error set.
  bool Add(ExprCell &cell) {
    if (count_ == kStrCatMax) return Refuse(cell, kMsgStrCatFunctionSyntaxError);
    if (count_ == kInlineCells && !Grow()) return Refuse(cell, kMsgUnableAllocateLockMemory);
    cells_[count_++] = cell;
    return true;
  }
  int count() const { return count_; }
  ExprCell &operator[](int i) { return cells_[i]; }

 private:
  bool Refuse(ExprCell &cell, uint16_t number) {
    ReleaseExprCell(bds_, &cell);
    Fail(bds_, number);
    return false;
  }
  bool Grow() {
    block_ = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kStrCatMax * sizeof(ExprCell));
    auto *cells = block_ ? static_cast<ExprCell *>(GlobalLock(block_)) : nullptr;
    if (!cells) return false;
    memcpy(cells, inline_, sizeof inline_);  // the cells move; what they own goes with them
    cells_ = cells;
    return true;
  }

  BDS *bds_;
  ExprCell inline_[kInlineCells];
  ExprCell *cells_ = inline_;
  HGLOBAL block_ = nullptr;
  int count_ = 0;
};

const char *TextOf(const BDS *bds, const ExprCell &cell, char *) {
  return reinterpret_cast<const char *>(bds->heap.heap_base + cell.v.text);
}
const wchar_t *TextOf(const BDS *bds, const ExprCell &cell, wchar_t *) {
  return reinterpret_cast<const wchar_t *>(bds->heap.heap_base + cell.v.wide);
}
bool ToText(BDS *bds, ExprCell &cell, char *) { return CellToString(bds, &cell.v) && cell.v.text; }
bool ToText(BDS *bds, ExprCell &cell, wchar_t *) { return CellToUnicode(bds, &cell.v) && cell.v.wide; }

template <class C>
void JoinValues(BDS *bds, ExprCell *result, ValueCells &values) {
  uint64_t total = 0;
  for (int i = 0; i < values.count(); ++i) {
    if (!ToText(bds, values[i], static_cast<C *>(nullptr))) return Fail(bds, kMsgVariableCouldNotConvertedString);
    total += std::char_traits<C>::length(TextOf(bds, values[i], static_cast<C *>(nullptr)));
  }
  C *to = NewResultText<C>(bds, result, total);
  if (!to) return;
  for (int i = 0; i < values.count(); ++i) {
    const C *text = TextOf(bds, values[i], static_cast<C *>(nullptr));
    size_t n = std::char_traits<C>::length(text);
    memcpy(to, text, n * sizeof(C));
    to += n;
  }
  *to = 0;
}

}  // namespace

void FnStrCat(BDS *bds, ExprCell *result, ArgFrame *) {
  ValueCells values(bds);
  bool wide = false;
  bool read = ReadArguments(bds, kMsgStrCatFunctionSyntaxError, 0, [&](ExprCell &cell) {
    wide = wide || (cell.v.flags & (VAL_UNICODE | VAL_VARIANT));
    return values.Add(cell);
  });
  if (!read) return;
  if (wide) JoinValues<wchar_t>(bds, result, values);
  else JoinValues<char>(bds, result, values);
}

void FnAverageMaxMin(BDS *bds, ExprCell *result, ArgFrame *, int id) {
  double sum = 0, best = 0;
  int count = 0;
  bool all_integers = true;
  bool read = ReadArguments(bds, kMsgAVERAGEFunctionSyntaxError, kMsgWrongNumberArgumentsFunction, [&](ExprCell &cell) {
    // The integer form is asked for first: once the float is added the
    // cell no longer answers whether it was an integer.
    if (!CellToInt(bds, &cell.v, 0)) all_integers = false;
    bool number = !bds->error.err && CellToFloat(bds, &cell.v);
    double x = cell.v.real;
    ReleaseExprCell(bds, &cell);
    if (!number) {
      Fail(bds, kMsgVariableCouldNotConvertedValidNumber);
      return false;
    }
    sum += x;
    // The first value is the start: any fixed bound would cap the answer.
    if (!count++ || (id == KW_MAX ? x > best : x < best)) best = x;
    return true;
  });
  if (!read || !count) return;
  result->v.flags = VAL_FLOAT;
  if (id == KW_AVERAGE) {
    result->v.real = sum / count;
    return;
  }
  result->v.real = best;
  if (all_integers) CellToInt(bds, &result->v, 1);
}
