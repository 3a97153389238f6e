// The tokenizer: token kinds, literals and their errors, names and their
// length limit, the longest-match keyword lookup and the order of its four
// tables, dotted names, putback, bare words, the bounded copies and the
// first-character index.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "engine/lex/keyword_ids.h"
#include "engine/lex/tokenizer.h"
#include "engine/core/udf_entry.h"
#include "engine/core/variables.h"
#include "tests/support/test_instance.h"

namespace {

// Feeds short script lines to the tokenizer and compares what it returns with lists of expected
// tokens. Line points the instance at a private copy of the text, Next reads one token from it,
// and Tokens repeats that up to the end or the first error. Reading a new name also enters it in
// the variable table, so many tests look there after the line has been read. Flags in bds()->parse
// have to be set between Line and the read they are meant for. The two derived fixtures add the
// user-defined, extender and host name tables, or record message boxes instead of showing them.
struct Token {
  int kind;
  int id;  // delim_type for keywords, else -2
  std::string text;
};

// The id counts as well, so two operators with the same text but different ids would differ.
// Tokens other than keywords carry -2 on both sides, which leaves kind and text to decide.
bool operator==(const Token &a, const Token &b) { return a.kind == b.kind && a.id == b.id && a.text == b.text; }
// GoogleTest finds this operator by argument lookup and prints readable tokens when two lists
// differ, instead of raw bytes.
std::ostream &operator<<(std::ostream &os, const Token &t) {
  return os << "{kind " << t.kind << ", id " << t.id << ", \"" << t.text << "\"}";
}

// The text is the word as the line writes it, not as the keyword table does: If stays If and @TRUE
// stays @TRUE.
Token Kw(int id, const char *text) { return {TOK_KEYWORD, id, text}; }
// Variable names come back in lower case, so the text expected for Abc is abc.
Token Var(const char *text) { return {TOK_VARIABLE, -2, text}; }
Token Int(const char *text) { return {TOK_INTEGER, -2, text}; }
Token Flt(const char *text) { return {TOK_FLOAT, -2, text}; }
Token Str(const char *text) { return {TOK_STRING, -2, text}; }

// The record is zeroed first, so fields not set here are 0. An empty name gives name_len 0, which
// is the mark that ends the host's table. The name is copied without a bound and has to fit the
// field.
KeywordEntry Entry(const char *name, int id = 0, int kind = KIND_FUNCTION) {
  KeywordEntry e{};
  e.id = id;
  e.kind = kind;
  e.name_len = uint16_t(strlen(name));
  strcpy(e.name, name);
  return e;
}

UdfEntry Udf(const char *name) {
  UdfEntry u{};
  strcpy(u.name, name);
  u.name_length = int16_t(strlen(name));
  u.assign_target = -1;
  return u;
}

class TokenizerTest : public ::testing::Test {
 protected:
  TokenizerTest() : instance_(Options()) {}
  // The capacity includes entry 0, which holds no ordinary name, so 64 leaves room for 63
  // variables.
  static TestInstanceOptions Options() {
    TestInstanceOptions o;
    o.var_capacity = 64;
    return o;
  }
  void SetUp() override { ASSERT_TRUE(instance_.ready()); }

  BDS *bds() { return instance_.bds(); }
  // Points prog at a copy of text that lives as long as the test.
  void Line(const char *text) {
    // The assignment may move the string's buffer, so prog is set after it, and a pointer into the
    // line before is no longer valid.
    line_ = text;
    bds()->lex.prog = &line_[0];
    // Resets what the line before left behind, so that its last token and its error cannot
    // influence the first read here.
    bds()->lex.token_kind = TOK_END;
    bds()->error.err = 0;
  }
  // Counts from the start of the current copy, so it is meaningful after a Line call and until the
  // next one.
  size_t Offset() const { return size_t(instance_bds()->lex.prog - line_.data()); }
  const BDS *instance_bds() const { return const_cast<TestInstance &>(instance_).bds(); }
  Token Next() {
    get_token(bds());
    int kind = bds()->lex.token_kind;
    // delim_type is read for keywords alone; the other kinds get a fixed -2, which keeps an id
    // left from an earlier keyword out of the comparison.
    return {kind, kind == TOK_KEYWORD ? bds()->lex.delim_type : -2, bds()->lex.token_text};
  }
  // Every token of the line up to its end (or the first error).
  std::vector<Token> Tokens(const char *text) {
    Line(text);
    std::vector<Token> out;
    // The bound ends the loop even if the tokenizer stops moving forward, so such a fault shows as
    // a wrong list and not as a hang. A test line therefore may have at most 64 tokens.
    for (int guard = 0; guard < 64; ++guard) {
      Token t = Next();
      // The error is tested along with the kind, so a faulty token is left out of the list and the
      // tokens before it remain.
      if (bds()->error.err || t.kind == TOK_END) break;
      out.push_back(t);
    }
    return out;
  }
  // The error the first faulty token of the line stores.
  int ErrorOf(const char *text) {
    // Reads on past good tokens until one fails: in a = $b the error comes with the third token. A
    // line without a fault gives 0.
    Tokens(text);
    return bds()->error.err;
  }
  VarEntry &Entry0(int index) { return bds()->vars.var_table[index]; }

  TestInstance instance_;
  std::string line_;
};

// ---------------------------------------------------------------- kinds

TEST_F(TokenizerTest, TokenKinds) {
  struct Case {
    const char *line;
    std::vector<Token> tokens;
  } cases[] = {
      {"x = 5 + 2.5 * \"s\"", {Var("x"), Kw(KW_ASSIGN, "="), Int("5"), Kw(KW_OP_PLUS, "+"), Flt("2.5"),
                               Kw(KW_OP_MUL, "*"), Str("s")}},
      {"\tIf Abc==@TRUE Then ; a comment", {Kw(KW_IF, "If"), Var("abc"), Kw(KW_OP_EQ, "=="),
                                            Kw(KW_AT_TRUE, "@TRUE"), Kw(KW_THEN, "Then")}},
      {"StrLen(_x1)", {Kw(KW_STRLEN, "StrLen"), Kw(KW_LPAREN, "("), Var("_x1"), Kw(KW_RPAREN, ")")}},
      {"", {}},
      {"   ;only a comment", {}},
      {"a mod b", {Var("a"), Kw(KW_MOD, "mod"), Var("b")}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Tokens(c.line), c.tokens) << c.line;
    EXPECT_EQ(bds()->error.err, 0) << c.line;
    // Tokens has just read the end token, and that state is still in place here. A comment ends
    // the line in the same way as the end of the text.
    EXPECT_EQ(bds()->lex.token_kind, TOK_END) << c.line << ": the line ends with an end token";
  }
}

TEST_F(TokenizerTest, LongestOperatorWins) {
  // If the shortest match won, a<=b would come back as a, <, = and b, four tokens instead of
  // three.
  struct Case {
    const char *line;
    int id;
    const char *op;
  } cases[] = {
      {"a<=b", KW_OP_LE, "<="}, {"a<>b", KW_OP_LTGT, "<>"}, {"a<<b", KW_OP_SHL, "<<"},
      {"a<b", KW_OP_LT, "<"},   {"a**b", KW_OP_POWER, "**"}, {"a::b", KW_DOUBLE_COLON, "::"},
      {"a||b", KW_OP_OR, "||"}, {"a&&b", KW_OP_AND, "&&"},  {"a!=b", KW_OP_NE, "!="},
      {"a>=b", KW_OP_GE, ">="}, {"a>>b", KW_OP_SHR, ">>"},  {"a==b", KW_OP_EQ, "=="},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Tokens(c.line), (std::vector<Token>{Var("a"), Kw(c.id, c.op), Var("b")})) << c.line;
}

// The two halves also show the case rule: STRLEN_ is no keyword because of the underscore and
// comes back as the name strlen_. The @ is part of a word too, so @crlfx becomes a variable and
// not @crlf followed by x.
TEST_F(TokenizerTest, KeywordBeforeVariable) {
  // A word that is a keyword is the keyword; one letter more makes it a name.
  EXPECT_EQ(Tokens("strlen strlenx STRLEN_ @crlf @crlfx"),
            (std::vector<Token>{Kw(KW_STRLEN, "strlen"), Var("strlenx"), Var("strlen_"), Kw(KW_AT_CRLF, "@crlf"),
                                Var("@crlfx")}));
  // "by" and "to" inside longer names stay names.
  EXPECT_EQ(Tokens("for i=1 to toby by 2"),
            (std::vector<Token>{Kw(KW_FOR, "for"), Var("i"), Kw(KW_ASSIGN, "="), Int("1"), Kw(KW_TO, "to"),
                                Var("toby"), Kw(KW_BY, "by"), Int("2")}));
}

// Every built-in name standing alone, written upper-cased, is read as its
// own record, the longest name that matches where several do.
TEST_F(TokenizerTest, EveryBuiltinNameIsFound) {
  for (int id = 0; id < kBuiltinKeywordCount; ++id) {
    const KeywordEntry &e = g_builtin_keywords[id];
    std::string name(e.name, size_t(e.name_len));
    for (char &c : name) c = char(toupper(uint8_t(c)));
    // The blank ends the word, so the lookup has a character after the name to test.
    Line((name + " ").c_str());
    // Calls the lookup directly and not through get_token, so a name that is not found gives -1
    // here and creates no variable.
    int found = lookup_keyword(bds(), 1) ? bds()->lex.delim_type : -1;
    int want = id;
    for (int other = 0; other < kBuiltinKeywordCount; ++other) {
      const KeywordEntry &o = g_builtin_keywords[other];
      if (o.name_len > g_builtin_keywords[want].name_len && o.name_len <= e.name_len &&
          !_strnicmp(o.name, name.c_str(), size_t(o.name_len)) && !isalnum(uint8_t(name[o.name_len])) &&
          name[o.name_len] != '_' && name[o.name_len] != '@')
        want = other;
    }
    // The id found is compared with the record's index, so the order of the table and the
    // numbering of the ids have to stay in step.
    EXPECT_EQ(found, want) << name;
  }
}

TEST_F(TokenizerTest, DisabledKeywordIsStillTheKeyword) {
  // The evaluator reports a disabled function (3472); the tokenizer must not
  // turn it into a variable.
  KeywordEntry &strlen_entry = g_builtin_keywords[KW_STRLEN];
  // The table is global and shared by the tests of this program, so the flag is taken back before
  // the result is compared. Disabling adds a bit to the kind and leaves the rest of it as it was.
  strlen_entry.kind |= kKindDisabled;
  std::vector<Token> tokens = Tokens("strlen");
  strlen_entry.kind &= ~kKindDisabled;
  EXPECT_EQ(tokens, (std::vector<Token>{Kw(KW_STRLEN, "strlen")}));
}

TEST_F(TokenizerTest, UnknownCharacterIs3054) {
  for (const char *line : {"#", "a = $b", "x = 1 \\ 2"}) EXPECT_EQ(ErrorOf(line), 3054) << line;
}

// ---------------------------------------------------------------- numbers

TEST_F(TokenizerTest, Numbers) {
  // The text stays as written, without conversion: 007 keeps its zeros. A point or an exponent
  // makes a float, even in 5. and 1e5. A sign belongs to the number just after the e, so 1e+5 is
  // one token and 1-2 is three. A letter that cannot continue the number starts a new token, which
  // splits 3x in two.
  struct Case {
    const char *line;
    std::vector<Token> tokens;
  } cases[] = {
      {"5.", {Flt("5.")}},
      {".5", {Flt(".5")}},
      {"1e5", {Flt("1e5")}},
      {"2.5E-3", {Flt("2.5E-3")}},
      {"1e+5", {Flt("1e+5")}},
      {"1-2", {Int("1"), Kw(KW_OP_MINUS, "-"), Int("2")}},
      {"12+3", {Int("12"), Kw(KW_OP_PLUS, "+"), Int("3")}},
      {"007", {Int("007")}},
      {"3x", {Int("3"), Var("x")}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Tokens(c.line), c.tokens) << c.line;
    EXPECT_EQ(bds()->error.err, 0) << c.line;
  }
}

TEST_F(TokenizerTest, NumberErrors) {
  // A second point gives 3338 and a second exponent 3339. An exponent without digits, or a point
  // without a digit on either side, gives 3054.
  struct Case {
    const char *line;
    int err;
  } cases[] = {
      {"1..2", 3338}, {"1.2.3", 3338}, {"1e5e3", 3339}, {"1e", 3054},
      {"1e+", 3054},  {"1e-x", 3054},  {".", 3054},     {"x = .e5", 3054},
  };
  for (const Case &c : cases) EXPECT_EQ(ErrorOf(c.line), c.err) << c.line;
}

// ---------------------------------------------------------------- literals

TEST_F(TokenizerTest, StringLiterals) {
  // The opening quote decides which character ends the literal, and that character doubled stands
  // for itself; the other two kinds are plain text inside. In the last row the two closing quotes
  // are such a pair, so the literal has no end and runs to the end of the line, which is not an
  // error.
  struct Case {
    const char *line;
    const char *text;
    const char *rest;  // what follows the literal
  } cases[] = {
      {"\"plain\" x", "plain", " x"},
      {"'single' x", "single", " x"},
      {"`back` x", "back", " x"},
      {"\"say \"\"hi\"\"\" x", "say \"hi\"", " x"},
      {"'it''s' x", "it's", " x"},
      {"`a``b` x", "a`b", " x"},
      {"\"it's `ok`\" x", "it's `ok`", " x"},
      {"\"\" x", "", " x"},
      {"\"no end", "no end", ""},
      {"'trailing ''", "trailing '", ""},
  };
  for (const Case &c : cases) {
    Line(c.line);
    Token t = Next();
    EXPECT_EQ(t, Str(c.text)) << c.line;
    EXPECT_EQ(bds()->error.err, 0) << c.line;
    // Reading stops right behind the closing quote, and the blank after it is left for the next
    // read.
    EXPECT_STREQ(bds()->lex.prog, c.rest) << c.line;
  }
}

TEST_F(TokenizerTest, LongLiteralStopsAt2049Characters) {
  std::string text = "\"" + std::string(2100, 'q') + "\"";
  Line(text.c_str());
  Token t = Next();
  EXPECT_EQ(t.kind, TOK_STRING);
  EXPECT_EQ(t.text.size(), 2049u);
  // The opening quote and 2049 characters make 2050. Of the 2102 characters in the line, 51
  // letters and the closing quote are left over.
  EXPECT_EQ(Offset(), 2050u) << "the rest of the literal stays unread";
}

// ---------------------------------------------------------------- names

TEST_F(TokenizerTest, NameLengthLimit) {
  std::string name30(30, 'n'), name31(31, 'n');
  EXPECT_EQ(Tokens(name30.c_str()), (std::vector<Token>{Var(name30.c_str())}));
  // Entry 0 is reserved, so the first name of a fresh instance gets index 1.
  EXPECT_EQ(lookup_var(bds(), name30.c_str()), 1) << "created in the first free entry";
  EXPECT_EQ(ErrorOf(name31.c_str()), 3055);
  // The name one character over the limit is refused outright: it is neither cut to 30 characters
  // nor entered in the table.
  EXPECT_EQ(lookup_var(bds(), name31.c_str()), kNoVar);
}

TEST_F(TokenizerTest, PersistentNames) {
  struct Case {
    int udf;
    std::string name;
    int err;
    const char *decorated;
  } cases[] = {
      {3, std::string(25, 'p'), 0, "?03__ppppppppppppppppppppppppp"},
      {3, std::string(26, 'p'), 3055, ""},
      {0x2A, "Count", 0, "?2a__count"},
      // The main script is function ffff: "?ffff__" leaves room for 23.
      {-1, std::string(23, 'm'), 0, "?ffff__mmmmmmmmmmmmmmmmmmmmmmm"},
      {-1, std::string(24, 'm'), 3055, ""},
      {-1, std::string(25, 'm'), 3055, ""},
  };
  for (const Case &c : cases) {
    Line(c.name.c_str());
    // The cast turns -1 into the 16 bits ffff, the number that appears in the main script's
    // prefix.
    bds()->funcs.udf_current = int16_t(c.udf);
    bds()->parse.persistent_name = 1;
    get_token(bds());
    // Set back by hand before the checks, because the loop may go on to the next row from there.
    bds()->parse.persistent_name = 0;
    EXPECT_EQ(bds()->error.err, c.err) << c.name;
    if (c.err) continue;
    EXPECT_STREQ(bds()->lex.token_text, c.decorated);
    EXPECT_NE(lookup_var(bds(), c.decorated), kNoVar) << c.decorated;
    // The name in the table is longer than the one in the line: Count has 5 characters and
    // ?2a__count has 10. Stepping back by the longer length would leave the line's start.
    putback(bds());
    EXPECT_EQ(Offset(), 0u) << "putback steps over the name as written: " << c.name;
  }
}

// Being read is enough to create a name: beta stands on the right of the assignment and gets an
// entry as well. Lookups ignore case, so BETA finds beta.
TEST_F(TokenizerTest, NewNameIsCreatedUninitialised) {
  Tokens("Alpha = beta");
  int alpha = lookup_var(bds(), "alpha"), beta = lookup_var(bds(), "BETA");
  ASSERT_NE(alpha, kNoVar);
  ASSERT_NE(beta, kNoVar);
  for (int index : {alpha, beta}) {
    EXPECT_EQ(Entry0(index).cell.flags, uint32_t(VAL_UNINIT));
    EXPECT_EQ(Entry0(index).cell.integer, -1);
  }
  uint16_t count = bds()->vars.var_count;
  Tokens("alpha beta ALPHA");
  EXPECT_EQ(bds()->vars.var_count, count) << "names already there are not created again";
}

// With a, b and c in entries 1 to 3, d takes the freed entry 2 and is not appended, so var_count
// does not grow. A variable's index therefore says nothing about the order of creation once one
// has been dropped.
TEST_F(TokenizerTest, FreeEntryIsReused) {
  Tokens("a b c");
  int b = lookup_var(bds(), "b");
  Entry0(b).cell.flags = 0;  // as a dropped variable leaves it
  strcpy(Entry0(b).name, "");
  uint16_t count = bds()->vars.var_count;
  Tokens("d");
  EXPECT_EQ(lookup_var(bds(), "d"), b);
  EXPECT_EQ(bds()->vars.var_count, count);
}

TEST_F(TokenizerTest, FullTableIs3097) {
  bds()->vars.var_capacity = 4;  // entry 0 and three names
  EXPECT_EQ(Tokens("a b c").size(), 3u);
  EXPECT_EQ(bds()->error.err, 0);
  // The table has indexes 0 to 3, and d would need 4. The count is checked after both refusals,
  // since a count raised by a failed attempt would point past the table.
  EXPECT_EQ(ErrorOf("d"), 3097);
  EXPECT_EQ(bds()->vars.var_count, 4);
  EXPECT_EQ(ErrorOf("e"), 3097) << "later new names are refused too";
  EXPECT_EQ(bds()->vars.var_count, 4);
  // Line has cleared the error, so this shows that a full table hinders new names and not the
  // lookup of old ones.
  EXPECT_EQ(Tokens("a c").size(), 2u) << "existing names still read";
}

TEST_F(TokenizerTest, AddressOfMakesNewVariableMinusOne) {
  // An & after an operator or an opening bracket takes an address; after a name, a closing bracket
  // or a constant it is the binary operator, and && is an operator of its own. The name in each
  // row is new to the table, as the flags tested are those given at creation. The value is -1 in
  // both cases, so the flags alone tell them apart.
  struct Case {
    const char *line;
    const char *name;
    uint32_t flags;
  } cases[] = {
      {"x = &y", "y", VAL_INT},
      {"f(&p1)", "p1", VAL_INT},
      {"a & b", "b", VAL_UNINIT},
      {"(a) & c", "c", VAL_UNINIT},
      {"@true & d", "d", VAL_UNINIT},
      {"x = a && e", "e", VAL_UNINIT},
  };
  for (const Case &c : cases) {
    Tokens(c.line);
    // The last row's && would hide a misread single &, so an error is ruled out before the table
    // is searched.
    ASSERT_EQ(bds()->error.err, 0) << c.line;
    int index = lookup_var(bds(), c.name);
    ASSERT_NE(index, kNoVar) << c.line;
    EXPECT_EQ(Entry0(index).cell.flags, c.flags) << c.line;
    EXPECT_EQ(Entry0(index).cell.integer, -1) << c.line;
  }
  Line("x = &y");
  Next();
  Next();
  Next();
  // The three reads above took x, = and the &. The flag carries the meaning of the & over to the
  // next read, which uses it up.
  EXPECT_EQ(bds()->parse.addr_of_pending, 1) << "after the unary &";
  Next();
  EXPECT_EQ(bds()->parse.addr_of_pending, 0) << "after the name";
}

TEST_F(TokenizerTest, StarNameGoesToScratchEntry) {
  uint16_t count = bds()->vars.var_count;
  Line("Target = 1");
  // Set after Line, in place of the star itself, which is not in the text. The next name read
  // takes the flag.
  bds()->parse.star_name = 1;
  EXPECT_EQ(Next(), Var("target"));
  EXPECT_EQ(bds()->parse.star_name, 0) << "cleared after the name";
  EXPECT_EQ(bds()->vars.var_count, count) << "nothing is created";
  // The first letter is stored with bit 7 set: t is 0x74 and becomes 0xF4. The token text is not
  // marked, so the caller still gets target.
  EXPECT_EQ(uint8_t(Entry0(0).name[0]), uint8_t('t' | 0x80));
  EXPECT_STREQ(Entry0(0).name + 1, "arget");
  EXPECT_EQ(lookup_var(bds(), "target"), kNoVar) << "bit 7 keeps the scratch name apart";
}

// ---------------------------------------------------------------- dotted names

TEST_F(TokenizerTest, DottedNames) {
  // The object and its member come back as a single token with their case kept, unlike a plain
  // variable name. It ends before the bracket, which is read as the next token.
  EXPECT_EQ(Tokens("obj.Name(1)"), (std::vector<Token>{Kw(KW_Q_OLEOBJECT, "obj.Name"), Kw(KW_LPAREN, "("),
                                                       Int("1"), Kw(KW_RPAREN, ")")}));
  // A keyword's name before the dot makes no difference.
  EXPECT_EQ(Tokens("strlen.x"), (std::vector<Token>{Kw(KW_Q_OLEOBJECT, "strlen.x")}));
  Line("*o.a.b = 1");
  // Steps over the star by hand, as star_name tells the tokenizer that one has been read.
  bds()->lex.prog++;
  bds()->parse.star_name = 1;
  EXPECT_EQ(Next(), Kw(KW_Q_OLEOBJECT, "o.a.b"));
  // For a dotted name the star is passed on in ole_star, so the evaluator can tell *o.a.b from
  // o.a.b.
  EXPECT_EQ(bds()->parse.ole_star, 1);
  putback(bds());
  EXPECT_EQ(Offset(), 1u) << "putback steps over the dotted text";
}

TEST_F(TokenizerTest, ElementThenDotNeedsAnArray) {
  // Creates the three names first, because the lookups below have to return an index that exists
  // before a cell is changed.
  Tokens("arr plain vararr");
  ValueCell &array = bds()->vars.var_table[lookup_var(bds(), "arr")].cell;
  array.flags = VAL_ARRAY;
  array.text = 0x1000;  // an array's address; never followed here
  ValueCell &variant = bds()->vars.var_table[lookup_var(bds(), "vararr")].cell;
  variant.flags = VAL_VARIANT;
  // A variant counts as an array through the VT_ARRAY bit in its type, even though the cell itself
  // is not flagged VAL_ARRAY.
  variant.variant.vt = VT_ARRAY | VT_VARIANT;
  Line("arr[1].x");
  // To see the dot the tokenizer has to look past the closing bracket, but it takes just the name:
  // the next read gives the opening bracket.
  EXPECT_EQ(Next(), Kw(KW_Q_OLEOBJECT, "arr"));
  EXPECT_EQ(Next(), Kw(KW_LBRACKET, "["));
  Line("arr[1, \"]\"].x");
  // The bracket in quotes is text and does not close the element; taking it for the end would miss
  // the dot.
  EXPECT_EQ(Next(), Kw(KW_Q_OLEOBJECT, "arr"));
  Line("vararr[0].x");
  EXPECT_EQ(Next(), Kw(KW_Q_OLEOBJECT, "vararr"));
  Line("plain[1].x");
  // The same shape after a name that holds no array is an ordinary variable.
  EXPECT_EQ(Next(), Var("plain"));
  Line("arr[1] .x");
  EXPECT_EQ(Next(), Var("arr")) << "a blank before the dot";
}

// ---------------------------------------------------------------- putback

TEST_F(TokenizerTest, PutbackReturnsToTheToken) {
  // Each line starts with two blanks, so the offset 2 expected below is the token's own start and
  // not the place where reading began.
  const char *lines[] = {"  strlen(", "  <= 1", "  name2 +", "  12.5e3 ", "  @crlf", "  .5"};
  for (const char *line : lines) {
    Line(line);
    Next();
    ASSERT_EQ(bds()->error.err, 0) << line;
    putback(bds());
    EXPECT_EQ(Offset(), 2u) << line;
  }
  Line("");
  Next();
  putback(bds());
  EXPECT_EQ(Offset(), 0u) << "nothing to put back at the end";
}

// ---------------------------------------------------------------- bare words

TEST_F(TokenizerTest, StringTokens) {
  // A bare word takes letters, digits, the underscore and @, and ends before the bracket. Blanks
  // in front of it are skipped. Unlike a variable name it keeps its case and is not looked up.
  Line("  Ab_1@x(rest");
  get_string_token(bds());
  EXPECT_EQ(bds()->lex.token_kind, TOK_STRING);
  EXPECT_EQ(bds()->lex.delim_type, kBareWordId);
  EXPECT_STREQ(bds()->lex.token_text, "Ab_1@x");
  EXPECT_STREQ(bds()->lex.prog, "(rest");

  Line("  ; comment");
  get_string_token(bds());
  EXPECT_EQ(bds()->lex.token_kind, TOK_END);
  EXPECT_EQ(bds()->error.err, 0);

  Line("(x");
  get_string_token(bds());
  // A character that cannot start a word is an error, whereas an empty rest or a comment gives the
  // end token without one.
  EXPECT_EQ(bds()->error.err, 3054);

  // A word of 2049 characters is the longest accepted. One more gives 3053, where a quoted literal
  // of that size is cut and the rest left unread.
  std::string longest(2049, 'w');
  Line(longest.c_str());
  get_string_token(bds());
  EXPECT_EQ(bds()->error.err, 0);
  EXPECT_EQ(strlen(bds()->lex.token_text), 2049u);
  std::string too_long(2050, 'w');
  Line(too_long.c_str());
  get_string_token(bds());
  EXPECT_EQ(bds()->error.err, 3053);
}

// ---------------------------------------------------------------- the four tables

class LookupOrderTest : public TokenizerTest {
 protected:
  void SetUp() override {
    // The base comes first, since it checks that the instance exists before its tables are set.
    TokenizerTest::SetUp();
    // Several words stand in two tables on purpose: strlen is also built in, shared is also
    // user-defined, and both is also an extender name. The id found then tells which table was
    // asked first.
    host_ = {Entry("hostonly"), Entry("shared"), Entry("strlen"), Entry("both"), Entry("")};
    host_.push_back(Entry("afterend"));  // past the terminator: never seen
    extender_ = {Entry("extonly", 10001), Entry("both", 10002), Entry("extudf", 10003)};
    udfs_ = {Udf("myfunc"), Udf("shared"), Udf("extudf")};
    // The instance keeps pointers into these vectors, so nothing may be added to them from here
    // on; the push_back above has to come before data() is taken.
    bds()->host.host_keyword_table = host_.data();
    bds()->ext.extender_keyword_table = extender_.data();
    // The extender table is measured by this count, while the host's has no count and ends at the
    // empty name.
    bds()->ext.nNextExtEntry = uint32_t(extender_.size());
    for (size_t i = 0; i < udfs_.size(); ++i) bds()->funcs.udf_ptrs[i] = &udfs_[i];
    bds()->funcs.udf_count = uint32_t(udfs_.size());
  }
  void TearDown() override {
    // The vectors are destroyed before the base's instance, so the instance must let go of them
    // here. WithoutTablesNamesAreVariables calls this itself and GoogleTest calls it again, so it
    // has to stand being run twice.
    bds()->host.host_keyword_table = nullptr;
    bds()->ext.extender_keyword_table = nullptr;
    bds()->ext.nNextExtEntry = 0;
    bds()->funcs.udf_count = 0;
  }
  std::vector<KeywordEntry> host_, extender_;
  std::vector<UdfEntry> udfs_;
};

TEST_F(LookupOrderTest, BuiltinsThenUdfsThenExtendersThenHost) {
  // The ids are a base plus the position in the table: myfunc is first among the user-defined
  // names and gets kUdfIdFirst + 0. HostOnly matches without regard to case and comes back as
  // written.
  struct Case {
    const char *word;
    int id;
  } cases[] = {
      {"strlen", KW_STRLEN},            // built-in over a host entry of the same name
      {"myfunc", kUdfIdFirst + 0},
      {"shared", kUdfIdFirst + 1},      // user-defined over host
      {"extudf", kUdfIdFirst + 2},      // user-defined over extender
      {"extonly", kExtenderIdBase + 0},
      {"both", kExtenderIdBase + 1},    // extender over host
      {"hostonly", kHostIdBase + 0},
      {"HostOnly", kHostIdBase + 0},
  };
  for (const Case &c : cases) {
    Line(c.word);
    EXPECT_EQ(Next(), Kw(c.id, c.word)) << c.word;
    // Putback has to find the length of a name in whichever table it came from, so it is tried on
    // a word from each.
    putback(bds());
    EXPECT_EQ(Offset(), 0u) << c.word;
  }
  EXPECT_EQ(Tokens("afterend"), (std::vector<Token>{Var("afterend")})) << "the host table ends at name_len 0";
  EXPECT_EQ(Tokens("myfuncs"), (std::vector<Token>{Var("myfuncs")})) << "a name must end the word";
}

TEST_F(LookupOrderTest, KindsOfIds) {
  EXPECT_EQ(KeywordKindOf(bds(), KW_AT_CRLF), KIND_CONSTANT);
  EXPECT_EQ(KeywordKindOf(bds(), kUdfIdFirst + 1), KIND_FUNCTION);
  EXPECT_EQ(KeywordKindOf(bds(), kExtenderIdBase + 1), KIND_FUNCTION);
  // The table has three entries, numbered 0 to 2, so 3 is the first id past the end and must be
  // answered without reading a record.
  EXPECT_EQ(KeywordKindOf(bds(), kExtenderIdBase + 3), -1) << "beyond nNextExtEntry";
  // Entry 3 of the host's table is both, with 4 letters, and entry 2 of the user-defined names is
  // extudf, with 6.
  EXPECT_EQ(KeywordNameLength(bds(), kHostIdBase + 3), 4);
  EXPECT_EQ(KeywordNameLength(bds(), kUdfIdFirst + 2), 6);
}

TEST_F(LookupOrderTest, WithoutTablesNamesAreVariables) {
  TearDown();
  EXPECT_EQ(Tokens("myfunc extonly hostonly"),
            (std::vector<Token>{Var("myfunc"), Var("extonly"), Var("hostonly")}));
}

// ---------------------------------------------------------------- QuickLook

class QuickLookTest : public TokenizerTest {
 protected:
  void SetUp() override {
    TokenizerTest::SetUp();
    // BuildQuickLook reports a bad table in a message box. Recording it lets the tests read
    // caption and text, and keeps a box from waiting for a user.
    instance_.QuietLog("quicklook");
  }
};

TEST_F(QuickLookTest, BuiltinTableIsSound) {
  QuickLook index;
  BuildQuickLook(bds(), g_builtin_keywords, kBuiltinKeywordCount, &index);
  // An empty caption means that no box was asked for; the text is printed to name the faulty
  // record otherwise.
  EXPECT_STREQ(bds()->quiet.msg_buf_caption, "") << "report: " << bds()->quiet.msg_buf_text;
  EXPECT_EQ(index.start['a'], KW_ABOUT);
  EXPECT_EQ(index.start['!'], KW_OP_NOT);
  // The end is one past the last record, so for the last character in use it equals the size of
  // the table.
  EXPECT_EQ(index.end['~'], kBuiltinKeywordCount);
  EXPECT_EQ(index.start['A'], index.end['A']) << "upper case starts nothing";
}

TEST_F(QuickLookTest, RangesAndReports) {
  // A table is sound when its first characters ascend and each id equals the record's index. In
  // the second table b follows c, in the third b has id 7 at index 1; the text reported is the
  // name of the record at fault.
  struct Case {
    std::vector<KeywordEntry> table;
    const char *caption;
    const char *text;
  } cases[] = {
      {{Entry("ab", 0), Entry("ac", 1), Entry("b", 2), Entry("d", 3)}, "", ""},
      {{Entry("ab", 0), Entry("c", 1), Entry("b", 2)}, "FSOP782", "b"},
      {{Entry("ab", 0), Entry("b", 7), Entry("c", 2)}, "FNP983", "b"},
  };
  for (const Case &c : cases) {
    // Emptied for each row, so that what is compared was written by this row's call.
    bds()->quiet.msg_buf_caption[0] = bds()->quiet.msg_buf_text[0] = 0;
    QuickLook index;
    BuildQuickLook(bds(), c.table.data(), int(c.table.size()), &index);
    EXPECT_STREQ(bds()->quiet.msg_buf_caption, c.caption);
    EXPECT_STREQ(bds()->quiet.msg_buf_text, c.text);
  }
  std::vector<KeywordEntry> table = cases[0].table;
  QuickLook index;
  BuildQuickLook(bds(), table.data(), int(table.size()), &index);
  // A range runs from start up to but not including end: a covers records 0 and 1. A character
  // without records gets an empty range where it would stand, so c is 3 to 3, e is 4 to 4 after
  // the last record, and the digit 0 is 0 to 0 before the first.
  struct Range {
    char c;
    int start, end;
  } ranges[] = {{'a', 0, 2}, {'b', 2, 3}, {'c', 3, 3}, {'d', 3, 4}, {'e', 4, 4}, {'0', 0, 0}};
  for (const Range &r : ranges) {
    EXPECT_EQ(index.start[int(r.c)], r.start) << r.c;
    EXPECT_EQ(index.end[int(r.c)], r.end) << r.c;
  }
}

// ---------------------------------------------------------------- helpers

TEST_F(TokenizerTest, ArrayAssignment) {
  // The text begins at the opening bracket, after the array's name, which is why x[1] = 2 is
  // refused. Nested brackets are matched and brackets in quotes ignored. An open quote swallows
  // the rest of the text, so no closing bracket is found, and == is a comparison and not an
  // assignment.
  struct Case {
    const char *text;
    int answer;
  } cases[] = {
      {"[1] = 5", 1},        {" \t[1,2]=x", 1},     {"[a[2]] = 1", 1},    {"[\"]\"] = 1", 1},
      {"['[' ] = 1", 1},     {"[1] == 5", 0},       {"[1] 5", 0},         {"[1", 0},
      {"x[1] = 2", 0},       {"[\"] = 1", 0},       {"", 0},
  };
  for (const Case &c : cases) EXPECT_EQ(IsArrayAssignment(c.text), c.answer) << c.text;
}

TEST_F(TokenizerTest, NamesDiffer) {
  // The answer is just equal or different, not an order as strcmp gives. Case counts, so both
  // names have to be in the same case beforehand.
  EXPECT_EQ(names_differ("abc", "abc"), 0);
  EXPECT_EQ(names_differ("abc", "abd"), 1);
  EXPECT_EQ(names_differ("abc", "ab"), 1);
  EXPECT_EQ(names_differ("Abc", "abc"), 1) << "byte for byte";
}

TEST_F(TokenizerTest, BoundedCopies) {
  // The size is that of the whole buffer with its terminator, for appending too, unlike the count
  // of strncat. hello in 4 becomes hel, and cdef appended to ab in 5 leaves room for 2 characters
  // and gives abcd. A size of 1 leaves an empty text.
  struct Case {
    const char *start;
    const char *source;
    int size;
    bool append;
    const char *result;
  } cases[] = {
      {"", "hello", 10, false, "hello"}, {"", "hello", 4, false, "hel"}, {"xx", "hello", 1, false, ""},
      {"ab", "cdef", 5, true, "abcd"},   {"abcd", "ef", 5, true, "abcd"}, {"ab", "", 9, true, "ab"},
  };
  for (const Case &c : cases) {
    char buffer[16];
    strcpy(buffer, c.start);
    if (c.append) xstrncat(bds(), buffer, c.source, c.size);
    else xstrncpy(bds(), buffer, c.source, c.size);
    EXPECT_STREQ(buffer, c.result) << c.start << " + " << c.source << " in " << c.size;
    wchar_t wide[16], wsource[16];
    // The wide functions take the size in characters and not in bytes, so the same rows and sizes
    // serve for both forms.
    MultiByteToWideChar(CP_ACP, 0, c.start, -1, wide, 16);
    MultiByteToWideChar(CP_ACP, 0, c.source, -1, wsource, 16);
    if (c.append) xstrncatW(bds(), wide, wsource, c.size);
    else xstrncpyW(bds(), wide, wsource, c.size);
    char back[16];
    WideCharToMultiByte(CP_ACP, 0, wide, -1, back, 16, nullptr, nullptr);
    EXPECT_STREQ(back, c.result) << "wide: " << c.start << " + " << c.source;
  }
  EXPECT_EQ(bds()->error.err, 0);
  char buffer[4] = "abc";
  xstrncpy(bds(), buffer, nullptr, 4);
  EXPECT_EQ(bds()->error.err, 3098);
  EXPECT_STREQ(buffer, "abc") << "nothing done";
  // Cleared between the two calls, so that the second 3098 is known to come from the null
  // destination.
  bds()->error.err = 0;
  xstrncatW(bds(), nullptr, L"x", 4);
  EXPECT_EQ(bds()->error.err, 3098);
}

TEST_F(TokenizerTest, BoundedCopyKeepsDoubleByteCharactersWhole) {
  // Needs a double-byte code page; the lead byte is found rather than assumed.
  int lead = 0;
  // Tries the byte values from 0x81 up and keeps the first that the system's code page uses as a
  // lead byte.
  for (int c = 0x81; c < 0x100 && !lead; ++c)
    if (IsDBCSLeadByte(BYTE(c))) lead = c;
  if (!lead) GTEST_SKIP() << "the system code page has no double-byte characters";
  const char source[] = {'a', char(lead), 'A', 'b', 0};
  char buffer[8];
  // Two bytes would fit beside the terminator, but the second is a lead byte without its partner,
  // so the copy stops after a.
  xstrncpy(bds(), buffer, source, 3);  // room for "a" and one byte
  EXPECT_STREQ(buffer, "a");
  xstrncpy(bds(), buffer, source, 4);
  // With size 4 the pair fits whole: a, the lead byte and its second byte make 3, and b is cut
  // off.
  EXPECT_EQ(strlen(buffer), 3u);
}

}  // namespace
