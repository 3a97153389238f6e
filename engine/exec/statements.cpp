// The statement executor's entry: the first token decides between the
// structure keywords, the simple statements and expressions. Here also the
// If family, Switch and Case, Break and Continue, and the simple statements;
// the loops and the jumps have files of their own.
#include "engine/exec/statements.h"
#include "engine/errors/error_info.h"
#include "engine/errors/run_codes.h"
#include "engine/eval/evaluator.h"
#include "engine/core/host_call.h"
#include "engine/lex/keyword_ids.h"
#include "engine/exec/message_pump.h"
#include "engine/errors/messages.h"
#include "engine/exec/statement_parts.h"
#include "engine/exec/structure_stack.h"
#include "engine/core/value_cell.h"
#include "lib/system/system_services.h"
#include <cstdio>

namespace {


int PassOver(BDS *bds) {
  bds->run.stmt_class = CLASS_PASSED_OVER;
  return 1;
}

// Reads over the tokens of an If that is passed over, up to Then or the
// end of the line; what the tokenizer cannot read is stepped over.
void SkipToThen(BDS *bds) {
  for (;;) {
    get_token(bds);
    if (bds->error.err) {
      bds->error.err = 0;
      if (!*bds->lex.prog) {
        bds->lex.token_kind = TOK_END;
        return;
      }
      ++bds->lex.prog;
      continue;
    }
    if (AtLineEnd(bds) || IsKeywordToken(bds, KW_THEN)) return;
  }
}

// The part after Then (the current token is Then or the line's end): a
// statement on the same line runs when the branch is taken; otherwise the
// block form opens an If frame.
int RunThenPart(Statement &s) {
  BDS *bds = s.bds;
  const char *rest = AtLineEnd(bds) ? "" : bds->lex.prog;
  if (HasStatementAt(rest)) {
    if (bds->run.if_state == -1 && !s.skipping) return StatementFail(bds, kMsgNoIFRelateTHENELSEIFELSE);
    bds->run.stmt_class = CLASS_SINGLE_LINE;
    if (s.skipping || bds->run.if_state != 1) return 1;
    int answer = RunRestOfLine(s, rest);
    bds->run.stmt_class = CLASS_SINGLE_LINE;
    bds->run.branch_taken = uint32_t(bds->run.if_state);
    return answer;
  }
  uint8_t state = SF_SKIP;
  if (!s.skipping) {
    if (bds->run.if_state == -1) return StatementFail(bds, kMsgNoIFRelateTHENELSEIFELSE);
    state = bds->run.if_state ? SF_RUN : SF_SEEK;
    bds->run.branch_taken = uint32_t(bds->run.if_state);
    bds->run.stmt_class = CLASS_BLOCK_IF;
  } else {
    bds->run.stmt_class = CLASS_PASSED_OVER;
  }
  bds->run.if_state = -1;
  return PushFrame(bds, NewFrame(bds, kFrameIf, s.line_offset, state));
}

int RunIf(Statement &s) {
  BDS *bds = s.bds;
  bds->run.if_state = -1;
  if (s.skipping) {
    SkipToThen(bds);
    return RunThenPart(s);
  }
  get_token(bds);
  if (bds->error.err) return 0;
  int truth;
  if (!EvalCondition(bds, &truth)) return 0;
  if (!AtLineEnd(bds) && !IsKeywordToken(bds, KW_THEN)) {
    StatementFail(bds, kMsgTHENNotFoundIFELSEIFStatement);
    StoreErrorMessageInfo(bds, kMsgExtraPunctuationCharactersMayCommandLine);
    return 0;
  }
  bds->run.branch_taken = uint32_t(truth);
  bds->run.if_state = truth;
  return RunThenPart(s);
}

int RunElse(Statement &s) {
  BDS *bds = s.bds;
  const char *rest = bds->lex.prog;
  if (HasStatementAt(rest)) {
    if (bds->run.if_state == -1 && !s.skipping) return StatementFail(bds, kMsgNoIFRelateTHENELSEIFELSE);
    bds->run.stmt_class = CLASS_SINGLE_LINE;
    if (s.skipping || bds->run.if_state != 0) return 1;
    int answer = RunRestOfLine(s, rest);
    bds->run.stmt_class = CLASS_SINGLE_LINE;
    bds->run.branch_taken = 1;
    return answer;
  }
  bds->run.if_state = -1;
  StructFrame *top = TopFrame(bds);
  if (!top) return StatementFail(bds, kMsgENDErrorNoMatchingEndFound);
  if (top->id != kFrameIf) return StatementFail(bds, kMsgElseErrorNoMatchingIfElseIf);
  if (top->state == SF_RUN || top->state == SF_SEEK) {
    top->state = top->state == SF_RUN ? SF_SEEK : SF_RUN;
    bds->run.stmt_class = CLASS_ELSE;
    if (top->state == SF_RUN) bds->run.branch_taken = 1;
  } else {
    bds->run.stmt_class = CLASS_PASSED_OVER;
  }
  top->id = kFrameElse;
  return 1;
}

int RunElseIf(Statement &s) {
  BDS *bds = s.bds;
  bds->run.if_state = -1;
  StructFrame *top = TopFrame(bds);
  if (!top || top->id != kFrameIf) return StatementFail(bds, kMsgElseIfErrorNoMatchingIfFound);
  if (top->state == SF_RUN) {
    top->state = SF_SKIP;  // a branch already ran
    return PassOver(bds);
  }
  if (top->state != SF_SEEK) return PassOver(bds);
  get_token(bds);
  if (bds->error.err) return 0;
  int truth;
  if (!EvalCondition(bds, &truth)) return 0;
  if (IsKeywordToken(bds, KW_THEN)) {
    get_token(bds);
    if (bds->error.err) return 0;
  }
  if (!ExpectLineEnd(bds)) return 0;
  if (truth) {
    top->state = SF_RUN;
    bds->run.branch_taken = 1;
  }
  bds->run.stmt_class = CLASS_ELSEIF;
  return 1;
}

// The value of a Switch or Case at the current token: an integer, and
// nothing after it.
int EvalSwitchValue(BDS *bds, int32_t *value) {
  ExprCell cell;
  InitExprCell(bds, &cell);
  EvalLogical(bds, &cell);
  int ok = !bds->error.err && ExpectLineEnd(bds);
  if (ok) {
    bool float_only = (cell.v.flags & VAL_FLOAT) && !(cell.v.flags & VAL_INT);
    ok = !float_only && CellToInt(bds, &cell.v, 0);
    if (ok) *value = cell.v.integer;
    else StatementFail(bds, kMsgSWITCHCASEErrorSwitchCaseCan);
  }
  ReleaseExprCell(bds, &cell);
  return ok;
}

// A Switch frame keeps its value split over resume (high) and slot (low).
int32_t SwitchValueOf(const StructFrame &frame) {
  return int32_t(frame.resume << 16 | uint16_t(frame.slot));
}

int RunSwitch(Statement &s) {
  BDS *bds = s.bds;
  bds->run.if_state = -1;
  bds->run.stmt_class = CLASS_SWITCH;
  StructFrame frame = NewFrame(bds, KW_SWITCH, 0, SF_SKIP);
  if (!s.skipping) {
    get_token(bds);
    if (bds->error.err) return 0;
    int32_t value;
    if (!EvalSwitchValue(bds, &value)) return 0;
    frame.resume = uint32_t(value) >> 16;
    frame.slot = int16_t(uint32_t(value) & 0xFFFF);
    frame.state = SF_SEEK;
  } else {
    bds->run.stmt_class = CLASS_PASSED_OVER;
  }
  if (!PushFrame(bds, frame)) return 0;
  bds->run.in_loop = 1;
  return 1;
}

int RunCase(Statement &s) {
  BDS *bds = s.bds;
  bds->run.if_state = -1;
  bds->run.stmt_class = CLASS_CASE;
  bds->run.branch_taken = 0;
  StructFrame *top = TopFrame(bds);
  if (!top || top->id != KW_SWITCH) return StatementFail(bds, kMsgCASEErrorNoMatchingSwitchFound);
  // A case that is running goes on into the next case's statements.
  if (top->state != SF_SEEK && top->state != SF_CONTINUE) return 1;
  get_token(bds);
  if (bds->error.err) return 0;
  int32_t value;
  if (!EvalSwitchValue(bds, &value)) return 0;
  if (value == SwitchValueOf(*top)) {
    top->state = SF_RUN;
    bds->run.branch_taken = 1;
  }
  return 1;
}

// Break and Continue mark the top frame; an If frame hands the mark down
// at its EndIf, so the innermost loop or Switch acts on it at its end.
int RunBreakOrContinue(Statement &s, bool is_break) {
  BDS *bds = s.bds;
  bds->run.if_state = -1;
  bds->run.stmt_class = is_break ? CLASS_BREAK : CLASS_CONTINUE;
  if (!bds->run.in_loop)
    return StatementFail(bds, is_break ? kMsgSTRUCTErrorBreakNotStructure : kMsgSTRUCTErrorContinueNotStructure);
  StructFrame *top = TopFrame(bds);
  if (top && top->state == SF_RUN) {
    top->state = is_break ? SF_BREAK : SF_CONTINUE;
    bds->run.branch_taken = 1;
  }
  return 1;
}

// "End" and the keyword after it name an end keyword.
int RunEndWord(Statement &s) {
  BDS *bds = s.bds;
  get_token(bds);
  if (bds->error.err) return 0;
  if (bds->lex.token_kind == TOK_KEYWORD) {
    switch (bds->lex.delim_type) {
      case KW_FOR: return RunEndKeyword(s, KW_NEXT);
      case KW_IF: return RunEndKeyword(s, KW_ENDIF);
      case KW_SELECT:
      case KW_SWITCH: return RunEndKeyword(s, KW_ENDSWITCH);
      case KW_WHILE: return RunEndKeyword(s, KW_ENDWHILE);
    }
  }
  return StatementFail(bds, kMsgUnidentifiedENDMustFollowedIfWhile);
}

int RunStructure(Statement &s, int id) {
  switch (id) {
    case KW_IF: return RunIf(s);
    case KW_THEN: return RunThenPart(s);
    case KW_ELSE: return RunElse(s);
    case KW_ELSEIF: return RunElseIf(s);
    case KW_WHILE: return RunWhile(s);
    case KW_FOR: return RunFor(s);
    case KW_TO: return RunTo(s, true);
    case KW_FOREACH: return RunForEach(s);
    case KW_SELECT:
    case KW_SWITCH: return RunSwitch(s);
    case KW_CASE: return RunCase(s);
    case KW_BREAK: return RunBreakOrContinue(s, true);
    case KW_CONTINUE: return RunBreakOrContinue(s, false);
    case KW_GOSUB: return RunGosub(s);
    case KW_RETURN: return RunReturn(s);
    case KW_ENDIF:
    case KW_ENDWHILE: return RunEndKeyword(s, id);
    case KW_ENDFOR:
    case KW_NEXT: return RunEndKeyword(s, KW_NEXT);
    case KW_ENDSELECT:
    case KW_ENDSWITCH: return RunEndKeyword(s, KW_ENDSWITCH);
    case KW_END: return RunEndWord(s);
  }
  return StatementFail(s.bds, kMsgInternalErrorCommandStructopNotDefined);
}

// Execute's error box: the line as text, "EXECUTE::" and the message as
// caption. Cancel (also quiet mode's answer) ends the run as an error
// already reported.
int ReportExecuteError(Statement &s) {
  BDS *bds = s.bds;
  char caption[kScratchSlot];
  int n = snprintf(caption, sizeof caption, "EXECUTE::");
  LoadMyString(bds, nullptr, bds->error.err, caption + n, int(sizeof caption) - n);
  UINT style = MB_SETFOREGROUND | MB_ICONEXCLAMATION | (bds->run.execute_error_mode == 1 ? MB_OK : MB_OKCANCEL);
  if (bds->settings.sounds_on) PlaySoundEvent(bds, "SystemHand", 99);
  int answer = ShowOrLogMessage(bds, bds->host.hwnd_owner, s.line, caption, style);
  if (answer == IDCANCEL) {
    bds->error.inner_err = kInnerCancelled;
    bds->error.err = kRunReportedInCall;
    return 0;
  }
  bds->error.err = 0;
  return 1;
}

int RunExecute(Statement &s) {
  BDS *bds = s.bds;
  const char *rest = SkipBlankChars(bds->lex.prog);
  if (!HasStatementAt(rest)) return 1;
  bds->run.in_execute = 1;
  int answer = ExecuteStatement(bds, s.result, s.line, int(rest - s.line), s.read_pos, s.line_offset, s.buffer,
                                s.length, 1);
  bds->run.in_execute = 0;
  if (answer != 0) return answer;
  int err = bds->error.err;
  if (!err || (IsRunCode(err) && err != kRunReportedInCall && err != kRunReportedInUdf && err != kRunUserError))
    return 0;
  if (bds->run.execute_error_mode == 2) {
    bds->error.err = 0;
    return 1;
  }
  return ReportExecuteError(s);
}

// A host statement goes to the host's command procedure with five empty
// texts, numbered as the host's functions are.
int RunHostStatement(BDS *bds, int id) {
  const char *empty[5] = {"", "", "", "", ""};
  CallHostHook(bds, id - kHostIdBase, empty, 5);
  return 1;
}

int RunCommand(Statement &s, int id) {
  BDS *bds = s.bds;
  if (s.skipping) return PassOver(bds);
  switch (id) {
    case KW_EXIT:
      bds->run.if_state = -1;
      bds->error.err = kRunExit;
      return 0;
    case KW_GOTO: return RunGoto(s);
    case KW_EXECUTE: return RunExecute(s);
    case KW_BEEP:
      MessageBeep(UINT(-1));
      MessageBeep(0);
      return 1;
    case KW_YIELD:
      PumpMessages(bds);
      return 1;
  }
  if (id >= kHostIdBase && id <= kHostIdLast) return RunHostStatement(bds, id);
  return StatementFail(bds, kMsgInternalErrorCommandStructopNotDefined);
}

int RunExpression(Statement &s, int star_target) {
  BDS *bds = s.bds;
  if (s.skipping) return PassOver(bds);
  bds->run.stmt_class = CLASS_EXPRESSION;
  ProcessSubExpression(bds, s.result, 1, star_target, s.line);
  if (bds->error.err) return 0;
  return ExpectLineEnd(bds);
}

// The kind of a statement's first word, with the host's disabled bit of a
// built-in kept.
int KindOfKeyword(const BDS *bds, int id) {
  if (id >= 0 && id < kBuiltinKeywordCount) return g_builtin_keywords[id].kind;
  return KeywordKindOf(bds, id);
}

// A word the host disabled is refused where it would act: on a line that
// runs, or, while a block seeks its branch, as that block's own word.
// Words on lines passed over are not refused, as calls there are not.
bool RefusedAsDisabled(const Statement &s, int id, int kind) {
  if (!(kind & kKindDisabled)) return false;
  if (!s.skipping) return true;
  if (s.bds->run.top_state != SF_SEEK) return false;
  switch (id) {
    case KW_ELSE: case KW_ELSEIF: case KW_ENDIF: case KW_CASE: case KW_ENDSWITCH: case KW_ENDSELECT: case KW_END:
      return true;
  }
  return false;
}

}  // namespace

int StatementFail(BDS *bds, int err) {
  if (!bds->error.err) bds->error.err = uint16_t(err);
  return 0;
}

int FailExtraText(BDS *bds) {
  StatementFail(bds, kMsgExpressionContinuesPastExpectedEnd);
  StoreErrorMessageInfo(bds, kMsgCheckExtraEndMissingBeforeComment);
  return 0;
}

int ExpectLineEnd(BDS *bds) { return AtLineEnd(bds) ? 1 : FailExtraText(bds); }

int EvalCondition(BDS *bds, int *truth) {
  ExprCell cell;
  InitExprCell(bds, &cell);
  EvalLogical(bds, &cell);
  int ok = !bds->error.err;
  if (ok) {
    bool was_float = (cell.v.flags & VAL_FLOAT) && !(cell.v.flags & VAL_INT);
    if (CellToInt(bds, &cell.v, 1)) {
      *truth = cell.v.integer != 0;
    } else if (was_float && !bds->error.err) {
      *truth = 1;  // a float too large for an integer is not zero
    } else {
      ok = StatementFail(bds, kMsgVariableCouldNotConvertedValidNumber);
    }
  }
  ReleaseExprCell(bds, &cell);
  return ok;
}

int RunRestOfLine(Statement &s, const char *rest) {
  return ExecuteStatement(s.bds, s.result, s.line, int(SkipBlankChars(rest) - s.line), s.read_pos, s.line_offset,
                          s.buffer, s.length, s.no_resolve);
}

int ExecuteStatement(BDS *bds, ExprCell *result, char *line, int stmt_offset, uint32_t *read_pos,
                     uint32_t line_offset, HGLOBAL buffer, uint32_t length, int no_resolve) {
  Statement s{bds, result, line, stmt_offset, read_pos, line_offset, buffer, length, no_resolve, false};
  bds->run.cur_line_offset = line_offset;
  bds->run.cur_line_buffer = buffer;
  if (const StructFrame *top = TopFrame(bds)) {
    bds->run.top_state = top->state;
    s.skipping = top->state != SF_RUN;
  }
  const auto *start = reinterpret_cast<const uint8_t *>(line + stmt_offset);
  uint32_t target;
  if (ResolvedJumpTarget(s, start, &target)) return RunResolvedJump(s, start, target);

  bds->parse.addr_of_pending = 0;
  bds->parse.ole_star = 0;
  bds->parse.persistent_name = 0;
  bds->parse.star_name = 0;
  char *text = line + stmt_offset;
  int star_target = *text == '*';
  bds->lex.prog = text + star_target;
  get_token(bds);
  if (bds->error.err) {
    if (!s.skipping) return 0;
    bds->error.err = 0;  // a statement passed over is not read
    return PassOver(bds);
  }
  if (AtLineEnd(bds)) return s.skipping ? PassOver(bds) : StatementFail(bds, kMsgMissingIncompleteStatement);
  if (bds->lex.token_kind == TOK_KEYWORD) {
    int id = bds->lex.delim_type;
    int kind = KindOfKeyword(bds, id);
    if (kind & ~kKindMask) {
      if (RefusedAsDisabled(s, id, kind)) return StatementFail(bds, kMsgFunctionNotAvailableProduct);
      kind &= kKindMask;
    }
    if (kind == KIND_STRUCTURE) {
      bds->run.branch_taken = 0;
      return RunStructure(s, id);
    }
    if (kind == KIND_COMMAND) return RunCommand(s, id);
  }
  return RunExpression(s, star_target);
}
