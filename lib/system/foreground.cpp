// Foreground forcing and input blocking for the processor's boxes and
// dialogs and for the windows of other programs that scripts activate.
#include "lib/system/foreground.h"
#include "engine/core/process_state.h"
#include "engine/exec/message_pump.h"

namespace {

constexpr DWORD kActivatePauseMs = 50;
constexpr DWORD kOwnedPauseMs = 25;
// A forcing dialog brings itself forward by the dialog method; when that is
// method 5 too, the nested one goes without a further dialog.
constexpr int kForcingDialogDepthMax = 1;

// The flags make the zero position and size ignored, so just the place in the Z order changes.
void SetZ(HWND window, HWND after) { SetWindowPos(window, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

// Raises the window and gives it a synthetic left click near its bottom left corner, then puts
// back the cursor and the topmost state.
void ClickMethod(BDS *bds, HWND window, bool was_topmost) {
  ShowWindow(window, SW_SHOW);
  RECT r{};
  GetWindowRect(window, &r);
  // The rectangle's bottom edge is exclusive, so bottom - 1 is the last row: left 100 and bottom
  // 400 give the point 101, 399.
  POINT click{r.left + 1, r.bottom - 1};
  SetZ(window, HWND_TOP);
  // Topmost while the click is made, so that an ordinary window does not cover the point; a window
  // that was topmost before stays so.
  if (!was_topmost) SetZ(window, HWND_TOPMOST);
  CallSwitchToThisWindow(window);
  if (IsWindowVisible(window) && IsWindowEnabled(window) && !IsIconic(window)) {
    POINT saved{};
    GetCursorPos(&saved);
    // The events below carry no move flag, so the click falls where the cursor is and the cursor
    // has to be moved first.
    SetCursorPos(click.x, click.y);
    mouse_event(MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_LEFTDOWN, DWORD(click.x), DWORD(click.y), 0, 0);
    mouse_event(MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_LEFTUP, DWORD(click.x), DWORD(click.y), 0, 0);
    Sleep(0);
    SetCursorPos(saved.x, saved.y);
  }
  if (!was_topmost) {
    SetZ(window, HWND_NOTOPMOST);
    if (g_platform.win8_up) SetZ(window, HWND_NOTOPMOST);
  }
  PumpMessages(bds);
}

void LockTimeoutMethod(HWND window) {
  DWORD saved = 0;
  // A time-out that cannot be read, or is 0 already, is neither changed nor restored.
  bool changed = SystemParametersInfoA(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &saved, 0) && saved != 0;
  if (changed) SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, 0);
  SetForegroundWindow(window);
  // The time-out is not private to this process, so it has to be put back. The value itself
  // travels in the pointer argument, not the address of a variable.
  if (changed) SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, reinterpret_cast<void *>(uintptr_t(saved)), 0);
}

void AttachInputMethod(HWND window, HWND foreground) {
  DWORD me = GetCurrentThreadId();
  DWORD other = foreground ? GetWindowThreadProcessId(foreground, nullptr) : 0;
  // Attaching fails when both threads are the same; the window is then set without it and nothing
  // is detached.
  bool attached = other && AttachThreadInput(me, other, TRUE);
  SetForegroundWindow(window);
  if (attached) AttachThreadInput(me, other, FALSE);
}

void ShowForcingDialog(BDS *bds) {
  // The dialog is modal, so the count stays at 1 while it is open. With dialog method 5,
  // DummyDialogProc comes back here through ForceForeground and stops at this test instead of
  // opening dialogs without end.
  if (bds->lib.fg_dummy_depth >= kForcingDialogDepthMax) return;
  ++bds->lib.fg_dummy_depth;
  DialogBoxParamA(ModuleInstance(), "DUMMY", bds->host.hwnd_owner, DummyDialogProc, reinterpret_cast<LPARAM>(bds));
  --bds->lib.fg_dummy_depth;
}

// The first enabled, visible top-level window that has `window` among its
// parents or owners: the dialog a disabled window waits for.
HWND FindWindowWaitedFor(HWND window) {
  for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
    if (!IsWindowEnabled(w) || !IsWindowVisible(w)) continue;
    // GetParent answers the owner of an owned popup, so a dialog opened from another dialog of the
    // window is found too.
    for (HWND up = GetParent(w); up; up = GetParent(up))
      if (up == window) return w;
  }
  return nullptr;
}

}  // namespace

int CallSwitchToThisWindow(HWND window) {
  typedef void(WINAPI * SwitchFn)(HWND, BOOL);
  HMODULE user = GetModuleHandleA("USER32.DLL");
  auto fn = user ? reinterpret_cast<SwitchFn>(reinterpret_cast<void *>(GetProcAddress(user, "SwitchToThisWindow")))
                 : nullptr;
  if (!fn) return 0;
  fn(window, TRUE);
  return 1;
}

void ForceForegroundByMethod(BDS *bds, HWND window, int which, int wide) {
  if (!window) return;
  int method = which ? bds->settings.fg_method_activate : bds->settings.fg_method_dialog;
  if (method < 0) return;
  // Read before a method runs, because the click method makes the window topmost itself and must
  // know whether to undo that.
  LONG ex_style = wide ? GetWindowLongW(window, GWL_EXSTYLE) : GetWindowLongA(window, GWL_EXSTYLE);
  bool was_topmost = (ex_style & WS_EX_TOPMOST) != 0;
  switch (method) {
    case 1:
      ClickMethod(bds, window, was_topmost);
      break;
    case 2:
      ShowWindow(window, SW_MINIMIZE);
      CallSwitchToThisWindow(window);
      break;
    case 3:
      LockTimeoutMethod(window);
      break;
    case 4:
      AttachInputMethod(window, GetForegroundWindow());
      break;
    case 5: {
      // Taken before the forcing dialog opens, since that dialog may change the foreground; the
      // input is attached to the thread that held it before.
      HWND foreground = GetForegroundWindow();
      if (window != foreground) ShowForcingDialog(bds);
      AttachInputMethod(window, foreground);
      break;
    }
    default:
      SetForegroundWindow(window);
  }
}

void ForceForeground(BDS *bds, HWND window, int which) { ForceForegroundByMethod(bds, window, which, 0); }
void ForceForegroundW(BDS *bds, HWND window, int which) { ForceForegroundByMethod(bds, window, which, 1); }

extern "C" INT_PTR CALLBACK DummyDialogProc(HWND dialog, UINT message, WPARAM, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      BDS *bds = reinterpret_cast<BDS *>(lparam);
      DlgPointLookup(dialog, uintptr_t(bds));
      SetWindowLongPtrA(dialog, GWLP_USERDATA, lparam);
      // The timer is what closes the dialog: its first WM_TIMER ends the modal loop, so
      // ShowForcingDialog returns without the user doing anything.
      bds->lib.dialog_timer = SetTimer(dialog, kForcingTimerId, 0, nullptr);
      if (bds->settings.fg_method_dialog > 0) ForceForeground(bds, dialog, 0);
      return TRUE;
    }
    case WM_TIMER: {
      BDS *bds = DlgPointLookup(dialog, 2);
      if (!bds) bds = reinterpret_cast<BDS *>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
      if (bds && bds->lib.dialog_timer) {
        KillTimer(dialog, kForcingTimerId);
        bds->lib.dialog_timer = 0;
      }
      DlgPointLookup(dialog, 1);
      EndDialog(dialog, IDOK);
      return TRUE;
    }
  }
  return FALSE;
}

void ActivateWindow(BDS *bds, HWND window) {
  HWND target = nullptr;
  if (IsWindowEnabled(window)) {
    SetForegroundWindow(window);
    SetFocus(GetTopWindow(window));
    DelayWithMessages(bds, kActivatePauseMs);
    if (IsIconic(window)) {
      // Posted, so the script does not wait for the window's program to handle it. A minimised
      // window ends here and skips the forcing step.
      if (PostMessageA(window, WM_SYSCOMMAND, SC_RESTORE, 0) && bds->settings.post_command_delay)
        DelayWithMessages(bds, bds->settings.post_command_delay);
      return;
    }
    target = window;
  } else if (HWND waited = FindWindowWaitedFor(window)) {
    SetForegroundWindow(window);
    DelayWithMessages(bds, kOwnedPauseMs);
    SetForegroundWindow(GetTopWindow(waited));
    DelayWithMessages(bds, kActivatePauseMs);
    target = waited;
  }
  // The target is still null when a disabled window has no enabled one waiting in front of it;
  // nothing is forced then.
  if (target && bds->settings.fg_method_activate != 0) ForceForeground(bds, target, 1);
}
