// The script functions on one window of another program. Commands to other
// programs' windows are posted as system-menu commands and followed by the
// close delay; the host window is shown directly and never closed.
#include "lib/system/window_functions.h"
#include <initializer_list>
#include "engine/core/result_cell.h"
#include "engine/errors/message_ids.h"
#include "engine/exec/message_pump.h"
#include "lib/system/foreground.h"
#include "lib/system/window_lookup.h"
#include "lib/values/text_result.h"

namespace {

constexpr DWORD kTextTimeoutMs = 5000;  // a box that does not answer its text request is read as empty

// Stores the message number and returns 0, so a function can fail in one statement.
int Fail(BDS *bds, MessageId number) {
  bds->err = number;
  return 0;
}

// The window named, with the run's retries; null with `missing` stored.
template <class C>
HWND Named(BDS *bds, const C *reference, MessageId missing) {
  // The text type picks the narrow or wide search. A caller that gets null only has to return 0,
  // as the error is already stored.
  HWND window = FindWinT(bds, reference, LookupRetries(bds));
  if (!window) bds->err = missing;
  return window;
}

// The command is posted, so the script does not wait for the other program to handle it. The delay
// follows only when posting succeeded and a delay is set.
void PostCommand(BDS *bds, HWND window, WPARAM command) {
  if (PostMessageA(window, WM_SYSCOMMAND, command, 0) && bds->post_command_delay)
    DelayWithMessages(bds, bds->post_command_delay);
}

// Returns 1 once the window is found; what ActivateWindow achieves is not checked.
template <class C>
int Activate(BDS *bds, const C *reference) {
  HWND window = Named(bds, reference, kMsgWinActivateWindowNotFound);
  if (!window) return 0;
  ActivateWindow(bds, window);
  return 1;
}

// For the host window this returns 1 without doing anything. For another window 1 means it was
// found, not that it has closed: the program may ask its user first or refuse.
template <class C>
int Close(BDS *bds, const C *reference) {
  HWND window = Named(bds, reference, kMsgWinCloseWindowNotFound);
  if (!window) return 0;
  if (window != bds->hwnd_host) PostCommand(bds, window, SC_CLOSE);
  return 1;
}

// Acts directly on any window, the host included, with no command posted and no delay.
template <class C>
int Hide(BDS *bds, const C *reference) {
  HWND window = Named(bds, reference, kMsgWinHideWindowNotFound);
  if (!window) return 0;
  ShowWindow(window, SW_HIDE);
  return 1;
}

// WinIconize and WinZoom: nothing when the window is in that state already;
// the host window is shown so, another window gets the system command.
template <class C>
int ToState(BDS *bds, const C *reference, MessageId missing, BOOL (*already)(HWND), int host_show, WPARAM command) {
  HWND window = Named(bds, reference, missing);
  if (!window) return 0;
  // Comes before the host test, so a window already in the wanted state gets no command and costs
  // no delay.
  if (already(window)) return 1;
  if (window == bds->hwnd_host)
    ShowWindow(window, host_show);
  else
    PostCommand(bds, window, command);
  return 1;
}

// The system's IsIconic has another calling convention than the plain function pointer ToState
// takes, so a lambda wraps it; Zoom does the same with IsZoomed.
template <class C>
int Iconize(BDS *bds, const C *reference) {
  return ToState(bds, reference, kMsgWinIconizeWindowNotFound, [](HWND w) { return IsIconic(w); },
                 SW_SHOWMINNOACTIVE, SC_MINIMIZE);
}

template <class C>
int Zoom(BDS *bds, const C *reference) {
  return ToState(bds, reference, kMsgWinZoomWindowNotFound, [](HWND w) { return IsZoomed(w); }, SW_SHOWMAXIMIZED,
                 SC_MAXIMIZE);
}

// The host is shown without being activated. Another window that is hidden is made visible
// directly; one already visible gets the restore command, which brings it back from minimised or
// maximised. Only that last case is followed by the delay.
template <class C>
int Show(BDS *bds, const C *reference) {
  HWND window = Named(bds, reference, kMsgWinShowWindowNotFound);
  if (!window) return 0;
  if (window == bds->hwnd_host)
    ShowWindow(window, SW_SHOWNOACTIVATE);
  else if (!IsWindowVisible(window))
    ShowWindow(window, SW_SHOW);
  else
    PostCommand(bds, window, SC_RESTORE);
  return 1;
}

// A null title is treated as an empty one. The text goes through a local buffer of kWinTitleMax
// characters, which bounds its length.
template <class C>
int Title(BDS *bds, const C *reference, const C *title) {
  HWND window = Named(bds, reference, kMsgWinTitleWindowNotFound);
  if (!window) return 0;
  C text[kWinTitleMax];
  WinTextCopy(bds, text, title ? title : WIN_LIT(C, ""), kWinTitleMax);
  SetTitle(window, text);
  return 1;
}

// Returns 0 for no window, -1 hidden, 1 minimised, 2 normal and 3 maximised. A missing window
// stores no error here. Visibility is tested first, so a hidden maximised window gives -1, not 3.
template <class C>
int State(BDS *bds, const C *reference) {
  HWND window = FindWinT(bds, reference, LookupRetries(bds));
  if (!window) return 0;
  if (!IsWindowVisible(window)) return -1;
  if (IsZoomed(window)) return 3;
  if (IsIconic(window)) return 1;
  return 2;
}

// A missing parent and a missing child both give 0, and no error is stored for either. The child
// is looked for only when the parent was found.
template <class C>
int ExistChild(BDS *bds, const C *parent, const C *child) {
  HWND outer = FindWinT(bds, parent, LookupRetries(bds));
  return outer && FindChildWindow(bds, outer, child) ? 1 : 0;
}

// A handle that is given wins, and the reference is then not looked up. Two signs are tried, the
// file name of the window's module and then its class; either one is enough.
template <class C>
int IsDos(BDS *bds, const C *reference, HWND handle, int quiet) {
  HWND window = handle ? handle : FindWinT(bds, reference, LookupRetries(bds));
  // Covers both a failed search, which gives null, and a handle that is no longer a window. With
  // quiet set the answer is 0 without an error.
  if (!IsWindow(window)) return quiet ? 0 : Fail(bds, kMsgWinIsDosWindowNotFoundBadWindow);
  char class_name[256] = "", module[MAX_PATH] = "";
  GetClassNameA(window, class_name, sizeof class_name);
  auto instance = reinterpret_cast<HMODULE>(GetWindowLongPtrA(window, GWLP_HINSTANCE));
  // Without a module name the text stays empty, and the class name alone decides.
  if (!GetModuleFileNameA(instance, module, sizeof module)) module[0] = 0;
  const char *name = module;
  // Steps by CharNextA, so the second byte of a double-byte character is not mistaken for a
  // backslash. A path ending in "\SYSTEM\winoa386.mod" leaves "winoa386.mod".
  for (const char *p = module; *p; p = CharNextA(p))
    if (*p == '\\' || *p == '/') name = p + 1;
  for (const char *dos_module : {"winoa386.mod", "winoldap.mod"})
    if (!lstrcmpiA(name, dos_module)) return 1;
  for (const char *dos_class : {"ConsoleWindowClass", "tty", "woa"})
    if (!lstrcmpiA(class_name, dos_class)) return 1;
  return 0;
}

// Only a missing window is an error of this function. When the window exists but its program
// cannot be named, the result is an empty text.
template <class C>
int ExeName(BDS *bds, ExprCell *result, const C *reference) {
  HWND window = Named(bds, reference, kMsgWinExeNameWindowNotFound);
  if (!window) return 0;
  char name[MAX_PATH + 1];
  int length = GetWindowExeName(bds, window, name, sizeof name);
  return SetTextResult(bds, result, name, uint32_t(length > 0 ? length : 0));
}

template <class C>
int HostName(BDS *bds, ExprCell *result) {
  C title[kWinTitleMax];
  int length = GetTitle(bds->hwnd_host, title, kWinTitleMax);
  // A length of 0 or less gives an empty text.
  return SetResultText(bds, result, title, uint64_t(length > 0 ? length : 0));
}

template <class C>
int ActivChild(BDS *bds, const C *parent, const C *child) {
  HWND outer = Named(bds, parent, kMsgWinActivateWindowNotFound);
  if (!outer) return 0;
  HWND inner = FindChildWindow(bds, outer, child);
  if (!inner) return Fail(bds, kMsgActivateChildChildWindowsDoesNotExist);
  // A disabled child gives 0 like the failures above, but stores no error number.
  if (!IsWindowEnabled(inner)) return 0;
  // The outer window comes first, then the child inside it. The restore goes to the child's
  // parent, which in an MDI program is the client window that manages it, and the activation is
  // sent again after it.
  ActivateWindow(bds, outer);
  SendMessageA(inner, WM_CHILDACTIVATE, 0, 0);
  if (HWND frame = GetParent(inner)) SendMessageA(frame, WM_MDIRESTORE, WPARAM(inner), 0);
  SendMessageA(inner, WM_CHILDACTIVATE, 0, 0);
  return 1;
}

// The static control that holds a message box's text.
bool IsBoxTextStyle(LONG style) {
  // The style must be equal to one of the two values, not just contain these bits, so a control
  // with a further style bit is passed over.
  const LONG text_style = WS_CHILD | WS_VISIBLE | WS_GROUP | SS_NOPREFIX;
  return style == text_style || style == (text_style | SS_EDITCONTROL);
}

}  // namespace

// The pointer type selects the template's character type, so each narrow and wide pair shares one
// body.
int FnWinActivate(BDS *bds, const char *w) { return Activate(bds, w); }
int FnWinActivateW(BDS *bds, const wchar_t *w) { return Activate(bds, w); }
int FnWinClose(BDS *bds, const char *w) { return Close(bds, w); }
int FnWinCloseW(BDS *bds, const wchar_t *w) { return Close(bds, w); }
int FnWinHide(BDS *bds, const char *w) { return Hide(bds, w); }
int FnWinHideW(BDS *bds, const wchar_t *w) { return Hide(bds, w); }
int FnWinIconize(BDS *bds, const char *w) { return Iconize(bds, w); }
int FnWinIconizeW(BDS *bds, const wchar_t *w) { return Iconize(bds, w); }
int FnWinZoom(BDS *bds, const char *w) { return Zoom(bds, w); }
int FnWinZoomW(BDS *bds, const wchar_t *w) { return Zoom(bds, w); }
int FnWinShow(BDS *bds, const char *w) { return Show(bds, w); }
int FnWinShowW(BDS *bds, const wchar_t *w) { return Show(bds, w); }
int FnWinTitle(BDS *bds, const char *w, const char *t) { return Title(bds, w, t); }
int FnWinTitleW(BDS *bds, const wchar_t *w, const wchar_t *t) { return Title(bds, w, t); }
// Passes 0 where the other functions pass LookupRetries, and a missing window is simply the answer
// 0, with no error stored.
int FnWinExist(BDS *bds, const char *w) { return FindWinByTitle(bds, w, 0) ? 1 : 0; }
int FnWinExistW(BDS *bds, const wchar_t *w) { return FindWinByTitleW(bds, w, 0) ? 1 : 0; }
int FnWinExistChild(BDS *bds, const char *p, const char *c) { return ExistChild(bds, p, c); }
int FnWinExistChildW(BDS *bds, const wchar_t *p, const wchar_t *c) { return ExistChild(bds, p, c); }
int FnWinState(BDS *bds, const char *w) { return State(bds, w); }
int FnWinStateW(BDS *bds, const wchar_t *w) { return State(bds, w); }
int FnWinIsDos(BDS *bds, const char *w, HWND h, int quiet) { return IsDos(bds, w, h, quiet); }
int FnWinIsDosW(BDS *bds, const wchar_t *w, HWND h, int quiet) { return IsDos(bds, w, h, quiet); }
int FnWinExeName(BDS *bds, ExprCell *r, const char *w) { return ExeName(bds, r, w); }
int FnWinExeNameW(BDS *bds, ExprCell *r, const wchar_t *w) { return ExeName(bds, r, w); }
int FnWinName(BDS *bds, ExprCell *r) { return HostName<char>(bds, r); }
int FnWinNameW(BDS *bds, ExprCell *r) { return HostName<wchar_t>(bds, r); }
int FnWinActivChild(BDS *bds, const char *p, const char *c) { return ActivChild(bds, p, c); }
int FnWinActivChildW(BDS *bds, const wchar_t *p, const wchar_t *c) { return ActivChild(bds, p, c); }

int FnMsgTextGet(BDS *bds, ExprCell *result, const char *box) {
  if (!box) box = "";
  // The box is given by a window id or by its title; "#32770" is the system's class for dialog
  // boxes, message boxes among them.
  HWND window = IsWinIdString(bds, box) ? WinIdToHwnd(bds, box) : FindWindowA("#32770", box);
  HWND text = nullptr;
  // Takes the first matching child in Z order. Without a window the loop does not start and text
  // stays null.
  for (HWND c = window ? GetWindow(window, GW_CHILD) : nullptr; c && !text; c = GetWindow(c, GW_HWNDNEXT))
    if (IsBoxTextStyle(GetWindowLongA(c, GWL_STYLE))) text = c;
  if (!text) return SetTextResult(bds, result, "", 0);
  DWORD_PTR length = 0;
  // The timeout keeps a box that does not respond from blocking the script. The result is then an
  // empty text, not an error.
  if (!SendMessageTimeoutA(text, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kTextTimeoutMs, &length))
    return SetTextResult(bds, result, "", 0);
  // One more than the length, for the terminator, which WM_GETTEXT counts in the size it is given.
  char *out = NewResultText<char>(bds, result, length + 1);
  if (!out) return 0;
  DWORD_PTR got = 0;
  // The box may stop answering between the two requests; the buffer is then made an empty text.
  if (!SendMessageTimeoutA(text, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(out), SMTO_ABORTIFHUNG,
                           kTextTimeoutMs, &got))
    out[0] = 0;
  return 1;
}
