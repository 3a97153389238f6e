// The prepared form of script lines, kept for one run: for each line that
// ran, the tokens read from it by their place in the line (keywords,
// numbers, variable names), each with the keyword or the variable entry it
// resolved to, so that a line that runs
// again (a loop's body, a function's lines, the lines a skipped block passes
// over) is not looked up word by word again.
//
// A prepared line holds no text, only places, kinds and ids: the words are
// taken from the line as it runs. It is found by where the line stands and
// used only while the line's text, as it runs, hashes to what it was when
// it was prepared and the keyword tables (user-defined functions, extender
// and host functions) are as they were: a line rewritten by a jump's
// resolution, a line whose %substitutions% gave another text, or a buffer
// that took the place of another is prepared anew. A variable's entry is a
// guess checked against the table on each use (a function call's own
// table, a dropped or re-made variable).
#pragma once
#include <windows.h>
#include <cstdint>
#include <cstring>
#include "engine/core/bds.h"

// Opens the cache for the outermost run of an instance, the run of
// `buffer`: 1 when this run made it (and so closes it), 0 when a run that
// called this one holds it (or no memory was left: lines then run
// unprepared).
int OpenLineCache(BDS *bds, HGLOBAL buffer);
void CloseLineCache(BDS *bds);

// Makes the line text that is about to run at (buffer, offset) the prepared
// line the tokenizer reads through (its entry found or made anew). Answers
// the one it replaces, to be given back to RestorePreparedLine once the line
// has run (nested runs prepare their own lines meanwhile).
PreparedLineRef UsePreparedLine(BDS *bds, HGLOBAL buffer, uint32_t offset, const char *line);
// What a prepared line is checked by: a hash of its text, and (for the
// line loop, which substitutes only lines that hold one) whether a percent
// sign is in it. Four bytes at a time: the reader runs it over every line.
struct LineCheck {
  uint32_t hash;
  bool percent;
};
inline LineCheck CheckLineText(const char *text, uint32_t length) {
  constexpr uint32_t kPercents = 0x25252525u, kLows = 0x01010101u, kHighs = 0x80808080u;
  uint32_t hash = 2166136261u ^ length, percent = 0, k = 0;
  auto take = [&](uint32_t word) {
    uint32_t x = word ^ kPercents;  // a zero byte where a percent sign stood
    percent |= (x - kLows) & ~x & kHighs;
    hash = (hash ^ word) * 16777619u;
  };
  for (; k + 4 <= length; k += 4) {
    uint32_t word;
    memcpy(&word, text + k, 4);
    take(word);
  }
  if (k < length) {
    uint32_t word = 0;
    memcpy(&word, text + k, length - k);
    take(word | ~0u << 8 * (length - k));  // the bytes beyond the text: no percent signs
  }
  return LineCheck{hash, percent != 0};
}
// The same for a line whose length and check the reader worked out as it
// copied it.
PreparedLineRef UsePreparedLine(BDS *bds, HGLOBAL buffer, uint32_t offset, const char *line, uint32_t length,
                                uint32_t hash);
// A line that must be read afresh (its text came from a substitution).
PreparedLineRef UseNoPreparedLine(BDS *bds);
inline void RestorePreparedLine(BDS *bds, const PreparedLineRef &previous) { bds->run.prepared = previous; }

// The user-defined functions changed (one defined, or all cleared): every
// prepared line is read again. Extender and host tables are compared as
// they stand (their entries only grow while a script runs).
inline void KeywordTablesChanged(BDS *bds) { ++bds->funcs.keyword_epoch; }

// One token of a prepared line: where it begins in the line (after the
// blanks before it) and ends, its kind and keyword id, and for a variable
// the entry its name was last found at.
struct PreparedToken {
  uint16_t start, end;
  int16_t id;
  uint16_t var;
  uint8_t kind;
  uint8_t expr;   // the integer expression that begins here: kExprUntried, kExprNone or its number + 1
  uint8_t tries;  // attempts to compile it that found a token not yet recorded
  uint8_t value;  // a variable's: the token of the kept value assigned to it (as expr)
};
constexpr uint8_t kExprUntried = 0, kExprNone = 0xFF;

// An integer expression of the line, as operations on a small stack (see
// engine/eval/compiled_expr.h): numbers, the line's variable tokens and the
// integer operators. Places and values only, as the tokens: no text.
enum CompiledOpCode : uint8_t { OP_PUSH_NUMBER, OP_PUSH_VARIABLE, OP_BINARY };
struct CompiledOp {
  uint8_t code;
  uint8_t token;   // OP_PUSH_VARIABLE: the variable's token
  int16_t op;      // OP_BINARY: the operator's keyword id
  int32_t value;   // OP_PUSH_NUMBER
};
struct CompiledExpr {
  uint8_t first, count;    // its operations
  uint16_t end;            // where its text ends in the line
  int16_t last_keyword;    // the id of the last keyword token it reads (-1: none)
  uint8_t last_variable;   // the last variable token it reads (kNoToken: none)
  uint8_t last_kind;       // the kind of its last token
  bool parentheses;        // a bracketed part: the evaluator's stack check applies
  bool ends_line;          // nothing follows it on the line
};
constexpr uint8_t kNoToken = 0xFF;
constexpr int kCompiledOps = 40;    // operations kept per line
constexpr int kCompiledExprs = 6;   // expressions kept per line

// A prepared line's entry; here, so that the tokenizer's look-up of a token
// (every token of every line) is inline.
constexpr int kPreparedTokens = 32;  // tokens kept per line; later ones are read each time
struct PreparedLine {
  HGLOBAL buffer;
  uint32_t offset;
  uint32_t hash;
  uint32_t length;
  uint32_t epoch;             // the keyword tables as they stood: the functions' epoch,
  uint32_t extender_entries;  // the extender functions loaded,
  const void *extender_table; // and the extender and host tables
  const void *host_table;
  uint32_t serial;  // 0: the entry is free
  uint8_t count;
  uint8_t next;     // where the token after the last one replayed is likely to be
  uint16_t uses;    // runs of the line since it was prepared, the first not counted
  uint8_t ops_used, exprs_used;
  PreparedToken tokens[kPreparedTokens];
  CompiledOp ops[kCompiledOps];
  CompiledExpr exprs[kCompiledExprs];
};

// Whether the keyword tables are as they were when the line was prepared.
inline bool TablesAsPrepared(const BDS *bds, const PreparedLine &line) {
  return line.epoch == bds->funcs.keyword_epoch && line.extender_entries == bds->ext.nNextExtEntry &&
         line.extender_table == bds->ext.extender_keyword_table && line.host_table == bds->host.host_keyword_table;
}

// The entry of the running line when `at` lies in its text. The tables are
// checked again here: a call inside the line (a called file, an extender
// loaded) may have changed them while the line runs.
inline PreparedLine *RunningLine(BDS *bds, const char *at) {
  const PreparedLineRef &ref = bds->run.prepared;
  if (!ref.entry || at < ref.text || at >= ref.text + ref.length) return nullptr;
  auto *line = static_cast<PreparedLine *>(ref.entry);
  return line->serial == ref.serial && TablesAsPrepared(bds, *line) ? line : nullptr;
}

// The tokenizer's side. The token recorded where `at` stands in the line
// running now, or null: not recorded, or no prepared line is in use there.
inline PreparedToken *PreparedTokenAt(BDS *bds, const char *at) {
  PreparedLine *line = RunningLine(bds, at);
  if (!line) return nullptr;
  auto start = uint16_t(at - bds->run.prepared.text);
  // Tokens are mostly read in the order they were recorded.
  if (line->next < line->count && line->tokens[line->next].start == start) return &line->tokens[line->next++];
  for (int k = 0; k < line->count; ++k) {
    if (line->tokens[k].start == start) {
      line->next = uint8_t(k + 1);
      return &line->tokens[k];
    }
  }
  return nullptr;
}
// Whether the running line is "Case" with an integer literal and nothing
// else: what it does depends on its Switch's frame alone.
bool RunningLineIsConstantCase(const BDS *bds);

// Records the token just read from `start` to `end` of the running line
// (nothing when that line is not prepared or its token room is full).
void RecordPreparedToken(BDS *bds, const char *start, const char *end, uint8_t kind, int16_t id, int var);

// Stretches of lines that work on the structure stack alone. Once the line
// loop has gone through a stretch of a buffer's lines that only passed
// statements over or ran structure keywords that evaluate nothing (Else,
// EndIf, EndSwitch, EndWhile and Next of a For, Break, Continue, a Case in
// a running case), the stretch is kept by where it begins and the frames
// and words it read, with what it left; the next pass that begins there in
// the same state takes its end at once: where the read position went (a
// loop's end goes back to its top), the frames and the words as the lines
// left them. Kept only for buffers whose text stays what it was for the
// whole run: the outermost run's own buffer and the bodies of user-defined
// functions (freed only together, which changes the keyword epoch); any
// rewritten line (a resolved jump) forgets every stretch.
inline bool SameFrame(const StructFrame &a, const StructFrame &b) {
  return a.id == b.id && a.resume == b.resume && a.line_offset == b.line_offset && a.buffer == b.buffer &&
         a.udf == b.udf && a.udf_buffer == b.udf_buffer && a.state == b.state &&
         a.saved_in_loop == b.saved_in_loop && a.slot == b.slot && a.temp == b.temp;
}
constexpr int kStretchFrames = 4;  // the frames a stretch may read, from the top down
struct SkipStart {
  HGLOBAL buffer;
  uint32_t length;    // of the buffer's text
  uint32_t from;      // the read position where the stretch begins
  int depth;          // the structure stack's depth
  int32_t if_state;
  uint32_t in_loop;
  uint32_t gosub_kind;
  int below;          // the frames read: slots depth - below .. depth - 1,
  StructFrame frames[kStretchFrames];  // as they were
};
struct SkipEnd {
  uint32_t to;        // the read position of the line after the stretch
  int32_t if_state;   // what the lines left
  uint32_t gosub_kind;
  uint32_t in_loop;
  int depth;
  int reach;          // the slots from depth up to here are empty after
  StructFrame frames[kStretchFrames];  // slots start.depth - start.below .. depth - 1 after
  uint32_t last_line; // the line start of the last line that ran, and what it left
  uint32_t stmt_class;
  uint32_t branch_taken;
  uint32_t top_state;
};
// The outermost run's buffer (none while no cache is open).
HGLOBAL MainRunBuffer(BDS *bds);
// The end of a stretch kept for `start`'s buffer, position, depth and words
// whose frames are the ones on the stack now (*below of them), or null.
// It stays valid until the next stretch is kept.
const SkipEnd *FindSkipStretch(BDS *bds, const SkipStart &start, int *below);
void KeepSkipStretch(BDS *bds, const SkipStart &start, const SkipEnd &end);
// A line of a buffer was rewritten in place.
void ScriptTextRewritten(BDS *bds);

// Where the lines of such a buffer lie (the same buffers, forgotten the
// same way): reading from `from`, the line's text begins at `start` after
// its blanks and is `length` characters long, the next line is read from
// `next`, and its text has the check given. So a line read again is
// unscrambled straight into place, without looking for its ends. Places
// only: no text is kept.
struct LineSpan {
  uint32_t start;
  uint32_t length;
  uint32_t next;
  LineCheck check;
  uint16_t works;  // the top frame's states (bit 1 << state) under which the line did more than structure work
};
inline uint16_t FrameStateBit(uint8_t state) { return uint16_t(1u << (state & 15)); }
// `key` is the scrambling's position key of the buffer, `text_length` the
// end of its text as the run was given it.
bool FindLineSpan(BDS *bds, HGLOBAL buffer, uint32_t from, uint32_t key, uint32_t text_length, LineSpan *span);
void KeepLineSpan(BDS *bds, HGLOBAL buffer, uint32_t from, uint32_t key, uint32_t text_length, const LineSpan &span);
// Marks the kept line read from `from` as one that works with its top
// frame in `state` (LineSpan::works): no stretch is looked for where it
// begins while its frame is so.
void MarkLineWorks(BDS *bds, HGLOBAL buffer, uint32_t from, uint32_t key, uint32_t text_length, uint8_t state);
