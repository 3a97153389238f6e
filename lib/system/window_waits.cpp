// The wait functions: a window that appears, a child that appears, a window
// that closes. Each polls every 250 ms with one lookup round, pumps messages
// and ends on a stop request; the time-out is in seconds (-1 without end).
#include "lib/system/window_functions.h"
#include "engine/exec/message_pump.h"
#include "lib/system/window_lookup.h"

namespace {

constexpr DWORD kPollMs = 250;
constexpr DWORD kCloseSettleMs = 1500;
constexpr int32_t kTimeoutMax = 86400;
constexpr int kRoundsPerSecond = 4;

int32_t ClampTimeout(int32_t seconds) {
  if (seconds > kTimeoutMax) return kTimeoutMax;
  if (seconds < -1) return 0;
  return seconds;
}

void WaitDelay(BDS *bds) {
  if (bds->window_wait_setting) DelayWithMessages(bds, bds->window_wait_setting);
}

// Polls `found` until it answers true: 1, then the wait delay; 0 after the
// time-out's rounds (one round for 0) or on a stop request.
template <class Probe>
int PollUntilFound(BDS *bds, int32_t timeout, Probe found) {
  timeout = ClampTimeout(timeout);
  int64_t rounds = timeout == 0 ? 1 : int64_t(timeout) * kRoundsPerSecond;
  for (int64_t n = 0; timeout == -1 || n < rounds; ++n) {
    if (found()) {
      WaitDelay(bds);
      return 1;
    }
    PumpMessages(bds);
    if (bds->cancel_flag) return 0;
    DelayWithMessages(bds, kPollMs);
    if (bds->cancel_flag) return 0;
  }
  return 0;
}

template <class C>
int WaitExist(BDS *bds, const C *reference, int32_t timeout) {
  if (!reference || !reference[0]) return 1;
  return PollUntilFound(bds, timeout, [&] { return FindWindowOneRound(bds, reference) != nullptr; });
}

template <class C>
int WaitChild(BDS *bds, const C *parent, const C *child, int32_t timeout) {
  return PollUntilFound(bds, timeout, [&] {
    HWND outer = FindWindowOneRound(bds, parent);
    return outer && FindChildWindow(bds, outer, child);
  });
}

// The window is looked for before the settling pause too, so that one that
// closes within it still counts as seen.
template <class C>
int WaitClose(BDS *bds, const C *reference, int32_t timeout) {
  timeout = ClampTimeout(timeout);
  bool seen = FindWindowOneRound(bds, reference) != nullptr;
  DelayWithMessages(bds, kCloseSettleMs);
  if (bds->cancel_flag) return 0;
  int64_t rounds = int64_t(timeout) * kRoundsPerSecond + 1;
  bool found = true;
  for (int64_t n = 0; found && (timeout == -1 || n < rounds); ++n) {
    PumpMessages(bds);
    if (bds->cancel_flag) break;
    found = FindWindowOneRound(bds, reference) != nullptr;
    seen = seen || found;
    DelayWithMessages(bds, kPollMs);
    if (bds->cancel_flag) return 0;
  }
  if (seen) WaitDelay(bds);
  return seen ? 1 : 0;
}

}  // namespace

int FnWinWaitExist(BDS *bds, const char *w, int32_t t) { return WaitExist(bds, w, t); }
int FnWinWaitExistW(BDS *bds, const wchar_t *w, int32_t t) { return WaitExist(bds, w, t); }
int FnWinWaitChild(BDS *bds, const char *p, const char *c, int32_t t) { return WaitChild(bds, p, c, t); }
int FnWinWaitChildW(BDS *bds, const wchar_t *p, const wchar_t *c, int32_t t) { return WaitChild(bds, p, c, t); }
int FnWinWaitClose(BDS *bds, const char *w, int32_t t) { return WaitClose(bds, w, t); }
int FnWinWaitCloseW(BDS *bds, const wchar_t *w, int32_t t) { return WaitClose(bds, w, t); }
