// The built-in gateway: argument conversion by each code and each of its
// errors (with the extended text that names the argument), the wide flag,
// routing by id, the tidying of numeric results and the pending math error.
#include <gtest/gtest.h>
#include <windows.h>
#include <oleauto.h>
#include <cstring>
#include <string>
#include "dispatch/dispatch_common.h"
#include "engine/errors/error_info.h"
#include "engine/errors/message_ids.h"
#include "engine/eval/evaluator.h"
#include "dispatch/gateway.h"
#include "engine/lex/keyword_ids.h"
#include "engine/core/process_state.h"
#include "engine/core/variables.h"
#include "engine/core/arrays.h"
#include "tests/support/box_watcher.h"
#include "tests/support/heap_check.h"
#include "tests/support/test_instance.h"

namespace {

// Each test gets its own instance, an argument frame and a result cell. Arguments are numbered
// from 1, as in the gateway, so Arg(1) is the first one.
class GatewayTest : public ::testing::Test {
 protected:
  GatewayTest() : instance_(Options()) {}
  // Static, because it runs in the constructor's initializer list before any member exists.
  static TestInstanceOptions Options() {
    TestInstanceOptions o;
    o.var_capacity = 32;
    return o;
  }
  void SetUp() override {
    ASSERT_TRUE(instance_.ready());
    DetectPlatform();
    bds()->parse.pending_target = -1;
    // A global outside the instance, so a value left by one test would reach the next. It is
    // cleared both here and in TearDown.
    g_pending_math_code = 0;
    // The setters below fill in only a value and its flags; the rest of each cell has to be in a
    // defined state first.
    for (ExprCell &cell : frame_.arg) InitExprCell(bds(), &cell);
    InitExprCell(bds(), &result_);
  }
  void TearDown() override {
    for (ExprCell &cell : frame_.arg) ReleaseExprCell(bds(), &cell);
    ReleaseExprCell(bds(), &result_);
    FreeErrorInfo(bds());
    g_pending_math_code = 0;
    // Checked last, after the cells and the error information have been given back, so damage done
    // while releasing them is found too.
    HeapReport report = CheckHeap(bds());
    EXPECT_TRUE(report.ok) << report.problem;
  }

  BDS *bds() { return instance_.bds(); }
  ValueCell &Arg(int n) { return frame_.arg[n].v; }
  // Replaces the flags, so the cell holds exactly one representation. Like the other setters it
  // does not release what the cell held before; tests that use a cell again release and initialize
  // it first.
  void SetInt(int n, int32_t value) {
    Arg(n).integer = value;
    Arg(n).flags = VAL_INT;
  }
  void SetFloat(int n, double value) {
    Arg(n).real = value;
    Arg(n).flags = VAL_FLOAT;
  }
  // Places a copy in the instance's heap and stores its offset. The cell then owns the copy, and
  // TearDown releases it with the cell.
  void SetText(int n, const char *text) {
    Arg(n).text = HeapStringCopy(bds(), text, uint32_t(strlen(text)));
    Arg(n).flags = VAL_STRING;
  }
  void SetWide(int n, const wchar_t *text) {
    Arg(n).wide = HeapStringCopyW(bds(), text, uint32_t(wcslen(text)));
    Arg(n).flags = VAL_UNICODE;
  }
  // Offset 0 means no text and reads as empty.
  std::string TextOf(const ValueCell &cell) { return cell.text ? instance_.Text(cell.text) : ""; }
  std::wstring WideOf(const ValueCell &cell) { return cell.wide ? instance_.Wide(cell.wide) : L""; }

  // Calls built-in id with the first count cells, by its own argument code.
  int Call(int id, int count) {
    const KeywordEntry &e = g_builtin_keywords[id];
    return CallBuiltin(bds(), e.name, id, &result_, &frame_, 0, count, e.argcode);
  }
  // For argument codes of the test's own. Each argument takes four bits, the first one the lowest:
  // 0x16 gives argument 1 code 6 and argument 2 code 1.
  int CallCode(int id, int count, uint64_t argcode, int self_parsing = 0) {
    return CallBuiltin(bds(), "", id, &result_, &frame_, self_parsing, count, argcode);
  }

  TestInstance instance_;
  ArgFrame frame_;
  ExprCell result_;
};

// ------------------------------------------------------------ conversions

enum Input { IN_INT, IN_FLOAT, IN_TEXT, IN_WIDE };
// One row: the code and the wide flag, the input in the field that fits its kind, the
// representation wanted and its expected value. Fields that do not apply are zero or null.
struct Conversion {
  int code;
  int wide;          // the call's wide flag
  Input input;
  int32_t number;
  double real;
  const char *text;
  const wchar_t *wide_text;
  uint32_t wants;    // the representation the code asks for
  int32_t as_int;    // expected integer (VAL_INT)
  double as_real;    // expected float (VAL_FLOAT)
  const char *as_text;
  const wchar_t *as_wide;
};

// Halves are rounded away from zero, for numbers and numeric texts alike: 2.5 gives 3, -2.5 gives
// -3, "-12.5" gives -13, while 2.49 gives 2. The rows for texts that depend on the flag come in
// pairs that differ in the wide flag and so in the text expected.
const Conversion kConversions[] = {
    {ARG_INT, 0, IN_INT, 5, 0, nullptr, nullptr, VAL_INT, 5, 0, nullptr, nullptr},
    {ARG_INT, 0, IN_TEXT, 0, 0, "12", nullptr, VAL_INT, 12, 0, nullptr, nullptr},
    {ARG_INT, 0, IN_TEXT, 0, 0, "12.6", nullptr, VAL_INT, 13, 0, nullptr, nullptr},
    {ARG_INT, 0, IN_TEXT, 0, 0, "-12.5", nullptr, VAL_INT, -13, 0, nullptr, nullptr},
    {ARG_INT, 0, IN_FLOAT, 0, 2.5, nullptr, nullptr, VAL_INT, 3, 0, nullptr, nullptr},
    {ARG_INT, 0, IN_FLOAT, 0, -2.5, nullptr, nullptr, VAL_INT, -3, 0, nullptr, nullptr},
    {ARG_INT, 0, IN_FLOAT, 0, 2.49, nullptr, nullptr, VAL_INT, 2, 0, nullptr, nullptr},
    {ARG_INT, 0, IN_WIDE, 0, 0, nullptr, L"42", VAL_INT, 42, 0, nullptr, nullptr},
    {9, 0, IN_TEXT, 0, 0, "7", nullptr, VAL_INT, 7, 0, nullptr, nullptr},
    {14, 0, IN_FLOAT, 0, 7.5, nullptr, nullptr, VAL_INT, 8, 0, nullptr, nullptr},
    {ARG_TEXT, 0, IN_INT, 42, 0, nullptr, nullptr, VAL_STRING, 0, 0, "42", nullptr},
    {ARG_TEXT, 0, IN_FLOAT, 0, 1.5, nullptr, nullptr, VAL_STRING, 0, 0, "1.5", nullptr},
    {ARG_TEXT, 1, IN_WIDE, 0, 0, nullptr, L"abc", VAL_STRING, 0, 0, "abc", nullptr},
    // The platform's formatting: three exponent digits.
    {ARG_TEXT, 0, IN_FLOAT, 0, 1e20, nullptr, nullptr, VAL_STRING, 0, 0, "1.00000000e+020", nullptr},
    {ARG_TEXT, 0, IN_FLOAT, 0, -2.5e-7, nullptr, nullptr, VAL_STRING, 0, 0, "-2.50000000e-007", nullptr},
    {ARG_FLOAT, 0, IN_TEXT, 0, 0, "2.5", nullptr, VAL_FLOAT, 0, 2.5, nullptr, nullptr},
    {ARG_FLOAT, 0, IN_INT, 3, 0, nullptr, nullptr, VAL_FLOAT, 0, 3.0, nullptr, nullptr},
    {ARG_WIDE, 0, IN_TEXT, 0, 0, "abc", nullptr, VAL_UNICODE, 0, 0, nullptr, L"abc"},
    {ARG_WIDE, 0, IN_INT, 7, 0, nullptr, nullptr, VAL_UNICODE, 0, 0, nullptr, L"7"},
    {ARG_TEXT_BY_FLAG, 0, IN_INT, 7, 0, nullptr, nullptr, VAL_STRING, 0, 0, "7", nullptr},
    {ARG_TEXT_BY_FLAG, 1, IN_TEXT, 0, 0, "abc", nullptr, VAL_UNICODE, 0, 0, nullptr, L"abc"},
    {ARG_TEXT_BY_NT, 0, IN_TEXT, 0, 0, "abc", nullptr, VAL_UNICODE, 0, 0, nullptr, L"abc"},
    {ARG_TEXT_BY_BOTH, 0, IN_WIDE, 0, 0, nullptr, L"abc", VAL_STRING, 0, 0, "abc", nullptr},
    {ARG_TEXT_BY_BOTH, 1, IN_TEXT, 0, 0, "abc", nullptr, VAL_UNICODE, 0, 0, nullptr, L"abc"},
};

TEST_F(GatewayTest, EachCodeAddsTheRepresentationItAsksFor) {
  ASSERT_TRUE(g_platform.nt) << "the table expects the NT family";
  for (const Conversion &t : kConversions) {
    SCOPED_TRACE("code " + std::to_string(t.code) + " input " + std::to_string(t.input));
    // Conversions add to a cell, so without this a representation from the previous row could pass
    // for the result of this one.
    ReleaseExprCell(bds(), &frame_.arg[2]);
    InitExprCell(bds(), &frame_.arg[2]);
    switch (t.input) {
      case IN_INT: SetInt(2, t.number); break;
      case IN_FLOAT: SetFloat(2, t.real); break;
      case IN_TEXT: SetText(2, t.text); break;
      case IN_WIDE: SetWide(2, t.wide_text); break;
    }
    SetInt(1, 0);
    // Puts the code in the place of argument 2: code 9 becomes 0x90. Argument 1 is left with code
    // 0, the integer conversion, which its 0 satisfies.
    uint64_t argcode = uint64_t(t.code) << 4;
    ASSERT_EQ(ConvertArguments(bds(), &frame_, 2, argcode, t.wide), 1) << "err " << bds()->error.err;
    const ValueCell &cell = Arg(2);
    // Tests just the wanted bit, because the input's own representation may stay beside it.
    ASSERT_TRUE(cell.flags & t.wants) << "flags " << cell.flags;
    switch (t.wants) {
      case VAL_INT: EXPECT_EQ(cell.integer, t.as_int); break;
      case VAL_FLOAT: EXPECT_DOUBLE_EQ(cell.real, t.as_real); break;
      case VAL_STRING: EXPECT_EQ(TextOf(cell), t.as_text); break;
      default: EXPECT_EQ(WideOf(cell), t.as_wide);
    }
  }
}

TEST_F(GatewayTest, ConversionKeepsTheOtherRepresentations) {
  SetText(1, "12");
  ASSERT_EQ(ConvertArguments(bds(), &frame_, 1, ARG_INT, 0), 1);
  // Compared as a whole: the integer was added and the string bit is still set, with no other bit.
  EXPECT_EQ(Arg(1).flags, uint32_t(VAL_INT | VAL_STRING));
  EXPECT_EQ(TextOf(Arg(1)), "12");
}

TEST_F(GatewayTest, CodeFifteenLeavesTheValueAsItIs) {
  SetInt(1, 9);
  ASSERT_EQ(ConvertArguments(bds(), &frame_, 1, ARG_AS_IS, 0), 1);
  EXPECT_EQ(Arg(1).flags, uint32_t(VAL_INT));
}

// One input that a code must refuse and the error number it has to leave. The text is null in the
// row with an integer input.
struct Refusal {
  int code;
  Input input;
  const char *text;
  uint16_t err;
};
// The error belongs to the kind of conversion: 3057 for integers, 3340 for floats, 3650 for
// arrays. Hexadecimal is refused by the integer and float codes alike, and code 11 does not take
// an empty text as 0.
const Refusal kRefusals[] = {
    {ARG_INT, IN_TEXT, "twelve", 3057},
    {ARG_INT, IN_TEXT, "0x10", 3057},
    {11, IN_TEXT, "", 3057},
    {ARG_FLOAT, IN_TEXT, "abc", 3340},
    // The float syntax is checked before conversion: no "inf", no hexadecimal.
    {ARG_FLOAT, IN_TEXT, "inf", 3340},
    {ARG_FLOAT, IN_TEXT, "0x10", 3340},
    {ARG_ARRAY, IN_INT, nullptr, 3650},
    {ARG_ARRAY, IN_TEXT, "a", 3650},
};

TEST_F(GatewayTest, EachConversionErrorHasItsNumber) {
  for (const Refusal &t : kRefusals) {
    SCOPED_TRACE("code " + std::to_string(t.code));
    ReleaseExprCell(bds(), &frame_.arg[1]);
    InitExprCell(bds(), &frame_.arg[1]);
    // Rows with an integer input have no text, and SetText would call strlen on the null pointer.
    if (t.input == IN_INT) SetInt(1, 4);
    else SetText(1, t.text);
    // Cleared for each row, so that the number checked below comes from this conversion and not
    // from the one before.
    bds()->error.err = 0;
    EXPECT_EQ(ConvertArguments(bds(), &frame_, 1, uint64_t(t.code), 0), 0);
    EXPECT_EQ(bds()->error.err, t.err);
  }
  bds()->error.err = 0;
}

TEST_F(GatewayTest, AnIntegerThatFailsIsNamedInTheExtendedText) {
  SetInt(1, 1);
  SetText(2, "2");
  SetText(3, "three");
  // Removes any older extended text, so the one read below was written by this call.
  FreeErrorInfo(bds());
  // An argument code of 0 asks for an integer in all three places. "2" converts, "three" does not.
  EXPECT_EQ(ConvertArguments(bds(), &frame_, 3, 0, 0), 0);
  EXPECT_EQ(bds()->error.err, 3057);
  char info[kErrorInfoSize];
  EXPECT_STREQ(ErrorInfoText(bds(), info, sizeof info), "Argument number 3 could not be converted");
  EXPECT_EQ(Arg(2).integer, 2) << "the arguments before it were converted";
}

TEST_F(GatewayTest, AnErrorOfTheConversionItselfIsKept) {
  instance_.QuietLog("gateway_heap");
  // Set before the heap is filled. An integer needs no heap, but its text form does, so the
  // conversion is what runs out of room.
  SetInt(1, 123456);
  instance_.FillHeap();
  EXPECT_EQ(ConvertArguments(bds(), &frame_, 1, ARG_TEXT, 0), 0);
  EXPECT_EQ(bds()->error.err, 3096) << "the heap's own error, not 3056";
  // The heap needs its room back before TearDown works on it.
  instance_.ReleaseFill();
  bds()->error.err = 0;
}

TEST_F(GatewayTest, ConversionStopsAtTheFirstFailure) {
  SetText(1, "bad");
  SetInt(2, 5);
  // 0x10 asks for an integer first and a text second. "bad" fails as the integer, so the second
  // argument is not reached and keeps its single flag.
  EXPECT_EQ(ConvertArguments(bds(), &frame_, 2, 0x10, 0), 0);
  EXPECT_EQ(Arg(2).flags, uint32_t(VAL_INT)) << "argument 2 was not made text";
  bds()->error.err = 0;
}

TEST_F(GatewayTest, AnArrayArgumentPasses) {
  ASSERT_EQ(CreateMyArray(bds(), &Arg(1), 3, 0, 0, 0, 0, 0, 1), 1);
  EXPECT_EQ(ConvertArguments(bds(), &frame_, 1, ARG_ARRAY, 0), 1);
  // The array is freed through a copy of its handle, and the cell is then emptied so that TearDown
  // does not release the same array again.
  uint32_t holder = Arg(1).text;
  FreeMyArray(bds(), &holder, 1);
  Arg(1).flags = 0;
  Arg(1).text = 0;
}

TEST_F(GatewayTest, AVariantArgumentIsKept) {
  Arg(1).flags = VAL_VARIANT;
  // A VT_I4 variant holds its number in place and owns no memory, so it needs no clearing before
  // TearDown.
  Arg(1).variant.vt = VT_I4;
  Arg(1).variant.lVal = 3;
  EXPECT_EQ(ConvertArguments(bds(), &frame_, 1, ARG_VARIANT, 0), 1);
  EXPECT_EQ(Arg(1).flags, uint32_t(VAL_VARIANT));
}

// ------------------------------------------------------------ wide flag

struct WideCase {
  // Read from the right: in 0x16 argument 1 has code 6 and argument 2 has code 1. The wide text in
  // argument 2 therefore leaves the flag at 0.
  uint64_t argcode;
  int count;
  bool wide_in_1, wide_in_2;
  int flag;
};
// The flag needs a wide argument that lies within the count and has code 6 or 8. One such argument
// is enough, even when the other is ANSI.
const WideCase kWideCases[] = {
    {0x66, 2, false, true, 1},   // code 6 beside a code-6 wide argument
    {0x66, 2, false, false, 0},  // no wide argument: ANSI
    {0x88, 2, true, false, 1},   // code 8 on the NT family
    {0x77, 2, true, true, 0},    // code 7 does not decide
    {0x55, 2, true, true, 0},    // nor does code 5
    {0x16, 2, false, true, 0},   // a wide argument of code 1
    {0x66, 1, false, true, 0},   // a wide argument beyond the count
};

TEST_F(GatewayTest, TheWideFlagComesFromWideCodeSixOrEightArguments) {
  for (const WideCase &t : kWideCases) {
    SCOPED_TRACE(std::to_string(t.argcode));
    // Both cells are filled again for each row, including the one beyond the count, because that
    // row must show that it is ignored.
    for (int n = 1; n <= 2; ++n) {
      ReleaseExprCell(bds(), &frame_.arg[n]);
      InitExprCell(bds(), &frame_.arg[n]);
      bool wide = n == 1 ? t.wide_in_1 : t.wide_in_2;
      if (wide) SetWide(n, L"w");
      else SetText(n, "a");
    }
    EXPECT_EQ(ComputeWideFlag(&frame_, t.count, t.argcode), t.flag);
  }
}

TEST_F(GatewayTest, ABstrVariantSetsTheWideFlag) {
  Arg(1).flags = VAL_VARIANT;
  Arg(1).variant.vt = VT_BSTR;
  Arg(1).variant.bstrVal = SysAllocString(L"x");
  EXPECT_EQ(ComputeWideFlag(&frame_, 1, 0x6), 1);
  // Frees the string made by SysAllocString. With the flags then set to 0, TearDown finds an empty
  // cell.
  VariantClear(&Arg(1).variant);
  Arg(1).flags = 0;
}

TEST_F(GatewayTest, BothCodeSixArgumentsGoWideTogether) {
  SetText(1, "abc");
  SetWide(2, L"abc");
  // The wide second argument sets the flag for the whole call, so both texts are compared in one
  // width and 0 means equal.
  EXPECT_EQ(Call(KW_STRCMP, 2), 1);
  EXPECT_TRUE(Arg(1).flags & VAL_UNICODE) << "the ANSI argument was made wide";
  EXPECT_EQ(result_.v.integer, 0);
}

// ------------------------------------------------------------ routing

TEST_F(GatewayTest, TheResultStartsAsTheIntegerZero) {
  // A stale float stands in the result cell. The id called below has no operation that could write
  // a result, so the zero seen afterwards is the gateway's own starting value.
  result_.v.flags = VAL_FLOAT;
  result_.v.real = 9.5;
  SetText(1, "x");
  Call(KW_UACPROTECTEDDIRECTORY, 1);
  EXPECT_EQ(result_.v.flags, uint32_t(VAL_INT));
  EXPECT_EQ(result_.v.integer, 0);
  bds()->error.err = 0;
}

// A function id and the error that shows how far the call got.
struct Route {
  int id;
  uint16_t err;
};
// 3046 is the answer for ids that have no operation, whether they lie inside a dispatcher's range
// or outside all of them. The COM member call is found, and fails later with an error of its own.
const Route kRoutes[] = {
    {KW_Q_DDESERVER, 3046},           // no operation in its range
    {KW_UACPROTECTEDDIRECTORY, 3046},
    {KW_OP_BITNOT + 1, 3046},         // above the built-ins, below the host's ids
    {2000, 3046},
    {KW_Q_OLEOBJECT, 3246},           // the COM member call: no head variable
};

TEST_F(GatewayTest, IdsReachTheirDispatcherOrFunctionNotDefined) {
  for (const Route &t : kRoutes) {
    SCOPED_TRACE(t.id);
    bds()->error.err = 0;
    // Without arguments no conversion can fail, so the error comes from the routing or from the
    // function reached.
    CallCode(t.id, 0, 0);
    EXPECT_EQ(bds()->error.err, t.err);
  }
  bds()->error.err = 0;
}

TEST_F(GatewayTest, SelfParsingAndUserFunctionsGetTheirArgumentsUnconverted) {
  SetInt(1, 5);
  // Code 1 would add a text form to the integer. That the flags stay at VAL_INT alone shows that
  // no conversion took place.
  CallCode(KW_UACPROTECTEDDIRECTORY, 16, 0x1, 1);
  EXPECT_EQ(Arg(1).flags, uint32_t(VAL_INT)) << "self-parsing";
  bds()->error.err = 0;
  CallCode(4000, 1, 0x1);
  EXPECT_EQ(Arg(1).flags, uint32_t(VAL_INT)) << "user-defined";
  bds()->error.err = 0;
}

TEST_F(GatewayTest, NothingRunsAfterAConversionFailure) {
  // A known value to compare with: the call would change it if the function ran in spite of the
  // bad argument.
  bds()->settings.decimals = 4;
  SetText(1, "many");
  EXPECT_EQ(Call(KW_DECIMALS, 1), 0);
  EXPECT_EQ(bds()->error.err, 3057);
  EXPECT_EQ(bds()->settings.decimals, 4);
  bds()->error.err = 0;
}

// A variable holding an integer with a text form, read through a pointer.
TEST_F(GatewayTest, ANumericResultDropsItsTextForm) {
  ASSERT_EQ(SetVar(bds(), "a", "17", 0, SETVAR_STRING), 1);
  int index = lookup_var(bds(), "a");
  ASSERT_NE(index, kNoVar);
  ValueCell &var = bds()->vars.var_table[index].cell;
  // Adds the integer beside the text, which gives the variable both forms. Without this step the
  // result would have no numeric form whose text could be dropped.
  ASSERT_EQ(CellToInt(bds(), &var, 0), 1);
  ASSERT_EQ(var.flags, uint32_t(VAL_INT | VAL_STRING));
  char pointer[kVarPtrSize];
  // The pointer is passed on as text, so it goes through the gateway like any other string
  // argument.
  FormatVarPointer(bds(), "a", pointer);
  SetText(1, pointer);
  EXPECT_EQ(Call(KW_Q_GETVIAPOINTER, 1), 1) << "err " << bds()->error.err;
  EXPECT_EQ(result_.v.flags, uint32_t(VAL_INT));
  EXPECT_EQ(result_.v.integer, 17);
  // The text offset is cleared along with the flag, so the result does not refer to the variable's
  // string.
  EXPECT_EQ(result_.v.text, 0u);
}

TEST_F(GatewayTest, SetViaPointerWritesTheVariable) {
  ASSERT_EQ(SetVar(bds(), "b", nullptr, 1, SETVAR_INT), 1);
  char pointer[kVarPtrSize];
  FormatVarPointer(bds(), "b", pointer);
  SetText(1, pointer);
  SetInt(2, 99);
  EXPECT_EQ(Call(KW_Q_SETVIAPOINTER, 2), 1) << "err " << bds()->error.err;
  // The index is looked up after the call, and the value is read from the table itself, not from
  // the result.
  EXPECT_EQ(bds()->vars.var_table[lookup_var(bds(), "b")].cell.integer, 99);
}

TEST_F(GatewayTest, APendingMathErrorReplacesTheFunctionsOutcome) {
  SetInt(1, -4);
  // Stands for an error that a math routine has left behind. The gateway collects it after the
  // function returns: the call fails with 1342 although ABS has already stored 4.
  g_pending_math_code = 1342;
  EXPECT_EQ(Call(KW_ABS, 1), 0);
  EXPECT_EQ(bds()->error.err, 1342);
  EXPECT_EQ(g_pending_math_code, 0);
  EXPECT_EQ(result_.v.integer, 4) << "the function itself ran";
  bds()->error.err = 0;
}

TEST_F(GatewayTest, APendingMathErrorWaitsAfterAConversionFailure) {
  SetText(1, "abc");
  g_pending_math_code = 1342;
  Call(KW_ABS, 1);
  EXPECT_EQ(bds()->error.err, 3057);
  // The call ended before the point where the pending code is collected, so the code is still
  // there. TearDown clears it.
  EXPECT_EQ(g_pending_math_code, 1342);
  bds()->error.err = 0;
}

// ------------------------------------------------------------ forms

// The dispatcher gives the text arguments whose width follows the call the
// width of the operation it chose, and leaves ANSI-only arguments alone.
TEST_F(GatewayTest, AnNtFormRowMakesItsTextsWide) {
  // The wide form is chosen only on the NT family; on another platform the checks below would not
  // apply.
  ASSERT_TRUE(g_platform.nt);
  SetText(1, "c:\\dir\\*.*");
  Call(KW_FILENAMELONG, 1);
  EXPECT_TRUE(Arg(1).flags & VAL_UNICODE) << "made wide by the dispatcher";
  EXPECT_EQ(bds()->error.err, kMsgFileNameLongFileNotFound) << "the wide twin looked for the name";
  bds()->error.err = 0;
}

TEST_F(GatewayTest, TheWideAttributeSetterStillGetsAnsiLetters) {
  SetText(1, "c:\\file.txt");
  SetText(2, "R");
  Call(KW_DIRATTRSET, 2);
  EXPECT_TRUE(Arg(1).flags & VAL_UNICODE);
  // Compared as a whole, to show that no wide copy was added to the letters although the path
  // beside them went wide.
  EXPECT_EQ(Arg(2).flags, uint32_t(VAL_STRING));
  bds()->error.err = 0;
}

TEST_F(GatewayTest, AskLineGoesWideForTheWideAnswerFormats) {
  for (int format : {0, 1, 2, 3}) {
    SCOPED_TRACE(format);
    // A wide form added in one round would still be there in the next and make an ANSI format look
    // wide, so the cells are renewed for each format.
    for (int n = 1; n <= 4; ++n) {
      ReleaseExprCell(bds(), &frame_.arg[n]);
      InitExprCell(bds(), &frame_.arg[n]);
    }
    SetText(1, "Title");
    SetText(2, "Prompt");
    SetText(3, "Default");
    SetInt(4, format);
    // Must exist before the call, which does not return until the box has been closed. The watcher
    // answers it with Cancel.
    BoxWatcher watcher("Title", IDCANCEL);
    Call(KW_ASKLINE, 4);
    EXPECT_TRUE(watcher.Wait().found);
    // Formats 1 and 2 are the wide ones. Only the three texts are checked, since argument 4 is the
    // format number itself.
    bool wide = format == 1 || format == 2;
    for (int n = 1; n <= 3; ++n) EXPECT_EQ((Arg(n).flags & VAL_UNICODE) != 0, wide) << "argument " << n;
    EXPECT_EQ(bds()->error.err, kMsgUserRequestedCancel);
    bds()->error.err = 0;
  }
}

TEST_F(GatewayTest, PauseAlwaysYieldsOne) {
  SetText(1, "Title");
  SetText(2, "Text");
  // Created before the call for the same reason as with AskLine: PAUSE waits for the box to be
  // answered.
  BoxWatcher watcher("Title", IDCANCEL);
  Call(KW_PAUSE, 2);
  EXPECT_TRUE(watcher.Wait().found);
  // Cancel does not show in the result, so a caller cannot learn of it from the value.
  EXPECT_EQ(result_.v.integer, 1) << "even after Cancel";
  bds()->error.err = 0;
}

}  // namespace
