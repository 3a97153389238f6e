// Time and date: the YmdHms text form ("2026:12:21:13:05:09", or the three
// date fields alone for midnight) and its parser, day numbers, field-wise
// addition, subtraction and difference with month-end clamping, the waits
// (which serve window messages and end early when the run is cancelled) and
// the texts of the current date and time.
//
// A day number counts days of the proleptic Gregorian calendar with 1 for
// January 1 of year 0 (a leap year); 730486 is 2000-01-01.
#pragma once
#include <cstdint>
#include "engine/core/bds.h"

// The six fields of a YmdHms text: year, month, day, hour, minute, second.
enum YmdField { kYear, kMonth, kDay, kHour, kMinute, kSecond, kYmdFields };

// How ParseYMDHMS checks a text.
enum YmdParseMode : int32_t {
  kYmdSyntaxOnly = 0,   // durations: any values
  kYmdPointInTime = 1,  // a full check of a date and time
  kYmdLenientTime = 2,  // as 1, but hour 24 reads as 0 and hour, minute and second have no limit
  kYmdTimeOfDay = 3,    // hour 0..23, minute and second 0..59; the date is not tested
};

extern "C" {
// 1 when text (3 or 6 colon-separated digit fields) is valid for the mode,
// else 0; fields (six integers) are zeroed first and hold what was parsed
// either way. With expand_year, a year of at most two digits gets 2000 added
// below 50, else 1900. Uses no instance and sets no error.
int __cdecl ParseYMDHMS(const char *text, int32_t *fields, int32_t mode, int32_t expand_year);
}

// The day number of the first three fields.
int32_t YmdToDayNumber(const int32_t *fields);
// Its inverse for day numbers from 1: the date into the first three fields
// (the time fields become 0).
void DayNumberToYmd(int32_t day_number, int32_t *fields);

// The YmdHms text of time + duration (time parsed as a point in time, the
// duration as amounts) into out (at least kYmdTextSize bytes); a day past the
// end of the target month is lowered to its last day. 1, or 0 with 1020.
constexpr int kYmdTextSize = 64;
int AddYmdHms(BDS *bds, const char *time, const char *duration, char *out, int four_digit);
// time - duration: 1, or 0 with 1463 (a text that does not parse) or with no
// error of its own (a result before year 0).
int SubtractYmdHms(BDS *bds, const char *time, const char *duration, char *out, int four_digit);
// time1 - time2 as a duration: 1, or 0 as for the subtraction (1463, or a
// negative difference).
int DiffYmdHms(BDS *bds, const char *time1, const char *time2, char *out, int four_digit);

// Script functions; a failure stores the function's own message and leaves
// the result empty.
int FnTimeAdd(BDS *bds, ExprCell *result, const char *time, const char *duration);       // 1019
int FnTimeSubtract(BDS *bds, ExprCell *result, const char *time, const char *duration);  // 1462
int FnTimeDiff(BDS *bds, ExprCell *result, const char *time1, const char *time2);        // 1462
// TimeDiffDays (seconds 0) or TimeDiffSecs (seconds 1, at most 22000 days
// apart, else 1018); 1017 for a bad time.
int FnTimeDiffDaysSecs(BDS *bds, const char *time1, const char *time2, int seconds);
int FnTimeJulianDay(BDS *bds, const char *time);                   // 1020
int FnTimeJulToYmd(BDS *bds, ExprCell *result, int32_t day_number);  // 1461 for 0 and below

// TimeDate and DateTime (ymdhms 0): day name, local short date and time;
// TimeYmdHms (ymdhms 1): the local time as YmdHms text.
int FnTimeDate(BDS *bds, ExprCell *result, int ymdhms);
// The local time as "hh:mm:ss:cc" with hundredths, the separator being the
// one of WIN.INI's [INTL] "STIME".
int FnGetExactTime(BDS *bds, ExprCell *result);
// TimeDate's text built from WIN.INI's [INTL] settings, used when the locale
// cannot format the date or time: its length.
int FormatTimeDateFromIntl(BDS *bds, const SYSTEMTIME &now, char *out, int size);

// Waits x seconds (fractions allowed; a negative x waits as long as -x):
// 1, or 0 with 1021.
int WaitSeconds(BDS *bds, double x);
// Waits on a waitable timer for `units` 100-nanosecond units while serving
// messages: 1 when the time ran out, 0 when the run was cancelled or the wait
// failed (1825, with the failing call recorded).
int WaitOnWaitableTimer(BDS *bds, uint64_t units);
// Waits until the time given (a full YmdHms text, or 0000:00:00:hh:mm:ss for
// the next such time of day), compared with the UTC clock (utc 1) or local
// time: 1 once it is reached or the run is cancelled, 0 with 1022.
int FnTimeWait(BDS *bds, const char *text, int utc);
