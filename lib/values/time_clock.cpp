// The texts of the current date and time: TimeDate (DateTime), TimeYmdHms
// and GetExactTime.
#include <cstdio>
#include <cstring>
#include "engine/core/result_cell.h"
#include "engine/errors/message_ids.h"
#include "engine/errors/messages.h"
#include "lib/values/time_date.h"

namespace {

constexpr int kPartSize = 41;  // a formatted date or time: at most 40 characters
constexpr int kIntlTextSize = 80;
const char kIntl[] = "INTL";

// The three letters of the day name, from the string table's day-name text.
void DayName(BDS *bds, const SYSTEMTIME &now, char *out) {
  char names[32] = "";
  LoadMyString(bds, nullptr, kMsgSunMonTueWedThuFriSat, names, sizeof names);
  // SYSTEMTIME counts days from Sunday as 0, so Wednesday (3) starts at offset 9 of the packed
  // names.
  int at = 3 * (now.wDayOfWeek % 7);
  out[0] = 0;
  // A text too short to hold the wanted name leaves the day empty instead of copying past its end;
  // the callers still print the space after it.
  if (int(strlen(names)) >= at + 3) {
    memcpy(out, names + at, 3);
    out[3] = 0;
  }
}

// A missing key already yields the fallback from the profile call, but a key present with no value
// yields an empty text, which the last line catches. Only the first character of a longer setting
// is used.
char IntlSeparator(const char *key, const char *fallback) {
  char text[kIntlTextSize];
  GetProfileStringA(kIntl, key, fallback, text, sizeof text);
  return text[0] ? text[0] : fallback[0];
}

}  // namespace

int FormatTimeDateFromIntl(BDS *bds, const SYSTEMTIME &now, char *out, int size) {
  char day[8];
  DayName(bds, now, day);
  int date_order = GetProfileIntA(kIntl, "IDATE", 0);
  int clock_form = GetProfileIntA(kIntl, "ITIME", 0);
  char date_sep = IntlSeparator("SDATE", "/");
  char time_sep = IntlSeparator("STIME", ":");
  char morning[kIntlTextSize], afternoon[kIntlTextSize], short_date[kIntlTextSize];
  GetProfileStringA(kIntl, "S1159", "AM", morning, sizeof morning);
  GetProfileStringA(kIntl, "S2359", "PM", afternoon, sizeof afternoon);
  GetProfileStringA(kIntl, "sShortDate", "M/d/yy", short_date, sizeof short_date);

  char year[16];
  // Three y's in a row in the short date pattern select the full year; otherwise 2026 is written
  // as 26.
  if (strstr(short_date, "yyy")) snprintf(year, sizeof year, "%04d", now.wYear);
  else snprintf(year, sizeof year, "%02d", now.wYear % 100);
  char date[kPartSize + 40];
  if (date_order == 0) snprintf(date, sizeof date, "%2d%c%02d%c%s", now.wMonth, date_sep, now.wDay, date_sep, year);
  else if (date_order == 1) snprintf(date, sizeof date, "%2d%c%02d%c%s", now.wDay, date_sep, now.wMonth, date_sep, year);
  else snprintf(date, sizeof date, "%s%c%02d%c%02d", year, date_sep, now.wMonth, date_sep, now.wDay);

  int hour = now.wHour;
  if (clock_form == 0) {
    // On the 12-hour clock midnight and noon both show 12, and 13 becomes 1. Only the copy in hour
    // changes, because the morning or afternoon choice below still needs the 24-hour value: 00:05
    // gives 12:05 with the morning text.
    if (hour == 0 || hour == 12 || hour == 24) hour = 12;
    else if (hour > 12) hour -= 12;
  }
  char time[kPartSize];
  snprintf(time, sizeof time, "%2d%c%02d%c%02d", hour, time_sep, now.wMinute, time_sep, now.wSecond);
  if (clock_form == 0)
    return snprintf(out, size, "%s %s %s %s", day, date, time, now.wHour < 12 ? morning : afternoon);
  return snprintf(out, size, "%s %s %s", day, date, time);
}

int FnTimeDate(BDS *bds, ExprCell *result, int ymdhms) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  char text[3 * kIntlTextSize + 2 * kPartSize];
  if (ymdhms) {
    if (bds->settings.four_digit_year)
      snprintf(text, sizeof text, "%04d:%02d:%02d:%02d:%02d:%02d", now.wYear, now.wMonth, now.wDay, now.wHour,
               now.wMinute, now.wSecond);
    else
      snprintf(text, sizeof text, "%02d:%02d:%02d:%02d:%02d:%02d", now.wYear % 100, now.wMonth, now.wDay,
               now.wHour, now.wMinute, now.wSecond);
    return SetTextResult(bds, result, text);
  }
  char day[8], date[kPartSize], time[kPartSize];
  DayName(bds, now, day);
  // Both calls must succeed; if either fails, the whole text is rebuilt from the INTL settings, so
  // the two sources are never mixed. Both use the one reading in now, so date and time cannot
  // straddle midnight.
  if (GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &now, nullptr, date, kPartSize) &&
      GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &now, nullptr, time, kPartSize))
    snprintf(text, sizeof text, "%s %s %s", day, date, time);
  else
    FormatTimeDateFromIntl(bds, now, text, sizeof text);
  return SetTextResult(bds, result, text);
}

int FnGetExactTime(BDS *bds, ExprCell *result) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  char sep = IntlSeparator("STIME", ":");
  char text[32];
  // Hundredths are cut, not rounded, and written as two separate digits: 987 ms gives 98, and 87
  // ms gives 08.
  snprintf(text, sizeof text, "%02d%c%02d%c%02d%c%d%d", now.wHour, sep, now.wMinute, sep, now.wSecond, sep,
           now.wMilliseconds / 100, now.wMilliseconds / 10 % 10);
  return SetTextResult(bds, result, text);
}
