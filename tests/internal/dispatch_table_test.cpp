// The dispatch tables as data: every function keyword has its row in the
// range that serves it, defaults stand only at optional positions, the
// forms and operations agree, and omitted arguments read their defaults.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "dispatch/dispatch_common.h"
#include "engine/eval/evaluator.h"
#include "engine/lex/keyword_ids.h"
#include "tests/support/test_instance.h"

namespace {

const DispatchRange *const kRanges[] = {&kDispatchRange1, &kDispatchRange2, &kDispatchRange3, &kDispatchRange4};

// The keywords with no operation of their own: the COM member call goes
// past the dispatchers, and two names stand in the table without one.
bool HasNoRow(int id) {
  return id == KW_Q_OLEOBJECT || id == KW_Q_DDESERVER || id == KW_UACPROTECTEDDIRECTORY;
}

TEST(DispatchTable, EveryFunctionKeywordHasItsRowInTheRangeThatServesIt) {
  for (int id = 0; id < kBuiltinKeywordCount; ++id) {
    const KeywordEntry &e = g_builtin_keywords[id];
    if ((e.kind & kKindMask) != KIND_FUNCTION) continue;
    int range = DispatchRangeOf(id);
    const DispatchRow *row = FindDispatchRow(*kRanges[range - 1], id);
    if (HasNoRow(id)) {
      EXPECT_EQ(row, nullptr) << e.name;
    } else {
      EXPECT_NE(row, nullptr) << e.name << " has no row in range " << range;
    }
  }
}

TEST(DispatchTable, RowsAreFunctionKeywordsOfTheirOwnRange) {
  for (int r = 0; r < 4; ++r) {
    for (int i = 0; i < kRanges[r]->count; ++i) {
      const DispatchRow &row = kRanges[r]->rows[i];
      ASSERT_GE(row.id, 0);
      ASSERT_LT(row.id, kBuiltinKeywordCount);
      const KeywordEntry &e = g_builtin_keywords[row.id];
      EXPECT_EQ(e.kind & kKindMask, KIND_FUNCTION) << e.name;
      EXPECT_EQ(DispatchRangeOf(row.id), r + 1) << e.name;
      if (i) {
        EXPECT_LT(kRanges[r]->rows[i - 1].id, row.id) << e.name << " out of id order";
      }
    }
  }
}

TEST(DispatchTable, DefaultsStandOnlyAtOptionalPositions) {
  for (const DispatchRange *range : kRanges) {
    for (int i = 0; i < range->count; ++i) {
      const DispatchRow &row = range->rows[i];
      const KeywordEntry &e = g_builtin_keywords[row.id];
      int required = e.counts.required, total = e.counts.required + e.counts.optional;
      for (const ArgDefault &d : row.defaults) {
        if (!d.arg) break;
        EXPECT_GT(d.arg, required) << e.name << " default for a required argument " << int(d.arg);
        EXPECT_LE(d.arg, total) << e.name << " default beyond its arguments " << int(d.arg);
        if (d.text) {
          EXPECT_NE(d.wide, nullptr) << e.name;
        }
      }
    }
  }
}

TEST(DispatchTable, TwoOperationsGoWithAFormAndOneWithout) {
  for (const DispatchRange *range : kRanges) {
    for (int i = 0; i < range->count; ++i) {
      const DispatchRow &row = range->rows[i];
      const char *name = g_builtin_keywords[row.id].name;
      ASSERT_NE(row.op.run, nullptr) << name;
      EXPECT_EQ(row.op_wide.run != nullptr, row.form != DF_ONE) << name;
    }
  }
}

// What an adapter may read of argument n: its integer needs an integer
// code, its float the float code, its ANSI or wide text a code that gives
// that width (or lets the call decide it).
bool ReadFits(char accessor, int code) {
  bool by_call = code == ARG_TEXT_BY_FLAG || code == ARG_TEXT_BY_NT || code == ARG_TEXT_BY_BOTH;
  switch (accessor) {
    case 'I': return code == ARG_INT || (code >= 9 && code <= 14);
    case 'F': return code == ARG_FLOAT;
    case 'T': return code == ARG_TEXT || by_call;
    case 'W': return code == ARG_WIDE || by_call;
  }
  return true;
}

// Arguments whose code leaves them as given although the row reads them as
// text: the handler name of the COM event functions (a text whenever the
// script wrote one; any other value reads as none).
bool ReadsTextAsGiven(int id, int n) {
  return (id == KW_OBJECTEVENTADD && n == 3) || (id == KW_OBJECTEVENTREMOVE && n == 2);
}

bool HasDefault(const DispatchRow &row, int n) {
  for (const ArgDefault &d : row.defaults)
    if (d.arg == n) return true;
  return false;
}

// Each argument an adapter reads (c.Int(n), c.Flt(n), c.Text(n), c.Wide(n))
// has a code that converts it to that form. Past the keyword's argument
// count (an adapter shared by keywords of different counts) it reads the
// row's default, or an integer 0.
void CheckAdapter(const DispatchRow &row, const Adapter &adapter) {
  if (!adapter.text) return;
  const KeywordEntry &e = g_builtin_keywords[row.id];
  bool self_parsing = e.counts.required == kSelfParsing;
  int total = e.counts.required + e.counts.optional;
  const std::string text = adapter.text;
  static const char *const kAccessors[] = {"c.Int(", "c.Flt(", "c.Text(", "c.Wide("};
  for (const char *accessor : kAccessors) {
    for (size_t at = text.find(accessor); at != std::string::npos; at = text.find(accessor, at + 1)) {
      int n = atoi(text.c_str() + at + strlen(accessor));
      char kind = accessor[2];
      SCOPED_TRACE(std::string(e.name) + ": " + text);
      if (!self_parsing && n > total) {
        EXPECT_TRUE(kind == 'I' || HasDefault(row, n)) << "argument " << n << " beyond the keyword's count";
        continue;
      }
      if (ReadsTextAsGiven(row.id, n)) continue;
      EXPECT_TRUE(ReadFits(kind, ArgCodeOf(e.argcode, n)))
          << accessor << n << ") reads an argument of code " << ArgCodeOf(e.argcode, n);
    }
  }
}

TEST(DispatchTable, AdaptersReadTheirArgumentsInTheFormsTheirCodesGive) {
  for (const DispatchRange *range : kRanges) {
    for (int i = 0; i < range->count; ++i) {
      CheckAdapter(range->rows[i], range->rows[i].op);
      CheckAdapter(range->rows[i], range->rows[i].op_wide);
    }
  }
}

// ------------------------------------------------------------ defaults

class DefaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(instance_.ready());
    for (ExprCell &cell : frame_.arg) InitExprCell(instance_.bds(), &cell);
  }
  // The call record of id with k arguments given.
  DispatchCall CallOf(int id, int k) {
    DispatchCall c{instance_.bds(), id, k, nullptr, &frame_, 0, g_builtin_keywords[id].argcode, nullptr, false};
    c.row = FindDispatchRow(*kRanges[DispatchRangeOf(id) - 1], id);
    return c;
  }
  TestInstance instance_;
  ArgFrame frame_;
};

struct IntDefault {
  int id;
  int given;
  int arg;
  int32_t value;
};
const IntDefault kIntDefaults[] = {
    {KW_APPEXIST, 1, 2, 0},       {KW_APPEXIST, 1, 3, 7},        {KW_APPWAITCLOSE, 2, 3, 7},
    {KW_ARRAYFILEGETCSV, 2, 4, 0}, {KW_ARRAYFILEGETCSV, 2, 5, 0}, {KW_ARRAYSEARCH, 2, 3, 0},
    {KW_ARRAYSEARCH, 2, 4, -1},   {KW_ARRAYSEARCH, 2, 5, -1},    {KW_ARRAYSEARCH, 2, 6, -1},
    {KW_ARRAYSORT, 1, 2, 0},      {KW_ARRAYSORT, 1, 5, -1},      {KW_ICONREPLACE, 2, 3, 1},
    {KW_ICONREPLACE, 2, 4, 0},    {KW_WINWAITCLOSE, 1, 2, -1},   {KW_STRINSERT, 2, 4, 1},
    {KW_STROVERLAY, 3, 4, 1},     {KW_SHORTCUTDIR, 1, 2, 0},     {KW_SHORTCUTDIR, 1, 3, 0},
    {KW_FILEOPEN, 2, 3, 0},       {KW_FILEOPEN, 2, 4, 0},        {KW_REGQUERYVALUE, 2, 3, 0},
    {KW_REGSETEX, 5, 6, 0},       {KW_ASKLINE, 3, 4, 0},         {KW_WINRESOURCES, 1, 2, 0},
    {KW_FILEDIGEST, 3, 5, 0},     {KW_FILEDIGESTGETKEY, 3, 6, 0}, {KW_SYSPARAMINFO, 1, 3, 0},
};

TEST_F(DefaultsTest, AnOmittedIntegerTakesItsDefault) {
  for (const IntDefault &t : kIntDefaults) {
    SCOPED_TRACE(std::string(g_builtin_keywords[t.id].name) + " argument " + std::to_string(t.arg));
    DispatchCall c = CallOf(t.id, t.given);
    ASSERT_NE(c.row, nullptr);
    EXPECT_EQ(c.Int(t.arg), t.value);
  }
}

struct TextDefault {
  int id;
  int given;
  int arg;
  const char *text;
};
const TextDefault kTextDefaults[] = {
    {KW_ARRAYFILEGETCSV, 2, 3, ","}, {KW_ARRAYFILEPUTCSV, 2, 3, ","}, {KW_ARRAYFILEGET, 1, 2, ""},
    {KW_ITEMCOUNTCSV, 2, 3, ","},    {KW_ITEMEXTRACTCSV, 3, 4, ","},  {KW_ADDEXTENDER, 2, 3, ""},
    {KW_DEBUGTRACE, 1, 2, ""},       {KW_DEBUGTRACE, 1, 3, ""},       {KW_FILEGET, 1, 2, ""},
    {KW_FILEGETW, 1, 2, ""},         {KW_FILEDIGEST, 3, 4, ""},       {KW_FILEDIGESTGETKEY, 3, 5, ""},
    {KW_SYSPARAMINFO, 1, 2, ""},
};

TEST_F(DefaultsTest, AnOmittedTextTakesItsDefaultInBothWidths) {
  for (const TextDefault &t : kTextDefaults) {
    SCOPED_TRACE(std::string(g_builtin_keywords[t.id].name) + " argument " + std::to_string(t.arg));
    DispatchCall c = CallOf(t.id, t.given);
    ASSERT_NE(c.row, nullptr);
    ASSERT_NE(c.Text(t.arg), nullptr);
    EXPECT_STREQ(c.Text(t.arg), t.text);
    ASSERT_NE(c.Wide(t.arg), nullptr);
    EXPECT_EQ(std::wstring(c.Wide(t.arg)).size(), strlen(t.text));
  }
}

TEST_F(DefaultsTest, AnOmittedArgumentWithoutDefaultIsNothing) {
  DispatchCall c = CallOf(KW_CREATEOBJECT, 1);
  EXPECT_EQ(c.Wide(2), nullptr) << "no server when omitted";
  DispatchCall d = CallOf(KW_REGCONNECT, 2);
  EXPECT_EQ(d.Text(3), nullptr);
  EXPECT_EQ(d.Int(9), 0);
}

TEST_F(DefaultsTest, AGivenArgumentWinsOverItsDefault) {
  frame_.arg[3].v.integer = 42;
  frame_.arg[3].v.flags = VAL_INT;
  DispatchCall c = CallOf(KW_APPEXIST, 3);
  EXPECT_EQ(c.Int(3), 42);
}

}  // namespace
