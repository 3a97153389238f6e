// The waits: TimeDelay and Delay (a waitable timer, else the clock), and
// TimeWait (the clock, polled). All of them serve the thread's messages while
// they wait and end early when the run is cancelled.
#include <cmath>
#include <cstdio>
#include <cstring>
#include "engine/errors/error_info.h"
#include "engine/errors/message_ids.h"
#include "engine/exec/message_pump.h"
#include "lib/values/time_date.h"

namespace {

typedef HANDLE(WINAPI *CreateWaitableTimerWProc)(LPSECURITY_ATTRIBUTES, BOOL, LPCWSTR);
typedef BOOL(WINAPI *SetWaitableTimerProc)(HANDLE, const LARGE_INTEGER *, LONG, PTIMERAPCROUTINE, LPVOID, BOOL);
typedef BOOL(WINAPI *CancelWaitableTimerProc)(HANDLE);

constexpr DWORD kAnyInput = 0xFF;          // every QS_ input kind up to QS_HOTKEY
constexpr uint32_t kPumpOff = 2;           // pump_flags: message pumping switched off for the run
constexpr DWORD kCancelPollMs = 50;        // how soon a stop set from another thread is seen
constexpr DWORD kClockPollMs = 100;
constexpr DWORD kMaxCatchUpMs = 1000;
constexpr double kUnitsPerSecond = 10000000.0;  // 100-nanosecond units

template <class Fn>
Fn EntryAs(FARPROC entry) {
  return reinterpret_cast<Fn>(reinterpret_cast<void *>(entry));
}

int Failed(BDS *bds, const char *call) {
  DWORD code = GetLastError();
  if (code) SaveLastError(bds, long(code), call, 1);
  bds->error.err = kMsgFunctionFailed;
  return 0;
}

void ReadClock(int utc, int32_t *fields) {
  SYSTEMTIME now;
  if (utc) GetSystemTime(&now);
  else GetLocalTime(&now);
  fields[kYear] = now.wYear;
  fields[kMonth] = now.wMonth;
  fields[kDay] = now.wDay;
  fields[kHour] = now.wHour;
  fields[kMinute] = now.wMinute;
  fields[kSecond] = now.wSecond;
}

void WriteFields(const int32_t *f, char *out, int size) {
  snprintf(out, size, "%02d:%02d:%02d:%02d:%02d:%02d", f[kYear], f[kMonth], f[kDay], f[kHour], f[kMinute],
           f[kSecond]);
}

// Whether the clock has reached the target, compared from the year down.
bool Reached(const int32_t *clock, const int32_t *target) {
  for (int i = 0; i < kSecond; ++i)
    if (clock[i] != target[i]) return clock[i] > target[i];
  return clock[kSecond] >= target[kSecond];
}

// The target of TimeWait: the text as a point in time, or a time of day
// (year, month and day all 0) as today's, or tomorrow's once it has passed.
bool TimeWaitTarget(BDS *bds, const char *text, int utc, int32_t *target) {
  int32_t f[kYmdFields];
  int colons = 0;
  for (const char *p = text; *p; ++p) {
    if (*p == ':') ++colons;
    else if (*p < '0' || *p > '9') return false;
  }
  if (strstr(text, "::") || colons != kYmdFields - 1) return false;
  ParseYMDHMS(text, f, kYmdSyntaxOnly, 0);
  if (f[kYear] || f[kMonth] || f[kDay]) return ParseYMDHMS(text, target, kYmdPointInTime, 1) != 0;

  if (!ParseYMDHMS(text, f, kYmdTimeOfDay, 0)) return false;
  int32_t now[kYmdFields];
  ReadClock(utc, now);
  int32_t today[kYmdFields] = {now[kYear], now[kMonth], now[kDay], f[kHour], f[kMinute], f[kSecond]};
  char when[kYmdTextSize];
  WriteFields(today, when, sizeof when);
  bool passed = f[kHour] != now[kHour] ? f[kHour] < now[kHour]
              : f[kMinute] != now[kMinute] ? f[kMinute] < now[kMinute]
              : f[kSecond] < now[kSecond];
  if (passed) {
    char tomorrow[kYmdTextSize];
    if (!AddYmdHms(bds, when, "00:00:01:00:00:00", tomorrow, 1)) return false;
    strcpy(when, tomorrow);
  }
  return ParseYMDHMS(when, target, kYmdPointInTime, 1) != 0;
}

}  // namespace

int WaitOnWaitableTimer(BDS *bds, uint64_t units) {
  auto create = EntryAs<CreateWaitableTimerWProc>(bds->api.create_waitable_timer_w);
  auto set = EntryAs<SetWaitableTimerProc>(bds->api.set_waitable_timer);
  auto cancel = EntryAs<CancelWaitableTimerProc>(bds->api.cancel_waitable_timer);
  HANDLE timer = create(nullptr, TRUE, nullptr);
  if (!timer) return Failed(bds, "CreateWaitableTimerW");
  LARGE_INTEGER due;
  due.QuadPart = -int64_t(units > uint64_t(INT64_MAX) ? uint64_t(INT64_MAX) : units);  // negative: relative
  if (!set(timer, &due, 0, nullptr, nullptr, FALSE)) {
    Failed(bds, "SetWaitableTimer");
    CloseHandle(timer);
    return 0;
  }
  int answer = 0;
  for (;;) {
    // The wait is cut into slices so that a stop request set from another
    // thread (the host's) ends it even when no input arrives.
    DWORD got = MsgWaitForMultipleObjects(1, &timer, FALSE, kCancelPollMs, kAnyInput);
    if (got == WAIT_OBJECT_0) {
      answer = 1;
      break;
    }
    if (got == WAIT_ABANDONED_0) break;
    if (got == WAIT_FAILED) {
      Failed(bds, "MsgWaitForMultipleObjects");
      break;
    }
    if (got == WAIT_OBJECT_0 + 1) {
      if (bds->settings.pump_flags & kPumpOff) {
        GetQueueStatus(QS_ALLINPUT);
        CheckCtrlBreak(bds);
        Sleep(0);
      } else {
        PumpMessagesFast(bds);
      }
    }
    if (bds->error.cancel_flag) break;
  }
  cancel(timer);
  CloseHandle(timer);
  return answer;
}

int FnTimeWait(BDS *bds, const char *text, int utc) {
  int32_t target[kYmdFields];
  if (!TimeWaitTarget(bds, text ? text : "", utc, target)) {
    bds->error.err = kMsgWaitUntilPassedTimeNotProperFormat;
    return 0;
  }
  for (;;) {
    PumpMessages(bds);
    if (bds->error.cancel_flag) break;
    DelayWithMessages(bds, kClockPollMs);
    int32_t clock[kYmdFields];
    ReadClock(utc, clock);
    if (Reached(clock, target)) break;
  }
  return 1;
}

int WaitSeconds(BDS *bds, double x) {
  DWORD start = GetTickCount();
  if (x >= 0 && bds->api.create_waitable_timer_w && bds->api.set_waitable_timer && bds->api.cancel_waitable_timer) {
    double units = x * kUnitsPerSecond;
    WaitOnWaitableTimer(bds, units >= 18446744073709551615.0 ? UINT64_MAX : uint64_t(units));
    return 1;
  }
  double amount = std::fabs(x);
  if (!(amount < 2147483.0)) {  // NaN, or more milliseconds than a wait can count
    bds->error.err = kMsgWaitLongCouldNotProperlyComputeTime;
    return 0;
  }
  uint32_t whole = uint32_t(amount);
  uint32_t fraction_ms = uint32_t((amount - whole) * 1000);
  if (x < 0) {
    DelayWithMessages(bds, whole * 1000 + fraction_ms);
    return 1;
  }

  // Without waitable timers: the whole seconds against the UTC clock, then
  // the fraction, then whatever the tick count says is still missing.
  int32_t now[kYmdFields];
  ReadClock(1, now);
  char from[kYmdTextSize], amount_text[kYmdTextSize], until[kYmdTextSize];
  WriteFields(now, from, sizeof from);
  snprintf(amount_text, sizeof amount_text, "00:00:00:00:00:%02u", whole);
  if (!AddYmdHms(bds, from, amount_text, until, 1)) {
    bds->error.err = kMsgWaitLongCouldNotProperlyComputeTime;
    return 0;
  }
  FnTimeWait(bds, until, 1);
  if (!bds->error.cancel_flag && fraction_ms >= 100) DelayWithMessages(bds, fraction_ms);
  DWORD elapsed = GetTickCount() - start;
  DWORD wanted = DWORD(x * 1000);
  if (!bds->error.cancel_flag && GetTickCount() >= start && elapsed < wanted) {
    DWORD rest = wanted - elapsed;
    DelayWithMessages(bds, rest < kMaxCatchUpMs ? rest : kMaxCatchUpMs);
  }
  return 1;
}
