// Reaching another program through its window or its process: a window
// message with a text, ending the program, holding its window on top,
// waiting until it is ready for input, testing whether it runs, and
// choosing an item of its menu bar or, over COM, of its command bars; the
// exported walk over a window's children by class (IntControl 25).
// Windows are found in one round, save the window of a command-bar choice,
// which is activated as WinActivate does it.
#include <cstring>
#include "com/command_bars.h"
#include "engine/core/number_text.h"
#include "engine/core/process_state.h"
#include "engine/errors/message_ids.h"
#include "engine/exec/message_pump.h"
#include "host/dll_services.h"
#include "lib/system/foreground.h"
#include "lib/system/input_functions.h"
#include "lib/system/system_info.h"
#include "lib/system/trust.h"
#include "lib/system/window_functions.h"
#include "lib/system/window_lookup.h"

namespace {

constexpr uint16_t kEndRun = 9000;       // the control code that ends the run
constexpr WPARAM kSysCommandEnd = 0x540;
constexpr UINT kMessageEnd = WM_USER + 24;
constexpr int kRoundPause = 500;
constexpr int kClassNameChars = 1280;  // a child's class name as IntControl 25 reads it

int Fail(BDS *bds, MessageId number) {
  bds->error.err = number;
  return 0;
}

inline BOOL PostTo(HWND w, UINT m, WPARAM wp, LPARAM lp) { return PostMessageA(w, m, wp, lp); }
inline LRESULT SendText(HWND w, UINT m, WPARAM wp, const char *text) {
  return SendMessageA(w, m, wp, reinterpret_cast<LPARAM>(text));
}
inline LRESULT SendText(HWND w, UINT m, WPARAM wp, const wchar_t *text) {
  return SendMessageW(w, m, wp, reinterpret_cast<LPARAM>(text));
}

template <class C>
int SendWithText(BDS *bds, const char *window, int32_t message, int32_t wparam, const C *text) {
  HWND handle;
  if (window && IsWinIdString(bds, window)) handle = WinIdToHwnd(bds, window);
  else if (window && IsIntString(window)) handle = reinterpret_cast<HWND>(intptr_t(StrToInt(window)));
  else return Fail(bds, kMsgSendMessageInvalidWindow);
  intptr_t raw = reinterpret_cast<intptr_t>(handle);
  if (!IsWindow(handle) && raw != -1 && raw != 0xFFFF) return 0;
  if (!text) text = WIN_LIT(C, "");
  size_t bytes = (WinTextLength(text) + 1) * sizeof(C);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
  C *copy = block ? static_cast<C *>(GlobalLock(block)) : nullptr;
  if (!copy) {
    if (block) GlobalFree(block);
    return 0;
  }
  memcpy(copy, text, bytes);
  LRESULT answer = SendText(handle, UINT(message), WPARAM(wparam & 0xFFFF), copy);
  GlobalUnlock(block);
  GlobalFree(block);
  return int(answer);
}

// Ends a process; the debug privilege is held for this call only.
int EndProcess(BDS *bds, DWORD pid) {
  PrivilegeScope debug(bds, "SeDebugPrivilege");
  HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
  if (!process) return 0;
  BOOL ended = TerminateProcess(process, 0);
  CloseHandle(process);
  return ended ? 1 : 0;
}

// A running program by its name, in the width the name was given.
int FindProgram(BDS *bds, const char *name, int session) { return ProcessListFind(bds, name, session, 0); }
int FindProgram(BDS *bds, const wchar_t *name, int session) { return ProcessListFindW(bds, name, session); }

template <class C>
int TerminateApp(BDS *bds, const C *name, int32_t type, int32_t session) {
  // The type is tested first: an unknown type needs no window.
  if (type < 0 || type > 3) return Fail(bds, kMsgTerminateAppInvalidNameType);
  if (!name) name = WIN_LIT(C, "");
  HWND window = nullptr;
  if (type <= 2) {
    window = FindWindowOneRound(bds, name);
    if (!window || !IsWindow(window)) return Fail(bds, kMsgIntControlWindowNotFound);
  }
  if (type == 0 || type == 1) {
    if (type == 0 && window == bds->host.hwnd_host) {
      bds->error.err = kEndRun;
      return 1;
    }
    if (type == 0) SendMessageA(window, WM_SYSCOMMAND, kSysCommandEnd, 0);
    else SendMessageA(window, kMessageEnd, 0, 0);
    PumpMessages(bds);
    DelayWithMessages(bds, 500);
    if (bds->error.cancel_flag) return 0;
    return IsWindow(window) ? 0 : 1;
  }
  DWORD pid = 0;
  if (type == 2) {
    GetWindowThreadProcessId(window, &pid);
  } else {
    int found = FindProgram(bds, name, session & 1);
    pid = found > 0 ? DWORD(found) : 0;
  }
  if (!pid) return 0;
  return EndProcess(bds, pid);
}

template <class C>
int WindowOnTop(BDS *bds, const C *reference, int32_t mode) {
  HWND window = FindWindowOneRound(bds, reference ? reference : WIN_LIT(C, ""));
  if (!window || !IsWindow(window)) return Fail(bds, kMsgIntControlWindowNotFound);
  if (mode == -1) return (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST) ? 1 : 0;
  if (mode != 0 && mode != 1) return 0;
  UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
  HWND after = mode == 1 ? HWND_TOPMOST : HWND_NOTOPMOST;
  BOOL done = SetWindowPos(window, after, 0, 0, 0, 0, flags);
  if (mode == 0 && g_platform.win8_up) done = SetWindowPos(window, after, 0, 0, 0, 0, flags);
  return done ? 1 : 0;
}

template <class C>
int WinWaitReady(BDS *bds, const C *reference, int32_t milliseconds) {
  HWND window = FindWindowOneRound(bds, reference ? reference : WIN_LIT(C, ""));
  if (!window || !IsWindow(window)) return Fail(bds, kMsgIntControlWindowNotFound);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (!pid) return 0;
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | SYNCHRONIZE, FALSE, pid);
  if (!process) return 0;
  DWORD answer = WaitForInputIdle(process, DWORD(milliseconds));
  CloseHandle(process);
  return answer == 0 ? 1 : 0;
}

}  // namespace

int FnSendMessageA(BDS *bds, const char *w, int32_t m, int32_t wp, const char *t) {
  return SendWithText(bds, w, m, wp, t);
}
int FnSendMessageW(BDS *bds, const char *w, int32_t m, int32_t wp, const wchar_t *t) {
  return SendWithText(bds, w, m, wp, t);
}
int FnTerminateApp(BDS *bds, const char *n, int32_t t, int32_t s) { return TerminateApp(bds, n, t, s); }
int FnTerminateAppW(BDS *bds, const wchar_t *n, int32_t t, int32_t s) { return TerminateApp(bds, n, t, s); }
int FnWindowOnTop(BDS *bds, const char *w, int32_t m) { return WindowOnTop(bds, w, m); }
int FnWindowOnTopW(BDS *bds, const wchar_t *w, int32_t m) { return WindowOnTop(bds, w, m); }
int FnWinWaitReady(BDS *bds, const char *w, int32_t ms) { return WinWaitReady(bds, w, ms); }
int FnWinWaitReadyW(BDS *bds, const wchar_t *w, int32_t ms) { return WinWaitReady(bds, w, ms); }

int FnAppExist(BDS *bds, const char *name, int wait_close, int32_t flags, int32_t retries) {
  int rounds = retries < 0 || (flags & 2) ? 1 : retries + 1;
  int session = flags & 1, by_id = (flags & 2) ? 1 : 0;
  int found = 0;
  for (int round = 0; round < rounds; ++round) {
    found = ProcessListFind(bds, name, session, by_id);
    if (found < 0) return 0;
    if (!found && round + 1 < rounds) {
      DelayWithMessages(bds, kRoundPause);
      if (bds->error.cancel_flag) return 0;
    }
  }
  if (!found) return 0;
  if (!wait_close) return 1;
  while (found > 0) {
    PumpMessages(bds);
    if (bds->error.cancel_flag) return 0;
    DelayWithMessages(bds, kRoundPause);
    if (bds->error.cancel_flag) return 0;
    found = ProcessListFind(bds, name, session, by_id);
    if (found < 0) return 0;
  }
  return 1;
}

extern "C" BOOL CALLBACK WinEnumChildClasses(HWND child, LPARAM param) {
  BDS *bds = reinterpret_cast<BDS *>(param);
  char name[kClassNameChars];
  if (!GetClassNameA(child, name, sizeof name)) return TRUE;
  for (int i = 0; i < 3; ++i) {
    const char *wanted = bds->lib.child_wanted[i];
    if (!wanted || strcmp(name, wanted)) continue;
    char state = IsWindowVisible(child) ? '2' : '1';
    if (state > bds->lib.child_found[2 * i]) bds->lib.child_found[2 * i] = state;
  }
  return TRUE;
}

int FnSendMenusTo(BDS *bds, const char *reference, const char *path) {
  HWND window = FindWindowOneRound(bds, reference ? reference : "");
  if (!window || !IsWindow(window)) return Fail(bds, kMsgWinActivateWindowNotFound);
  // The menu's window is where the command goes: its program is awaited
  // as SendKey awaits the program of its keys' window.
  if (bds->settings.sendkey_setting_43) FollowSendKeyTarget(bds, window);
  ActivateWindow(bds, window);
  HMENU menu = GetMenu(window);
  if (!menu || GetMenuItemCount(menu) <= 0) return Fail(bds, kMsgSendMenusToWindowMenuNotAccessible);
  int command = FindMenuItemByPath(bds, path ? path : "", menu);
  if (command == -1) return Fail(bds, kMsgSendMenusToMenuItemNameNotFound);
  if (!PostTo(window, WM_COMMAND, WPARAM(command), 0)) return Fail(bds, kMsgSendMenusToPostMessageFailed);
  if (bds->settings.post_command_delay) DelayWithMessages(bds, bds->settings.post_command_delay);
  return 1;
}

int FnSendMenusToEx(BDS *bds, const char *window, const char *path, const char *application, int32_t mode,
                    int32_t) {
  if (mode == 0) return FnSendMenusTo(bds, window, path);
  if (mode != 1) return 0;
  // The window is only brought forward: the item is chosen through the
  // application's command bars, whether or not the window was found.
  if (window && *window) FnWinActivate(bds, window);
  if (SelectOfficeMenuPath(bds, application, path)) return 1;
  return Fail(bds, kMsgSendMenusToMenuItemNameNotFound);
}
