// The jumps: GoTo and GoSub to labels (rewritten after their first search
// into a form that jumps directly), Return from a GoSub, a Call or a
// user-defined function, and the label search itself.
#include "com/value_variant.h"
#include "engine/errors/message_ids.h"
#include "engine/lex/keyword_ids.h"
#include "engine/eval/evaluator.h"
#include "engine/exec/line_loop.h"
#include "engine/lex/line_cache.h"
#include "engine/lex/scramble.h"
#include "engine/exec/statement_parts.h"
#include "engine/exec/statements.h"
#include "engine/exec/structure_stack.h"
#include "engine/lex/tokenizer.h"
#include "engine/exec/udf.h"
#include "engine/core/value_cell.h"
#include <cstring>

namespace {

constexpr int kLabelMax = 256;
constexpr uint32_t kResolvableLimit = 1u << 24;  // four characters of six bits

// Reads the label after GoTo or GoSub as a bare word into out.
int ReadLabel(BDS *bds, char *out) {
  get_string_token(bds);
  if (bds->error.err) {
    if (bds->error.err == kMsgUnrecognizableItemFoundLine) bds->error.err = kMsgGoToLabelNotSpecified;
    return 0;
  }
  if (!bds->lex.token_text[0]) return StatementFail(bds, kMsgMissingIncompleteStatement);
  lstrcpynA(out, bds->lex.token_text, kLabelMax + 1);
  return 1;
}

// Whether a line of the label search names the label: ":" and the label
// (already upper case), then a blank, a TAB, ";" or the end.
bool IsLabelLine(char *line, const char *label, size_t length) {
  if (line[0] != ':') return false;
  size_t have = strnlen(line + 1, length + 1);
  CharUpperBuffA(line + 1, DWORD(have));
  if (have < length || memcmp(line + 1, label, length) != 0) return false;
  char next = line[1 + length];
  return !next || next == ' ' || next == '\t' || next == ';';
}

enum DefinitionMark { MARK_NONE, MARK_BEGIN, MARK_END };

DefinitionMark DefinitionMarkOf(const char *line) {
  if (line[0] != '#') return MARK_NONE;
  if (!_strnicmp(line, "#DefineFunction", 15) || !_strnicmp(line, "#DefineSubroutine", 17)) return MARK_BEGIN;
  if (!_strnicmp(line, "#EndFunction", 12) || !_strnicmp(line, "#EndSubroutine", 14)) return MARK_END;
  return MARK_NONE;
}

// Rewrites the jump statement at `at` into a marker byte and the target's
// offset in four characters of six bits, most significant first, so that it
// jumps there without a search. Only a GoTo or GoSub whose first five bytes
// lie on its line is rewritten.
void ResolveJump(BDS *bds, HGLOBAL buffer, uint32_t at, uint32_t target) {
  if (target >= kResolvableLimit) return;
  auto *text = static_cast<uint8_t *>(GlobalLock(buffer));
  if (!text) return;
  uint32_t key = ScriptPositionKey(bds);
  SIZE_T size = GlobalSize(buffer);
  uint8_t plain[kResolvedLength];
  bool fits = at + kResolvedLength < size;
  for (int k = 0; fits && k < kResolvedLength; ++k) {
    plain[k] = UnscrambleByte(text[at + k], at + k + key);
    fits = plain[k] && plain[k] != '\n';
  }
  if (fits && (plain[0] == 'G' || plain[0] == 'g')) {
    uint8_t marker = plain[2] == 'T' || plain[2] == 't' ? kResolvedGoto : kResolvedGosub;
    const uint8_t form[kResolvedLength] = {marker, uint8_t(64 + (target >> 18 & 63)), uint8_t(64 + (target >> 12 & 63)),
                                           uint8_t(64 + (target >> 6 & 63)), uint8_t(64 + (target & 63))};
    for (int k = 0; k < kResolvedLength; ++k) text[at + k] = ScrambleByte(form[k], at + k + key);
    ScriptTextRewritten(bds);
  }
  GlobalUnlock(buffer);
}

// Whether the offset is where a label line of the buffer starts: its ":",
// with nothing but blanks before it on its line.
bool IsLabelLineStart(BDS *bds, HGLOBAL buffer, uint32_t length, uint32_t offset) {
  if (offset >= length) return false;
  auto *text = static_cast<const uint8_t *>(GlobalLock(buffer));
  if (!text) return false;
  uint32_t key = ScriptPositionKey(bds);
  bool is_label = UnscrambleByte(text[offset], offset + key) == ':';
  for (uint32_t i = offset; is_label && i > 0; --i) {
    uint8_t c = UnscrambleByte(text[i - 1], i - 1 + key);
    if (c == '\n') break;
    is_label = c == ' ' || c == '\t';
  }
  GlobalUnlock(buffer);
  return is_label;
}

// Pushes the frame a GoSub returns through.
int PushGosubFrame(Statement &s, int16_t id) {
  BDS *bds = s.bds;
  if (!PushFrame(bds, NewFrame(bds, id, *s.read_pos, SF_RUN))) return 0;
  bds->run.in_loop = 0;
  return 1;
}

int IfStateOfGosub(int16_t id) {
  if (id == kFrameGosubFalse) return 0;
  if (id == kFrameGosubTrue) return 1;
  return -1;
}

// A function's value that still refers to a variable's VARIANT gets its own
// copy: the function's variables are about to go.
int DetachReturnedVariant(BDS *bds, ExprCell *value) {
  if (!(value->v.flags & VAL_VARIANT) || value->var_index == VAR_INDEX_NONE) return 1;
  UdfEntry *udf = bds->funcs.udf_current >= 0 ? UdfRecord(bds, bds->funcs.udf_current) : nullptr;
  if (!udf || udf->kind != 0) return 1;
  VARIANT copy;
  if (!CopyValueVariant(bds, value->v.flags, &value->v.variant, &copy)) return 0;
  value->v.variant = copy;
  value->var_index = VAR_INDEX_NONE;
  value->var_segment = -1;
  return 1;
}

}  // namespace

int RunGosub(Statement &s) {
  BDS *bds = s.bds;
  int16_t id = GosubFrameId(bds);
  bds->run.if_state = -1;
  bds->run.branch_taken = 1;
  bds->run.stmt_class = CLASS_JUMP;
  bds->run.gosub_kind = 0;
  if (s.skipping) {
    bds->run.stmt_class = CLASS_PASSED_OVER;
    return 1;
  }
  char label[kLabelMax + 1];
  if (!ReadLabel(bds, label)) return 0;
  if (HasStatementAt(bds->lex.prog)) return FailExtraText(bds);
  if (!PushGosubFrame(s, id)) return 0;
  if (FindGotoLabel(bds, label, s.read_pos, s.line_offset, s.offset, s.buffer, s.length, s.no_resolve)) return 1;
  bds->run.in_loop = TopFrame(bds)->saved_in_loop;
  PopFrame(bds);
  return 0;
}

int RunGoto(Statement &s) {
  BDS *bds = s.bds;
  if (IsInForEachLoop(bds)) return StatementFail(bds, kMsgGoToCannotUsedWithinForEachNext);
  bds->run.if_state = -1;
  char label[kLabelMax + 1];
  if (!ReadLabel(bds, label)) return 0;
  return FindGotoLabel(bds, label, s.read_pos, s.line_offset, s.offset, s.buffer, s.length, s.no_resolve);
}

bool ResolvedJumpTarget(const Statement &s, const uint8_t *marker, uint32_t *target) {
  if (marker[0] != kResolvedGoto && marker[0] != kResolvedGosub) return false;
  uint32_t offset = 0;
  for (int k = 1; k < kResolvedLength; ++k) {
    if (marker[k] < 64 || marker[k] > 127) return false;
    offset = offset << 6 | (marker[k] & 63);
  }
  if (!IsLabelLineStart(s.bds, s.buffer, s.length, offset)) return false;
  *target = offset;
  return true;
}

int RunResolvedJump(Statement &s, const uint8_t *marker, uint32_t target) {
  BDS *bds = s.bds;
  if (s.skipping) {
    bds->run.stmt_class = CLASS_PASSED_OVER;
    return 1;
  }
  if (marker[0] == kResolvedGosub) {
    if (!PushGosubFrame(s, GosubFrameId(bds))) return 0;
    bds->run.branch_taken = 1;
    bds->run.stmt_class = CLASS_JUMP;
    bds->run.gosub_kind = 0;
  }
  *s.read_pos = target;
  return 1;
}

int RunReturn(Statement &s) {
  BDS *bds = s.bds;
  bds->run.if_state = -1;
  if (s.skipping) {
    bds->run.stmt_class = CLASS_PASSED_OVER;
    return 1;
  }
  bds->run.stmt_class = CLASS_JUMP;
  bds->run.gosub_kind = 0;
  get_token(bds);
  if (bds->error.err) return 0;
  bool has_value = !AtLineEnd(bds);
  if (has_value) {
    EvalLogical(bds, s.result);
    if (bds->error.err || !ExpectLineEnd(bds)) return 0;
  }
  for (int i = bds->stack.struct_depth - 1; i >= 0; --i) {
    StructFrame &frame = bds->stack.struct_stack[i];
    if (IsGosubFrame(frame.id)) {
      if (has_value) return StatementFail(bds, kMsgCannotReturnValueGoSub);
      *s.read_pos = frame.resume;
      bds->run.in_loop = frame.saved_in_loop;
      bds->run.if_state = IfStateOfGosub(frame.id);
      CutFramesTo(bds, i);
      return 1;
    }
    if (frame.id == kFrameCall || frame.id == kFrameUdf) {
      // The frame stays in its slot, marked, for the call that made it.
      CutFramesTo(bds, i + 1);
      frame.slot = 1;
      bds->stack.struct_depth = i;
      return DetachReturnedVariant(bds, s.result) ? -1 : 0;
    }
  }
  return -1;  // a Return at the top level ends the script
}

int FindGotoLabel(BDS *bds, const char *label, uint32_t *read_pos, uint32_t line_offset, int stmt_offset,
                  HGLOBAL buffer, uint32_t length, int no_resolve) {
  char wanted[kLabelMax + 1];
  lstrcpynA(wanted, label, sizeof wanted);
  CharUpperA(wanted);
  size_t wanted_length = strlen(wanted);
  if (!GlobalLock(buffer)) return StatementFail(bds, kMsgGoToUnableLockMemoryBatchFile);
  GlobalUnlock(buffer);

  char *line = bds->scratch.label_line;
  uint32_t line_start = 0, pos = 0;
  bool in_definition = false, found = false;
  while (ReadScriptLine(bds, line, kScratchSlot, buffer, &line_start, &pos, length)) {
    DefinitionMark mark = DefinitionMarkOf(line);
    if (mark != MARK_NONE) {
      in_definition = mark == MARK_BEGIN;
      continue;
    }
    if (!in_definition && IsLabelLine(line, wanted, wanted_length)) {
      found = true;
      break;
    }
  }
  // A too-long line met on the way is not the running line's error.
  bds->run.pending_line_err = 0;
  if (!found) return StatementFail(bds, kMsgGoToLabelNotFound);
  *read_pos = line_start;
  if (!no_resolve) ResolveJump(bds, buffer, line_offset + uint32_t(stmt_offset), line_start);
  return 1;
}
