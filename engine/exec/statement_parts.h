// What the statement executor's files share: the statement being run and
// the helpers every statement uses. Internal to the executor.
#pragma once
#include <windows.h>
#include <cstdint>
#include "engine/core/bds.h"
#include "engine/lex/tokenizer.h"

// One statement being executed: its text and the line loop's position words.
struct Statement {
  BDS *bds;
  ExprCell *result;      // the line's value
  char *line;            // the whole line
  int offset;            // where the statement starts in line
  uint32_t *read_pos;    // the line loop's read position; a jump moves it
  uint32_t line_offset;  // the line's offset in buffer
  HGLOBAL buffer;
  uint32_t length;
  int no_resolve;        // the line's text is not the buffer's
  bool skipping;         // the top frame passes statements over
};

// stmt_class: what the statement did, for the trace and the step dialog.
enum StatementClass : uint32_t {
  CLASS_EXPRESSION = 0,   // expression or assignment
  CLASS_SINGLE_LINE = 1,  // Then or Else with a statement on the same line
  CLASS_PASSED_OVER = 2,
  CLASS_WHILE = 3,
  CLASS_END = 4,          // the end of a structure
  CLASS_SWITCH = 5,
  CLASS_BREAK = 6,
  CLASS_CONTINUE = 7,
  CLASS_LOOP = 8,         // For, ForEach, To
  CLASS_JUMP = 9,         // GoSub, Return, handler frames
  CLASS_BLOCK_IF = 10,
  CLASS_ELSE = 11,
  CLASS_CASE = 12,
  CLASS_ELSEIF = 15,
};

inline bool IsKeywordToken(const BDS *bds, int id) {
  return bds->lex.token_kind == TOK_KEYWORD && bds->lex.delim_type == id;
}
inline bool AtLineEnd(const BDS *bds) { return bds->lex.token_kind == TOK_END; }
inline bool IsBlankChar(char c) { return c == ' ' || c == '\t'; }
// The text after blanks and TABs.
inline const char *SkipBlankChars(const char *p) {
  while (IsBlankChar(*p)) ++p;
  return p;
}
// A statement follows on the same line: anything but the end or a comment.
inline bool HasStatementAt(const char *p) {
  p = SkipBlankChars(p);
  return *p && *p != ';';
}

// Stores err unless one is pending; answers 0 for the statement.
int StatementFail(BDS *bds, int err);
// Error 3074 with the hint 9505 in the extended information; answers 0.
int FailExtraText(BDS *bds);
// 0 with 3074 unless the statement's tokens are used up; 1 when they are.
int ExpectLineEnd(BDS *bds);

// Evaluates a condition at the current token (no assignment): 1 with
// *truth 0 or 1, or 0 with err.
int EvalCondition(BDS *bds, int *truth);

// Runs the rest of the line from `rest` as a statement of its own.
int RunRestOfLine(Statement &s, const char *rest);

// The statement groups, each called with the keyword as the current token.
int RunWhile(Statement &s);
int RunFor(Statement &s);
int RunTo(Statement &s, bool loop_back);
int RunForEach(Statement &s);
int RunEndKeyword(Statement &s, int id);
int RunGosub(Statement &s);
int RunReturn(Statement &s);
int RunGoto(Statement &s);
// A statement whose first byte marks a resolved GoTo (0x9F) or GoSub (0x9E):
// true with the target when its four characters name the start of a label
// line of the buffer. Anything else (a text that merely begins with such a
// byte, as a name in code page 1252 may) is an ordinary statement.
bool ResolvedJumpTarget(const Statement &s, const uint8_t *marker, uint32_t *target);
int RunResolvedJump(Statement &s, const uint8_t *marker, uint32_t target);

// Marker bytes of resolved jumps and the text they replace.
constexpr uint8_t kResolvedGoto = 0x9F;
constexpr uint8_t kResolvedGosub = 0x9E;
constexpr int kResolvedLength = 5;  // the marker and four characters of six bits
