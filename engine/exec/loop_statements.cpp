// The loops — While, For with To and By, ForEach — and the end keywords
// that close every structure (Next, EndWhile, EndSwitch, EndIf).
#include "engine/exec/collection_walk.h"
#include "engine/errors/message_ids.h"
#include "engine/eval/evaluator.h"
#include "engine/lex/keyword_ids.h"
#include "engine/eval/operators.h"
#include "engine/exec/statement_parts.h"
#include "engine/exec/statements.h"
#include "engine/exec/structure_stack.h"
#include "engine/lex/tokenizer.h"
#include "engine/core/value_cell.h"
#include "engine/core/variables.h"
#include <cstdio>
#include <cstring>

namespace {



// A For frame's `temp`: the loop's line was substituted, so the loop comes
// back to the For line itself and reads from its To (the buffer's text
// before To is not the line's); kForLoopBack while Next sends it there.
constexpr int16_t kForRescan = 1;
constexpr int16_t kForLoopBack = 2;

// A number of the For counters: an integer or a float.
struct Counter {
  bool is_float;
  int32_t integer;
  double real;
  double AsDouble() const { return is_float ? real : double(integer); }
  bool Negative() const { return is_float ? real < 0 : integer < 0; }
};

// The counter a cell holds, converting a text (and a VARIANT) the way the
// counters take them: an integer when the text is one, else a float.
int CounterOf(BDS *bds, ValueCell *cell, Counter *out) {
  if (cell->flags & VAL_INT) {
    *out = {false, cell->integer, 0};
    return 1;
  }
  if (cell->flags & VAL_FLOAT) {
    *out = {true, 0, cell->real};
    return 1;
  }
  if (!(cell->flags & VAL_ARRAY)) {
    if (CellToInt(bds, cell, 0)) {
      *out = {false, cell->integer, 0};
      return 1;
    }
    if (!bds->error.err && CellToFloat(bds, cell)) {
      *out = {true, 0, cell->real};
      return 1;
    }
  }
  return StatementFail(bds, kMsgErrorCountersMustNumbersNotStrings);
}

// Evaluates an expression at the current token into a counter.
int EvalCounter(BDS *bds, Counter *out) {
  ExprCell cell;
  InitExprCell(bds, &cell);
  EvalLogical(bds, &cell);
  int ok = !bds->error.err && CounterOf(bds, &cell.v, out);
  ReleaseExprCell(bds, &cell);
  return ok;
}

// The loop variable holds the counter alone afterwards.
void StoreCounter(BDS *bds, int index, const Counter &value) {
  ValueCell *cell = &bds->vars.var_table[index].cell;
  ClearValueCell(bds, cell, uint32_t(index), CELL_VAR);
  InitValueCell(bds, cell, CELL_VAR | INIT_KEEP_VT, 0);
  if (value.is_float) {
    cell->real = value.real;
    cell->flags = VAL_FLOAT;
  } else {
    cell->integer = value.integer;
    cell->flags = VAL_INT;
  }
}

// The loop variable as a counter; a value that is not one alone (a text
// holding a number) is stored back as the number.
int ReadCounter(BDS *bds, int index, Counter *out) {
  const ValueCell &cell = bds->vars.var_table[index].cell;
  if (cell.flags == VAL_INT) {
    *out = {false, cell.integer, 0};
    return 1;
  }
  if (cell.flags == VAL_FLOAT) {
    *out = {true, 0, cell.real};
    return 1;
  }
  ExprCell copy;
  InitExprCell(bds, &copy);
  int ok = CopyValueCell(bds, &cell, &copy.v, uint32_t(index), CELL_VAR | COPY_TO_EXPR | COPY_DUP_STRINGS) &&
           CounterOf(bds, &copy.v, out);
  ClearValueCell(bds, &copy.v, 0, CELL_EXPR | CLEAR_KEEP_ARRAY);
  if (!ok) return StatementFail(bds, kMsgErrorCountersMustNumbersNotStrings);
  StoreCounter(bds, index, *out);
  return 1;
}

Counter AddCounters(const Counter &a, const Counter &b) {
  if (!a.is_float && !b.is_float) return {false, WrapAdd(a.integer, b.integer), 0};
  return {true, 0, a.AsDouble() + b.AsDouble()};
}

// -1, 0 or 1 as a is below, equal to or above b.
int CompareCounters(const Counter &a, const Counter &b) {
  if (!a.is_float && !b.is_float) return a.integer < b.integer ? -1 : a.integer > b.integer;
  double x = a.AsDouble(), y = b.AsDouble();
  return x < y ? -1 : x > y;
}

bool EndMatches(int end_id, int16_t frame_id) {
  switch (end_id) {
    case KW_ENDIF: return frame_id == kFrameIf || frame_id == kFrameElse;
    case KW_ENDSWITCH: return frame_id == KW_SWITCH;
    case KW_ENDWHILE: return frame_id == KW_WHILE;
    case KW_NEXT: return frame_id == KW_FOR || frame_id == KW_FOREACH;
  }
  return false;
}

bool SameLine(const StructFrame &frame, const Statement &s) {
  return frame.line_offset == s.line_offset && frame.buffer == FrameBuffer(s.buffer);
}

// The loop-back of a For whose line was substituted: the tokens up to To
// are read over, and To goes on as a loop-back.
int ResumeForAtTo(Statement &s) {
  BDS *bds = s.bds;
  for (;;) {
    get_token(bds);
    if (bds->error.err) return 0;
    if (AtLineEnd(bds)) return StatementFail(bds, kMsgErrorBadSyntaxEGX);
    if (IsKeywordToken(bds, KW_TO)) return RunTo(s, true);
  }
}

// ---------------------------------------------------------------- ForEach

// The collection text a ForEach temporary remembers: the expression as
// written, or with its "*name" expanded.
void CollectionText(BDS *bds, const char *expression, char *out) {
  out[0] = 0;
  if (*expression == '*' && ExpandDerefName(bds, expression, out)) {
    const char *rest = strpbrk(expression, ".[");
    if (rest) xstrncat(bds, out, rest, kScratchSlot);
  } else {
    lstrcpynA(out, expression, kScratchSlot);
  }
  for (size_t n = strlen(out); n && IsBlankChar(out[n - 1]); --n) out[n - 1] = 0;
}

// Whether the frame's temporary still holds the collection of this text.
bool TempHoldsCollection(BDS *bds, int temp, const char *text) {
  if (temp <= 0 || temp >= bds->vars.var_count) return false;
  const ValueCell &cell = bds->vars.var_table[temp].cell;
  if (!(cell.flags & VAL_COMTEMP)) return false;
  if (cell.flags & VAL_ARRAY) return true;  // an array's text field is its header
  if (!(cell.flags & VAL_STRING) || !cell.text) return false;
  return strcmp(reinterpret_cast<const char *>(bds->heap.heap_base + cell.text), text) == 0;
}

// Keeps a collection that is not a variable in "@tempcolvar<frame>":
// answers its index, or -1 with err.
int MakeCollectionTemp(BDS *bds, const ExprCell &value, const char *text) {
  char name[24];
  snprintf(name, sizeof name, "@tempcolvar%d", bds->stack.struct_depth);
  if (!SetVarFromCell(bds, name, value.v)) return -1;
  int index = lookup_var(bds, name);
  if (index == kNoVar) return StatementFail(bds, kMsgUndefinedVariableFunction), -1;
  ValueCell &cell = bds->vars.var_table[index].cell;
  cell.flags |= VAL_COMTEMP;
  if (!(cell.flags & (VAL_ARRAY | VAL_STRING))) {
    cell.text = HeapStringCopy(bds, text, uint32_t(strlen(text)));
    if (!cell.text) return StatementFail(bds, kMsgMemoryAllocationFailureOutMemoryStrings), -1;
    cell.flags |= VAL_STRING;
  }
  return index;
}

// The variable that holds the collection of this round: the frame's
// temporary, kept from the round before when it still fits, or the
// collection evaluated anew. -1 with err.
int CollectionVariable(Statement &s, StructFrame *frame, const char *expression, bool *fresh) {
  BDS *bds = s.bds;
  char text[kScratchSlot];
  CollectionText(bds, expression, text);
  if (TempHoldsCollection(bds, frame->temp, text)) return frame->temp;
  if (frame->temp) DropTempVar(bds, frame->temp);
  frame->temp = 0;
  *fresh = true;
  get_token(bds);
  if (bds->error.err) return -1;
  ExprCell value;
  InitExprCell(bds, &value);
  EvalLogical(bds, &value);
  int index = -1;
  if (!bds->error.err && ExpectLineEnd(bds)) {
    // A script array is walked through a temporary of the loop's own, which
    // keeps the walk's position: loops nested over one array do not share it.
    bool is_variable = value.var_index < VAR_INDEX_ELEMENT && value.var_segment == int16_t(bds->vars.cur_segment);
    bool walk_in_place = is_variable && !(value.v.flags & VAL_ARRAY);
    index = walk_in_place ? int(value.var_index) : MakeCollectionTemp(bds, value, text);
    if (!walk_in_place && index > 0) frame->temp = int16_t(index);
  }
  ClearValueCell(bds, &value.v, 0, CELL_EXPR | CLEAR_KEEP_ARRAY);
  return index;
}

void DropFrameTemp(BDS *bds, StructFrame *frame) {
  if (frame->temp) DropTempVar(bds, frame->temp);
  frame->temp = 0;
}

}  // namespace

// ---------------------------------------------------------------- While

int RunWhile(Statement &s) {
  BDS *bds = s.bds;
  bds->run.if_state = -1;
  bds->run.stmt_class = CLASS_WHILE;
  uint8_t state = SF_SKIP;
  if (!s.skipping) {
    get_token(bds);
    if (bds->error.err) return 0;
    if (AtLineEnd(bds)) return StatementFail(bds, kMsgMissingIncompleteStatement);
    int truth;
    if (!EvalCondition(bds, &truth) || !ExpectLineEnd(bds)) return 0;
    state = truth ? SF_RUN : SF_SEEK;
    if (truth) bds->run.branch_taken = 1;
  } else {
    bds->run.stmt_class = CLASS_PASSED_OVER;
  }
  if (!PushFrame(bds, NewFrame(bds, KW_WHILE, s.line_offset, state))) return 0;
  bds->run.in_loop = 1;
  return 1;
}

// ---------------------------------------------------------------- For, To

int RunFor(Statement &s) {
  BDS *bds = s.bds;
  if (s.skipping) {
    StructFrame frame{};
    frame.id = KW_FOR;
    frame.udf = -1;
    frame.state = SF_SKIP;
    frame.saved_in_loop = uint8_t(bds->run.in_loop);
    if (!PushFrame(bds, frame)) return 0;
    bds->run.in_loop = 1;
    bds->run.stmt_class = CLASS_PASSED_OVER;
    return 1;
  }
  StructFrame *top = TopFrame(bds);
  if (top && top->id == KW_FOR && top->temp == kForLoopBack && SameLine(*top, s)) {
    top->temp = kForRescan;
    return ResumeForAtTo(s);
  }
  bds->run.if_state = -1;
  get_token(bds);
  if (bds->error.err) return 0;
  if (AtLineEnd(bds)) return StatementFail(bds, kMsgMissingIncompleteStatement);
  if (bds->lex.token_kind != TOK_VARIABLE) return StatementFail(bds, kMsgErrorBadSyntaxEGX);
  int index = lookup_var(bds, bds->lex.token_text);
  if (index == kNoVar) return StatementFail(bds, kMsgUndefinedVariableFunction);
  get_token(bds);
  if (bds->error.err) return 0;
  if (!IsKeywordToken(bds, KW_ASSIGN)) return StatementFail(bds, kMsgErrorBadSyntaxEGX);
  get_token(bds);
  if (bds->error.err) return 0;
  Counter start;
  if (!EvalCounter(bds, &start)) return 0;
  StoreCounter(bds, index, start);
  if (!IsKeywordToken(bds, KW_TO)) return StatementFail(bds, kMsgErrorBadSyntaxEGX);

  // The loop comes back to a line that begins with To: the To of this line
  // in the buffer. When the line's text is not the buffer's (substituted),
  // positions in it say nothing about the buffer: it comes back to the For
  // line and reads from its To.
  int to_at = int(bds->lex.prog - s.line) - KeywordNameLength(bds, KW_TO);
  StructFrame frame = NewFrame(bds, KW_FOR, s.line_offset + uint32_t(to_at), SF_RUN);
  frame.slot = int16_t(uint16_t(index));
  if (s.no_resolve) {
    frame.resume = s.line_offset;
    frame.temp = kForRescan;
  }
  if (!PushFrame(bds, frame)) return 0;
  bds->run.in_loop = 1;
  return RunTo(s, false);
}

int RunTo(Statement &s, bool loop_back) {
  BDS *bds = s.bds;
  bds->run.if_state = -1;
  bds->run.stmt_class = CLASS_LOOP;
  StructFrame *top = TopFrame(bds);
  if (!top || top->id != KW_FOR) return StatementFail(bds, kMsgMisplacedFoundWithoutDoFor);
  if (top->state != SF_RUN) {
    top->state = SF_SKIP;
    bds->run.stmt_class = CLASS_PASSED_OVER;
    return 1;
  }
  int index = uint16_t(top->slot);
  get_token(bds);
  if (bds->error.err) return 0;
  Counter limit, value, step{false, 1, 0};
  if (!EvalCounter(bds, &limit) || !ReadCounter(bds, index, &value)) return 0;
  if (!AtLineEnd(bds)) {
    if (!IsKeywordToken(bds, KW_BY)) return FailExtraText(bds);
    get_token(bds);
    if (bds->error.err || !EvalCounter(bds, &step) || !ExpectLineEnd(bds)) return 0;
  }
  if (loop_back) {
    value = AddCounters(value, step);
    StoreCounter(bds, index, value);
  }
  int order = CompareCounters(limit, value);
  bool go_on = step.Negative() ? order <= 0 : order >= 0;
  top->state = go_on ? SF_RUN : SF_SEEK;
  if (go_on) bds->run.branch_taken = 1;
  return 1;
}

// ---------------------------------------------------------------- ForEach

int RunForEach(Statement &s) {
  BDS *bds = s.bds;
  StructFrame *top = TopFrame(bds);
  bool repeat = top && top->id == KW_FOREACH && top->resume == s.line_offset &&
                top->buffer == FrameBuffer(s.buffer);
  if (!repeat && s.skipping) {
    if (!PushFrame(bds, NewFrame(bds, KW_FOREACH, s.line_offset, SF_SKIP))) return 0;
    bds->run.in_loop = 1;
    bds->run.stmt_class = CLASS_PASSED_OVER;
    return 1;
  }
  bds->run.if_state = -1;
  bds->run.stmt_class = CLASS_LOOP;
  get_token(bds);
  if (bds->error.err) return 0;
  if (!repeat) {
    if (AtLineEnd(bds)) return StatementFail(bds, kMsgMissingIncompleteStatement);
    if (bds->lex.token_kind != TOK_VARIABLE) return StatementFail(bds, kMsgForEachErrorBadSyntaxEgForEach);
    int index = lookup_var(bds, bds->lex.token_text);
    if (index == kNoVar) return StatementFail(bds, kMsgUndefinedVariableFunction);
    StructFrame frame = NewFrame(bds, KW_FOREACH, s.line_offset, SF_RUN);
    frame.slot = int16_t(uint16_t(index));
    if (!PushFrame(bds, frame)) return 0;
    bds->run.in_loop = 1;
    top = TopFrame(bds);
  }
  // "in" is read as a bare word, so that it never becomes a variable.
  get_string_token(bds);
  if (bds->error.err || lstrcmpiA(bds->lex.token_text, "in") != 0) {
    bds->error.err = 0;
    return StatementFail(bds, kMsgForEachErrorBadSyntaxEgForEach);
  }
  const char *expression = SkipBlankChars(bds->lex.prog);
  if (!*expression || *expression == ';') return StatementFail(bds, kMsgForEachErrorBadSyntaxEgForEach);

  bool fresh = false;
  int collection = CollectionVariable(s, top, expression, &fresh);
  if (collection < 0) return 0;
  ValueCell *home = &bds->vars.var_table[collection].cell;
  if (!repeat && fresh) ForEachReset(bds, home);
  int got = ForEachNext(bds, home, uint16_t(top->slot));
  if (bds->error.err) {
    // A walk that failed is over, also when the error is suppressed.
    DropFrameTemp(bds, top);
    top->state = SF_SEEK;
    return 0;
  }
  if (!got) DropFrameTemp(bds, top);
  top->state = got ? SF_RUN : SF_SEEK;
  if (got) bds->run.branch_taken = 1;
  return 1;
}

// ---------------------------------------------------------------- ends

int RunEndKeyword(Statement &s, int id) {
  BDS *bds = s.bds;
  bds->run.if_state = -1;
  bds->run.stmt_class = CLASS_END;
  StructFrame *top = TopFrame(bds);
  if (!top) return StatementFail(bds, kMsgENDErrorNoMatchingEndFound);
  if (!EndMatches(id, top->id)) return StatementFail(bds, kMsgEndErrorNoMatchFound);
  uint8_t state = top->state;
  bool loops_back = !(state & (SF_SEEK | SF_SKIP | SF_BREAK));
  switch (id) {
    case KW_ENDIF: {
      uint8_t pending = state & (SF_BREAK | SF_CONTINUE);
      PopFrame(bds);
      if (!pending) return 1;
      StructFrame *below = TopFrame(bds);
      if (!below) return StatementFail(bds, kMsgBreakContinueNotWhileSwitchStructure);
      below->state |= pending;
      return 1;
    }
    case KW_ENDWHILE:
      // The While line runs again and pushes a frame of its own.
      if (loops_back) *s.read_pos = top->resume;
      break;
    case KW_NEXT:
      if (top->id == KW_FOREACH && (state & SF_BREAK)) {
        if (top->temp > 0 && top->temp < bds->vars.var_count) ForEachReset(bds, &bds->vars.var_table[top->temp].cell);
        DropFrameTemp(bds, top);
      }
      if (loops_back) {
        *s.read_pos = top->resume;
        top->state = SF_RUN;
        if (top->id == KW_FOR && top->temp == kForRescan) top->temp = kForLoopBack;
        return 1;
      }
      break;
  }
  bds->run.in_loop = top->saved_in_loop;
  PopFrame(bds);
  return 1;
}

// ---------------------------------------------------------------- helpers

void DropTempVar(BDS *bds, int index) {
  if (index <= 0 || index >= bds->vars.var_count) return;
  VarEntry &entry = bds->vars.var_table[index];
  if (!(entry.cell.flags & VAL_COMTEMP)) return;
  ClearValueCell(bds, &entry.cell, uint32_t(index), CELL_VAR);
  memset(&entry, 0, sizeof entry);
  if (index == bds->vars.var_count - 1) --bds->vars.var_count;
}

int ExpandDerefName(BDS *bds, const char *text, char *out) {
  const char *star = strchr(text, '*');
  if (!star) return 0;
  const char *p = SkipBlankChars(star + 1);
  char name[kVarKeySize + 1];
  int n = 0;
  while (p[n] && p[n] != '.' && p[n] != '[' && !IsBlankChar(p[n]) && n < kVarKeySize) {
    name[n] = p[n];
    ++n;
  }
  name[n] = 0;
  int index = n ? lookup_var(bds, name) : kNoVar;
  if (index == kNoVar) return 0;
  const ValueCell &cell = bds->vars.var_table[index].cell;
  if (!(cell.flags & VAL_STRING) || !cell.text) return 0;
  xstrncat(bds, out, reinterpret_cast<const char *>(bds->heap.heap_base + cell.text), kScratchSlot);
  return 1;
}
