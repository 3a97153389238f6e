// The tokenizer and the keyword lookup.
#include "engine/lex/tokenizer.h"
#include <cstdio>
#include <cstring>
#include "engine/core/heap.h"
#include "engine/debug/trace.h"
#include "engine/errors/message_ids.h"
#include "engine/lex/keyword_ids.h"
#include "engine/lex/line_cache.h"
#include "engine/errors/messages.h"
#include "engine/core/udf_entry.h"
#include "engine/core/variables.h"
#include "engine/lex/subscript_member.h"

namespace {

// ---------------------------------------------------------------- characters

// Character classes by byte, taken once from the system (IsCharAlphaA and
// friends answer for the process's ANSI code page) so that the hot loops
// below make no system calls.
enum : uint8_t {
  CC_ALPHA = 1,  // IsCharAlphaA
  CC_ALNUM = 2,  // IsCharAlphaNumericA
  CC_DIGIT = 4,  // 0-9
  CC_LEAD = 8,   // double-byte lead byte
};
uint8_t g_class[256];
uint8_t g_lower[256];  // CharLowerA of the single character
volatile bool g_tables_ready = false;

void BuildCharTables() {
  for (int c = 1; c < 256; ++c) {
    uint8_t k = 0;
    if (IsCharAlphaA(char(c))) k |= CC_ALPHA;
    if (IsCharAlphaNumericA(char(c))) k |= CC_ALNUM;
    if (c >= '0' && c <= '9') k |= CC_DIGIT;
    if (IsDBCSLeadByte(BYTE(c))) k |= CC_LEAD;
    g_class[c] = k;
    char one[2] = {char(c), 0};
    CharLowerBuffA(one, 1);
    g_lower[c] = uint8_t(one[0]);
  }
  g_tables_ready = true;
}
inline void EnsureCharTables() {
  if (!g_tables_ready) BuildCharTables();
}

inline uint8_t Byte(const char *p) { return uint8_t(*p); }
inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }
inline bool IsDigit(char c) { return g_class[uint8_t(c)] & CC_DIGIT; }
inline bool IsAlpha(char c) { return g_class[uint8_t(c)] & CC_ALPHA; }
inline bool IsAlnum(char c) { return g_class[uint8_t(c)] & CC_ALNUM; }
inline bool IsLead(char c) { return g_class[uint8_t(c)] & CC_LEAD; }
// Letters, digits, "@" and "_": what a word is made of.
inline bool IsWordChar(char c) { return IsAlnum(c) || c == '@' || c == '_'; }
inline bool IsQuote(char c) { return c == '"' || c == '\'' || c == '`'; }
inline bool EndsLine(char c) { return c == 0 || c == ';'; }

char *SkipBlanks(char *p) {
  while (IsBlank(*p)) ++p;
  return p;
}

// ---------------------------------------------------------------- keyword tables

QuickLook g_quick_look;
QuickLook g_quick_look_saved;  // as built, for the trace's check
// In word mode a built-in name made of word characters only matches only a
// word of exactly its length, the whole word: such names are found by a
// hash of the word. The other names (with characters such as "?" or "#")
// are listed by first byte and compared one by one.
constexpr int kWordHashSize = 2048;        // a power of two, over three times the table
uint16_t g_word_hash[kWordHashSize];       // record index + 1, 0 empty
uint16_t g_other_names[kBuiltinKeywordCount];
uint16_t g_other_start[129];               // by first byte: range in g_other_names
volatile bool g_quick_look_ready = false;

uint32_t WordHash(const char *lowered, int len) {
  uint32_t h = 2166136261u;
  for (int k = 0; k < len; ++k) h = (h ^ uint8_t(lowered[k])) * 16777619u;
  return h ^ (h >> 13);
}

bool IsWordName(const KeywordEntry &e) {
  if (e.name_len <= 0 || e.name_len > int(sizeof e.name)) return false;
  for (int k = 0; k < e.name_len; ++k)
    if (!IsWordChar(e.name[k])) return false;
  return true;
}

void EnsureQuickLook(BDS *bds) {
  if (g_quick_look_ready) return;
  BuildQuickLook(bds, g_builtin_keywords, kBuiltinKeywordCount, &g_quick_look);
  int others = 0;
  for (int first = 0; first < 128; ++first) {
    g_other_start[first] = uint16_t(others);
    for (int i = g_quick_look.start[first]; i < g_quick_look.end[first]; ++i) {
      const KeywordEntry &e = g_builtin_keywords[i];
      if (!IsWordName(e)) {
        g_other_names[others++] = uint16_t(i);
        continue;
      }
      // The first of equal names is the one a scan in table order finds.
      uint32_t slot = WordHash(e.name, e.name_len) & (kWordHashSize - 1);
      bool seen = false;
      for (; g_word_hash[slot]; slot = (slot + 1) & (kWordHashSize - 1)) {
        const KeywordEntry &o = g_builtin_keywords[g_word_hash[slot] - 1];
        seen = seen || (o.name_len == e.name_len && !memcmp(o.name, e.name, e.name_len));
      }
      if (!seen) g_word_hash[slot] = uint16_t(i + 1);
    }
  }
  g_other_start[128] = uint16_t(others);
  g_quick_look_saved = g_quick_look;
  g_quick_look_ready = true;
}

// The built-in record whose name of word characters is the word of
// `length` bytes at p (compared lower-cased), or -1.
int WordNameAt(const char *p, int length) {
  constexpr int kField = int(sizeof(KeywordEntry::name));
  if (length <= 0 || length > kField) return -1;
  char lowered[kField];
  for (int k = 0; k < length; ++k) lowered[k] = char(g_lower[Byte(p + k)]);
  for (uint32_t slot = WordHash(lowered, length) & (kWordHashSize - 1); g_word_hash[slot];
       slot = (slot + 1) & (kWordHashSize - 1)) {
    const KeywordEntry &e = g_builtin_keywords[g_word_hash[slot] - 1];
    if (e.name_len == length && !memcmp(e.name, lowered, length)) return g_word_hash[slot] - 1;
  }
  return -1;
}

const KeywordEntry *HostTable(const BDS *bds) {
  return static_cast<const KeywordEntry *>(bds->host.host_keyword_table);
}
const KeywordEntry *ExtenderTable(const BDS *bds) {
  return static_cast<const KeywordEntry *>(bds->ext.extender_keyword_table);
}
int ExtenderCount(const BDS *bds) {
  return bds->ext.nNextExtEntry < uint32_t(kExtenderTableSize) ? int(bds->ext.nNextExtEntry) : kExtenderTableSize;
}
const UdfEntry *Udf(const BDS *bds, int index) {
  return index >= 0 && index < int(bds->funcs.udf_count) && index < kUdfMax
             ? static_cast<const UdfEntry *>(bds->funcs.udf_ptrs[index])
             : nullptr;
}
constexpr int kHostTableMax = kHostIdLast - kHostIdBase + 1;
constexpr int kNameField = int(sizeof(KeywordEntry::name));

// Whether the name (len bytes, lower case) stands at p, the text compared
// lower-cased; in word mode the word must end with the name.
inline bool MatchesAt(const char *name, int len, const char *p, bool word_mode) {
  for (int k = 0; k < len; ++k)
    if (g_lower[Byte(p + k)] != uint8_t(name[k])) return false;
  return !(word_mode && IsWordChar(p[len]));
}

// The longest record of table[first, last) that matches at p, as its index,
// or -1 when none is longer than best_len (which it then raises).
int LongestMatch(const KeywordEntry *table, int first, int last, const char *p, bool word_mode, int *best_len) {
  int best = -1;
  for (int i = first; i < last; ++i) {
    int len = table[i].name_len;
    if (len > *best_len && len <= kNameField && MatchesAt(table[i].name, len, p, word_mode)) {
      *best_len = len;
      best = i;
    }
  }
  return best;
}

int HostTableLength(const BDS *bds) {
  const KeywordEntry *table = HostTable(bds);
  int n = 0;
  if (table)
    while (n < kHostTableMax && table[n].name_len) ++n;
  return n;
}

// Whether a name written before "[" holds an array, so that "name[...]."
// is a member access on an element.
bool HoldsArray(BDS *bds, const char *name) {
  int index = lookup_var(bds, name);
  if (index == kNoVar) return false;
  const ValueCell &cell = bds->vars.var_table[index].cell;
  if ((cell.flags & VAL_ARRAY) && cell.text) return true;
  if ((cell.flags & VAL_VARIANT) && (cell.variant.vt & VT_ARRAY)) return true;
  if ((cell.flags & VAL_STRING) && cell.text)
    return IsPointerToArray(bds, reinterpret_cast<const char *>(HeapPtr(bds, cell.text)));
  return false;
}

// A name followed by "." (or by an element subscript and "." on an array)
// is a COM member expression, id 26, whatever the name is.
bool IsDottedName(BDS *bds, const char *p) {
  constexpr int kScan = kVarNameMax + 1;
  char name[kScan + 1];
  int n = 0;
  while (n < kScan && (IsAlnum(p[n]) || p[n] == '_' || (n == 0 && p[n] == '@'))) {
    name[n] = char(g_lower[Byte(p + n)]);
    ++n;
  }
  if (n == 0 || n == kScan) return false;
  if (p[n] == '.') return true;
  if (p[n] != '[' || !IsSubscriptThenDot(p + n)) return false;
  name[n] = 0;
  return HoldsArray(bds, name);
}

// ---------------------------------------------------------------- token scanners

void SetError(BDS *bds, uint16_t number) { bds->error.err = number; }

// A number at prog: digits with at most one "." and one exponent. 0 on error.
bool ScanNumber(BDS *bds) {
  const char *p = bds->lex.prog;
  char *out = bds->lex.token_text;
  int n = 0;
  uint8_t kind = TOK_INTEGER;
  bool dot = false, exponent = false;
  for (; n < kTokenTextMax; ++n) {
    char c = p[n];
    if (IsDigit(c)) {
    } else if (c == '.') {
      if (dot) return SetError(bds, kMsgFPMathIllegalFloatingPointNumber), false;
      if (!IsDigit(p[n + 1]) && !(n > 0 && IsDigit(p[n - 1])))
        return SetError(bds, kMsgUnrecognizableItemFoundLine), false;
      dot = true;
      kind = TOK_FLOAT;
    } else if (c == 'e' || c == 'E') {
      if (exponent) return SetError(bds, kMsgFPMathIllegalFloatingPointNumber3339), false;
      bool signed_digit = (p[n + 1] == '+' || p[n + 1] == '-') && IsDigit(p[n + 2]);
      if (!IsDigit(p[n + 1]) && !signed_digit) return SetError(bds, kMsgUnrecognizableItemFoundLine), false;
      exponent = true;
      kind = TOK_FLOAT;
    } else if ((c == '+' || c == '-') && exponent && (p[n - 1] == 'e' || p[n - 1] == 'E') &&
               IsDigit(p[n + 1])) {
    } else {
      break;
    }
    out[n] = c;
  }
  out[n] = 0;
  bds->lex.prog += n;
  bds->lex.token_kind = kind;
  return true;
}

// A literal in one of the three quote characters; a doubled quote stands
// for one. Runs to the end of the line when the closing quote is missing.
void ScanStringLiteral(BDS *bds) {
  const char *p = bds->lex.prog;
  const char quote = *p++;
  char *out = bds->lex.token_text;
  int n = 0;
  while (*p && n < kTokenTextMax) {
    if (*p == quote) {
      if (p[1] != quote) {
        ++p;
        break;
      }
      out[n++] = quote;
      p += 2;
    } else if (IsLead(*p) && p[1]) {
      if (n + 2 > kTokenTextMax) break;  // the pair stays unread, whole
      out[n++] = *p++;
      out[n++] = *p++;
    } else {
      out[n++] = *p++;
    }
  }
  out[n] = 0;
  bds->lex.prog = const_cast<char *>(p);
  bds->lex.token_kind = TOK_STRING;
}

// The scratch entry 0 takes a name written as *name; bit 7 of its first
// byte keeps it apart from every name the tokenizer looks up.
void PutStarName(BDS *bds, const char *name) {
  VarEntry &scratch = bds->vars.var_table[0];
  memset(scratch.name, 0, sizeof scratch.name);
  strcpy(scratch.name, name);
  scratch.name[0] = char(uint8_t(scratch.name[0]) | 0x80);
}

// The entry of a variable name in the current table, made on first use:
// its index, or kNoVar with err 3097 when the table is full.
int FindOrCreateVariable(BDS *bds, const char *name) {
  VarEntry *table = bds->vars.var_table;
  if (!table) return SetError(bds, 3097), kNoVar;
  int free_entry = -1;
  int found = FindVarKey(bds, name, &free_entry);
  if (found != kNoVar) return found;
  int index = TakeVarEntry(bds, free_entry);
  if (index == kNoVar) return kNoVar;
  VarEntry &entry = table[index];
  memset(&entry, 0, sizeof entry);
  strcpy(entry.name, name);
  entry.cell.integer = -1;
  // A variable whose address is being taken (&name) starts as the integer -1.
  entry.cell.flags = bds->parse.addr_of_pending ? VAL_INT : VAL_UNINIT;
  return index;
}

// A variable name at prog. 0 on error; *var is its entry (kNoVar for a
// name written *name).
bool ScanVariableName(BDS *bds, int *var) {
  const char *p = bds->lex.prog;
  const int limit = bds->parse.persistent_name ? kPersistentNameMax : kVarNameMax;
  int n = 0;
  while (IsAlnum(p[n]) || p[n] == '_' || p[n] == '@' || p[n] == '.') ++n;
  if (n > limit) return SetError(bds, kMsgVariableNameOver30CharsToo3055), false;
  // Name characters are never double-byte, so lowering them one by one is
  // what CharLowerA does to the whole name.
  char name[kVarNameMax + 1];
  for (int k = 0; k < n; ++k) name[k] = char(g_lower[Byte(p + k)]);
  name[n] = 0;
  char *text = bds->lex.token_text;
  if (bds->parse.persistent_name) {
    // The main script's number -1 is written as ffff: "?ffff__" and 25
    // characters would overrun the name field, so such a name is refused.
    int len = snprintf(text, kScratchSlot, "?%02x__%s", unsigned(uint16_t(bds->funcs.udf_current)), name);
    if (len > kVarNameMax) return text[0] = 0, SetError(bds, kMsgVariableNameOver30CharsToo3055), false;
  } else {
    memcpy(text, name, n + 1);
  }
  if (bds->parse.star_name) {
    if (!bds->vars.var_table) return SetError(bds, kMsgMemoryAllocationFailureOutMemoryVariables), false;
    PutStarName(bds, text);
  } else if ((*var = FindOrCreateVariable(bds, text)) == kNoVar) {
    return false;
  }
  bds->lex.prog += n;
  bds->lex.token_kind = TOK_VARIABLE;
  return true;
}

// The text of a dotted member expression, as written: letters, digits,
// "_" and "." ("@" only first), up to the first other character.
void CopyDottedName(BDS *bds) {
  const char *p = bds->lex.prog;
  int n = 0;
  while (n < kTokenTextMax && (IsAlnum(p[n]) || p[n] == '_' || p[n] == '.' || (n == 0 && p[n] == '@'))) {
    bds->lex.token_text[n] = p[n];
    ++n;
  }
  bds->lex.token_text[n] = 0;
  bds->lex.prog += n;
  bds->parse.ole_star = bds->parse.star_name;
}

// The keyword found by lookup_keyword, copied as written.
void TakeKeyword(BDS *bds) {
  int len = KeywordNameLength(bds, bds->lex.delim_type);
  memcpy(bds->lex.token_text, bds->lex.prog, len);
  bds->lex.token_text[len] = 0;
  bds->lex.prog += len;
  bds->lex.token_kind = TOK_KEYWORD;
}

// A "&" is unary (make pointer) after an operator or punctuation other than
// ")" and after no constant: "x = &y", not "a & b".
bool IsUnaryAmpersand(const BDS *bds, const char *p, uint8_t previous_kind) {
  return p[0] == '&' && p[1] != '&' && previous_kind == TOK_KEYWORD && bds->lex.delim_type != KW_RPAREN &&
         KeywordKindOf(bds, bds->lex.delim_type) != KIND_CONSTANT;
}

// Reads the token at prog; 0 when an error was stored. *var is the entry
// of a variable token.
bool ReadToken(BDS *bds, int *var) {
  char *p = bds->lex.prog;
  char c = *p;
  if (EndsLine(c)) {
    bds->lex.token_text[0] = 0;
    return true;
  }
  if (IsDigit(c) || c == '.') return ScanNumber(bds);
  if (IsAlpha(c) || c == '@' || c == '_') {
    if (!lookup_keyword(bds, 1)) return ScanVariableName(bds, var);
    if (bds->lex.delim_type == KW_Q_OLEOBJECT) {
      CopyDottedName(bds);
      bds->lex.token_kind = TOK_KEYWORD;
    } else {
      TakeKeyword(bds);
    }
    return true;
  }
  if (lookup_keyword(bds, 0)) {
    TakeKeyword(bds);
    return true;
  }
  if (IsQuote(c)) {
    ScanStringLiteral(bds);
    return true;
  }
  SetError(bds, kMsgUnrecognizableItemFoundLine);
  return false;
}

// Whether the kind of the word at p depends on a variable's value: a name
// followed by a subscript and "." is a member access on an element when
// the name holds an array (as IsDottedName decides).
bool WordDependsOnValue(const char *p) {
  int n = 0;
  while (n <= kVarNameMax && (IsAlnum(p[n]) || p[n] == '_' || (n == 0 && p[n] == '@'))) ++n;
  return p[n] == '[' && IsSubscriptThenDot(p + n);
}

// The token at prog taken from the running line's prepared form: true when
// it was (token set, prog past it). A variable whose recorded entry no
// longer holds its name is looked up (made anew when it was dropped) and
// the entry recorded again.
bool ReplayToken(BDS *bds, PreparedToken *token) {
  char *p = bds->lex.prog;
  int len = token->end - token->start;
  char *text = bds->lex.token_text;
  if (token->kind != TOK_VARIABLE) {
    for (int k = 0; k < len; ++k) text[k] = p[k];  // a few bytes: no call
    text[len] = 0;
    if (token->kind == TOK_KEYWORD) bds->lex.delim_type = token->id;
  } else {
    for (int k = 0; k < len; ++k) text[k] = char(g_lower[Byte(p + k)]);
    text[len] = 0;
    const VarEntry *table = bds->vars.var_table;
    if (!table || token->var >= bds->vars.var_count || names_differ(table[token->var].name, text)) {
      int var = FindOrCreateVariable(bds, text);
      if (var == kNoVar) return false;
      token->var = uint16_t(var);
    }
    bds->lex.token_var = token->var;
  }
  bds->lex.token_kind = token->kind;
  bds->lex.prog = p + len;
  return true;
}

// Offers the token just read from start to the running line's prepared
// form: keywords (not member expressions), numbers, and variable names
// whose reading depends on the text and the keyword tables alone.
void RecordToken(BDS *bds, const char *start, int var) {
  uint8_t kind = bds->lex.token_kind;
  if (kind == TOK_KEYWORD) {
    if (bds->lex.delim_type == KW_Q_OLEOBJECT) return;
  } else if (kind == TOK_INTEGER || kind == TOK_FLOAT) {
    return RecordPreparedToken(bds, start, bds->lex.prog, kind, -1, kNoVar);
  } else if (kind != TOK_VARIABLE || var == kNoVar) {
    return;
  }
  if ((IsAlpha(*start) || *start == '@' || *start == '_') && WordDependsOnValue(start)) return;
  RecordPreparedToken(bds, start, bds->lex.prog, kind, bds->lex.delim_type, var);
}

// Length of the source text a variable token was read from: a persistent
// name carries the decoration "?nn__" that the script did not write.
int VariableSourceLength(const char *text) {
  int len = int(strlen(text));
  if (text[0] != '?') return len;
  const char *mark = strstr(text, "__");
  return mark ? len - int(mark + 2 - text) : len;
}

}  // namespace

bool IsVariableNameAt(const char *name, const char *text, int length) {
  EnsureCharTables();
  if (length <= 0 || length >= kVarKeySize) return false;
  for (int k = 0; k < length; ++k)
    if (uint8_t(name[k]) != g_lower[Byte(text + k)]) return false;
  return name[length] == 0;
}

// ---------------------------------------------------------------- QuickLook

void BuildQuickLook(BDS *bds, const KeywordEntry *table, int count, QuickLook *out) {
  memset(out, 0, sizeof *out);
  int previous = 0;
  for (int i = 0; i < count; ++i) {
    const char *name = table[i].name;
    if (table[i].id != i) ShowOrLogMessage(bds, bds->host.hwnd_owner, name, "FNP983", MB_OK | MB_ICONSTOP);
    int c = Byte(name);
    if (c > 0x7F) continue;
    if (c < previous) {
      ShowOrLogMessage(bds, bds->host.hwnd_owner, name, "FSOP782", MB_OK | MB_ICONSTOP);
    } else if (c > previous) {
      for (int x = previous + 1; x <= c; ++x) out->start[x] = uint16_t(i);
      for (int x = previous; x < c; ++x) out->end[x] = uint16_t(i);
      previous = c;
    }
  }
  for (int x = previous + 1; x < 128; ++x) out->start[x] = uint16_t(count);
  for (int x = previous; x < 128; ++x) out->end[x] = uint16_t(count);
}

// ---------------------------------------------------------------- lookup

QuickLookState CheckQuickLook() {
  if (!g_quick_look_ready) return QUICK_LOOK_NOT_READY;
  return memcmp(&g_quick_look, &g_quick_look_saved, sizeof g_quick_look) ? QUICK_LOOK_DAMAGED : QUICK_LOOK_OKAY;
}

int lookup_keyword(BDS *bds, int word_mode) {
  if (bds->debug.trace_options & kTraceLookup) DumpKeywordLookup(bds);
  EnsureCharTables();
  EnsureQuickLook(bds);
  const char *p = bds->lex.prog;
  if (word_mode && IsDottedName(bds, p)) {
    bds->lex.delim_type = KW_Q_OLEOBJECT;
    return 1;
  }
  // Each table is searched only when the ones before it found nothing:
  // built-ins win over user-defined functions, which win over extender
  // functions, which win over the host's, whatever the lengths.
  int best_len = 0, found = -1;
  uint8_t first = g_lower[Byte(p)];
  if (first < 128 && word_mode) {
    int word_length = 0;
    while (IsWordChar(p[word_length])) ++word_length;
    found = WordNameAt(p, word_length);
    if (found >= 0) best_len = word_length;
    // A longer name with other characters wins, the first of them in table
    // order; one of the word's own length cannot match.
    for (int k = g_other_start[first]; k < g_other_start[first + 1]; ++k) {
      int i = g_other_names[k];
      int len = g_builtin_keywords[i].name_len;
      if (len > best_len && len <= kNameField && MatchesAt(g_builtin_keywords[i].name, len, p, true)) {
        best_len = len;
        found = i;
      }
    }
  } else if (first < 128) {
    found = LongestMatch(g_builtin_keywords, g_quick_look.start[first], g_quick_look.end[first], p, word_mode,
                         &best_len);
  }
  if (found >= 0) {
    bds->lex.delim_type = int16_t(found);
    return 1;
  }
  for (int i = 0; i < int(bds->funcs.udf_count) && i < kUdfMax; ++i) {
    const UdfEntry *udf = Udf(bds, i);
    if (!udf) continue;
    int len = udf->name_length;
    if (len > best_len && len <= kVarNameMax && MatchesAt(udf->name, len, p, word_mode)) {
      best_len = len;
      found = i;
    }
  }
  if (found >= 0) {
    bds->lex.delim_type = int16_t(kUdfIdFirst + found);
    return 1;
  }
  if (ExtenderTable(bds)) {
    found = LongestMatch(ExtenderTable(bds), 0, ExtenderCount(bds), p, word_mode, &best_len);
    if (found >= 0) {
      bds->lex.delim_type = int16_t(kExtenderIdBase + found);
      return 1;
    }
  }
  if (word_mode && HostTable(bds)) {
    found = LongestMatch(HostTable(bds), 0, HostTableLength(bds), p, true, &best_len);
    if (found >= 0) {
      bds->lex.delim_type = int16_t(kHostIdBase + found);
      return 1;
    }
  }
  return 0;
}

// The record of a token id in whichever table holds it, or null (also for
// user-defined functions, which have no KeywordEntry).
static const KeywordEntry *KeywordById(const BDS *bds, int id) {
  if (id >= 0 && id < kBuiltinKeywordCount) return &g_builtin_keywords[id];
  if (id >= kHostIdBase && id <= kHostIdLast && HostTable(bds)) return &HostTable(bds)[id - kHostIdBase];
  if (id >= kExtenderIdBase && id < kExtenderIdBase + ExtenderCount(bds) && ExtenderTable(bds))
    return &ExtenderTable(bds)[id - kExtenderIdBase];
  return nullptr;
}

int KeywordKindOf(const BDS *bds, int id) {
  if (id >= kUdfIdFirst && id <= kUdfIdLast) return KIND_FUNCTION;
  const KeywordEntry *entry = KeywordById(bds, id);
  return entry ? entry->kind & kKindMask : -1;
}

int KeywordNameLength(const BDS *bds, int id) {
  if (id >= kUdfIdFirst && id <= kUdfIdLast) {
    const UdfEntry *udf = Udf(bds, id - kUdfIdFirst);
    return udf ? udf->name_length : 0;
  }
  const KeywordEntry *entry = KeywordById(bds, id);
  return entry && entry->name_len <= kNameField ? entry->name_len : 0;
}

// ---------------------------------------------------------------- tokens

extern "C" void get_token(BDS *bds) {
  EnsureCharTables();
  const uint8_t previous_kind = bds->lex.token_kind;
  bds->lex.token_kind = TOK_END;
  char *start = bds->lex.prog = SkipBlanks(bds->lex.prog);
  // The end of the line, read at least once by every statement: what
  // reading it below does, without looking for a prepared token there.
  if (EndsLine(*start)) {
    bds->lex.token_text[0] = 0;
    bds->parse.addr_of_pending = 0;
    bds->parse.star_name = 0;
    return;
  }
  // A prepared token is read the same whatever came before it, except a
  // single "&" (unary after an operator) and the names read in a special
  // way.
  PreparedToken *prepared = nullptr;
  bool preparable = bds->run.prepared.entry && !(start[0] == '&' && start[1] != '&') && !bds->parse.persistent_name &&
                    !bds->parse.star_name;
  if (preparable && (prepared = PreparedTokenAt(bds, start)) != nullptr) {
    if (!ReplayToken(bds, prepared)) return;
    bds->parse.addr_of_pending = 0;
    return;
  }
  const bool unary_amp = IsUnaryAmpersand(bds, bds->lex.prog, previous_kind);
  int var = kNoVar;
  if (!ReadToken(bds, &var)) return;
  if (var != kNoVar) bds->lex.token_var = uint16_t(var);
  if (preparable) RecordToken(bds, start, var);
  bds->parse.addr_of_pending = unary_amp;
  bds->parse.star_name = 0;
}

extern "C" void get_string_token(BDS *bds) {
  EnsureCharTables();
  bds->lex.token_kind = TOK_END;
  char *p = SkipBlanks(bds->lex.prog);
  bds->lex.prog = p;
  if (EndsLine(*p)) {
    bds->lex.token_text[0] = 0;
    return;
  }
  if (!IsWordChar(*p)) return SetError(bds, kMsgUnrecognizableItemFoundLine);
  int n = 0;
  for (;;) {
    int step = IsLead(p[n]) && p[n + 1] ? 2 : IsWordChar(p[n]) ? 1 : 0;
    if (!step) break;
    if (n + step > kTokenTextMax) return SetError(bds, kMsgCharacterStringTooLong2048Chars);
    memcpy(bds->lex.token_text + n, p + n, step);
    n += step;
  }
  bds->lex.token_text[n] = 0;
  bds->lex.prog = p + n;
  bds->lex.token_kind = TOK_STRING;
  bds->lex.delim_type = kBareWordId;
}

extern "C" void putback(BDS *bds) {
  int len = 0;
  switch (bds->lex.token_kind) {
    case TOK_END:
      return;
    case TOK_KEYWORD:
      // A dotted name is as long as its text, not as "?oleobject".
      len = bds->lex.delim_type == KW_Q_OLEOBJECT ? int(strlen(bds->lex.token_text))
                                              : KeywordNameLength(bds, bds->lex.delim_type);
      break;
    case TOK_VARIABLE:
      len = VariableSourceLength(bds->lex.token_text);
      break;
    default:
      len = int(strlen(bds->lex.token_text));
  }
  bds->lex.prog -= len;
}

// ---------------------------------------------------------------- helpers


namespace {

// After blanks and TABs, a bracketed subscript ("[" ... the matching "]",
// quoted stretches opaque): the address just after its "]", or null.
const char *SkipSubscript(const char *text) {
  const char *p = text;
  while (IsBlank(*p)) ++p;
  if (*p != '[') return nullptr;
  int depth = 1;
  for (p = CharNextA(p); *p; p = CharNextA(p)) {
    char c = *p;
    if (IsQuote(c)) {
      p = CharNextA(p);
      while (*p && *p != c) p = CharNextA(p);
      if (!*p) return nullptr;
    } else if (c == '[') {
      ++depth;
    } else if (c == ']' && --depth == 0) {
      return p + 1;
    }
  }
  return nullptr;
}

}  // namespace

int IsArrayAssignment(const char *text) {
  const char *p = SkipSubscript(text);
  if (!p) return 0;
  while (IsBlank(*p)) ++p;
  return p[0] == '=' && p[1] != '=';
}

namespace {

// Copies at most n bytes of source to target, never half a double-byte
// character; answers the bytes copied.
int CopyWholeChars(char *target, const char *source, int n) {
  EnsureCharTables();
  int k = 0;
  while (k < n && source[k]) {
    if (IsLead(source[k]) && source[k + 1]) {
      if (k + 2 > n) break;
      target[k] = source[k];
      ++k;
    }
    target[k] = source[k];
    ++k;
  }
  target[k] = 0;
  return k;
}

}  // namespace

void xstrncpy(BDS *bds, char *target, const char *source, int size) {
  if (!target || !source) return SetError(bds, kMsgIntErrNULLPointerPassedXstrxxxSubroutines);
  if (size <= 0) return;
  CopyWholeChars(target, source, size - 1);
}

void xstrncat(BDS *bds, char *target, const char *source, int size) {
  if (!target || !source) return SetError(bds, kMsgIntErrNULLPointerPassedXstrxxxSubroutines);
  int have = int(strlen(target));
  if (size - 1 <= have) return;
  CopyWholeChars(target + have, source, size - 1 - have);
}

void xstrncpyW(BDS *bds, wchar_t *target, const wchar_t *source, int size) {
  if (!target || !source) return SetError(bds, kMsgIntErrNULLPointerPassedXstrxxxSubroutines);
  if (size <= 0) return;
  int k = 0;
  for (; k < size - 1 && source[k]; ++k) target[k] = source[k];
  target[k] = 0;
}

void xstrncatW(BDS *bds, wchar_t *target, const wchar_t *source, int size) {
  if (!target || !source) return SetError(bds, kMsgIntErrNULLPointerPassedXstrxxxSubroutines);
  int have = int(wcslen(target));
  if (size - 1 <= have) return;
  xstrncpyW(bds, target + have, source, size - have);
}
