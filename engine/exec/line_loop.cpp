// The line loop: reads each line of a scrambled buffer, records the bodies
// of user-defined functions, substitutes %variables%, runs the line and lets
// window messages through before the next one.
#include "engine/exec/line_loop.h"
#include "engine/debug/step_dialog.h"
#include "engine/debug/trace.h"
#include "engine/errors/error_box.h"
#include "engine/errors/run_codes.h"
#include "engine/exec/executor.h"
#include "engine/core/host_call.h"
#include "engine/exec/message_pump.h"
#include "engine/lex/keyword_ids.h"
#include "engine/lex/line_cache.h"
#include "engine/lex/scramble.h"
#include "engine/lex/substitute.h"
#include "engine/exec/statement_parts.h"
#include "engine/exec/structure_stack.h"
#include "engine/exec/udf.h"
#include "engine/core/value_cell.h"
#include "engine/core/arrays.h"
#include <cstdio>
#include <cstring>

namespace {

constexpr uint8_t kHookPerLine = 2;
constexpr uint8_t kHookPerStep = 1;  // the host is called at every pump between lines
constexpr uint32_t kIncludeAtRunTime = 2;  // include_bits: #include lines are rewritten as they run
constexpr uint32_t kTerminateNoBox = 4;

// The word in which the evaluator records the line's assignment target:
// the running function's entry, or the main script's word.
int32_t *AssignTargetWord(BDS *bds) {
  if (bds->funcs.udf_current != -1 && bds->funcs.udf_buffer_active) {
    UdfEntry *entry = UdfRecord(bds, bds->funcs.udf_current);
    if (entry) return &entry->assign_target;
  }
  return &bds->parse.pending_target;
}

bool StartsWithNoCase(const char *line, const char *word) {
  size_t n = strlen(word);
  return _strnicmp(line, word, n) == 0;
}

enum DefinitionLine { DEF_NONE, DEF_FUNCTION, DEF_SUBROUTINE, DEF_END_FUNCTION, DEF_END_SUBROUTINE };

DefinitionLine ClassifyDefinition(const char *line) {
  if (line[0] != '#') return DEF_NONE;
  if (StartsWithNoCase(line, "#DefineFunction")) return DEF_FUNCTION;
  if (StartsWithNoCase(line, "#DefineSubroutine")) return DEF_SUBROUTINE;
  if (StartsWithNoCase(line, "#EndFunction")) return DEF_END_FUNCTION;
  if (StartsWithNoCase(line, "#EndSubroutine")) return DEF_END_SUBROUTINE;
  return DEF_NONE;
}

// Opens a definition; answers the error number, 0 when accepted.
int BeginDefinition(BDS *bds, const char *line, DefinitionLine kind, uint32_t read_pos) {
  bool function = kind == DEF_FUNCTION;
  if (bds->funcs.in_udf_definition)
    return function ? kMsgCannotHaveNestedDefineFunction : kMsgCannotHaveNestedDefineSubroutine;
  if (bds->funcs.udf_count >= uint32_t(kUdfMax)) return kMsgMaximumNumberUserDefinedFunctionsExceeded;
  int index = int(bds->funcs.udf_count);
  if (!AllocUdfSlot(bds, index)) return kMsgUnableAllocateLockMemoryUserDefined;
  UdfEntry *record = UdfRecord(bds, index);
  const char *header = line + (function ? strlen("#DefineFunction") : strlen("#DefineSubroutine"));
  if (!DefineUdf(bds, header, record))
    return function ? kMsgSyntaxErrorDefineFunctionStatement : kMsgSyntaxErrorDefineSubroutineStatement;
  if (!bds->funcs.udf_skip_definition) {
    lstrcpynA(record->defined_in, bds->run.script_path, sizeof record->defined_in);
    record->body_start = read_pos;
    record->assign_target = -1;
    record->kind = function ? 0 : 1;
    record->body = nullptr;
    record->body_text = nullptr;
  }
  bds->funcs.in_udf_definition = 1;
  return 0;
}

// Closes a definition: the body is copied as it stands, still scrambled,
// with the scrambled terminator for its end position.
int EndDefinition(BDS *bds, DefinitionLine kind, const uint8_t *text, uint32_t read_pos, uint32_t line_length) {
  if (!bds->funcs.in_udf_definition)
    return kind == DEF_END_FUNCTION ? kMsgEndFunctionNoMatchingDefineFunction
                                    : kMsgEndSubroutineNoMatchingDefineSubroutine;
  if (!bds->funcs.udf_skip_definition) {
    UdfEntry *record = UdfRecord(bds, int(bds->funcs.udf_count));
    uint32_t end = read_pos - line_length - 1;
    uint32_t body_length = end > record->body_start ? end - record->body_start : 0;
    HGLOBAL body = GlobalAlloc(GMEM_MOVEABLE, body_length + 1);
    auto *copy = body ? static_cast<uint8_t *>(GlobalLock(body)) : nullptr;
    if (!copy) {
      if (body) GlobalFree(body);
      return kMsgUnableAllocateLockMemoryUserDefined;
    }
    memcpy(copy, text + record->body_start, body_length);
    copy[body_length] = ScrambleByte(0, record->body_start + body_length);
    // Left locked: every call runs the body, and a lock for each would cost
    // more than a short body's lines.
    record->body = body;
    record->body_text = copy;
    record->body_length = body_length;
    ++bds->funcs.udf_count;
    KeywordTablesChanged(bds);
  }
  bds->funcs.in_udf_definition = 0;
  bds->funcs.udf_skip_definition = 0;
  return 0;
}

// The value a line leaves is released; arrays are kept (the result of a
// statement holds no reference of its own).
void ReleaseLoopResult(BDS *bds, ExprCell *result) {
  // An array that nothing else holds dies with the line's value.
  if (result->v.flags & VAL_ARRAY) DropUnheldArray(bds, &result->v);
  ClearValueCell(bds, &result->v, 0, CELL_EXPR | CLEAR_KEEP_ARRAY);
  InitValueCell(bds, &result->v, CELL_EXPR, 0);
}

// Empties the result cell of a line unless a Call or function frame has
// just handed a value back through it.
void ReleaseLineResult(BDS *bds, ExprCell *result) {
  int above = bds->stack.struct_depth;
  if (above >= 0 && above < kMaxStructFrames) {
    const StructFrame &f = bds->stack.struct_stack[above];
    if ((f.id == kFrameCall || f.id == kFrameUdf) && f.slot) return;
  }
  ReleaseLoopResult(bds, result);
}

void PerLineHook(BDS *bds, HGLOBAL buffer, uint32_t line_start) {
  char kind[2] = {bds->funcs.udf_call_depth ? '3' : '2', 0};
  char handle[16], offset[16], assigned[16], state[16];
  uint32_t where = line_start;
  if (bds->funcs.udf_current != -1 && bds->funcs.udf_buffer_active) {
    UdfEntry *entry = UdfRecord(bds, bds->funcs.udf_current);
    if (entry) where += entry->body_start;
  }
  int last = bds->vars.var_segments[bds->vars.cur_segment <= 100 ? bds->vars.cur_segment : 0].last_assigned;
  int top = bds->stack.struct_depth > 0 ? bds->stack.struct_stack[bds->stack.struct_depth - 1].state : 0;
  snprintf(handle, sizeof handle, "%lu", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(buffer)));
  snprintf(offset, sizeof offset, "%lu", static_cast<unsigned long>(where));
  snprintf(assigned, sizeof assigned, "%d", last);
  snprintf(state, sizeof state, "%d", top);
  const char *texts[5] = {kind, handle, offset, assigned, state};
  CallHostHook(bds, -1, texts, 5);
}

}  // namespace

uint32_t ScriptPositionKey(BDS *bds) {
  if (bds->funcs.udf_current != -1 && bds->funcs.udf_buffer_active) {
    UdfEntry *entry = UdfRecord(bds, bds->funcs.udf_current);
    if (entry) return entry->body_start & 0xFF;
  }
  return 0;
}

namespace {

// What the line loop learns about a line while reading it.
struct LineFacts {
  uint32_t length;   // characters copied
  uint32_t hash;     // of the text copied (the prepared lines' check)
  bool percent;      // a percent sign is in it
};

// `settled`: the buffer's text stays what it is for the run (the outermost
// run's buffer or a running function's body), so where its lines lie is
// kept and a line read again is copied without looking for its ends.
// `known`: where the line lies, when the caller looked it up already.
int ReadLine(BDS *bds, char *line, int size, HGLOBAL buffer, uint32_t *line_start, uint32_t *read_pos,
             uint32_t length, LineFacts *facts, bool settled = false, const LineSpan *known = nullptr) {
  // The running buffer is locked for its whole run: a lock for every line
  // would cost more than reading the line.
  bool held = buffer == bds->run.run_buffer && bds->run.run_text;
  auto *text = held ? bds->run.run_text : static_cast<const uint8_t *>(GlobalLock(buffer));
  if (!text) {
    bds->error.err = kMsgExecutionError;  // the run ends by it, a calling script too
    ShowScriptError(bds, nullptr, kMsgUnableLockMemoryMenuBatchFile, kMsgExecutionError, SEVERITY_SEVERE);
    return 0;
  }
  const uint32_t key = ScriptPositionKey(bds);
  const bool spans = settled && held && facts;
  LineSpan span;
  if (known) span = *known;
  if (spans && (known || FindLineSpan(bds, buffer, *read_pos, key, length, &span))) {
    for (uint32_t k = 0, at = span.start; k < span.length; ++k, ++at) line[k] = char(UnscrambleByte(text[at], at + key));
    line[span.length] = 0;
    *line_start = span.start;
    *read_pos = span.next;
    *facts = LineFacts{span.length, span.check.hash, span.check.percent};
    return 1;
  }
  const uint32_t from = *read_pos;
  uint32_t pos = from;
  uint32_t copied = 0;
  const uint32_t limit = uint32_t(size - 2 < kMaxLine ? size - 2 : kMaxLine);
  bool any = false;
  bool ended = false;  // a line of text was read whole, within the limit
  // The text ends at `length` (its terminator) even when the read position
  // lies beyond it: a jump to an offset the buffer does not have (a line
  // that begins with the marker byte of a resolved jump, 0x9E or 0x9F, is
  // taken for one) read on past the end of the block.
  // Blanks and tabs before the first other character are passed over.
  uint8_t c = 0;
  for (;;) {
    if (pos >= length || (c = UnscrambleByte(text[pos], pos + key)) == 0) goto done;
    ++pos;
    any = true;
    if (c == '\n' || c == 26) goto done;
    if (c != ' ' && c != '\t') break;
  }
  *line_start = pos - 1;
  if (limit) line[copied++] = char(c);
  // The copy: byte by byte up to the end of the line, nothing else done on
  // the way (the hash and the percent test run over the copy afterwards, a
  // word at a time).
  ended = true;
  while (copied < limit) {
    if (pos >= length || (c = UnscrambleByte(text[pos], pos + key)) == 0) goto done;
    ++pos;
    if (c == '\n' || c == 26) goto done;
    line[copied++] = char(c);
  }
  ended = false;
  // From the 2049th character on: the blank that CR LF normalisation leaves
  // before LF is dropped; anything else makes the line too long, and the
  // rest of it is read over.
  for (bool too_long = false; pos < length && (c = UnscrambleByte(text[pos], pos + key)) != 0;) {
    ++pos;
    if (c == '\n' || c == 26) break;
    if (!too_long && c == ' ' && UnscrambleByte(text[pos], pos + key) == '\n') continue;
    too_long = true;
    bds->run.pending_line_err = kMsgLineTooLong2048Characters;
  }
done:
  *read_pos = pos;
  if (!held) GlobalUnlock(buffer);
  line[copied] = 0;
  if (facts) {
    LineCheck check = CheckLineText(line, copied);
    *facts = LineFacts{copied, check.hash, check.percent};
    if (spans && ended) KeepLineSpan(bds, buffer, from, key, length, LineSpan{*line_start, copied, pos, check, 0});
  }
  // A zero byte ends the text even before `length` (a file may hold one):
  // nothing read means the end, so the loop cannot stand still on it.
  return any ? 1 : 0;
}

// The locked text of the running function's body when `buffer` is it.
const uint8_t *RunningBodyText(BDS *bds, HGLOBAL buffer) {
  if (bds->funcs.udf_current == -1 || !bds->funcs.udf_buffer_active) return nullptr;
  const UdfEntry *entry = UdfRecord(bds, bds->funcs.udf_current);
  return entry && entry->body == buffer ? entry->body_text : nullptr;
}

// Whether a buffer's text stays what it is for the whole run: the
// outermost run's own buffer and the body of the function running now
// (bodies are freed only together, which changes the keyword epoch).
bool TextSettled(BDS *bds, HGLOBAL buffer) {
  HGLOBAL main = MainRunBuffer(bds);
  if (!main) return false;
  return buffer == main || RunningBodyText(bds, buffer);
}


// Follows the lines that work on the structure stack alone (passed over,
// or structure keywords that evaluate nothing): such a stretch is kept by
// where it began, with the frames and words it read and what it left; the
// next pass that comes there in the same state goes on at its end. Nothing
// is kept while anything watches the lines one by one (the host's per-line
// and per-step hooks, the trace, the step dialog, the debug echo), inside a
// definition, or for a buffer whose text may change under the run.
class StretchTracker {
 public:
  // `settled`: the buffer's text stays what it is for the run
  // (TextSettled), so its stretches are kept.
  StretchTracker(BDS *bds, HGLOBAL buffer, uint32_t length, bool settled)
      : bds_(bds), buffer_(buffer), length_(length), kept_(settled) {}

  // Before the line at *read_pos is read: true when a kept stretch was gone
  // over (the read position is then at its end). `works`: the top frame's
  // states under which the line is known to do more than structure work.
  bool AtLineStart(uint32_t *read_pos, uint16_t works) {
    if (!kept_) return false;
    const int depth = bds_->stack.struct_depth;
    if (depth <= 0 || depth > kMaxOpenFrames || !Unwatched()) {
      tracking_ = false;
      return false;
    }
    if (tracking_) NoteEnd(*read_pos);
    if (works & FrameStateBit(bds_->stack.struct_stack[depth - 1].state)) {
      // This line ends what was followed, as its run would.
      if (tracking_ && have_end_) Keep();
      tracking_ = false;
      return false;
    }
    // The words of the stretch being followed are those it began with: the
    // probe is the start itself then (no copy of its frames on every line).
    SkipStart &now = tracking_ ? probe_ : start_;
    SetProbe(&now, *read_pos);
    int below;
    const SkipEnd *kept = FindSkipStretch(bds_, now, &below);
    if (!kept) {
      if (!tracking_) Begin();
      return false;
    }
    // A kept stretch met while nothing is followed is gone over alone: it
    // ended where the lines did more than structure work, so following it
    // would mostly learn nothing.
    Replay(now.depth, below, *kept, read_pos);
    return true;
  }

  // A line that must not be part of a stretch and did not run as a
  // statement: what was followed is dropped.
  void Drop() { tracking_ = false; }

  // After a line (read from `from`, its text at `line_start`) ran: whether
  // it did structure work alone decides whether the stretch goes on; if
  // not, the stretch up to this line is kept.
  void AfterRun(bool plain, int answer, uint32_t from, uint32_t line_start, uint32_t read_after, uint32_t read_now,
                int depth_before, uint8_t state_before, int16_t id_before) {
    if (!tracking_) return;
    const int depth = bds_->stack.struct_depth;
    if (depth > reach_) reach_ = depth;
    bool clean = plain && answer == 1 && !bds_->error.last_err;
    if (clean && StructureWorkOnly(read_now != read_after, depth_before, state_before, id_before)) {
      int lowest = (depth < depth_before ? depth : depth_before) - 1;
      if (lowest < low_) low_ = lowest;
      last_ = Last{line_start, bds_->run.stmt_class, bds_->run.branch_taken, bds_->run.top_state};
      learnt_ = true;
      return;
    }
    // A line that did more (whatever its answer: a Return, an error) does
    // so whenever its frame is so: no stretch is looked for where it begins.
    if (plain) MarkLineWorks(bds_, buffer_, from, ScriptPositionKey(bds_), length_, state_before);
    if (have_end_) Keep();
    tracking_ = false;
  }

 private:
  struct Last {
    uint32_t line, stmt_class, branch_taken, top_state;
  };

  // Whether the statement just run, begun with its top frame in `state`
  // (of kind `id`), did nothing but structure work: passed over, or a
  // structure keyword that evaluates nothing. Only a loop's end may move
  // the read position (back to the loop's top).
  bool StructureWorkOnly(bool jumped, int depth_before, uint8_t state, int16_t id) const {
    // Above the stretch's depth every frame was opened while passing over
    // (SF_SKIP): nothing there is evaluated, whatever the statement's kind.
    if (depth_before > start_.depth && state == SF_SKIP) return !jumped;
    switch (bds_->run.stmt_class) {
      case CLASS_PASSED_OVER:
      case CLASS_BREAK:
      case CLASS_CONTINUE:
      case CLASS_ELSE: return !jumped;
      // A Case that compares its Switch's value with a number does the
      // same whenever its frame is the same.
      case CLASS_CASE:
        return !jumped && ((state != SF_SEEK && state != SF_CONTINUE) || RunningLineIsConstantCase(bds_));
      case CLASS_SINGLE_LINE: return !jumped && state != SF_RUN;
      // A ForEach's Next walks its collection: not structure work alone.
      case CLASS_END: return id == kFrameIf || id == kFrameElse || id == KW_SWITCH || id == KW_WHILE || id == KW_FOR;
    }
    return false;
  }
  bool Unwatched() const {
    return !(bds_->host.hook_flags & (kHookPerLine | kHookPerStep)) && !bds_->settings.debug_echo &&
           !bds_->debug.debug_step && !bds_->debug.trace_mode && !bds_->funcs.in_udf_definition &&
           !bds_->run.pending_line_err;
  }
  void SetProbe(SkipStart *s, uint32_t read_pos) const {
    s->buffer = buffer_;
    s->length = length_;
    s->from = read_pos;
    s->depth = bds_->stack.struct_depth;
    s->if_state = bds_->run.if_state;
    s->in_loop = bds_->run.in_loop;
    s->gosub_kind = bds_->run.gosub_kind;
  }
  // Following begins at the words just set in start_.
  void Begin() {
    tracking_ = true;
    have_end_ = false;
    learnt_ = false;
    const int depth = start_.depth;
    // The frames a stretch may read, kept from the lowest one up.
    start_.below = depth < kStretchFrames ? depth : kStretchFrames;
    const StructFrame *stack = bds_->stack.struct_stack;
    for (int i = 0; i < start_.below; ++i) start_.frames[i] = stack[depth - start_.below + i];
    low_ = depth - 1;
    reach_ = depth;
  }
  // The line start the loop stands at ends the stretch, when what the lines
  // so far read and left fits an entry.
  void NoteEnd(uint32_t read_pos) {
    const int depth = bds_->stack.struct_depth;
    const int top = reach_ > start_.depth ? reach_ : start_.depth;
    // Frames the lines opened are all closed again at an end: what a stretch
    // leaves are the frames it began with, changed.
    if (!learnt_ || read_pos == start_.from || depth > start_.depth || start_.depth - low_ > start_.below ||
        depth - low_ > kStretchFrames)
      return;
    // The slots above, where the frames of the lines passed over stood,
    // are left as popping them leaves them (the next pass finds them so).
    for (int i = depth; i < top && i < kMaxStructFrames; ++i)
      if (!IsClearedSlot(bds_->stack.struct_stack[i])) return;
    have_end_ = true;
    end_low_ = low_;
    end_.to = read_pos;
    end_.if_state = bds_->run.if_state;
    end_.gosub_kind = bds_->run.gosub_kind;
    end_.in_loop = bds_->run.in_loop;
    end_.depth = depth;
    end_.reach = top;
    for (int i = low_; i < depth; ++i) end_.frames[i - low_] = bds_->stack.struct_stack[i];
    end_.last_line = last_.line;
    end_.stmt_class = last_.stmt_class;
    end_.branch_taken = last_.branch_taken;
    end_.top_state = last_.top_state;
  }
  void Keep() {
    SkipStart s = start_;
    int skipped = start_.below - (start_.depth - end_low_);  // frames kept at Begin that were not read
    s.below = start_.depth - end_low_;
    for (int i = 0; i < s.below; ++i) s.frames[i] = start_.frames[skipped + i];
    KeepSkipStretch(bds_, s, end_);
  }
  // What the lines of a kept stretch would have left.
  void Replay(int depth, int below, const SkipEnd &kept, uint32_t *read_pos) {
    const int low = depth - below;
    StructFrame *stack = bds_->stack.struct_stack;
    for (int i = low; i < kept.depth; ++i) stack[i] = kept.frames[i - low];
    ClearSlotsAboveTop(bds_, kept.depth, kept.reach);
    bds_->stack.struct_depth = kept.depth;
    *read_pos = kept.to;
    bds_->run.if_state = kept.if_state;
    bds_->run.gosub_kind = kept.gosub_kind;
    bds_->run.in_loop = kept.in_loop;
    bds_->run.stmt_class = kept.stmt_class;
    bds_->run.branch_taken = kept.branch_taken;
    bds_->run.top_state = kept.top_state;
    bds_->run.cur_line_offset = kept.last_line;
    bds_->run.cur_line_buffer = buffer_;
    bds_->outcome.final_offset = int32_t(kept.last_line);
    bds_->outcome.final_udf = bds_->funcs.udf_current;
    bds_->outcome.final_buffer = buffer_;
    bds_->error.err = 0;
    bds_->error.last_err = 0;
    bds_->error.force_continue = 0;
    bds_->error.handler_ran = 0;
    bds_->debug.debug_line[0] = 0;
    bds_->parse.addr_of_pending = 0;
    bds_->parse.ole_star = 0;
    bds_->parse.persistent_name = 0;
    bds_->parse.star_name = 0;
    ReleaseLastValue(bds_);
    if (low < low_) low_ = low;
    if (kept.reach > reach_) reach_ = kept.reach;
    last_ = Last{kept.last_line, kept.stmt_class, kept.branch_taken, kept.top_state};
  }

  BDS *bds_;
  HGLOBAL buffer_;
  uint32_t length_;
  // Filled in before they are read (see Begin, SetProbe, NoteEnd and
  // AfterRun): a function's body runs a tracker of its own for every call,
  // and clearing these would cost more than the call's lines.
  SkipStart start_;
  SkipStart probe_;  // a later line's words (its frames are not filled in)
  SkipEnd end_;
  Last last_;
  bool kept_ = false;
  bool tracking_ = false;
  bool have_end_ = false;
  // A line was gone through since the start (stretches gone over alone
  // teach nothing new: they are not kept again).
  bool learnt_ = false;
  int low_ = 0;              // the lowest slot the lines read or changed
  int end_low_ = 0;          // that slot when the end was noted
  int reach_ = 0;            // the deepest the stack went while followed
};

}  // namespace

int ReadScriptLine(BDS *bds, char *line, int size, HGLOBAL buffer, uint32_t *line_start, uint32_t *read_pos,
                   uint32_t length) {
  return ReadLine(bds, line, size, buffer, line_start, read_pos, length, nullptr);
}

int RunScriptBuffer(BDS *bds, ExprCell *result, HGLOBAL buffer, uint32_t length, uint32_t *line_start,
                    uint32_t *read_pos) {
  char line[kLineBuffer];
  int depth_at_entry = bds->stack.struct_depth;
  char *saved_line = bds->run.line;
  bds->run.line = line;
  bds->parse.eval_state = 1;
  int answer = 1;
  // Locked for the run (the lock count is the system's, so a nested run of
  // the same buffer only adds one), unlocked on the one way out below.
  HGLOBAL saved_run_buffer = bds->run.run_buffer;
  const uint8_t *saved_run_text = bds->run.run_text;
  const uint8_t *body_text = RunningBodyText(bds, buffer);
  bds->run.run_text = body_text ? body_text : static_cast<const uint8_t *>(GlobalLock(buffer));
  bds->run.run_buffer = bds->run.run_text ? buffer : nullptr;
  const bool owns_cache = OpenLineCache(bds, buffer);

  LineFacts facts{};
  const bool settled = TextSettled(bds, buffer);
  StretchTracker skips(bds, buffer, length, settled);
  // Where the lines of this buffer lie is kept (see ReadLine).
  const bool spans = settled && bds->run.run_buffer == buffer && bds->run.run_text;
  // Stretches gone over one after the other; a bound, so that the line
  // loop reads a line at least that often whatever the stretches say.
  constexpr int kMaxStretchesInRow = 64;
  int stretches_in_row = 0;
  for (;;) {
    const uint32_t from = *read_pos;
    LineSpan span;
    const bool known = spans && FindLineSpan(bds, buffer, from, ScriptPositionKey(bds), length, &span);
    if (stretches_in_row < kMaxStretchesInRow && skips.AtLineStart(read_pos, known ? span.works : uint16_t(0))) {
      ++stretches_in_row;
      continue;
    }
    stretches_in_row = 0;
    if (!ReadLine(bds, line, sizeof line, buffer, line_start, read_pos, length, &facts, settled, known ? &span : nullptr))
      break;
    const uint32_t read_after = *read_pos;
    *AssignTargetWord(bds) = -1;
    if (!line[0] || line[0] == ';') continue;

    DefinitionLine def = bds->run.pending_line_err ? DEF_NONE : ClassifyDefinition(line);
    if (def != DEF_NONE || bds->run.pending_line_err) skips.Drop();
    if (def != DEF_NONE) {
      int err;
      if (def == DEF_FUNCTION || def == DEF_SUBROUTINE) {
        err = BeginDefinition(bds, line, def, *read_pos);
      } else {
        auto *text = static_cast<const uint8_t *>(GlobalLock(buffer));
        err = text ? EndDefinition(bds, def, text, *read_pos, uint32_t(strlen(line)))
                   : kMsgUnableAllocateLockMemoryUserDefined;
        if (text) GlobalUnlock(buffer);
      }
      if (err) {
        bds->error.err = uint16_t(err);
        lstrcpynA(bds->scratch.err_line, line, kScratchSlot);
        ShowScriptError(bds, nullptr, 0, err, SEVERITY_SEVERE);
        bds->funcs.in_udf_definition = 0;
        answer = 0;
        break;
      }
      continue;
    }
    if (bds->funcs.in_udf_definition) {
      if (bds->run.pending_line_err) break;  // reported at the end
      continue;
    }

    int substituted = 1;
    // A line with no percent sign has nothing to substitute; only a
    // run-time #include line is rewritten.
    bool plain = facts.percent == false && (line[0] != '#' || !(bds->settings.include_bits & kIncludeAtRunTime));
    if (!bds->run.pending_line_err && !plain) {
      substituted = SubstituteVars(bds, line);
      if (substituted == 0) {
        bool skipping = bds->stack.struct_depth > 0 && bds->stack.struct_stack[bds->stack.struct_depth - 1].state != 0;
        if (skipping) {
          bds->error.err = 0;
          substituted = 1;
        } else {
          lstrcpynA(bds->scratch.err_line, line, kScratchSlot);
          ShowScriptError(bds, nullptr, 0, bds->error.err, SEVERITY_SEVERE);
          answer = 0;
          break;
        }
      }
    }

    int stmt = 0;
    if (line[0] == ':') {
      while (line[stmt] && line[stmt] != ' ' && line[stmt] != '\t') ++stmt;
      while (line[stmt] == ' ' || line[stmt] == '\t') ++stmt;
      if (!line[stmt] || line[stmt] == ';') continue;
    }
    if (bds->settings.debug_echo && !bds->quiet.quiet_mode) {
      OutputDebugStringA(">>>>>");
      OutputDebugStringA(line);
      OutputDebugStringA("<<<<<\r\n");
    }
    bds->outcome.final_offset = int32_t(*line_start);
    bds->outcome.final_udf = bds->funcs.udf_current;
    bds->outcome.final_buffer = buffer;
    if (bds->host.hook_flags & kHookPerLine) {
      PerLineHook(bds, buffer, *line_start);
      if (bds->error.err == kRunStopped) {
        answer = 0;
        break;
      }
    }

    // A line whose text came from a substitution is read afresh each time.
    PreparedLineRef outer = substituted == 2 ? UseNoPreparedLine(bds)
                            : plain ? UsePreparedLine(bds, buffer, *line_start, line, facts.length, facts.hash)
                                    : UsePreparedLine(bds, buffer, *line_start, line);
    const int depth_before = bds->stack.struct_depth;
    const StructFrame *top_before = depth_before > 0 ? &bds->stack.struct_stack[depth_before - 1] : nullptr;
    const uint8_t state_before = top_before ? top_before->state : uint8_t(SF_RUN);
    const int16_t id_before = top_before ? top_before->id : int16_t(0);
    const uint32_t started_at = *line_start;
    const uint32_t lines_run = ++bds->run.lines_run;
    answer = ExecuteLine(bds, result, line, stmt, read_pos, *line_start, buffer, length, substituted == 2);
    // Lines run inside this one (an error handler's) leave their own words.
    const bool alone = bds->run.lines_run == lines_run;
    skips.AfterRun(plain && alone, answer, from, started_at, read_after, *read_pos, depth_before, state_before,
                   id_before);
    RestorePreparedLine(bds, outer);
    ReleaseLineResult(bds, result);
    if (answer != 1) break;

    PumpBetweenLines(bds);
    if (bds->error.cancel_flag) {
      if (bds->error.break_key_hit && bds->error.cancel_notify && !(bds->settings.terminate_flags & kTerminateNoBox)) {
        lstrcpynA(bds->scratch.err_line, line, kScratchSlot);
        ShowScriptError(bds, nullptr, 0, kMsgExecutionTerminatedUserRequest, SEVERITY_SEVERE);
        bds->error.break_key_hit = 0;
      }
      answer = 0;
      break;
    }
  }

  if (bds->funcs.in_udf_definition) {
    if (bds->run.pending_line_err) {
      bds->error.err = uint16_t(bds->run.pending_line_err);
      bds->run.pending_line_err = 0;
    } else if (!bds->error.err) {
      bds->error.err = kMsgDefineFunctionSubroutineNoMatchingEndFunctionSubroutine;
    }
    bds->funcs.in_udf_definition = 0;
    lstrcpynA(bds->scratch.err_line, line, kScratchSlot);
    ShowScriptError(bds, nullptr, 0, bds->error.err, SEVERITY_SEVERE);
    answer = 0;
  }
  if (answer == 1) {
    TraceLoopEnd(bds, bds->stack.struct_depth != depth_at_entry);
    if (bds->debug.debug_step && bds->funcs.udf_current < 0) {
      char end[200];
      ShowEndOfJob(bds, end, sizeof end);
    }
    ReleaseLoopResult(bds, &bds->run.last_value);
  }
  bds->outcome.final_result = answer;
  bds->outcome.final_err = bds->error.err;
  bds->outcome.final_offset = int32_t(*line_start);
  bds->outcome.final_udf = bds->funcs.udf_current;
  bds->outcome.final_buffer = buffer;
  bds->run.line = saved_line;
  if (bds->run.run_buffer && !body_text) GlobalUnlock(bds->run.run_buffer);
  bds->run.run_buffer = saved_run_buffer;
  bds->run.run_text = saved_run_text;
  if (owns_cache) CloseLineCache(bds);
  return answer;
}
