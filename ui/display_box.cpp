// Display: a text in a small captioned window for some seconds (or hidden,
// as a quiet pause), ended early by a key or a click.
#include <windows.h>
#include <new>
#include "engine/core/process_state.h"
#include "engine/errors/dialog_helpers.h"
#include "lib/system/foreground.h"
#include "lib/system/system_services.h"
#include "ui/ask_boxes.h"
#include "ui/box_protocol.h"

// Shows a text for a limited time and tells whether the time ran out or the user ended it. Display
// fills one heap-allocated DisplayCall, passes it to the modal box, where it arrives as the lparam
// of WM_INITDIALOG, and reads its remaining field after the box has closed. In between,
// DisplayDialog attaches that state to the window, starts the timer and passes timer ticks, keys
// and clicks to TimerRule, which decides when to close. For a visible box SizeToText must run
// before the first paint, because Paint relies on the font metrics it stores.
extern "C" INT_PTR CALLBACK CopyrightWndProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
extern "C" INT_PTR CALLBACK CopyrightWndProcW(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

namespace {

constexpr UINT_PTR kDisplayTimer = 4;
constexpr int32_t kStepMs = 30000;       // the longest single timer step
constexpr int32_t kHeldRetryMs = 700;    // Alt or the left button held: look again after this
constexpr int32_t kMaxSeconds = 3600;
constexpr int kSoundQuiet = 99;
// NONCLIENTMETRICSA without its last field, iPaddedBorderWidth; Windows versions before Vista
// reject the larger size.
constexpr UINT kNonClientMetricsSize = 340;
// DT_CALCRECT only measures. The other two flags must stay the same as those in Paint, or the
// window is sized for a different layout than the one drawn.
constexpr UINT kMeasure = DT_CALCRECT | DT_EXPANDTABS | DT_CENTER;

template <class Char>
struct DisplayCall {
  BDS *bds;
  // NextStep subtracts a step when it starts, so this is the time left after the step now running.
  // It stays a multiple of 1000 while time runs, which keeps the value 1 free to mean that the
  // user ended the box.
  int32_t remaining;   // ms still to wait; at the end 0 when the time ran out, 1 when the user ended it
  bool hidden;
  UINT_PTR timer;
  TEXTMETRICA metrics; // of the text's font, for painting
  Char title[kBoxTextChars];
  Char text[kBoxResultChars];
};

int DrawTextOf(HDC dc, const char *text, RECT *r, UINT format) { return DrawTextA(dc, text, -1, r, format); }
int DrawTextOf(HDC dc, const wchar_t *text, RECT *r, UINT format) { return DrawTextW(dc, text, -1, r, format); }

// Measuring and painting both choose their font through this test; if they differed, the text
// would not fit the window.
bool UseGuiFont(BDS *bds) { return bds->settings.display_setting_52 && g_platform.new_shell; }

// Times the next part of the wait. For 70 seconds the steps are 30000, 30000 and 10000 ms, leaving
// 40000, 10000 and then 0. Setting a timer with the same window and id replaces the running one,
// so there is one timer at a time.
template <class Char>
void NextStep(HWND dialog, DisplayCall<Char> *call) {
  int32_t step = call->remaining < kStepMs ? call->remaining : kStepMs;
  call->timer = SetTimer(dialog, kDisplayTimer, UINT(step), nullptr);
  call->remaining -= step;
}

// The timer rule: the box ends once the time is used up, unless Alt or the
// left mouse button is held; otherwise the next step is timed.
template <class Char>
void TimerRule(HWND dialog, DisplayCall<Char> *call) {
  // Catches both endings: 0 after the last step and 1 from a key or click.
  if (call->remaining < 2) {
    if ((GetAsyncKeyState(VK_MENU) & 0x8000) || (GetAsyncKeyState(VK_LBUTTON) & 0x8000)) {
      // remaining is left alone here, so a box the user ended still answers 1 when it closes on a
      // later tick.
      call->timer = SetTimer(dialog, kDisplayTimer, kHeldRetryMs, nullptr);
      return;
    }
    // The timer repeats until it is killed, and EndDialog destroys the window only after the
    // dialog procedure has returned.
    KillTimer(dialog, kDisplayTimer);
    call->timer = 0;
    EndDialog(dialog, IDOK);
    return;
  }
  NextStep(dialog, call);
}

template <class Char>
void SizeToText(HWND dialog, DisplayCall<Char> *call) {
  BDS *bds = call->bds;
  HDC dc = GetDC(dialog);
  NONCLIENTMETRICSA metrics{};
  metrics.cbSize = kNonClientMetricsSize;
  HFONT caption_font = SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, kNonClientMetricsSize, &metrics, 0)
                           ? CreateFontIndirectA(&metrics.lfCaptionFont)
                           : nullptr;
  // The title is measured in the caption font so that a title longer than the text still widens
  // the window.
  HGDIOBJ old = SelectObject(dc, caption_font ? static_cast<HGDIOBJ>(caption_font) : GetStockObject(SYSTEM_FONT));
  RECT title_rect{0, 0, 0, 0}, text_rect{0, 0, 0, 0};
  DrawTextOf(dc, call->title, &title_rect, kMeasure);
  HGDIOBJ text_font = UseGuiFont(bds) ? GetStockObject(DEFAULT_GUI_FONT)
                                      : reinterpret_cast<HGDIOBJ>(SendMessageA(dialog, WM_GETFONT, 0, 0));
  // This also takes the caption font out of the DC, which must happen before it is deleted. The
  // metrics read below must come from the text font, so they have to follow this selection.
  SelectObject(dc, text_font ? text_font : GetStockObject(SYSTEM_FONT));
  DrawTextOf(dc, call->text, &text_rect, kMeasure);
  GetTextMetricsA(dc, &call->metrics);
  SelectObject(dc, old);
  if (caption_font) DeleteObject(caption_font);
  ReleaseDC(dialog, dc);
  int title_width = title_rect.right - title_rect.left, text_width = text_rect.right - text_rect.left;
  // Example: title 80 and text 200 wide, border 1, average character 6 give 200 + 2 * (1 + 18) =
  // 238. With caption 19, line height 13 and a text 26 high, the height is 19 + 2 * (1 + 13) + 26
  // = 73.
  int width = (title_width > text_width ? title_width : text_width) +
              2 * (GetSystemMetrics(SM_CXBORDER) + 3 * call->metrics.tmAveCharWidth);
  int height = GetSystemMetrics(SM_CYCAPTION) + 2 * (GetSystemMetrics(SM_CYBORDER) + call->metrics.tmHeight) +
               (text_rect.bottom - text_rect.top);
  MoveWindow(dialog, 0, 0, width, height, FALSE);
  CenterWindow(dialog);
  if (bds->settings.fg_method_dialog > 0) ForceForegroundByMethod(bds, dialog, 0, Win<Char>::wide ? 1 : 0);
}

template <class Char>
void Paint(HWND dialog, DisplayCall<Char> *call) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(dialog, &ps);
  // BeginPaint and EndPaint are needed even when nothing is drawn: they validate the window, and
  // without them WM_PAINT would keep coming.
  if (call->hidden) {
    EndPaint(dialog, &ps);
    ShowWindow(dialog, SW_HIDE);
    return;
  }
  BDS *bds = call->bds;
  RECT r;
  GetClientRect(dialog, &r);
  // Starts one text line down, using part of the two extra lines SizeToText put into the height.
  r.top += call->metrics.tmHeight;
  int old_mode = SetBkMode(dc, TRANSPARENT);
  COLORREF old_text = SetTextColor(dc, bds->settings.pretty_dialogs ? RGB(0, 0, 0) : GetSysColor(COLOR_WINDOWTEXT));
  COLORREF old_back = SetBkColor(dc, GetSysColor(COLOR_WINDOW));
  HGDIOBJ font = UseGuiFont(bds) ? GetStockObject(DEFAULT_GUI_FONT)
                                 : reinterpret_cast<HGDIOBJ>(SendMessageA(dialog, WM_GETFONT, 0, 0));
  HGDIOBJ old_font = font ? SelectObject(dc, font) : nullptr;
  DrawTextOf(dc, call->text, &r, DT_EXPANDTABS | DT_CENTER);
  if (old_font) SelectObject(dc, old_font);
  SetBkColor(dc, old_back);
  SetTextColor(dc, old_text);
  SetBkMode(dc, old_mode);
  EndPaint(dialog, &ps);
}

template <class Char>
INT_PTR DisplayDialog(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    auto *call = reinterpret_cast<DisplayCall<Char> *>(lparam);
    BDS *bds = call->bds;
    // Must come first: the sizing and hiding below send WM_WINDOWPOSCHANGING, whose handler looks
    // up this state.
    AttachBoxState(dialog, call, bds);
    if (bds->settings.sounds_on) PlaySoundEvent(bds, "SystemExclamation", kSoundQuiet);
    NextStep(dialog, call);
    Win<Char>::SetText(dialog, call->title);
    if (call->hidden) {
      ShowWindow(dialog, SW_HIDE);
      SetWindowPos(dialog, nullptr, 0, 0, 1, 1, SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
      SizeToText(dialog, call);
    }
    return TRUE;
  }
  auto *call = BoxState<DisplayCall<Char>>(dialog);
  switch (message) {
    case WM_KEYDOWN:
    case WM_CHAR:
    // The dialog loop turns Enter and Esc into WM_COMMAND, so they end the box here as well.
    case WM_COMMAND:
    case WM_LBUTTONUP:
      if (!call) {
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      // Drops the rest of the wait and marks the end as the user's, before TimerRule checks for
      // held keys.
      call->remaining = 1;
      TimerRule(dialog, call);
      return TRUE;
    case WM_TIMER:
      if (call && wparam == kDisplayTimer) TimerRule(dialog, call);
      return TRUE;
    case WM_WINDOWPOSCHANGING:
      // A hidden display stays hidden when the dialog loop shows its box.
      if (call && call->hidden) reinterpret_cast<WINDOWPOS *>(lparam)->flags &= ~SWP_SHOWWINDOW;
      return FALSE;
    case WM_PAINT:
      if (!call) return FALSE;
      Paint(dialog, call);
      return TRUE;
  }
  return FALSE;
}

template <class Char>
int Display(BDS *bds, int32_t seconds, const Char *title, const Char *text, DLGPROC proc) {
  bool hidden = seconds < 0;
  if (hidden) seconds = -seconds;
  // Zero means 2 seconds, and a negative count means hidden for that many seconds: -5 is a quiet
  // pause of 5 seconds. The cap of 3600 seconds makes at most 3600000 ms, well within int32_t.
  if (seconds == 0) seconds = 2;
  if (seconds > kMaxSeconds || seconds < 0) seconds = kMaxSeconds;
  auto *call = new (std::nothrow) DisplayCall<Char>();
  // Returns before input blocking is changed, so there is nothing to restore on this path.
  if (!call) return 0;
  call->bds = bds;
  call->remaining = seconds * 1000;
  int saved = SetInputBlocking(bds, 1);
  Win<Char>::Copy(call->title, title, kBoxTextChars);
  Win<Char>::Copy(call->text, text, kBoxResultChars);
  ForceForeground(bds, bds->host.hwnd_host, 0);
  call->hidden = hidden;
  INT_PTR answer = Win<Char>::Box("TDISPLAY", bds->host.hwnd_owner, proc, call);
  RestoreInput(bds, saved);
  // remaining is read before the state is deleted. A box that could not be opened answers 0, the
  // same as one whose time ran out.
  int result = answer == -1 ? 0 : call->remaining;
  delete call;
  return result;
}

}  // namespace

extern "C" INT_PTR CALLBACK CopyrightWndProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  return DisplayDialog<char>(dialog, message, wparam, lparam);
}

extern "C" INT_PTR CALLBACK CopyrightWndProcW(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  return DisplayDialog<wchar_t>(dialog, message, wparam, lparam);
}

int FnDisplay(BDS *bds, int32_t seconds, const char *title, const char *text) {
  return Display(bds, seconds, title, text, CopyrightWndProc);
}

int FnDisplayW(BDS *bds, int32_t seconds, const wchar_t *title, const wchar_t *text) {
  return Display(bds, seconds, title, text, CopyrightWndProcW);
}
