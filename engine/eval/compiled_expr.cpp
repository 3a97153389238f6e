// Integer expressions of prepared lines: kept once from the line's tokens,
// then worked out on a small stack of integers.
#include "engine/eval/compiled_expr.h"
#include <cstring>
#include "engine/core/math_errors.h"
#include "engine/core/number_text.h"
#include "engine/core/value_cell.h"
#include "engine/eval/evaluator.h"
#include "engine/eval/operators.h"
#include "engine/lex/keyword_ids.h"
#include "engine/lex/keyword_table.h"
#include "engine/lex/line_cache.h"
#include "engine/lex/tokenizer.h"

namespace {

constexpr int kMaxStack = 16;        // integers an expression keeps at once
constexpr uint8_t kMaxTries = 3;     // compilations that found a token not yet recorded
constexpr int kLineEnd = -1, kNotRecorded = -2;

// The binary operators of each precedence level, lowest first, as the
// evaluator's levels read them; a level's list ends at the first 0 (the id
// of "!", no binary operator).
constexpr int kLevels = 8;
constexpr int16_t kLevelOps[kLevels][8] = {
    {KW_OP_AND, KW_OP_OR},
    {KW_OP_BITAND, KW_OP_BITXOR, KW_OP_BITOR},
    {KW_OP_NE, KW_OP_LT, KW_OP_LE, KW_OP_LTGT, KW_OP_EQ, KW_OP_GT, KW_OP_GE},
    {KW_COLON},
    {KW_OP_SHL, KW_OP_SHR},
    {KW_OP_PLUS, KW_OP_MINUS},
    {KW_OP_MUL, KW_OP_DIV, KW_MOD},
    {KW_OP_POWER},
};
constexpr int kCompareLevel = 2, kConcatLevel = 3;

bool InLevel(int level, int id) {
  static_assert(KW_OP_NOT == 0, "0 ends a level's list");
  for (int16_t op : kLevelOps[level]) {
    if (op == KW_OP_NOT) return false;
    if (op == id) return true;
  }
  return false;
}

// The recorded token where the text goes on after `end` (kLineEnd,
// kNotRecorded).
int RecordedTokenAfter(const PreparedLine &line, const char *text, uint16_t end) {
  uint32_t p = end;
  while (p < line.length && (text[p] == ' ' || text[p] == '\t')) ++p;
  if (p >= line.length || text[p] == 0 || text[p] == ';') return kLineEnd;
  for (int k = 0; k < line.count; ++k)
    if (line.tokens[k].start == p) return k;
  return kNotRecorded;
}

// Reads the line's recorded tokens from one of them on, as the evaluator
// would read the text, and writes the operations.
class Compiler {
 public:
  Compiler(const PreparedLine &line, const char *text, int first) : line_(line), text_(text), cur_(first) {}

  bool Run() {
    if (!Level(0)) return false;
    return cur_ != kNotRecorded;
  }
  bool missing() const { return missing_; }
  const CompiledOp *ops() const { return ops_; }
  int count() const { return count_; }
  CompiledExpr Shape(uint8_t first) const {
    return CompiledExpr{first,        uint8_t(count_), end_,         last_keyword_,
                        last_variable_, last_kind_,   parentheses_, cur_ == kLineEnd};
  }

 private:
  const PreparedToken &Cur() const { return line_.tokens[cur_]; }
  bool CurIs(int id) const { return cur_ >= 0 && Cur().kind == TOK_KEYWORD && Cur().id == id; }

  // The recorded token that begins where the text goes on after `end`.
  int TokenAfter(uint16_t end) {
    int k = RecordedTokenAfter(line_, text_, end);
    if (k == kNotRecorded) missing_ = true;
    return k;
  }
  void Advance() {
    const PreparedToken &t = Cur();
    last_kind_ = t.kind;
    if (t.kind == TOK_KEYWORD) last_keyword_ = t.id;
    if (t.kind == TOK_VARIABLE) last_variable_ = uint8_t(cur_);
    end_ = t.end;
    cur_ = TokenAfter(t.end);
  }
  bool Emit(CompiledOp op) {
    if (count_ >= kCompiledOps) return false;
    if (op.code == OP_BINARY) {
      --depth_;
    } else if (++depth_ > kMaxStack) {
      return false;
    }
    ops_[count_++] = op;
    return true;
  }

  bool Level(int level) {
    if (level == kLevels) return Primary();
    if (!Level(level + 1)) return false;
    for (;;) {
      if (cur_ == kNotRecorded) return false;  // it might be an operator
      if (cur_ == kLineEnd || Cur().kind != TOK_KEYWORD) return true;
      int id = Cur().id;
      if (!InLevel(level, id)) {
        // "=" where a comparison could stand is the evaluator's error.
        return !(level == kCompareLevel && id == KW_ASSIGN);
      }
      if (level == kConcatLevel || id == KW_OP_BITAND) return false;  // texts, and a "&" never recorded
      Advance();
      if (!Level(level + 1) || !Emit(CompiledOp{OP_BINARY, kNoToken, int16_t(id), 0})) return false;
    }
  }

  bool Primary() {
    if (cur_ < 0) return false;
    const PreparedToken &t = Cur();
    switch (t.kind) {
      case TOK_INTEGER: {
        char digits[kScratchSlot];
        int n = t.end - t.start;
        if (n <= 0 || n >= int(sizeof digits)) return false;
        memcpy(digits, text_ + t.start, n);
        digits[n] = 0;
        if (!Emit(CompiledOp{OP_PUSH_NUMBER, kNoToken, -1, StrToInt(digits)})) return false;
        Advance();
        return true;
      }
      case TOK_VARIABLE:
        if (!Emit(CompiledOp{OP_PUSH_VARIABLE, uint8_t(cur_), -1, 0})) return false;
        Advance();
        return true;
      case TOK_KEYWORD:
        break;
      default:
        return false;
    }
    if (t.id == KW_LPAREN) {
      Advance();
      // "(name = ...)" is an assignment where none may stand: the
      // evaluator's error.
      if (cur_ >= 0 && Cur().kind == TOK_VARIABLE) {
        int after = TokenAfter(Cur().end);
        if (after == kNotRecorded) return false;
        if (after >= 0 && line_.tokens[after].kind == TOK_KEYWORD && line_.tokens[after].id == KW_ASSIGN) return false;
      }
      parentheses_ = true;
      if (!Level(0) || !CurIs(KW_RPAREN)) return false;
      Advance();
      return true;
    }
    // A built-in integer constant: its value is taken as it runs, and the
    // constant is refused there once the host disabled it.
    if (t.id >= 0 && t.id < kBuiltinKeywordCount && (g_builtin_keywords[t.id].kind & kKindMask) == KIND_CONSTANT) {
      int32_t value = g_builtin_keywords[t.id].value;
      if (IsFloatConstantCode(value) || IsTextConstantCode(value)) return false;
      if (!Emit(CompiledOp{OP_PUSH_NUMBER, kNoToken, t.id, value})) return false;
      Advance();
      return true;
    }
    return false;
  }

  const PreparedLine &line_;
  const char *text_;
  int cur_;
  CompiledOp ops_[kCompiledOps];
  int count_ = 0;
  int depth_ = 0;
  uint16_t end_ = 0;
  int16_t last_keyword_ = -1;
  uint8_t last_variable_ = kNoToken;
  uint8_t last_kind_ = TOK_END;
  bool parentheses_ = false;
  bool missing_ = false;
};

// Keeps the expression that begins at token `first` of the running line:
// its number + 1, or 0 when there is none (the token marked so, unless a
// token it needs was not recorded yet: it is tried again on later runs).
uint8_t Compile(PreparedLine *line, const char *text, int first) {
  PreparedToken &token = line->tokens[first];
  Compiler compiler(*line, text, first);
  if (!compiler.Run()) {
    if (compiler.missing() && ++token.tries < kMaxTries) return 0;
    token.expr = kExprNone;
    return 0;
  }
  if (line->exprs_used >= kCompiledExprs || line->ops_used + compiler.count() > kCompiledOps) {
    token.expr = kExprNone;
    return 0;
  }
  memcpy(line->ops + line->ops_used, compiler.ops(), compiler.count() * sizeof(CompiledOp));
  line->exprs[line->exprs_used] = compiler.Shape(line->ops_used);
  line->ops_used = uint8_t(line->ops_used + compiler.count());
  token.expr = uint8_t(++line->exprs_used);
  return token.expr;
}

// One integer operator as the evaluator applies it to two integers; false
// where it would fail.
inline bool Apply(int op, int32_t a, int32_t b, int32_t *r) {
  switch (op) {
    case KW_OP_PLUS: *r = WrapAdd(a, b); return true;
    case KW_OP_MINUS: *r = WrapSub(a, b); return true;
    case KW_OP_MUL: *r = WrapMul(a, b); return true;
    case KW_OP_DIV:
      if (!b) return false;
      *r = ScriptDiv(a, b);
      return true;
    case KW_MOD:
      if (!b) return false;
      *r = ScriptMod(a, b);
      return true;
    case KW_OP_POWER:
      if (b < 0) return false;
      *r = ScriptIntPower(a, uint32_t(b));
      return true;
    case KW_OP_SHL: *r = int32_t(uint32_t(a) << (b & 31)); return true;
    case KW_OP_SHR: *r = a >> (b & 31); return true;
    case KW_OP_BITXOR: *r = a ^ b; return true;
    case KW_OP_BITOR: *r = a | b; return true;
    case KW_OP_AND: *r = (a && b) ? 1 : 0; return true;
    case KW_OP_OR: *r = (a || b) ? 1 : 0; return true;
    case KW_OP_NE:
    case KW_OP_LTGT: *r = a != b; return true;
    case KW_OP_LT: *r = a < b; return true;
    case KW_OP_LE: *r = a <= b; return true;
    case KW_OP_EQ: *r = a == b; return true;
    case KW_OP_GT: *r = a > b; return true;
    case KW_OP_GE: *r = a >= b; return true;
  }
  return false;
}

// The running prepared line when the current token is one of its tokens
// (its index in *k) and nothing read in a special way is pending: the one
// just read, or the one before it when the evaluator looked at the next
// token and went back.
PreparedLine *AtPreparedToken(BDS *bds, int *k) {
  const PreparedLineRef &ref = bds->run.prepared;
  if (!ref.entry || bds->error.err || bds->parse.addr_of_pending || bds->parse.persistent_name ||
      bds->parse.star_name || bds->parse.ole_star)
    return nullptr;
  // The token just read ends at prog, so its last character is in the line.
  const char *prog = bds->lex.prog;
  PreparedLine *line = RunningLine(bds, prog - 1);
  if (!line) return nullptr;
  const auto at = uint16_t(prog - ref.text);
  int i = line->next - 1;
  if (i < 0 || i >= line->count) return nullptr;
  if (line->tokens[i].end != at && (--i < 0 || line->tokens[i].end != at)) return nullptr;
  const PreparedToken &t = line->tokens[i];
  if (t.kind != bds->lex.token_kind || (t.kind == TOK_KEYWORD && t.id != bds->lex.delim_type)) return nullptr;
  *k = i;
  return line;
}

// The kept expression that begins at token k: compiled now when it was not
// tried yet and the line ran before; null when there is none (yet).
const CompiledExpr *ExpressionAt(PreparedLine *line, const char *text, int k) {
  uint8_t which = line->tokens[k].expr;
  if (which == kExprNone) return nullptr;
  if (which == kExprUntried) {
    if (!line->uses) return nullptr;  // its tokens are still being recorded
    which = Compile(line, text, k);
    if (!which) return nullptr;
  }
  return &line->exprs[which - 1];
}

// The entry of the variable token t when it still holds the token's name
// and a plain integer (or, with `or_unset`, nothing yet).
const VarEntry *IntegerVariable(const BDS *bds, const PreparedToken &t, const char *text, bool or_unset = false) {
  const VarEntry *table = bds->vars.var_table;
  if (!table || t.var >= bds->vars.var_count) return nullptr;
  const VarEntry &v = table[t.var];
  if (v.cell.flags != VAL_INT && !(or_unset && v.cell.flags == VAL_UNINIT)) return nullptr;
  return IsVariableNameAt(v.name, text + t.start, t.end - t.start) ? &v : nullptr;
}

// Works the expression out into result and reads the token after it, as
// the evaluator leaves both; false (nothing changed) where the evaluator
// must read it.
bool Evaluate(BDS *bds, const PreparedLine *line, const CompiledExpr &e, ExprCell *result) {
  const char *text = bds->run.prepared.text;
  if (e.parentheses && StackNearlyFull(bds)) return false;
  const CompiledOp *op = line->ops + e.first;
  int32_t stack[kMaxStack];
  int sp = 0;
  for (int n = 0; n < e.count; ++n, ++op) {
    switch (op->code) {
      case OP_PUSH_NUMBER:
        if (op->op >= 0 && (g_builtin_keywords[op->op].kind & kKindDisabled)) return false;
        stack[sp++] = op->value;
        break;
      case OP_PUSH_VARIABLE: {
        const VarEntry *v = IntegerVariable(bds, line->tokens[op->token], text);
        if (!v) return false;
        stack[sp++] = v->cell.integer;
        break;
      }
      default:
        --sp;
        if (!Apply(op->op, stack[sp - 1], stack[sp], &stack[sp - 1])) return false;
    }
  }
  // What the evaluator leaves: the first operand's cell, and after any
  // operator the bare integer.
  const CompiledOp &lead = line->ops[e.first];
  if (e.count > 1 && PendingMathError()) return false;  // the first operator would report it
  if (lead.code == OP_PUSH_VARIABLE) {
    const uint16_t var = line->tokens[lead.token].var;
    CopyValueCell(bds, &bds->vars.var_table[var].cell, &result->v, var, CELL_VAR | COPY_TO_EXPR | COPY_DUP_STRINGS);
  } else {
    result->v.integer = lead.value;
    result->v.flags = VAL_INT;
  }
  if (e.count > 1) {
    result->v.integer = stack[0];
    result->v.flags = VAL_INT;
    result->source_cell = 0;
    result->var_index = VAR_INDEX_NONE;
    result->var_segment = -1;
  }
  bds->lex.prog = const_cast<char *>(text) + e.end;
  bds->lex.token_kind = e.last_kind;
  if (e.last_keyword >= 0) bds->lex.delim_type = e.last_keyword;
  if (e.last_variable != kNoToken) bds->lex.token_var = line->tokens[e.last_variable].var;
  get_token(bds);
  return true;
}

// The token of the value in "name = value" when the variable token k
// begins such an assignment and its value is a kept expression that ends
// the line; -1 otherwise.
int AssignedValueToken(PreparedLine *line, const char *text, int k) {
  PreparedToken &name = line->tokens[k];
  if (name.value == kExprNone) return -1;
  if (name.value != kExprUntried) return name.value - 1;
  if (!line->uses) return -1;
  int assign = RecordedTokenAfter(*line, text, name.end);
  int value = assign >= 0 ? RecordedTokenAfter(*line, text, line->tokens[assign].end) : assign;
  if (value == kNotRecorded || assign == kNotRecorded) {
    if (++name.tries >= kMaxTries) name.value = kExprNone;
    return -1;
  }
  const PreparedToken &op = line->tokens[assign];
  if (assign < 0 || value < 0 || op.kind != TOK_KEYWORD || op.id != KW_ASSIGN) {
    name.value = kExprNone;
    return -1;
  }
  const CompiledExpr *e = ExpressionAt(line, text, value);
  if (!e) {
    if (line->tokens[value].expr == kExprNone) name.value = kExprNone;
    return -1;
  }
  if (!e->ends_line) {
    name.value = kExprNone;
    return -1;
  }
  name.value = uint8_t(value + 1);
  return value;
}

}  // namespace

bool RunCompiledExpression(BDS *bds, ExprCell *result) {
  int k;
  PreparedLine *line = AtPreparedToken(bds, &k);
  if (!line) return false;
  const CompiledExpr *e = ExpressionAt(line, bds->run.prepared.text, k);
  return e && Evaluate(bds, line, *e, result);
}

bool RunCompiledAssignedValue(BDS *bds, ExprCell *result, uint16_t *target) {
  if (bds->lex.token_kind != TOK_VARIABLE) return false;
  int k;
  PreparedLine *line = AtPreparedToken(bds, &k);
  if (!line) return false;
  const char *text = bds->run.prepared.text;
  int value = AssignedValueToken(line, text, k);
  if (value < 0 || !IntegerVariable(bds, line->tokens[k], text, true)) return false;
  const CompiledExpr &e = line->exprs[line->tokens[value].expr - 1];
  if (!Evaluate(bds, line, e, result)) return false;
  *target = line->tokens[k].var;
  return true;
}
