// Making fuzzed scripts: a base text (a corpus text, a splice of two, or
// generated statements) and one to four mutations of it.
#include "tests/fuzz/script_maker.h"
#include "engine/lex/keyword_table.h"
#include "tests/fuzz/fuzz_random.h"
#include "tests/fuzz/keyword_pool.h"
#include <windows.h>
#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

using Lines = std::vector<std::string>;

// Cuts at each newline and drops it. A final newline adds no empty line, so "a\nb" and "a\nb\n"
// both give two lines, and an empty text gives none. A carriage return stays at the end of its
// line.
Lines SplitLines(const std::string &text) {
  Lines lines;
  size_t start = 0;
  for (;;) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      if (start < text.size()) lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Puts end after every line, the last one too, so a text that is split and joined again always
// ends in a line end, even if it had none.
std::string JoinLines(const Lines &lines, const char *end = "\n") {
  std::string out;
  for (const std::string &l : lines) out += l + end;
  return out;
}

// Variable names: short ones that scripts share, and names at the edges of
// the 30-character key.
const char *const kVarNames[] = {"a", "b", "c", "i", "n", "s", "t", "x", "y", "p", "q", "arr", "total", "_", "a1"};
// Besides the lengths, "A" and "Total" differ only in case from names in kVarNames, and "if" and
// "strlen" put a keyword where a variable is expected.
const char *const kEdgeNames[] = {
    "abcdefghijklmnopqrstuvwxyz0123",    // 30
    "abcdefghijklmnopqrstuvwxyz01234",   // 31: too long
    "abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz", "__x__", "A", "Total", "if", "strlen",
};

// Numbers at and beyond the limits of integers and floats, and malformed ones.
const char *const kNumbers[] = {
    "0", "1", "-1", "2", "7", "255", "256", "65535", "65536", "2147483647", "-2147483648", "2147483648",
    "4294967295", "4294967296", "99999999999999999999", "123456789012345678901234567890", "1e308", "1e309",
    "-1e309", "1.7976931348623157e308", "4.9e-324", "1e-400", "1.", ".5", "0.0", "-0.0", "1e", "1e+", "1e-",
    "1.5.5", "0x10", "1e3000", "00000000000000000001", "3.", "1E5", "1.0e10", "9.99999999999999999999",
};

// String literals: empty, quotes of each kind, percent signs, pointer-like
// texts, control characters and high bytes.
const char *const kStrings[] = {
    "\"\"", "\"a\"", "\"abc\"", "'x'", "`y`", "\"say \"\"hi\"\"\"", "\"%a%\"", "\"%%\"", "\"%\"", "\"%a\"",
    "\"100%%\"", "\"#VAR$PTR#\"", "\"#VAR$PTR#0000000000000000000000000000a\"",
    "\"#VAR$PTR#ffffdeadbeefdeadbeefdeadbeef00x\"", "\"\t\"", "\"\xE9\xFF\x80\"", "\" \"", "\"12\"", "\"-3.5\"",
    "\"1e400\"", "\"*\"", "\"?\"", "\"a,b,c\"", "\"a b c\"",
};

const char *const kBinaryOperators[] = {
    "+", "-", "*", "/", "**", "mod", ":", "==", "!=", "<>", "<", "<=", ">", ">=", "&&", "||", "&", "|",
    "^", "<<", ">>",
};
// Expr sets these directly before their operand, so they can merge with it into another operator:
// "&" before "&a" gives "&&a", and "*" before "*p" gives "**p".
const char *const kUnaryOperators[] = {"-", "!", "~", "+", "&", "*"};

// Builds random script text by recursive descent. It holds no state but a reference to the
// script's random numbers, which the mutations draw from too: r must outlive it, and one draw more
// or less anywhere changes everything that follows for the same seed and index.
class Generator {
 public:
  explicit Generator(FuzzRandom &r) : r_(r) {}

  std::string Var() { return r_.Chance(10) ? r_.Pick(kEdgeNames) : r_.Pick(kVarNames); }

  // Values for the common variables, so that generated lines get past
  // their first name.
  Lines Prelude() {
    Lines out;
    // Arg(3) starts close to the depth limit of Expr, which keeps these first lines short.
    for (const char *name : kVarNames) out.push_back(std::string(name) + " = " + (r_.Chance(50) ? Literal() : Arg(3)));
    return out;
  }

  std::string Literal() {
    // Half of the literals are numbers, a quarter strings and a quarter constants.
    switch (r_.Below(4)) {
      case 0: return r_.Pick(kStrings);
      case 1: return r_.Pick(FuzzConstants()).name;
      default: return r_.Pick(kNumbers);
    }
  }

  std::string Call(int depth) {
    const FuzzKeyword &k = r_.Pick(FuzzCallables());
    // Normally the count is one the function accepts: with 1 required and 2 optional arguments it
    // is 1 to 3. Self-parsing functions state no such range and get 0 to 3.
    int count = k.required == kSelfParsing ? int(r_.Below(4)) : k.required + int(r_.Below(uint32_t(k.optional) + 1));
    if (r_.Chance(10)) count = int(r_.Below(18));  // wrong counts too
    std::string out = k.name + "(";
    for (int i = 0; i < count; ++i) {
      if (i) out += ", ";
      // The depth grows with each level of arguments. Arg hands it on to Expr, so calls within
      // calls reach the limit there and end.
      out += Arg(depth + 1);
    }
    return out + ")";
  }

  // An argument: often a plain value a built-in accepts, so that calls get
  // past their argument checks.
  std::string Arg(int depth) {
    static const char *const plain[] = {"0", "1", "2", "3", "5", "10", "-1", "\"abc\"", "\"a b c\"", "\"\"",
                                        "\" \"", "\",\"", "@tab", "1.5", "2147483647", "-2147483648", "65536",
                                        "100000", "\"\xE4\xF6\xFC\"", "\"a,\"\"b\"\",c\""};
    switch (r_.Below(4)) {
      case 0: return r_.Pick(plain);
      case 1: return Var();
      default: return Expr(depth);
    }
  }

  std::string Expr(int depth = 0) {
    // This ends the recursion: from depth 5 on only a name or a literal comes back. Most cases
    // below lead to Expr again, some of them twice, and have no other bound.
    if (depth > 4) return r_.Chance(50) ? Var() : Literal();
    switch (r_.Below(10)) {
      case 0: return Var();
      case 1: case 2: return Literal();
      case 3: return Expr(depth + 1) + " " + r_.Pick(kBinaryOperators) + " " + Expr(depth + 1);
      case 4: return r_.Pick(kUnaryOperators) + Expr(depth + 1);
      case 5: return "(" + Expr(depth + 1) + ")";
      // Call gets the depth unchanged because it adds the level itself for its arguments.
      case 6: case 7: return Call(depth);
      case 8: return "%" + Var() + "%";
      default: return (r_.Chance(50) ? "&" : "*") + Var();
    }
  }

  // One statement, or a small structure of several lines.
  Lines Statement(int depth = 0) {
    // Drawn once and used throughout the statement, so that a function or label and the lines that
    // refer to it agree on the name.
    std::string v = Var();
    // The first four cases are single lines, so from depth 3 on no new structure opens. A
    // statement at depth 0 thus nests at most three structures.
    switch (r_.Below(depth > 2 ? 4 : 16)) {
      case 0: case 1: return {v + " = " + Expr()};
      case 2: return {Expr()};
      case 3: return {Call(0)};
      case 4: return Wrap({"if " + Expr()}, {"endif"}, depth, r_.Chance(30) ? "else" : nullptr);
      // The step of i belongs to the tail, after the body, so the loop normally ends after 0 to 5
      // rounds. The body may assign i itself, which can change that.
      case 5: return Wrap({"i = 0", "while i < " + std::to_string(r_.Below(6))}, {"i = i + 1", "endwhile"}, depth);
      case 6: return Wrap({"for " + v + " = 1 to " + std::to_string(r_.Below(5))}, {"next"}, depth);
      case 7: return Wrap({"switch " + Expr()}, {"endswitch"}, depth, "case 1");
      case 8: return {"#DefineFunction f" + v + "(" + Var() + ", " + Var() + ")", "return " + Expr(), "#EndFunction",
                      v + " = f" + v + "(" + Expr() + ", " + Expr() + ")"};
      // The goto jumps over the subroutine after the gosub has come back; without it the script
      // would run into the subroutine a second time. With v = "x" the labels are lx and ex.
      case 9: return {"gosub l" + v, "goto e" + v, ":l" + v, v + " = " + Expr(), "return", ":e" + v};
      case 10: return {"Execute " + v + " = " + Expr()};
      case 11: return {"if " + Expr() + " then " + v + " = " + Expr()};
      case 12: return {v + " = " + Expr(), "y = \"%" + v + "%\""};
      case 13: return ForgedPointer(v);
      case 14: return Companion(v);
      default: return {"; " + Expr()};
    }
  }

  // A variable pointer with one character changed (its segment, handle,
  // stamps or name), then read and written through.
  Lines ForgedPointer(const std::string &v) {
    // With at = 5 the script joins characters 1 to 5 - 1 = 4, the replacement, and the text from 5
    // + 1 = 6 on. The subtraction and addition are left in the script's text. An empty replacement
    // shortens the pointer by one character and "zz" lengthens it by one.
    std::string at = std::to_string(1 + r_.Below(40));
    static const char *const with[] = {"\"0\"", "\"f\"", "\"\"", "\"#\"", "\"zz\"", "@tab"};
    return {v + " = 1", "fp = &" + v, "fp = StrSub(fp, 1, " + at + " - 1) : " + r_.Pick(with) + " : StrSub(fp, " + at +
                                           " + 1, -1)",
            "fr = *fp", "*fp = " + Expr(), "fq = ?GetViaPointer(fp)"};
  }

  // A call or an include of the companion file.
  Lines Companion(const std::string &v) {
    std::string name = kCompanionName;
    switch (r_.Below(4)) {
      case 0: return {"#include \"" + name + "\""};
      case 1: return {"#include " + name};
      case 2: return {v + " = Call(\"" + name + "\", " + Arg(1) + ")"};
      default: return {"Call(\"" + name + "\", \"\")", v + " = " + Expr()};
    }
  }

  // Counts statements and not lines, since a single statement may be a whole structure.
  Lines Statements(int count) {
    Lines out;
    for (int i = 0; i < count; ++i) {
      Lines s = Statement();
      out.insert(out.end(), s.begin(), s.end());
    }
    return out;
  }

 private:
  // Puts one random statement between head and tail and, if there is a middle line, a second one
  // after it: "if x", body, "else", body, "endif". For a switch the first body therefore stands
  // before "case 1". Each body goes one level deeper, which is what lets Statement stop.
  Lines Wrap(Lines head, Lines tail, int depth, const char *middle = nullptr) {
    Lines out = head;
    Lines body = Statement(depth + 1);
    out.insert(out.end(), body.begin(), body.end());
    if (middle) {
      out.push_back(middle);
      body = Statement(depth + 1);
      out.insert(out.end(), body.begin(), body.end());
    }
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
  }

  FuzzRandom &r_;
};

// --- mutations: each changes the text in one way.

size_t Spot(FuzzRandom &r, const std::string &text) { return r.Below(uint32_t(text.size() + 1)); }

// Changes 1 to 8 bytes, each by one flipped bit or by a new value. It works on the joined text, so
// a newline can vanish or appear and lines merge or split.
void FlipBytes(FuzzRandom &r, std::string &text) {
  if (text.empty()) return;
  for (uint32_t n = 1 + r.Below(8); n; --n) {
    size_t at = r.Below(uint32_t(text.size()));
    if (r.Chance(50)) text[at] = char(uint8_t(text[at]) ^ uint8_t(1u << r.Below(8)));
    else text[at] = char(r.Below(256));
  }
}

void InsertSpecial(FuzzRandom &r, std::string &text) {
  // Quotes, parentheses, percent signs and other marks that pair up.
  static const char *const marks[] = {"\"", "'", "`", "(", ")", "((", "))", "%", "%%", "%%%", "[", "]", ",", "&",
                                      "*", "?", "@", "#", ":", "::", ";", "\t", "\x1A", "\r", "\xFF", "\\", "="};
  // Spot can also return the text's length, so a mark may go at the very end, and an empty text
  // needs no special case.
  for (uint32_t n = 1 + r.Below(3); n; --n) text.insert(Spot(r, text), r.Pick(marks));
}

void CutLines(FuzzRandom &r, Lines &lines) {
  // Below(0) is 0, which would index an empty vector, hence this test before the draw.
  if (lines.empty()) return;
  size_t at = r.Below(uint32_t(lines.size()));
  if (r.Chance(50)) lines.erase(lines.begin() + long(at));
  else lines[at] = lines[at].substr(0, r.Below(uint32_t(lines[at].size() + 1)));
}

// Copies 1 to 5 neighbouring lines of a random corpus text, fewer at that text's end, and keeps
// their order by inserting the i-th at at + i. The corpus must not be empty, because Pick indexes
// it unchecked; the constructor of ScriptMaker sees to that by adding the seeds.
void SpliceLines(FuzzRandom &r, Lines &lines, const std::vector<std::string> &corpus) {
  Lines other = SplitLines(r.Pick(corpus));
  if (other.empty()) return;
  size_t from = r.Below(uint32_t(other.size())), count = 1 + r.Below(5);
  size_t at = r.Below(uint32_t(lines.size() + 1));
  for (size_t i = 0; i < count && from + i < other.size(); ++i)
    lines.insert(lines.begin() + long(at + i), other[from + i]);
}

void DuplicateLine(FuzzRandom &r, Lines &lines) {
  if (lines.empty()) return;
  size_t at = r.Below(uint32_t(lines.size()));
  // Each copy goes in before the line it repeats, so lines[at] is that same text in the next round
  // as well. One time in ten the range is 1 to 300 copies instead of 1 to 4.
  for (uint32_t n = 1 + r.Below(r.Chance(10) ? 300 : 4); n; --n) lines.insert(lines.begin() + long(at), lines[at]);
}

// Nesting depths around the limits the engine may have: the structure
// stack's 100 frames and the line's room for parentheses.
uint32_t Depth(FuzzRandom &r) {
  static const uint32_t depths[] = {2, 10, 31, 32, 33, 63, 64, 65, 99, 100, 101, 102, 127, 128, 129,
                                    255, 256, 257, 500, 1000, 1023, 1024, 1100};
  return r.Pick(depths);
}

void NestParentheses(FuzzRandom &r, Lines &lines, Generator &g) {
  uint32_t depth = Depth(r);
  // Expr(3) starts near its depth limit, so the nesting comes from the loop below and hardly from
  // the inner expression.
  std::string inner = r.Chance(50) ? g.Literal() : g.Expr(3);
  std::string open, close;
  switch (r.Below(5)) {
    case 0: open = "("; close = ")"; break;
    case 1: open = "-("; close = ")"; break;
    case 2: open = "abs("; close = ")"; break;
    case 3: open = "f("; close = ")"; break;  // a user-defined function or none
    default: open = "1+("; close = ")"; break;
  }
  std::string expr;
  for (uint32_t i = 0; i < depth; ++i) expr += open;
  expr += inner;
  // With depth 10 the unbalanced draw gives 0 to 11 closings: too few, by chance just enough, or
  // one too many.
  uint32_t closing = r.Chance(20) ? r.Below(depth + 2) : depth;  // unbalanced at times
  for (uint32_t i = 0; i < closing; ++i) expr += close;
  lines.insert(lines.begin() + long(r.Below(uint32_t(lines.size() + 1))), g.Var() + " = " + expr);
}

void NestStructures(FuzzRandom &r, Lines &lines, Generator &g) {
  // The larger values of Depth all become 300 here, since each level costs a line of its own and
  // usually another to close it.
  uint32_t depth = std::min<uint32_t>(Depth(r), 300);
  static const char *const opens[][2] = {{"if 1", "endif"},     {"if 0", "endif"},       {"while 0", "endwhile"},
                                          {"for i = 1 to 1", "next"}, {"switch 1", "endswitch"},
                                          {"gosub x", "return"}, {"#DefineFunction g()", "#EndFunction"}};
  // This must stay a reference into opens: the pair's index is worked out below as &pair - opens,
  // which a copy would break.
  const auto &pair = r.Pick(opens);
  Lines nest;
  bool mixed = r.Chance(30);
  std::vector<int> kinds;
  for (uint32_t i = 0; i < depth; ++i) {
    // A mixed nest draws from the first five pairs only and leaves out gosub and the function
    // definition.
    int kind = mixed ? int(r.Below(5)) : int(&pair - opens);
    kinds.push_back(kind);
    nest.push_back(opens[kind][0]);
  }
  nest.push_back(g.Var() + " = " + g.Expr());
  uint32_t closing = r.Chance(20) ? r.Below(depth + 2) : depth;
  // Closes from the innermost level outwards: after "if 1", "while 0", "switch 1" come
  // "endswitch", "endwhile", "endif". The second condition keeps the index in range when closing
  // is depth + 1; the line after the loop then adds the surplus end.
  for (uint32_t i = 0; i < closing && i < kinds.size(); ++i) nest.push_back(opens[kinds[kinds.size() - 1 - i]][1]);
  if (closing > kinds.size()) nest.push_back(r.Chance(50) ? "endif" : "next");
  lines.insert(lines.begin() + long(r.Below(uint32_t(lines.size() + 1))), nest.begin(), nest.end());
}

// A line of about `length` characters in one of the forms that fill a line.
std::string LongLine(FuzzRandom &r, size_t length, Generator &g) {
  std::string v = g.Var();
  std::string line;
  switch (r.Below(9)) {
    // Name, blanks, equals sign and both quotes take v.size() + 5 characters, so the line comes to
    // exactly length: for "a" and 1000 that is 994 times x. The comparison keeps the unsigned
    // subtraction from wrapping.
    case 0: line = v + " = \"" + std::string(length > v.size() + 5 ? length - v.size() - 5 : 0, 'x') + "\""; break;
    // Forms that grow by several characters can overshoot length; this one does so by at most one.
    case 1: line = v + " = 1"; while (line.size() < length) line += "+1"; break;
    case 2: line = v + " = "; while (line.size() < length) line += "a"; break;  // one huge name
    case 3: line = v + " = "; while (line.size() < length) line += "9"; break;  // one huge number
    case 4: line = "; "; while (line.size() < length) line += "comment "; break;
    case 5: line = v + " = \"%a%"; while (line.size() < length) line += "%a%"; line += "\""; break;
    case 6: line = v + " = "; while (line.size() < length) line += "\"ab\":"; line += "\"\""; break;
    case 7: line = v + " = "; while (line.size() < length) line += "StrCat("; break;
    default: line = std::string(length, ' ') + v + " = 1"; break;  // leading blanks
  }
  // Most lines are cut to the exact length, which may take off a closing quote or split a token.
  // The others keep their few characters beyond it.
  if (line.size() > length && r.Chance(70)) line.resize(length);
  return line;
}

void AddLongLine(FuzzRandom &r, Lines &lines, Generator &g) {
  static const size_t lengths[] = {1000, 2000, 2040, 2045, 2046, 2047, 2048, 2049, 2050, 2051, 2052,
                                   2100, 3000, 4095, 4096, 4097, 8192, 70000};
  std::string line = LongLine(r, r.Pick(lengths), g);
  if (r.Chance(40)) {
    // A long value that a later line substitutes or joins past the limit.
    std::string v = g.Var();
    // The value has 500 to 2099 characters, so one use of it fits where two may not: 1200
    // characters become 2400 in "%V%%V%".
    lines.push_back(v + " = \"" + std::string(500 + r.Below(1600), 'y') + "\"");
    static const char *const uses[] = {"z = \"%V%%V%\"", "z = %V% : %V%", "z = V : V : V : V", "z = \"%V%\" : V",
                                       "V = V : V", "z = StrCat(V, V, V)"};
    std::string use = r.Pick(uses);
    // V is a placeholder for the name. The loop ends only because no name that Var can return
    // contains a capital V; adding one to the name lists would make it replace its own output
    // forever.
    for (size_t at; (at = use.find('V')) != std::string::npos;) use.replace(at, 1, v);
    lines.push_back(use);
    // Half of these cases leave out the long line made above, so that the two assignments are
    // tried without it.
    if (r.Chance(50)) return;
  }
  lines.insert(lines.begin() + long(r.Below(uint32_t(lines.size() + 1))), line);
}

void GrowString(FuzzRandom &r, Lines &lines, Generator &g) {
  // Doubling a text until the heap (or the text's length) runs out.
  std::string v = g.Var();
  lines.push_back(v + " = \"0123456789abcdef\"");
  // There are 10 to 29 doublings of 16 characters: 10 would give 16384 characters, and 29 would
  // give 16 * 2^29, over 8 billion. The lines go to the end of the script in one run, so nothing
  // from this call comes between them.
  for (uint32_t n = 10 + r.Below(20); n; --n) lines.push_back(v + " = " + v + " : " + v);
}

void ManyVariables(FuzzRandom &r, Lines &lines) {
  uint32_t count = r.Chance(50) ? 100 + r.Below(200) : 4000 + r.Below(300);
  // The random base makes it unlikely that a second use in the same script assigns the same names
  // again; within one use they are all distinct.
  uint32_t base = r.Below(100000);
  for (uint32_t i = 0; i < count; ++i) lines.push_back("v" + std::to_string(base + i) + " = " + std::to_string(i));
}

void ReplaceToken(FuzzRandom &r, std::string &text, Generator &g) {
  // Overwrites a run of word characters with a keyword, number or name.
  if (text.empty()) return;
  size_t at = r.Below(uint32_t(text.size()));
  // The run is followed forwards only, so a hit inside a word keeps its beginning: in "total",
  // position 2 replaces "tal" and leaves "to". On any other character the run is empty and the new
  // text is inserted. The cast to uint8_t is needed because isalnum takes no negative values,
  // which high bytes would be.
  size_t end = at;
  while (end < text.size() && (isalnum(uint8_t(text[end])) || text[end] == '_' || text[end] == '@')) ++end;
  std::string with;
  switch (r.Below(5)) {
    case 0: with = r.Pick(FuzzKeywords()).name; break;
    case 1: with = r.Pick(kNumbers); break;
    case 2: with = g.Call(2); break;
    case 3: with = r.Pick(FuzzOperators()).name; break;
    default: with = g.Var(); break;
  }
  text.replace(at, end - at, with);
}

void InsertStatements(FuzzRandom &r, Lines &lines, Generator &g) {
  Lines more = g.Statements(1 + int(r.Below(4)));
  lines.insert(lines.begin() + long(r.Below(uint32_t(lines.size() + 1))), more.begin(), more.end());
}

void InsertDefinitionLine(FuzzRandom &r, Lines &lines, Generator &g) {
  static const char *const defs[] = {"#DefineFunction", "#DefineSubroutine", "#EndFunction", "#EndSubroutine",
                                     "#DefineFunction f(", "#DefineFunction f(a,", "#DefineFunction (a)",
                                     "#DefineFunction f(a, a)", "#include \"nosuch.zyl\"", "#DefineFunction f()"};
  // Several of these headers are incomplete, and the additions below may follow a complete one
  // too, so the result is often malformed.
  std::string line = r.Pick(defs);
  if (r.Chance(30)) line += " " + g.Var();
  if (r.Chance(20)) {
    line += "(";
    // Counts down to p1, and q closes the list without a trailing comma: n = 3 gives
    // "p3,p2,p1,q)". There are at most 20 parameters.
    for (uint32_t n = r.Below(20); n; --n) line += "p" + std::to_string(n) + ",";
    line += "q)";
  }
  lines.insert(lines.begin() + long(r.Below(uint32_t(lines.size() + 1))), line);
}

// The text as UTF-16 with its byte-order mark (little- or big-endian), at
// times with an odd last byte or an unpaired surrogate.
std::string ToUtf16(FuzzRandom &r, const std::string &text) {
  // The first call only measures. An empty text gives 0, so the second call is skipped and the
  // result is little more than the byte-order mark.
  int n = MultiByteToWideChar(1252, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring wide(size_t(n), L'\0');
  if (n) MultiByteToWideChar(1252, 0, text.data(), int(text.size()), &wide[0], n);
  // The range is 0xD800 to 0xDFFF, both halves of a surrogate pair, put in place of a single
  // character and therefore without a partner.
  if (r.Chance(20) && !wide.empty()) wide[r.Below(uint32_t(wide.size()))] = wchar_t(0xD800 + r.Below(0x800));
  bool big = r.Chance(30);
  std::string out;
  // Writes one unit in the chosen byte order. The mark goes through it too, so it comes out as FF
  // FE or FE FF to match the text behind it.
  auto put = [&](wchar_t c) {
    uint8_t lo = uint8_t(c), hi = uint8_t(uint16_t(c) >> 8);
    out += char(big ? hi : lo);
    out += char(big ? lo : hi);
  };
  put(wchar_t(0xFEFF));
  for (wchar_t c : wide) put(c);
  if (r.Chance(20)) out += 'x';
  return out;
}

}  // namespace

// The seeds come after the given texts, so the corpus has entries even when none were passed in.
// Make and SpliceLines pick from it without a test.
ScriptMaker::ScriptMaker(std::vector<std::string> corpus) : corpus_(std::move(corpus)) {
  for (const std::string &s : FuzzSeeds()) corpus_.push_back(s);
}

// The result depends only on the corpus with its order, the seed and the index, so a script can be
// made again from these. g refers to r, so base, statements and mutations share one sequence of
// draws.
std::string ScriptMaker::Make(uint64_t seed, uint64_t index) const {
  FuzzRandom r = FuzzRandom::ForScript(seed, index);
  Generator g(r);
  Lines lines;
  // Of 100 scripts about 45 start from one corpus text, 20 from a text with two splices, and 35
  // from generated statements.
  uint32_t base = r.Below(100);
  if (base < 45) {
    lines = SplitLines(r.Pick(corpus_));
  } else if (base < 65) {
    lines = SplitLines(r.Pick(corpus_));
    SpliceLines(r, lines, corpus_);
    SpliceLines(r, lines, corpus_);
  } else {
    if (r.Chance(70)) lines = g.Prelude();
    Lines more = g.Statements(1 + int(r.Below(12)));
    lines.insert(lines.end(), more.begin(), more.end());
  }

  // Only noted during the mutations and applied at the very end, because they all work on
  // single-byte text.
  bool wide = false;
  std::string text;
  // Some scripts stay as they are, so that more of them run to their end.
  for (uint32_t n = r.Chance(15) ? 0 : 1 + r.Below(4); n; --n) {
    uint32_t m = r.Below(100);
    // The bounds are cumulative, so each band is as likely as it is wide: cutting 8 in 100,
    // duplicating 20 - 16 = 4, inserting statements 60 - 46 = 14. Widening one band takes from the
    // next unless all later bounds move along.
    if (m < 8) CutLines(r, lines);
    else if (m < 16) SpliceLines(r, lines, corpus_);
    else if (m < 20) DuplicateLine(r, lines);
    else if (m < 28) NestParentheses(r, lines, g);
    else if (m < 33) NestStructures(r, lines, g);
    else if (m < 42) AddLongLine(r, lines, g);
    else if (m < 44) GrowString(r, lines, g);
    else if (m < 46) ManyVariables(r, lines);
    else if (m < 60) InsertStatements(r, lines, g);
    else if (m < 64) InsertDefinitionLine(r, lines, g);
    else if (m == 64) wide = true;
    else {
      // Text-level mutations work on the joined text.
      text = JoinLines(lines);
      // m is 65 to 99 here, which leaves 11 values for flipping bytes, 12 for special marks and 12
      // for tokens.
      if (m < 76) FlipBytes(r, text);
      else if (m < 88) InsertSpecial(r, text);
      else ReplaceToken(r, text, g);
      // Split again, because the next mutation and the final join start from lines and not from
      // text.
      lines = SplitLines(text);
    }
  }
  text = JoinLines(lines, r.Chance(20) ? "\r\n" : "\n");
  if (r.Chance(3) && !text.empty()) text.resize(r.Below(uint32_t(text.size())));  // cut anywhere
  if (wide) text = ToUtf16(r, text);
  return text;
}

// The two different constants give the header's draws and the companion's text sequences of their
// own, so the companion does not simply repeat the script that Make gives for the same seed and
// index.
std::string ScriptMaker::MakeCompanion(uint64_t seed, uint64_t index) const {
  FuzzRandom r = FuzzRandom::ForScript(seed ^ 0xC011A9E5u, index);
  std::string text = Make(seed ^ 0x5BD1E995u, index);
  std::string bytes;
  for (uint32_t n = r.Below(64); n; --n) bytes += char(r.Below(256));
  // Four of the ten cases return the plain text, so that a call or include often meets an ordinary
  // script.
  switch (r.Below(10)) {
    case 0: return "\x01" + bytes + text;                                  // form 1, no sound header
    case 1: return std::string("\x01\x12\x34\x56\r\n;E") + bytes + text;  // form 1 header, wrong check
    case 2: return std::string("\x01\x12\x34\x56\x78\x9a\x00\x01;E") + text;
    case 3: return "\x02" + bytes + text;                                  // form 2: asks for a code
    case 4: return "\x03" + text;                                          // form 3
    case 5: return bytes;
    default: return text;
  }
}

std::vector<std::string> ListScripts(const std::string &folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((folder + "\\*.zyl").c_str(), &found);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(folder + "\\" + found.cFileName);
    } while (FindNextFileA(h, &found));
    FindClose(h);
  }
  // The search returns names in an order that depends on the file system. Sorting fixes the corpus
  // order, on which the choice of a text by index rests.
  std::sort(names.begin(), names.end());
  return names;
}

bool ReadTextFile(const std::string &path, std::string &text) {
  // Binary mode keeps carriage returns and control characters as they are. If the file cannot be
  // opened, text is left unchanged, since it is cleared only afterwards.
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return false;
  text.clear();
  char buf[4096];
  size_t got;
  while ((got = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, got);
  fclose(f);
  return true;
}

namespace {

// Scripts that change the machine (the registry, the system's parameters,
// IntControl's clock, shutdown, memory and file requests) stay out of the
// corpus: a mutated argument could end the session or damage the prefix.
const char *const kMachineChangers[] = {
    "intcontrol", "regcreatekey", "regdeletekey", "regdelvalue", "regset", "regapp", "regloadhive",
    "regunloadhive", "winparmset", "sysparaminfo",
};

// Searches the whole text for the names without regard to case. A name in a comment, a string or a
// longer word counts as well, so some harmless scripts are left out too.
bool ChangesTheMachine(const std::string &text) {
  std::string lower(text);
  for (char &c : lower) c = char(tolower(uint8_t(c)));
  for (const char *name : kMachineChangers)
    if (lower.find(name) != std::string::npos) return true;
  return false;
}

}  // namespace

// Returns the folder's own scripts in sorted order, then those of each subfolder, at any depth. A
// folder that cannot be searched adds nothing and is no error.
std::vector<std::string> ReadScriptFolder(const std::string &folder) {
  std::vector<std::string> texts;
  std::string text;
  for (const std::string &path : ListScripts(folder))
    if (ReadTextFile(path, text) && !ChangesTheMachine(text)) texts.push_back(text);
  // The script tests stand in one subfolder an area.
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return texts;
  std::vector<std::string> below;
  do {
    // Skipping names with a leading dot leaves out "." and "..", which would otherwise send the
    // recursion back into the same folders without end.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && found.cFileName[0] != '.')
      below.push_back(folder + "\\" + found.cFileName);
  } while (FindNextFileA(h, &found));
  // The subfolder names are gathered first, so the search handle is closed before the recursion
  // opens others.
  FindClose(h);
  std::sort(below.begin(), below.end());
  for (const std::string &sub : below)
    for (std::string &t : ReadScriptFolder(sub)) texts.push_back(std::move(t));
  return texts;
}
