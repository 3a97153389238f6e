// Time and date internals: the YmdHms parser's modes, day numbers and their
// inverse over ten thousand years (and far beyond, where 32-bit
// intermediates would overflow), the field-wise arithmetic, the timed wait
// without waitable timers and its failure path; and the floating-point
// functions under a host that unmasked the FPU's exceptions.
#include <gtest/gtest.h>
#include <windows.h>
#include <cmath>
#include <cstring>
#include <string>
#include "engine/core/math_errors.h"
#include "engine/errors/error_info.h"
#include "engine/errors/message_ids.h"
#include "engine/lex/keyword_ids.h"
#include "lib/values/float_math.h"
#include "lib/values/time_date.h"
#include "tests/support/test_instance.h"

namespace {

// Runs the date and float functions of a real instance against tables of inputs and expected
// answers. The parser is checked first, then the day number functions against each other, then the
// add, subtract and difference functions that take and return text. Results come back as return
// values, and the reason for a failure in bds()->error.err, which the tests clear themselves
// before a call whose error they compare. GoogleTest builds a new fixture for each test, so an api
// pointer replaced in one test is gone in the next. The FPU control word belongs to the thread
// instead and has to be put back by hand.
class TimeDateTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests can use bds() without
  // checking it. The error is cleared so that a later comparison with 0 sees what the test's own
  // calls stored.
  void SetUp() override {
    ASSERT_TRUE(inst_.ready());
    bds()->error.err = 0;
  }
  BDS *bds() { return inst_.bds(); }
  TestInstance inst_;
};

// The year and hour are compared for refused texts too, so they state what the parser leaves in
// the fields when it answers 0, not just what it gives on success.
struct ParseCase {
  const char *text;
  int mode;
  int expand;
  int valid;
  int32_t year, hour;  // the fields parsed
};
// The accepted texts have three or six fields; two, five or seven are refused even in the syntax
// mode. With expand set, 49 becomes 2049 and 99 becomes 1999, while without it 49 stays 49. Hour
// 24 is refused as a point in time and stays in its field, but the lenient mode accepts it and
// leaves hour 0. The syntax mode checks no ranges, so month 999 passes.
const ParseCase kParseCases[] = {
    {"2000:02:29", kYmdPointInTime, 1, 1, 2000, 0},
    {"1900:02:29", kYmdPointInTime, 1, 0, 1900, 0},
    {"2001:02:29", kYmdPointInTime, 1, 0, 2001, 0},
    {"99:12:31", kYmdPointInTime, 1, 1, 1999, 0},
    {"49:01:01", kYmdPointInTime, 1, 1, 2049, 0},
    {"00:01:01", kYmdPointInTime, 1, 1, 2000, 0},
    {"000:01:01", kYmdPointInTime, 1, 1, 0, 0},  // three digits: year 0 stays
    {"49:01:01", kYmdPointInTime, 0, 1, 49, 0},
    {"2026:12:21:24:00:00", kYmdPointInTime, 1, 0, 2026, 24},
    {"2026:12:21:24:00:00", kYmdLenientTime, 1, 1, 2026, 0},
    {"2026:12:21:23:60:00", kYmdPointInTime, 1, 0, 2026, 23},
    {"2026:12:21:23:60:00", kYmdLenientTime, 1, 1, 2026, 23},
    {"2026:12:21:23:59:60", kYmdTimeOfDay, 1, 0, 2026, 23},
    {"0:0:0:23:59:59", kYmdTimeOfDay, 1, 1, 0, 23},
    {"0:0:0:24:00:00", kYmdTimeOfDay, 1, 0, 0, 24},
    {"2026:12", kYmdSyntaxOnly, 0, 0, 2026, 0},
    {"2026::21", kYmdSyntaxOnly, 0, 0, 0, 0},
    {"2026:01:01:00:00:00:00", kYmdSyntaxOnly, 0, 0, 2026, 0},
    {"2026:01:01:00:00", kYmdSyntaxOnly, 0, 0, 2026, 0},
    {"12345:01:01", kYmdPointInTime, 1, 0, 12345, 0},
    {"12345:01:01", kYmdLenientTime, 1, 0, 12345, 0},
    {"12345:01:01", kYmdSyntaxOnly, 0, 1, 12345, 0},
    {"2026:13:01", kYmdPointInTime, 1, 0, 2026, 0},
    {"2026:00:01", kYmdPointInTime, 1, 0, 2026, 0},
    {"2026:04:31", kYmdPointInTime, 1, 0, 2026, 0},
    {"2026:01:00", kYmdPointInTime, 1, 0, 2026, 0},
    {"2026:1x:01", kYmdSyntaxOnly, 0, 0, 2026, 0},
    {":01:01", kYmdPointInTime, 1, 1, 2000, 0},  // an empty year reads as 0, then expands
    {"2026:01:01:", kYmdSyntaxOnly, 0, 0, 2026, 0},
    {"0:999:99999:0:0:999999", kYmdSyntaxOnly, 0, 1, 0, 0},
    {"", kYmdSyntaxOnly, 0, 0, 0, 0},
};

TEST_F(TimeDateTest, ParserModesAndYearExpansion) {
  for (const ParseCase &c : kParseCases) {
    SCOPED_TRACE(std::string(c.text) + " mode " + std::to_string(c.mode));
    int32_t f[kYmdFields];
    // Fills the fields with a pattern, so that one the parser leaves unwritten shows up as
    // 0x55555555 and cannot pass for a correct 0. The empty text, for instance, must still set
    // year and hour to 0.
    memset(f, 0x55, sizeof f);
    EXPECT_EQ(ParseYMDHMS(c.text, f, c.mode, c.expand), c.valid);
    EXPECT_EQ(f[kYear], c.year);
    EXPECT_EQ(f[kHour], c.hour);
  }
  int32_t f[kYmdFields];
  EXPECT_EQ(ParseYMDHMS(nullptr, f, kYmdSyntaxOnly, 0), 0);
  EXPECT_EQ(bds()->error.err, 0) << "the parser sets no error";
}

TEST_F(TimeDateTest, DayNumbersAndTheirInverseAgreeForEveryDayOfTenThousandYears) {
  const int32_t y2000[kYmdFields] = {2000, 1, 1, 0, 0, 0};
  const int32_t y0[kYmdFields] = {0, 1, 1, 0, 0, 0};
  // Day 1 is 1 January of year 0. The 2000 years up to 2000-01-01 are five cycles of 146097 days,
  // 730485 in all, which makes that date day 730486. These two anchors fix the scale; the loop
  // below proves just that the two functions agree with each other.
  EXPECT_EQ(YmdToDayNumber(y2000), 730486);
  EXPECT_EQ(YmdToDayNumber(y0), 1);
  int32_t last[kYmdFields] = {0, 0, 0, 0, 0, 0};
  const int32_t y9999[kYmdFields] = {9999, 12, 31, 0, 0, 0};
  const int32_t end = YmdToDayNumber(y9999);
  // Runs through 3652425 days, 25 cycles of 400 years, and compares each date with the one kept in
  // last from the round before.
  for (int32_t n = 1; n <= end; ++n) {
    int32_t f[kYmdFields];
    DayNumberToYmd(n, f);
    // Each day follows the one before: the next day of its month, or the
    // first of the next month.
    bool next_day = f[kYear] == last[kYear] && f[kMonth] == last[kMonth] && f[kDay] == last[kDay] + 1;
    // A new month must begin on day 1, either one month on in the same year or from month 12 to
    // month 1 of the next year: 1999-12-31 to 2000-01-01 passes by the second form.
    bool next_month = f[kDay] == 1 && ((f[kYear] == last[kYear] && f[kMonth] == last[kMonth] + 1) ||
                                       (f[kYear] == last[kYear] + 1 && f[kMonth] == 1 && last[kMonth] == 12));
    if (n > 1 && !next_day && !next_month) {
      ADD_FAILURE() << "day " << n << " is " << f[kYear] << "-" << f[kMonth] << "-" << f[kDay] << " after "
                    << last[kYear] << "-" << last[kMonth] << "-" << last[kDay];
      // Stops at the first wrong day, since one shifted date could otherwise produce millions of
      // further failures.
      break;
    }
    if (YmdToDayNumber(f) != n) {
      ADD_FAILURE() << "day " << n << " comes back as " << YmdToDayNumber(f);
      break;
    }
    memcpy(last, f, sizeof f);
  }
  // Shows that the walk really reached the last year. Had the end come out as 0 or negative, the
  // loop would not have run and last would still hold year 0.
  EXPECT_EQ(last[kYear], 9999);
}

TEST_F(TimeDateTest, LargeDayNumbersKeepTheirDate) {
  // 400 years are 146097 days; 400 n overflows 32 bits above 5368709.
  const int32_t base = 730486;  // 2000-01-01
  // Ten cycles give day 2191456, below the limit named above, and 36 give 5989978, beyond it, so
  // both sides are covered. Whole cycles move nothing but the year, which is why month and day
  // stay 1.
  for (int32_t cycles : {10, 36, 37, 100, 14000}) {
    SCOPED_TRACE(cycles);
    int32_t f[kYmdFields];
    // The day number itself still has to fit in 32 bits: 14000 cycles make 730486 + 2045358000 =
    // 2046088486, under 2147483647, and the year is 5602000.
    DayNumberToYmd(base + cycles * 146097, f);
    EXPECT_EQ(f[kYear], 2000 + 400 * cycles);
    EXPECT_EQ(f[kMonth], 1);
    EXPECT_EQ(f[kDay], 1);
  }
}

// The three operations share one signature, so a single loop can run them. A null want together
// with err 0 is a case of its own: the function answers 0 without storing an error, as when a
// subtraction goes back past year 0 or a difference would be negative.
struct ArithmeticCase {
  int (*operation)(BDS *, const char *, const char *, char *, int);
  const char *a, *b;
  int four_digit;
  const char *want;  // null: fails
  uint16_t err;
};
// Months are added before the day is held to the new month's length: 2026:08:31 plus 13 months
// would be 2027:09:31 and becomes 2027:09:30. 1460970 days are ten cycles, so 2000 becomes 6000.
// The difference from 2026:03:31 to 2026:05:01 is one month and one day, as March 31 plus a month
// is held to April 30.
const ArithmeticCase kArithmetic[] = {
    {AddYmdHms, "2026:01:31:00:00:00", "0000:01:00:00:00:00", 1, "2026:02:28:00:00:00", 0},
    {AddYmdHms, "2024:01:31:00:00:00", "0:1:0:0:0:0", 1, "2024:02:29:00:00:00", 0},
    {AddYmdHms, "2026:01:01", "0:0:0:0:0:86400", 1, "2026:01:02:00:00:00", 0},
    {AddYmdHms, "2026:12:31:23:59:59", "0:0:0:0:0:1", 1, "2027:01:01:00:00:00", 0},
    {AddYmdHms, "2026:12:31:23:59:59", "0:0:0:0:0:1", 0, "27:01:01:00:00:00", 0},
    {AddYmdHms, "2024:02:28:12:00:00", "0:0:1:12:00:00", 1, "2024:03:01:00:00:00", 0},
    {AddYmdHms, "99:12:31:00:00:00", "0:0:1:0:0:0", 1, "2000:01:01:00:00:00", 0},
    {AddYmdHms, "2026:08:31", "0:13:0:0:0:0", 1, "2027:09:30:00:00:00", 0},
    {AddYmdHms, "2000:01:01", "0:0:1460970:0:0:0", 1, "6000:01:01:00:00:00", 0},
    {AddYmdHms, "2026:02:30", "0:0:0:0:0:0", 1, nullptr, kMsgTimeFunctionsTimeParameterErrorBad},
    {AddYmdHms, "2026:02:01", "0:0:x", 1, nullptr, kMsgTimeFunctionsTimeParameterErrorBad},
    {SubtractYmdHms, "2001:01:31:00:00:00", "0:2:0:0:0:0", 1, "2000:11:30:00:00:00", 0},
    {SubtractYmdHms, "2001:03:31:00:00:00", "0:1:0:0:0:0", 1, "2001:02:28:00:00:00", 0},
    {SubtractYmdHms, "2024:03:01:00:00:00", "0:0:1:0:0:0", 1, "2024:02:29:00:00:00", 0},
    {SubtractYmdHms, "2027:01:01:00:00:00", "0:0:0:0:0:1", 1, "2026:12:31:23:59:59", 0},
    {SubtractYmdHms, "2027:01:01:00:00:00", "0:0:0:0:0:1", 0, "26:12:31:23:59:59", 0},
    {SubtractYmdHms, "6000:01:01", "0:0:1460970:0:0:0", 1, "2000:01:01:00:00:00", 0},
    {SubtractYmdHms, "0000:01:01:00:00:00", "0:0:0:0:0:1", 1, nullptr, 0},
    {SubtractYmdHms, "2026:02:30", "0:0:1", 1, nullptr, kMsgTimeSubtractTimeParameterErrorBadValue},
    {DiffYmdHms, "2026:03:01:00:00:00", "2026:02:28:00:00:00", 1, "0000:00:01:00:00:00", 0},
    {DiffYmdHms, "2024:03:01:00:00:00", "2024:02:28:00:00:00", 1, "0000:00:02:00:00:00", 0},
    {DiffYmdHms, "2026:05:01:00:00:00", "2026:03:31:00:00:00", 1, "0000:01:01:00:00:00", 0},
    {DiffYmdHms, "2027:01:01:00:00:00", "2026:12:31:23:59:59", 1, "0000:00:00:00:00:01", 0},
    {DiffYmdHms, "2027:01:01:00:00:00", "2026:12:31:23:59:59", 0, "00:00:00:00:00:01", 0},
    {DiffYmdHms, "2026:02:28:00:00:00", "2026:03:01:00:00:00", 1, nullptr, 0},
    {DiffYmdHms, "2026:02:28", "2026:02:29", 1, nullptr, kMsgTimeSubtractTimeParameterErrorBadValue},
};

TEST_F(TimeDateTest, FieldwiseArithmetic) {
  for (const ArithmeticCase &c : kArithmetic) {
    SCOPED_TRACE(std::string(c.a) + " and " + c.b);
    // Cleared for each row, because a row that expects err 0 would otherwise see the error of a
    // refused row before it.
    bds()->error.err = 0;
    char out[kYmdTextSize] = "";
    int ok = c.operation(bds(), c.a, c.b, out, c.four_digit);
    if (c.want) {
      EXPECT_EQ(ok, 1);
      EXPECT_STREQ(out, c.want);
    } else {
      EXPECT_EQ(ok, 0);
    }
    EXPECT_EQ(bds()->error.err, c.err);
  }
  bds()->error.err = 0;
}

TEST_F(TimeDateTest, WaitWithoutWaitableTimersUsesTheClock) {
  // A null entry stands for a system without waitable timers, so WaitSeconds has to measure the
  // time in another way.
  bds()->api.create_waitable_timer_w = nullptr;
  DWORD start = GetTickCount();
  EXPECT_EQ(WaitSeconds(bds(), 0.3), 1);
  DWORD elapsed = GetTickCount() - start;
  // The lower bound is below the 300 ms asked for because GetTickCount moves in steps of some 10
  // to 16 ms. The upper bound is wide, so a busy machine does not fail the test.
  EXPECT_GE(elapsed, 250u);
  EXPECT_LT(elapsed, 5000u);
  EXPECT_EQ(bds()->error.err, 0);
}

// Has the signature and calling convention of CreateWaitableTimerW, since it is called through the
// pointer stored in its place; another convention would unbalance the stack on 32-bit x86. It sets
// the last error as a refused system call would.
HANDLE WINAPI RefusedTimer(LPSECURITY_ATTRIBUTES, BOOL, LPCWSTR) {
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return nullptr;
}

TEST_F(TimeDateTest, AFailedTimerIsFunctionFailedWithTheCallNamed) {
  bds()->api.create_waitable_timer_w = reinterpret_cast<FARPROC>(reinterpret_cast<void *>(RefusedTimer));
  EXPECT_EQ(WaitOnWaitableTimer(bds(), 1000), 0);
  EXPECT_EQ(bds()->error.err, kMsgFunctionFailed);
  char info[kErrorInfoSize];
  // The text is copied into a std::string, so it can still be searched and printed whatever
  // FreeErrorInfo releases afterwards.
  std::string text = ErrorInfoText(bds(), info, sizeof info);
  EXPECT_NE(text.find("CreateWaitableTimerW"), std::string::npos) << text;
  FreeErrorInfo(bds());
  bds()->error.err = 0;
}

uint16_t ControlWord() {
  uint16_t cw;
  asm volatile("fnstcw %0" : "=m"(cw));
  return cw;
}
// Clears the exception flags before loading the word. A flag left set by earlier arithmetic would
// raise a fault at the next waiting FPU instruction once its exception is unmasked.
void LoadControlWord(uint16_t cw) { asm volatile("fnclex\n\tfldcw %0" : : "m"(cw)); }

TEST_F(TimeDateTest, MathFunctionsKeepTheFpuMaskedAndReportByTheirRules) {
  InstallMathErrorHook();
  // Kept so the thread gets its own control word back. The checks up to the reload are EXPECTs,
  // which do not leave the function, so a failing row cannot skip it.
  uint16_t saved = ControlWord();
  // A cleared bit unmasks: 0x0D is invalid (1), divide by zero (4) and overflow (8), so 0x037F,
  // for example, becomes 0x0372.
  uint16_t unmasked = saved & ~uint16_t(0x0D);  // invalid, divide by zero and overflow raise faults
  LoadControlWord(unmasked);
  struct Case {
    int id;
    double x;
    uint16_t err;
  } cases[] = {
      {KW_SQRT, -1, kMsgFPMathFunctionReturnedInvalidFloating},
      {KW_LOGE, -1, kMsgFPMathFunctionReturnedInvalidFloating},
      {KW_LOGE, 0, 0},
      {KW_EXP, 1000, 0},
      {KW_COSH, 1000, kMsgFPMathResultTooLargeRepresented},
      {KW_ACOS, 2, kMsgFPMathArgumentFunctionOutsideDomain},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    ExprCell result{};
    bds()->error.err = 0;
    // The function answers 1 and gives a float result even for a row with an error, so a caller
    // has to look at error.err to notice the failure.
    EXPECT_EQ(FnFloatMath(bds(), c.id, &result, c.x), 1);
    EXPECT_EQ(bds()->error.err, c.err);
    EXPECT_EQ(result.v.flags, uint32_t(VAL_FLOAT));
    EXPECT_EQ(ControlWord(), unmasked) << "the host's control word is back";
  }
  LoadControlWord(saved);
  ExprCell result{};
  bds()->error.err = 0;
  FnFloatMath(bds(), KW_COSH, &result, 1000);
  EXPECT_EQ(result.v.real, 1.0) << "an overflow reported by the callback gives its replacement value";
  bds()->error.err = 0;
}

}  // namespace

namespace {

TEST_F(TimeDateTest, TimeDateFromTheIntlSettingsWhenTheLocaleCannotFormat) {
  SYSTEMTIME afternoon{};
  afternoon.wYear = 2026;
  afternoon.wMonth = 12;
  afternoon.wDay = 26;
  // 26 December 2026 is a Saturday, which SYSTEMTIME counts as 6 with Sunday as 0.
  afternoon.wDayOfWeek = 6;
  afternoon.wHour = 13;
  afternoon.wMinute = 5;
  afternoon.wSecond = 9;
  char text[200];
  int length = FormatTimeDateFromIntl(bds(), afternoon, text, sizeof text);
  EXPECT_EQ(length, int(strlen(text)));
  // The year's width follows the short date format the prefix's locale gives.
  std::string got = text;
  // Hour 13 becomes 1 PM, and a one-digit hour is padded with a blank, which gives the two blanks
  // before it.
  EXPECT_TRUE(got == "Sat 12/26/26  1:05:09 PM" || got == "Sat 12/26/2026  1:05:09 PM") << got;
  SYSTEMTIME midnight = afternoon;
  midnight.wHour = 0;
  // The date stays the 26th, yet Sun is expected: the day's name comes from wDayOfWeek and is not
  // worked out from the date. Hour 0 is written as 12 AM.
  midnight.wDayOfWeek = 0;
  FormatTimeDateFromIntl(bds(), midnight, text, sizeof text);
  got = text;
  EXPECT_TRUE(got == "Sun 12/26/26 12:05:09 AM" || got == "Sun 12/26/2026 12:05:09 AM") << got;
}

}  // namespace
