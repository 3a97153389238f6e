// Message pumps, the Ctrl+Break test and the host's per-step hook.
#include "engine/exec/message_pump.h"
#include "engine/core/host_call.h"

// The same without the sleeps.


// Tests Ctrl+Break and gives the host's per-step hook its call.


namespace {

constexpr uint8_t kHookPerStep = 1;
constexpr uint32_t kPumpOff = 2;
constexpr uint32_t kTerminateIgnoreBreak = 8;

bool KeyDown(int vk) {
  return (GetKeyState(vk) & 0x8000) || (GetAsyncKeyState(vk) & 0x8000);
}

void Pump(BDS *bds, DWORD between) {
  if (bds->settings.pump_flags & kPumpOff) return;
  MSG msg;
  bool any = false;
  while (!bds->error.cancel_flag && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    any = true;
    if (msg.message == WM_QUIT) {
      // The host's own loop must see the quit request.
      PostQuitMessage(int(msg.wParam));
      break;
    }
    HWND target = msg.hwnd;
    if (target && (GetWindowLongA(target, GWL_STYLE) & WS_TABSTOP)) target = GetParent(target);
    if (!target || !IsWindow(target) || !IsDialogMessageA(target, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    CheckCtrlBreak(bds);
    Sleep(between);
  }
  if (!any) CheckCtrlBreak(bds);
}

}  // namespace

// Between lines the queue is looked at no more than once per interval:
// every look is a round trip to the window system (under Wine over 100 us,
// many times the cost of a line), while windows stay responsive and a stop
// request is still seen at the next line. With the host's per-step hook on,
// every pump runs, since the host counts on that call.
constexpr DWORD kPumpInterval = 10;

static bool PumpDue(BDS *bds) {
  static DWORD last_pump = 0;
  if (bds->host.hook_flags & kHookPerStep) return true;
  DWORD now = GetTickCount();
  if (now - last_pump < kPumpInterval) return false;
  last_pump = now;
  return true;
}

void PumpBetweenLines(BDS *bds) {
  // A dialog procedure runs inside its dialog's message handling: the
  // dialog's own messages wait until it returns (unless it disabled the
  // dialog, which clears the bit).
  if (bds->lib.dialog_callback_state & 2) return;
  if (!PumpDue(bds)) return;
  if (bds->settings.fast_yield) PumpMessagesFast(bds);
  else PumpMessages(bds);
}

void PumpMessages(BDS *bds) {
  Pump(bds, 20);
  if (!bds->settings.fast_yield && !(bds->settings.pump_flags & kPumpOff)) Sleep(0);
}

void PumpMessagesFast(BDS *bds) { Pump(bds, 0); }

// The keyboard is asked at most once per interval: each question is a round
// trip to the window server, and the test runs after every line.
constexpr DWORD kBreakPollInterval = 20;

bool BreakKeysDown() {
  static DWORD last_poll = 0;
  DWORD now = GetTickCount();
  if (now - last_poll < kBreakPollInterval) return false;
  last_poll = now;
  return KeyDown(VK_CONTROL) && KeyDown(VK_CANCEL);
}

void CheckCtrlBreak(BDS *bds) {
  if (!(bds->settings.terminate_flags & kTerminateIgnoreBreak) && BreakKeysDown()) {
    bds->error.cancel_flag = 1;
    bds->error.break_key_hit = 1;
  }
  if (bds->host.hook_flags & kHookPerStep) {
    const char *texts[5] = {"1", "", "", "", ""};
    CallHostHook(bds, -1, texts, 5);
  }
}

constexpr DWORD kStopPollMs = 50;

void DelayWithMessages(BDS *bds, uint32_t milliseconds) {
  if (milliseconds == 0) {
    Sleep(0);
    return;
  }
  DWORD start = GetTickCount();
  for (;;) {
    DWORD elapsed = GetTickCount() - start;  // unsigned: a tick wrap is harmless
    if (elapsed >= milliseconds) break;
    // In slices, so that a stop request set from another thread (the
    // host's) ends the wait even when no input arrives.
    DWORD left = milliseconds - elapsed;
    DWORD got = MsgWaitForMultipleObjects(0, nullptr, FALSE, left < kStopPollMs ? left : kStopPollMs, QS_ALLINPUT);
    if (got == WAIT_OBJECT_0) PumpMessages(bds);
    else if (got != WAIT_TIMEOUT) Sleep(1);
    if (bds->error.cancel_flag) break;
  }
  Sleep(0);
}

int BuiltinYields(BDS *bds, int32_t n) {
  // A cancelled run stops pumping, so the loop must stop with it.
  for (int32_t i = 0; i < n && !bds->error.cancel_flag; ++i) PumpMessages(bds);
  return 1;
}
