// The YmdHms parser, day numbers and the field-wise arithmetic of times and
// durations, with the script functions built on them.
#include "lib/values/time_date.h"
#include <cstdio>
#include <cstring>
#include "engine/core/result_cell.h"
#include "engine/errors/message_ids.h"

namespace {

constexpr int kMaxYearDigits = 4;
constexpr int32_t kSecondsPerDay = 86400;
constexpr int32_t kMaxDiffSecsDays = 22000;  // TimeDiffSecs: the seconds still fit 32 bits
constexpr int64_t kDaysPer400Years = 146097;  // the Gregorian cycle: 4800 months from any month

bool IsLeapYear(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Days of month 1..12 of year.
int64_t MonthLength(int64_t month, int64_t year) {
  switch (month) {
    case 2: return IsLeapYear(year) ? 29 : 28;
    case 4: case 6: case 9: case 11: return 30;
    default: return 31;
  }
}

// The fields as 64-bit amounts, so that the arithmetic of large durations
// cannot overflow on the way.
struct Ymd {
  int64_t f[kYmdFields];
};

Ymd Widen(const int32_t *fields) {
  Ymd r;
  for (int i = 0; i < kYmdFields; ++i) r.f[i] = fields[i];
  return r;
}

// Floor division of a field by unit, the quotient carried into the next
// larger field: the field ends in 0..unit-1.
void Carry(Ymd &t, int field, int64_t unit) {
  int64_t q = t.f[field] / unit;
  if (t.f[field] % unit < 0) --q;
  t.f[field] -= q * unit;
  t.f[field - 1] += q;
}

// Brings the month into 1..12, moving the year.
void NormaliseMonth(Ymd &t) {
  --t.f[kMonth];
  Carry(t, kMonth, 12);
  ++t.f[kMonth];
}

// Seconds above a day's worth become days of the duration.
void FoldSecondsIntoDays(Ymd &d) {
  if (d.f[kSecond] <= kSecondsPerDay - 1) return;
  d.f[kDay] += d.f[kSecond] / kSecondsPerDay;
  d.f[kSecond] %= kSecondsPerDay;
}

// A day past the end of the month the time moves to becomes its last day.
void ClampDayToTarget(Ymd &t, const Ymd &d, int sign) {
  Ymd target = t;
  target.f[kMonth] += sign * d.f[kMonth];
  target.f[kYear] += sign * d.f[kYear];
  NormaliseMonth(target);
  int64_t month = target.f[kMonth];
  if (month == 2 || month == 4 || month == 6 || month == 9 || month == 11) {
    int64_t last = MonthLength(month, target.f[kYear]);
    if (t.f[kDay] > last) t.f[kDay] = last;
  }
}

// Whole 400-year cycles of an overlong day count move the year at once
// (they are the same whatever month they start from), so that a large
// duration is not walked month by month.
void SkipWholeCycles(Ymd &t) {
  int64_t q = 0;
  if (t.f[kDay] > kDaysPer400Years) q = (t.f[kDay] - 1) / kDaysPer400Years;
  else if (t.f[kDay] < -kDaysPer400Years) q = t.f[kDay] / kDaysPer400Years;
  t.f[kDay] -= q * kDaysPer400Years;
  t.f[kYear] += q * 400;
}

// The year as four digits, or as its third and fourth characters.
void WriteYmd(const Ymd &t, char *out, int four_digit) {
  char year[24];
  snprintf(year, sizeof year, "%04lld", static_cast<long long>(t.f[kYear]));
  if (!four_digit) {
    year[0] = year[2];
    year[1] = year[3];
    year[2] = 0;
  }
  snprintf(out, kYmdTextSize, "%s:%02d:%02d:%02d:%02d:%02d", year, int(t.f[kMonth]), int(t.f[kDay]),
           int(t.f[kHour]), int(t.f[kMinute]), int(t.f[kSecond]));
}

bool ParseTimeAndDuration(const char *time, const char *duration, Ymd &t, Ymd &d) {
  int32_t tf[kYmdFields], df[kYmdFields];
  if (!ParseYMDHMS(time, tf, kYmdPointInTime, 1) || !ParseYMDHMS(duration, df, kYmdSyntaxOnly, 0)) return false;
  t = Widen(tf);
  d = Widen(df);
  FoldSecondsIntoDays(d);
  return true;
}

int SetError(BDS *bds, uint16_t number) {
  bds->error.err = number;
  return 0;
}

// The result text of a script function, or its own message when the inner
// operation failed (whatever the inner one said).
int FinishText(BDS *bds, ExprCell *result, int ok, const char *text, uint16_t own_error) {
  if (!ok) return SetError(bds, own_error);
  return SetTextResult(bds, result, text);
}

}  // namespace

extern "C" int __cdecl ParseYMDHMS(const char *text, int32_t *fields, int32_t mode, int32_t expand_year) {
  for (int i = 0; i < kYmdFields; ++i) fields[i] = 0;
  if (!text || strstr(text, "::")) return 0;
  uint32_t value[kYmdFields] = {};
  int colons = 0, year_digits = 0;
  bool valid = true;
  for (const char *p = text; *p; ++p) {
    if (*p >= '0' && *p <= '9') {
      value[colons] = value[colons] * 10 + uint32_t(*p - '0');
      fields[colons] = int32_t(value[colons]);
      if (colons == kYear) ++year_digits;
    } else if (*p == ':') {
      if (++colons == kYmdFields) break;
    } else {
      valid = false;
      break;
    }
  }
  if (!valid || (colons != 2 && colons != 5)) return 0;
  if (mode == kYmdSyntaxOnly) return 1;
  if (fields[kHour] == 24) {
    if (mode != kYmdLenientTime) return 0;
    fields[kHour] = 0;
  }
  if (mode != kYmdLenientTime && (fields[kSecond] > 59 || fields[kMinute] > 59 || fields[kHour] > 24)) return 0;
  if (mode == kYmdTimeOfDay) return 1;
  if (fields[kDay] == 0 || fields[kMonth] == 0 || fields[kMonth] > 12 || year_digits > kMaxYearDigits) return 0;
  if (expand_year && year_digits <= 2) fields[kYear] += fields[kYear] < 50 ? 2000 : 1900;
  return fields[kDay] <= MonthLength(fields[kMonth], fields[kYear]) ? 1 : 0;
}

int32_t YmdToDayNumber(const int32_t *fields) {
  // Months count from March, so that the leap day ends the count year; the
  // 399 and 146037 shift the count so that 0000-01-01 is 1.
  int32_t month = fields[kMonth];
  int32_t b = fields[kYear] + (month + 9) / 12 + 399;
  return ((month + 9) % 12 * 153 + 2) / 5 + 365 * b + b / 4 - b / 100 + b / 400 + fields[kDay] - 146037;
}

namespace {

// t + sign x d field by field (the day first lowered to the end of the
// month the time moves to), then every field brought into its range; the
// year takes what is left over.
void Combine(Ymd &t, const Ymd &d, int sign) {
  ClampDayToTarget(t, d, sign);
  for (int i = 0; i < kYmdFields; ++i) t.f[i] += sign * d.f[i];
  Carry(t, kSecond, 60);
  Carry(t, kMinute, 60);
  Carry(t, kHour, 24);
  SkipWholeCycles(t);
  for (;;) {
    NormaliseMonth(t);
    int64_t length = MonthLength(t.f[kMonth], t.f[kYear]);
    if (t.f[kDay] > length) {
      t.f[kDay] -= length;
      ++t.f[kMonth];
    } else if (t.f[kDay] <= 0) {
      --t.f[kMonth];
      NormaliseMonth(t);
      t.f[kDay] += MonthLength(t.f[kMonth], t.f[kYear]);
    } else {
      break;
    }
  }
}

}  // namespace

int AddYmdHms(BDS *bds, const char *time, const char *duration, char *out, int four_digit) {
  Ymd t, d;
  if (!ParseTimeAndDuration(time, duration, t, d)) return SetError(bds, kMsgTimeFunctionsTimeParameterErrorBad);
  Combine(t, d, 1);
  WriteYmd(t, out, four_digit);
  return 1;
}

int SubtractYmdHms(BDS *bds, const char *time, const char *duration, char *out, int four_digit) {
  Ymd t, d;
  if (!ParseTimeAndDuration(time, duration, t, d)) return SetError(bds, kMsgTimeSubtractTimeParameterErrorBadValue);
  Combine(t, d, -1);
  if (t.f[kYear] < 0) return 0;
  WriteYmd(t, out, four_digit);
  return 1;
}

int DiffYmdHms(BDS *bds, const char *time1, const char *time2, char *out, int four_digit) {
  int32_t f1[kYmdFields], f2[kYmdFields];
  if (!ParseYMDHMS(time1, f1, kYmdPointInTime, 1) || !ParseYMDHMS(time2, f2, kYmdPointInTime, 1))
    return SetError(bds, kMsgTimeSubtractTimeParameterErrorBadValue);
  Ymd r;
  for (int i = 0; i < kYmdFields; ++i) r.f[i] = int64_t(f1[i]) - f2[i];
  // One borrow each: every field of a valid time is within its range.
  if (r.f[kSecond] < 0) r.f[kSecond] += 60, --r.f[kMinute];
  if (r.f[kMinute] < 0) r.f[kMinute] += 60, --r.f[kHour];
  if (r.f[kHour] < 0) r.f[kHour] += 24, --r.f[kDay];
  // Borrowed days are those of the month before time1's, stretched to
  // time2's day when that is later (so that the 31st to the 1st is one day).
  int32_t before = f1[kMonth] == 1 ? 12 : f1[kMonth] - 1;
  int64_t borrowed = MonthLength(before, f2[kYear]);
  if (before == 2 && f2[kDay] > borrowed) borrowed = f2[kDay];
  if (borrowed == 30 && f2[kDay] == 31) borrowed = 31;
  for (;;) {
    if (r.f[kMonth] < 0) r.f[kMonth] += 12, --r.f[kYear];
    if (r.f[kDay] >= 0) break;
    r.f[kDay] += borrowed;
    --r.f[kMonth];
  }
  if (r.f[kYear] < 0) return 0;
  WriteYmd(r, out, four_digit);
  return 1;
}

int FnTimeAdd(BDS *bds, ExprCell *result, const char *time, const char *duration) {
  char out[kYmdTextSize];
  int ok = AddYmdHms(bds, time, duration, out, int(bds->settings.four_digit_year));
  return FinishText(bds, result, ok, out, kMsgTimeAddCannotAddSuppliedTimes);
}

int FnTimeSubtract(BDS *bds, ExprCell *result, const char *time, const char *duration) {
  char out[kYmdTextSize];
  int ok = SubtractYmdHms(bds, time, duration, out, int(bds->settings.four_digit_year));
  return FinishText(bds, result, ok, out, kMsgTimeSubtractCannotSubtractSuppliedTimes);
}

int FnTimeDiff(BDS *bds, ExprCell *result, const char *time1, const char *time2) {
  char out[kYmdTextSize];
  int ok = DiffYmdHms(bds, time1, time2, out, int(bds->settings.four_digit_year));
  return FinishText(bds, result, ok, out, kMsgTimeSubtractCannotSubtractSuppliedTimes);
}

int FnTimeDiffDaysSecs(BDS *bds, const char *time1, const char *time2, int seconds) {
  int32_t f1[kYmdFields], f2[kYmdFields];
  if (!ParseYMDHMS(time1, f1, kYmdPointInTime, 1) || !ParseYMDHMS(time2, f2, kYmdPointInTime, 1))
    return SetError(bds, kMsgTimeDiffTimeParameterErrorBadValue);
  int32_t days = YmdToDayNumber(f1) - YmdToDayNumber(f2);
  if (!seconds) return days;
  if (days > kMaxDiffSecsDays || days < -kMaxDiffSecsDays) return SetError(bds, kMsgTimeDiffOutRangeOver60Years);
  return days * kSecondsPerDay + (f1[kHour] - f2[kHour]) * 3600 + (f1[kMinute] - f2[kMinute]) * 60 +
         (f1[kSecond] - f2[kSecond]);
}

int FnTimeJulianDay(BDS *bds, const char *time) {
  int32_t fields[kYmdFields];
  if (!ParseYMDHMS(time, fields, kYmdLenientTime, 1)) return SetError(bds, kMsgTimeFunctionsTimeParameterErrorBad);
  return YmdToDayNumber(fields);
}

void DayNumberToYmd(int32_t day_number, int32_t *fields) {
  // The inverse of YmdToDayNumber. 64-bit intermediates: 400 n alone leaves
  // 32 bits above about 5.37 million.
  int64_t n = day_number;
  int64_t y = (400 * n + 58414800) / 146097;
  int64_t r = n + 146037 - (365 * y + y / 4 - y / 100 + y / 400);
  int64_t length = (y + 1) % 4 == 0 ? 366 : 365;
  y += r / length;
  int64_t d;
  if (r % length == 0) {
    d = y % 4 == 0 ? 366 : 365;
    --y;
  } else {
    d = r % length;
  }
  int64_t t = 5 * d - 3;
  int64_t m = t / 153;
  fields[kYear] = int32_t(y + (m + 2) / 12 - 400);
  fields[kMonth] = int32_t((m + 2) % 12 + 1);
  fields[kDay] = int32_t((t % 153) / 5 + 1);
  fields[kHour] = fields[kMinute] = fields[kSecond] = 0;
}

int FnTimeJulToYmd(BDS *bds, ExprCell *result, int32_t day_number) {
  if (day_number <= 0) return SetError(bds, kMsgTimeJulToYmdInvalidJulianDate);
  int32_t f[kYmdFields];
  DayNumberToYmd(day_number, f);
  int year = f[kYear] % 10000;
  char out[kYmdTextSize];
  if (bds->settings.four_digit_year) snprintf(out, sizeof out, "%04d:%02d:%02d:00:00:00", year, f[kMonth], f[kDay]);
  else snprintf(out, sizeof out, "%02d:%02d:%02d:00:00:00", year % 100, f[kMonth], f[kDay]);
  return SetTextResult(bds, result, out);
}
