// The tokenizer: reads the current line one token at a time at `prog`, finds
// keywords by longest match over the built-in, user-defined, extender and
// host tables, and offers the bounded copies that never split a double-byte
// character.
#pragma once
#include <cstdint>
#include "engine/core/bds.h"
#include "engine/core/variables.h"
#include "engine/lex/keyword_table.h"

// token_kind values.
enum TokenKind : uint8_t {
  TOK_END = 0,       // end of line (NUL or a ";" comment)
  TOK_KEYWORD = 1,   // keyword, operator, constant or function; id in delim_type
  TOK_VARIABLE = 2,  // variable name, lower case, in token_text
  TOK_INTEGER = 3,   // integer literal
  TOK_STRING = 4,    // string literal (quotes removed) or bare word
  TOK_FLOAT = 5,     // float literal
};

// Token id ranges of delim_type beyond the built-in records (id = index).
constexpr int kHostIdBase = 1000;       // host's table, record id - 1000
constexpr int kHostIdLast = 1998;
constexpr int kUdfIdFirst = 4000;       // user-defined function id - 4000
constexpr int kUdfIdLast = 4998;
constexpr int kExtenderIdBase = 10000;  // extender table, record id - 10000
constexpr int kExtenderTableSize = 501;
constexpr int16_t kBareWordId = -1;     // delim_type after get_string_token

constexpr int kTokenTextMax = kScratchSlot - 1;  // characters token_text holds

extern "C" {
// Reads the next token at prog into token_text, token_kind and delim_type and
// moves prog past it; a new variable name gets an entry in the current table.
// Errors (err): 3054, 3055, 3097, 3338, 3339.
void get_token(BDS *bds);
// Reads a bare word (letters, digits, "@", "_") as TOK_STRING with
// delim_type -1. Errors: 3054 (no word at prog), 3053 (2050 characters).
void get_string_token(BDS *bds);
// Moves prog back over the current token (exact for keywords, names and
// numbers; a string literal's quotes are not counted).
void putback(BDS *bds);
}

// Longest-match lookup at prog: built-ins, then user-defined functions, then
// extender functions, then (word mode only) the host's table. word_mode 1
// for names (the match must end the word), 0 for punctuation. 1 with
// delim_type set, or 0 with delim_type untouched.
int lookup_keyword(BDS *bds, int word_mode);

// The KeywordKind of a token id (user-defined functions count as
// KIND_FUNCTION), or -1 for an id no table holds.
int KeywordKindOf(const BDS *bds, int id);
// Name length of a token id's keyword, 0 for an unknown id.
int KeywordNameLength(const BDS *bds, int id);

// 0 when the two names are byte-for-byte equal, 1 otherwise; compares at
// most the 31 bytes a name field holds with its terminator. Inline, with
// no library call: it runs for every variable a line names.
inline int names_differ(const char *a, const char *b) {
  for (int k = 0; k < kVarKeySize; ++k) {
    if (a[k] != b[k]) return 1;
    if (!a[k]) return 0;
  }
  return 0;
}

// Whether the table name `name` is the variable name of `length`
// characters at text, lowered as the tokenizer lowers it.
bool IsVariableNameAt(const char *name, const char *text, int length);

// 1 when the text is a bracketed subscript followed (after blanks) by a
// single "=" (not "==").
int IsArrayAssignment(const char *text);

// Bounded copy and append: at most size - 1 bytes in target, a double-byte
// character that does not fit whole is left out. Null target or source:
// err 3098, nothing done. The W twins count UTF-16 units.
void xstrncpy(BDS *bds, char *target, const char *source, int size);
void xstrncat(BDS *bds, char *target, const char *source, int size);
void xstrncpyW(BDS *bds, wchar_t *target, const wchar_t *source, int size);
void xstrncatW(BDS *bds, wchar_t *target, const wchar_t *source, int size);

// First-character index over a keyword table sorted by first byte: the
// records starting with byte c are [start[c], end[c]). Bytes above 0x7F are
// not indexed.
struct QuickLook {
  uint16_t start[128];
  uint16_t end[128];
};
// Builds the index of table (count records), reporting a record out of
// first-byte order ("FSOP782") or whose id is not its position ("FNP983")
// in a box (or the log in quiet mode); the build goes on after a report.
void BuildQuickLook(BDS *bds, const KeywordEntry *table, int count, QuickLook *out);
// The built-in index as the trace's lookup dump reports it: not built yet,
// equal to the copy saved when it was built, or changed since.
enum QuickLookState { QUICK_LOOK_NOT_READY, QUICK_LOOK_OKAY, QUICK_LOOK_DAMAGED };
QuickLookState CheckQuickLook();
