// The mouse: where the cursor is and what lies under it, moving it relative
// to a window, clicks with Ctrl and Shift held, clicking a button control by
// its caption, and MousePlay's timed moves, drags and clicks. Positions are
// thousandths of the primary monitor's width and height.
#include <cstring>
#include "engine/core/number_text.h"
#include "engine/core/process_state.h"
#include "engine/errors/message_ids.h"
#include "engine/exec/message_pump.h"
#include "lib/system/foreground.h"
#include "lib/system/input_functions.h"
#include "lib/system/window_lookup.h"
#include "lib/values/text_result.h"

namespace {

// Highest request FnMouseInfo accepts. Requests 0 to 9 have a case in its switch and 10 is the
// code after it, so raising this limit without adding a case would make the new number answer like
// 10.
constexpr int kInfoLast = 10;
constexpr int kTextRoom = 2050;
// Used twice and meant to match: FnMousePlay waits this long before letting Ctrl and Shift go, and
// Play takes the same amount off the requested time beforehand.
constexpr DWORD kModifierPauseMs = 100;
constexpr DWORD kRetryPauseMs = 100;
// Play turns seconds into milliseconds in a DWORD; this limit gives at most 999,999,000, which
// still fits in 32 bits.
constexpr double kMaxSeconds = 999999.0;

// Click types and modifiers of MouseClick, flags of MousePlay.
enum : int32_t { kLeftClick = 513, kLeftDouble = 515, kRightClick = 516, kRightDouble = 518, kMiddleClick = 519,
                 kMiddleDouble = 521 };
enum : int32_t { kModCtrl = 1, kModShift = 2, kModLeft = 4, kModRight = 8, kModMiddle = 16 };
enum : int32_t { kPlayLeftHeld = 4, kPlayRightHeld = 8, kPlayMiddleHeld = 16, kPlayLeftClick = 32,
                 kPlayLeftDouble = 64, kPlayMiddleClick = 128, kPlayMiddleDouble = 256, kPlayRightClick = 512,
                 kPlayRightDouble = 1024, kPlayClicks = 2016 };

// Always returns 0, so integer functions can return the call directly, while the bool functions
// write it before a comma and return false themselves.
int Fail(BDS *bds, MessageId number) {
  bds->error.err = number;
  return 0;
}

int ScreenWidth() { return GetSystemMetrics(SM_CXSCREEN); }
int ScreenHeight() { return GetSystemMetrics(SM_CYSCREEN); }

// Calls that pass 0, 0 without MOUSEEVENTF_MOVE only change buttons: the system ignores the
// coordinates then and the cursor stays where it is.
void MouseEvent(DWORD flags, LONG x, LONG y) { SendMouseInput(flags, x, y, 0, 0); }

// Presses or releases the keys for the whole system, not for one window, so every call with down
// set needs a matching call with it clear and the same two flags.
void ModifierKeys(bool ctrl, bool shift, bool down) {
  DWORD flags = down ? 0 : KEYEVENTF_KEYUP;
  if (ctrl) keybd_event(VK_CONTROL, BYTE(MapVirtualKeyA(VK_CONTROL, 0)), flags, 0);
  if (shift) keybd_event(VK_SHIFT, BYTE(MapVirtualKeyA(VK_SHIFT, 0)), flags, 0);
}

struct UnderCursor {
  POINT point;
  HWND click = nullptr;     // the window the click lands on
  HWND activate = nullptr;  // its outermost visible, enabled ancestor (or itself)
  bool child = false;
};

// Fills u from the present cursor position. False means no window was found there, and the window
// fields are then still null; on success both click and activate are set.
bool FindWindowUnderCursor(UnderCursor &u) {
  GetCursorPos(&u.point);
  HWND window = WindowFromPoint(u.point);
  if (!window) return false;
  u.click = window;
  POINT local = u.point;
  ScreenToClient(window, &local);
  // ChildWindowFromPoint takes client coordinates and also returns hidden or disabled children, so
  // its answer serves only as a way into the list of siblings.
  HWND child = ChildWindowFromPoint(window, local);
  if (child && child != window) {
    // GetWindow walks the siblings from the top of the Z order down, so the first visible, enabled
    // one containing the point is the one the user sees there. If none qualifies, the click stays
    // with the window WindowFromPoint gave.
    for (HWND s = GetWindow(child, GW_HWNDFIRST); s; s = GetWindow(s, GW_HWNDNEXT)) {
      RECT r;
      if (IsWindowVisible(s) && IsWindowEnabled(s) && GetWindowRect(s, &r) && PtInRect(&r, u.point)) {
        u.click = s;
        u.child = true;
        break;
      }
    }
  }
  // Climbs while the current window is a child. Hidden or disabled ancestors are passed over until
  // a usable one is found; after that, the first unusable one ends the climb, so activate is the
  // last usable ancestor below it.
  for (HWND w = u.click; GetWindowLongA(w, GWL_STYLE) & WS_CHILD;) {
    w = GetParent(w);
    if (!w) break;
    if (IsWindowVisible(w) && IsWindowEnabled(w))
      u.activate = w;
    else if (u.activate)
      break;
  }
  // Reached unset when the clicked window is itself top-level or when no ancestor was visible and
  // enabled.
  if (!u.activate) u.activate = u.click;
  return true;
}

// The parent and child named (both empty: none); errors 1441 to 1443.
bool FindTarget(BDS *bds, const char *parent, const char *child, HWND &outer, HWND &inner) {
  // Both outputs are cleared first, so a true answer with outer still null means that no window
  // was named; callers have to handle that case.
  outer = inner = nullptr;
  if (!*parent) {
    if (*child) return Fail(bds, kMsgMouseFunctionsChildWindowSpecifiedNo), false;
    return true;
  }
  // Looks just once, without the waiting and repeating that MouseTargetOrigin does for MousePlay.
  outer = FindWindowOneRound(bds, parent);
  if (!outer) return Fail(bds, kMsgMouseFunctionsParentWindowNotFound), false;
  if (*child) {
    inner = FindChildWindow(bds, outer, child);
    if (!inner) return Fail(bds, kMsgMouseFunctionsChildWindowNotFound), false;
  }
  return true;
}

// The top-left corner positions are measured from: the child's, else the
// parent's, else the desktop's.
bool TargetCorner(BDS *bds, const char *parent, const char *child, POINT &corner) {
  HWND outer, inner;
  if (!FindTarget(bds, parent, child, outer, inner)) return false;
  RECT r;
  GetWindowRect(inner ? inner : outer ? outer : GetDesktopWindow(), &r);
  corner = POINT{r.left, r.top};
  return true;
}

// A null window gives the empty text rather than an error, and a title longer than the buffer is
// cut.
int TitleResult(BDS *bds, ExprCell *result, HWND window) {
  char text[kTextRoom] = "";
  if (window) GetWindowTextA(window, text, sizeof text);
  return SetResultText(bds, result, text, strlen(text));
}

// GetParent returns the owner of an owned popup as well as the parent of a child, so a dialog
// leads on to the window that owns it. Null in gives null out.
HWND TopLevel(HWND window) {
  while (HWND parent = window ? GetParent(window) : nullptr) window = parent;
  return window;
}

// The buffer suffices for any pair: two numbers of up to 11 characters, a blank and the final zero
// take 24 of the 32 bytes. The length NumToStr returns is where the blank goes.
int PairResult(BDS *bds, ExprCell *result, int32_t x, int32_t y) {
  char text[32];
  int n = NumToStr(x, text, 10);
  text[n++] = ' ';
  NumToStr(y, text + n, 10);
  return SetResultText(bds, result, text, strlen(text));
}

// The sum of the buttons held: left 4, middle 2, right 1. Left and right together give 5, and the
// largest answer is 7, so it always fits one digit.
int ButtonDigit(bool left, bool middle, bool right) { return (left ? 4 : 0) | (middle ? 2 : 0) | (right ? 1 : 0); }

// A button caption as compared: blanks and tabs around it and every "&" gone.
void CaptionForm(char *text) {
  // Rewrites the text in place. The result can only shrink, so out never overtakes p and no second
  // buffer is needed.
  char *out = text;
  const char *p = text;
  while (*p == ' ' || *p == '\t') ++p;
  while (*p) {
    // CharNextA steps over a whole character, so both bytes of a double-byte character are copied
    // together and only its first byte is compared with the ampersand.
    const char *next = CharNextA(p);
    if (*p != '&')
      while (p < next) *out++ = *p++;
    p = next;
  }
  while (out > text && (out[-1] == ' ' || out[-1] == '\t')) --out;
  *out = 0;
}

// Carries the search through EnumChildWindows' single parameter. The caption must outlive the
// enumeration, and found stays null when nothing matched.
struct ButtonSearch {
  const char *caption;
  HWND found;
};

// Returning TRUE goes on to the next window and FALSE ends the enumeration, so the first match
// wins. Windows without text are skipped, and the comparison ignores case.
BOOL CALLBACK FindButton(HWND window, LPARAM param) {
  auto *search = reinterpret_cast<ButtonSearch *>(param);
  char text[kTextRoom];
  if (!GetWindowTextA(window, text, sizeof text)) return TRUE;
  CaptionForm(text);
  if (lstrcmpiA(text, search->caption)) return TRUE;
  search->found = window;
  return FALSE;
}

// ---- MousePlay

// "x y" (or TAB or "|" between them): true and the two numbers.
bool ParseIntegerText(const char *begin, const char *end, int32_t &value) {
  while (begin < end && *begin == ' ') ++begin;
  while (end > begin && end[-1] == ' ') --end;
  const char *p = begin;
  if (p < end && (*p == '-' || *p == '+')) ++p;
  // Rejects an empty range as well as a lone sign, which leave no digit to read.
  if (p == end) return false;
  for (const char *q = p; q < end; ++q)
    if (*q < '0' || *q > '9') return false;
  char number[16];
  // The sign counts too: 15 characters are the most that fit with the final zero, and longer text
  // is refused rather than cut.
  if (end - begin >= int(sizeof number)) return false;
  memcpy(number, begin, size_t(end - begin));
  number[end - begin] = 0;
  value = StrToInt(number);
  return true;
}

// The first blank, TAB or bar after x becomes the separator, and a run of that same character
// counts as one. For "500 | 250" the separator is the blank, the second part is "|" and the answer
// is false; "500||250" gives 500 and 250.
bool ParseCoordinates(const char *text, int32_t &x, int32_t &y) {
  const char *p = text;
  while (*p == ' ') ++p;
  const char *separator = p;
  while (*separator && *separator != ' ' && *separator != '\t' && *separator != '|') ++separator;
  if (!*separator || !ParseIntegerText(p, separator, x)) return false;
  char sep = *separator;
  const char *second = separator;
  while (*second == sep) ++second;
  // Text after a further separator is ignored, so "10 20 30" reads as 10 and 20.
  const char *end = strchr(second, sep);
  if (!end) end = second + strlen(second);
  return ParseIntegerText(second, end, y);
}

// The work-area origin of the monitor nearest the point, when that is the
// primary monitor; the system work area's origin where monitors are unknown.
POINT WorkAreaOrigin(POINT at) {
  typedef HMONITOR(WINAPI * FromPointFn)(POINT, DWORD);
  typedef BOOL(WINAPI * InfoFn)(HMONITOR, MONITORINFO *);
  // Windows 95 and NT 4 lack the monitor functions, so they are looked up at run time instead of
  // being linked, which would keep the program from loading there. The static variables make this
  // happen once.
  static HMODULE user = GetModuleHandleA("USER32.DLL");
  static auto from_point = reinterpret_cast<FromPointFn>(reinterpret_cast<void *>(GetProcAddress(user, "MonitorFromPoint")));
  static auto info = reinterpret_cast<InfoFn>(reinterpret_cast<void *>(GetProcAddress(user, "GetMonitorInfoA")));
  if (from_point && info) {
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    HMONITOR monitor = from_point(at, MONITOR_DEFAULTTONEAREST);
    if (monitor && info(monitor, &mi) && (mi.dwFlags & MONITORINFOF_PRIMARY)) return POINT{mi.rcWork.left, mi.rcWork.top};
    return POINT{0, 0};
  }
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  return POINT{work.left, work.top};
}

// The origin MousePlay's position is measured from; false with an error (or
// a stop request) when the target cannot be found.
bool MouseTargetOrigin(BDS *bds, const char *parent, const char *child, POINT &origin) {
  origin = POINT{0, 0};
  // Without a parent name nothing is searched for, so there is no waiting here.
  if (!*parent) {
    RECT r;
    GetWindowRect(GetDesktopWindow(), &r);
    origin = POINT{r.left, r.top};
    return *child ? (Fail(bds, kMsgMouseFunctionsChildWindowSpecifiedNo), false) : true;
  }
  HWND outer = nullptr, inner = nullptr;
  // Each unit of LookupRetries stands for ten rounds 100 ms apart, about one second, plus a first
  // round without a wait. A value of 5 gives 51 rounds and 50 pauses.
  int tries = LookupRetries(bds) * 10 + 1;
  for (int i = 0; i < tries; ++i) {
    if (i) {
      DelayWithMessages(bds, kRetryPauseMs);
      // Leaves without setting an error; FnMousePlay recognises a stop request by this flag and
      // adds none either.
      if (bds->error.cancel_flag) return false;
    }
    outer = FindWindowOneRound(bds, parent);
    inner = outer && *child ? FindChildWindow(bds, outer, child) : nullptr;
    // The parent is looked up anew in each round and a named child must be found in the same
    // round, so both handles belong together when the loop ends this way.
    if (outer && (!*child || inner)) break;
  }
  if (!outer) return Fail(bds, kMsgMouseFunctionsParentWindowNotFound), false;
  if (*child && !inner) return Fail(bds, kMsgMouseFunctionsChildWindowNotFound), false;
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  if (!GetWindowPlacement(outer, &wp)) return true;
  RECT r;
  if (outer == GetDesktopWindow()) {
    GetWindowRect(outer, &r);
    origin = POINT{r.left, r.top};
    return true;
  }
  LONG ex = GetWindowLongA(outer, GWL_EXSTYLE), style = GetWindowLongA(outer, GWL_STYLE);
  // GetWindowPlacement reports positions in workspace coordinates, counted from the work area,
  // except for tool windows, which use screen coordinates. With a 40-pixel taskbar along the top,
  // a stored top of 60 lies at 100 on the screen.
  bool add_work = !((ex & WS_EX_TOOLWINDOW) && !(style & WS_CHILD));
  POINT normal{wp.rcNormalPosition.left, wp.rcNormalPosition.top};
  // A minimized window that will come back maximized has no useful rectangle now, so its maximized
  // corner is computed by centring the maximized size on the work area. With a work width of 1920
  // and a maximized width of 1936, x is -8 before the work-area origin is added.
  if (wp.showCmd == SW_SHOWMINIMIZED && (wp.flags & WPF_RESTORETOMAXIMIZED)) {
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    origin.x = ((work.right - work.left) - GetSystemMetrics(SM_CXMAXIMIZED)) / 2;
    origin.y = ((work.bottom - work.top) - GetSystemMetrics(SM_CYMAXIMIZED)) / 2;
    POINT base = WorkAreaOrigin(normal);
    origin.x += base.x;
    origin.y += base.y;
    return true;
  }
  // In these states the real rectangle on the screen is valid and is taken directly. What remains
  // is a normal window without a named child, or a minimized one that restores to its normal size;
  // both use the stored normal position below.
  if (wp.showCmd == SW_SHOWMAXIMIZED || (wp.showCmd != SW_SHOWMINIMIZED && inner)) {
    GetWindowRect(inner ? inner : outer, &r);
    origin = POINT{r.left, r.top};
    return true;
  }
  origin = normal;
  if (add_work) {
    POINT base = WorkAreaOrigin(normal);
    origin.x += base.x;
    origin.y += base.y;
  }
  return true;
}

// The last three arguments are masks that may combine several flags, so a button counts as down
// when any bit of its mask is set.
DWORD ButtonDownFlags(int32_t flags, int32_t left, int32_t middle, int32_t right) {
  return ((flags & left) ? MOUSEEVENTF_LEFTDOWN : 0) | ((flags & middle) ? MOUSEEVENTF_MIDDLEDOWN : 0) |
         ((flags & right) ? MOUSEEVENTF_RIGHTDOWN : 0);
}
// The up flags of down flags.
DWORD UpOf(DWORD down) { return down << 1; }

// Injected events name physical buttons, which the system exchanges when the user has swapped
// them; exchanging the flags first cancels that out. Flags 36 (left held 4, left click 32) become
// 520 (8 and 512). Middle, Ctrl and Shift bits stay as they are.
int32_t Swapped(int32_t flags) {
  auto swap = [&](int32_t a, int32_t b) {
    bool has_a = flags & a, has_b = flags & b;
    flags &= ~(a | b);
    if (has_a) flags |= b;
    if (has_b) flags |= a;
  };
  swap(kPlayLeftHeld, kPlayRightHeld);
  swap(kPlayLeftClick, kPlayRightClick);
  swap(kPlayLeftDouble, kPlayRightDouble);
  return flags;
}

// Converts pixels to the scale of absolute mouse input, where 65535 spans the primary monitor.
// Monitors to the left or above give negative values.
double AbsoluteOf(LONG pixels, int size) { return double(MulDiv(pixels, 65535, size)); }

// The timed move to x, y (thousandths) from the origin; held buttons are
// down for its length. 1 done, 0 stopped or failed (held buttons released).
int MoveTimed(BDS *bds, int32_t x, int32_t y, POINT origin, DWORD time, DWORD held) {
  int width = ScreenWidth(), height = ScreenHeight();
  POINT cursor;
  GetCursorPos(&cursor);
  // The origin is in pixels and v in thousandths; both become absolute units. Half a pixel is
  // added away from zero so that rounding down later still hits the intended pixel: for 500 at
  // width 1920, 32767.5 becomes about 32784.6, the middle of pixel 960.
  auto target_of = [](LONG o, int32_t v, int size) {
    double t = double(o) * 65535.0 / size + double(v) * 65535.0 / 1000.0;
    return t + (t >= 0 ? 32767.0 / size : -32767.0 / size);
  };
  double tx = target_of(origin.x, x, width), ty = target_of(origin.y, y, height);
  double sx = AbsoluteOf(cursor.x, width), sy = AbsoluteOf(cursor.y, height);
  double low_x = 0, high_x = 65535, low_y = 0, high_y = 65535;
  // Here the limits widen from the primary monitor to the whole virtual screen. A second
  // 1920-pixel monitor left of a primary one of the same width moves low_x to -65535.
  if (g_platform.win2000_up) {
    LONG vx = GetSystemMetrics(SM_XVIRTUALSCREEN), vy = GetSystemMetrics(SM_YVIRTUALSCREEN);
    low_x = AbsoluteOf(vx, width);
    high_x = AbsoluteOf(vx + GetSystemMetrics(SM_CXVIRTUALSCREEN), width);
    low_y = AbsoluteOf(vy, height);
    high_y = AbsoluteOf(vy + GetSystemMetrics(SM_CYVIRTUALSCREEN), height);
  }
  auto clamp = [](double v, double low, double high) { return LONG(v < low ? low : v > high ? high : v); };
  // About 24 steps a second, and at least two. For 1000 ms, d is 24 and each pause is 1000 / 24 =
  // 41 ms; for 0 ms there are two steps without a pause.
  double d = time * 0.024;
  if (d < 2.0) d = 2.0;
  int steps = int(d);
  double ix = (tx - sx) / d, iy = (ty - sy) / d;
  DWORD pause = time / DWORD(steps);
  if (g_platform.win95_first && pause < 1) pause = 1;
  // Pressed before the first movement, so a drag begins at the place where the cursor was.
  if (held) MouseEvent(MOUSEEVENTF_ABSOLUTE | held, 0, 0);
  double px = sx, py = sy;
  for (int i = 1; i < steps; ++i) {
    px += ix;
    py += iy;
    MouseEvent(MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE, clamp(double(LONG(px)), low_x, high_x),
               clamp(double(LONG(py)), low_y, high_y));
    PumpMessagesFast(bds);
    if (bds->error.cancel_flag) {
      // The release flag of each button is its press flag shifted left by one bit, so several held
      // buttons are released in one event.
      if (held) MouseEvent(MOUSEEVENTF_ABSOLUTE | UpOf(held), 0, 0);  // nothing stays held down
      return 0;
    }
    if (pause) DelayWithMessages(bds, pause);
  }
  // Goes to the target itself rather than adding another increment: d may have a fraction that
  // steps has not, so the running sum need not end exactly there.
  MouseEvent(MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE, clamp(tx, low_x, high_x), clamp(ty, low_y, high_y));
  if (pause) DelayWithMessages(bds, pause);
  if (held) MouseEvent(MOUSEEVENTF_ABSOLUTE | UpOf(held), 0, 0);
  return 1;
}

int Play(BDS *bds, const char *coordinates, const char *parent, const char *child, int32_t flags, double seconds,
         bool ctrl, bool shift) {
  int32_t x = 0, y = 0;
  bool move = *coordinates != 0;
  // The requested time covers the whole play. The waits for modifiers and the click delay, which
  // happen elsewhere, are taken off first: 1.5 seconds with Ctrl leaves 1400 ms. Each subtraction
  // stops at 0, because the unsigned value would otherwise wrap to a huge wait.
  DWORD time = DWORD(seconds * 1000.0);
  if (ctrl || shift) time = time > kModifierPauseMs ? time - kModifierPauseMs : 0;
  if (bds->lib.mouse_delay > 0 && (flags & (kPlayLeftClick | kPlayMiddleClick | kPlayRightClick)))
    time = time > DWORD(bds->lib.mouse_delay) ? time - DWORD(bds->lib.mouse_delay) : 0;
  if (move) {
    // The result can be ignored because FnMousePlay has already parsed the same text successfully.
    ParseCoordinates(coordinates, x, y);
    UnderCursor u;
    if (!FindWindowUnderCursor(u)) return Fail(bds, kMsgMouseFunctionsUnableDetermineWindowContaining);
    POINT origin;
    if (!MouseTargetOrigin(bds, parent, child, origin)) return 0;
    DWORD held = ButtonDownFlags(flags, kPlayLeftHeld, kPlayMiddleHeld, kPlayRightHeld);
    if (!MoveTimed(bds, x, y, origin, time, held)) return 0;
    // The movement has used up the time, so a click after it follows at once.
    time = 0;
  }
  if (flags & kPlayClicks) {
    UnderCursor u;
    if (!FindWindowUnderCursor(u)) return Fail(bds, kMsgMouseFunctionsUnableDetermineWindowContaining);
    if (time) DelayWithMessages(bds, time);
    if (bds->error.cancel_flag) return 0;
    // Held buttons are included: after a move, MoveTimed has already released them, and they are
    // pressed again around the click.
    DWORD down = ButtonDownFlags(flags, kPlayLeftHeld | kPlayLeftClick, kPlayMiddleHeld | kPlayMiddleClick,
                                 kPlayRightHeld | kPlayRightClick);
    if (down) {
      MouseEvent(MOUSEEVENTF_ABSOLUTE | down, 0, 0);
      if (bds->lib.mouse_delay > 0) Sleep(DWORD(bds->lib.mouse_delay));
    }
    DWORD twice = ButtonDownFlags(flags, kPlayLeftDouble, kPlayMiddleDouble, kPlayRightDouble);
    // Double clicks are sent between the press and release of the buttons in down, so one button
    // can be double-clicked while another is held.
    if (twice) {
      for (int i = 0; i < 2; ++i) {
        MouseEvent(MOUSEEVENTF_ABSOLUTE | twice, 0, 0);
        MouseEvent(MOUSEEVENTF_ABSOLUTE | UpOf(twice), 0, 0);
      }
    }
    if (down) MouseEvent(MOUSEEVENTF_ABSOLUTE | UpOf(down), 0, 0);
  } else if (!move && time) {
    // With neither a move nor a click, the call is a plain wait that still handles messages.
    DelayWithMessages(bds, time);
  }
  return 1;
}

}  // namespace

// Uses the SendInput entry where the platform flag is set and the entry was found, and mouse_event
// otherwise. The casts keep the bits of negative coordinates, which mouse_event takes as DWORD.
void SendMouseInput(DWORD flags, LONG dx, LONG dy, DWORD data, ULONG_PTR extra) {
  FARPROC send = g_platform.win2000_up ? SendInputEntry() : nullptr;
  if (send) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = dx;
    input.mi.dy = dy;
    input.mi.mouseData = data;
    input.mi.dwFlags = flags;
    input.mi.dwExtraInfo = extra;
    SendInputRecord(send, input);
  } else {
    mouse_event(flags, DWORD(dx), DWORD(dy), data, extra);
  }
}

int FnMouseInfo(BDS *bds, ExprCell *result, int32_t request) {
  if (request < 0 || request > kInfoLast) return Fail(bds, kMsgMouseInfoInvalidRequestNumber);
  POINT cursor;
  GetCursorPos(&cursor);
  HWND under = WindowFromPoint(cursor);
  HWND top = TopLevel(under);
  int width = ScreenWidth(), height = ScreenHeight();
  RECT client{}, frame{};
  POINT origin{0, 0};
  // With no window under the cursor, the rectangles and the origin stay zero, so the relative
  // requests measure from the screen's corner instead of failing.
  if (top) {
    GetClientRect(top, &client);
    ClientToScreen(top, &origin);
    GetWindowRect(top, &frame);
  }
  switch (request) {
    case 0: return TitleResult(bds, result, under);
    case 1: return TitleResult(bds, result, top);
    // Plain division drops the fraction, whereas MulDiv in the later cases rounds: x 961 at width
    // 1920 gives 500 here, but 501 in request 5 with an origin of 0.
    case 2: return PairResult(bds, result, cursor.x * 1000 / width, cursor.y * 1000 / height);
    case 3: return PairResult(bds, result, cursor.x, cursor.y);
    case 4: {
      char digit[2] = {char('0' + ButtonDigit(GetKeyState(VK_LBUTTON) < 0, GetKeyState(VK_MBUTTON) < 0,
                                             GetKeyState(VK_RBUTTON) < 0)),
                       0};
      return SetResultText(bds, result, digit, 1);
    }
    case 5:
      return PairResult(bds, result, MulDiv(cursor.x - origin.x, 1000, width), MulDiv(cursor.y - origin.y, 1000, height));
    case 6:
      // Thousandths of the client area, whose left and top are always 0, so right and bottom are
      // its size. An empty area, as in a minimized window, answers 0 because MulDiv would return
      // -1 for a zero divisor.
      return PairResult(bds, result, client.right ? MulDiv(cursor.x - origin.x, 1000, client.right) : 0,
                        client.bottom ? MulDiv(cursor.y - origin.y, 1000, client.bottom) : 0);
    case 7:
      return PairResult(bds, result, MulDiv(cursor.x - frame.left, 1000, width), MulDiv(cursor.y - frame.top, 1000, height));
    case 8: {
      // GetAsyncKeyState reports physical buttons and GetKeyState logical ones, so only the
      // asynchronous codes are exchanged when the buttons are swapped. Either source counts as
      // pressed.
      bool swap = GetSystemMetrics(SM_SWAPBUTTON) != 0;
      bool left = GetKeyState(VK_LBUTTON) < 0 || (GetAsyncKeyState(swap ? VK_RBUTTON : VK_LBUTTON) & 0x8000);
      bool right = GetKeyState(VK_RBUTTON) < 0 || (GetAsyncKeyState(swap ? VK_LBUTTON : VK_RBUTTON) & 0x8000);
      bool middle = GetKeyState(VK_MBUTTON) < 0 || (GetAsyncKeyState(VK_MBUTTON) & 0x8000);
      char digit[2] = {char('0' + ButtonDigit(left, middle, right)), 0};
      return SetResultText(bds, result, digit, 1);
    }
    case 9: {
      char id[kWinIdLength + 1] = "";
      if (top) HwndToWinId(bds, top, id, sizeof id);
      return SetResultText(bds, result, id, strlen(id));
    }
  }
  // 10: the control under the cursor
  HWND within = under && GetWindow(under, GW_CHILD) ? under : under ? GetParent(under) : nullptr;
  HWND control = nullptr;
  if (within) {
    POINT local = cursor;
    ScreenToClient(within, &local);
    // Where no child lies at the point, this returns the window itself, so its own text may be the
    // answer. If that text is empty, the text of the window under the cursor is used.
    control = ChildWindowFromPoint(within, local);
  }
  char text[kTextRoom] = "";
  if (control) GetWindowTextA(control, text, sizeof text);
  if (!*text && under) GetWindowTextA(under, text, sizeof text);
  return SetResultText(bds, result, text, strlen(text));
}

int FnMouseClick(BDS *bds, int32_t type, int32_t modifiers) {
  UINT down, up, twice, nc_down, nc_twice;
  DWORD event_down;
  WPARAM button_state;
  // The type numbers equal the window messages for pressing and double-clicking each button. Each
  // case sets up both ways of clicking: event flags for a single click and posted messages for a
  // double one.
  switch (type) {
    case kLeftClick: case kLeftDouble:
      down = WM_LBUTTONDOWN, up = WM_LBUTTONUP, twice = WM_LBUTTONDBLCLK, nc_down = WM_NCLBUTTONDOWN,
      nc_twice = WM_NCLBUTTONDBLCLK, event_down = MOUSEEVENTF_LEFTDOWN, button_state = MK_LBUTTON;
      break;
    case kRightClick: case kRightDouble:
      down = WM_RBUTTONDOWN, up = WM_RBUTTONUP, twice = WM_RBUTTONDBLCLK, nc_down = WM_NCRBUTTONDOWN,
      nc_twice = WM_NCRBUTTONDBLCLK, event_down = MOUSEEVENTF_RIGHTDOWN, button_state = MK_RBUTTON;
      break;
    case kMiddleClick: case kMiddleDouble:
      down = WM_MBUTTONDOWN, up = WM_MBUTTONUP, twice = WM_MBUTTONDBLCLK, nc_down = WM_NCMBUTTONDOWN,
      nc_twice = WM_NCMBUTTONDBLCLK, event_down = MOUSEEVENTF_MIDDLEDOWN, button_state = MK_MBUTTON;
      break;
    default:
      return Fail(bds, kMsgMouseFunctionsInvalidClickType);
  }
  bool dbl = type == kLeftDouble || type == kRightDouble || type == kMiddleDouble;
  bool ctrl = modifiers & kModCtrl, shift = modifiers & kModShift;
  if (modifiers & kModLeft) event_down |= MOUSEEVENTF_LEFTDOWN, button_state |= MK_LBUTTON;
  if (modifiers & kModRight) event_down |= MOUSEEVENTF_RIGHTDOWN, button_state |= MK_RBUTTON;
  if (modifiers & kModMiddle) event_down |= MOUSEEVENTF_MIDDLEDOWN, button_state |= MK_MBUTTON;
  if (ctrl) button_state |= MK_CONTROL;
  if (shift) button_state |= MK_SHIFT;
  UnderCursor u;
  if (!FindWindowUnderCursor(u)) return Fail(bds, kMsgMouseFunctionsUnableDetermineWindowContaining);
  // Activation comes before the hit test and the click, so the input reaches a window that is
  // already in front.
  ActivateWindow(bds, u.activate);
  if (u.child) SendMessageA(u.click, WM_CHILDACTIVATE, 0, 0);
  LPARAM screen = MAKELPARAM(u.point.x, u.point.y);
  // Tells whether the point is in the client area or on the frame, which decides the kind of
  // messages a double click needs.
  LRESULT hit = SendMessageA(u.click, WM_NCHITTEST, 0, screen);
  // A single click is real input at the cursor, with Ctrl and Shift truly pressed around it. A
  // double click is posted as messages instead, and the modifiers travel only in button_state.
  if (!dbl) {
    ModifierKeys(ctrl, shift, true);
    mouse_event(MOUSEEVENTF_ABSOLUTE | event_down, 0, 0, 0, 0);
    if (bds->lib.mouse_delay > 0) Sleep(DWORD(bds->lib.mouse_delay));
    mouse_event(MOUSEEVENTF_ABSOLUTE | UpOf(event_down), 0, 0, 0, 0);
    ModifierKeys(ctrl, shift, false);
    return 1;
  }
  POINT local = u.point;
  ScreenToClient(u.click, &local);
  LPARAM at = MAKELPARAM(local.x, local.y);
  if (hit == HTCLIENT) {
    // Follows the order Windows itself produces: press, release, double-click message, and the
    // last release after the branches. Client messages carry client coordinates; the frame's press
    // messages carry the hit code and screen coordinates.
    PostMessageA(u.click, down, button_state, at);
    PostMessageA(u.click, up, 0, at);
    PostMessageA(u.click, twice, button_state, at);
  } else {
    PostMessageA(u.click, nc_down, WPARAM(hit), screen);
    PostMessageA(u.click, up, 0, at);
    PostMessageA(u.click, nc_twice, WPARAM(hit), screen);
  }
  PostMessageA(u.click, up, 0, at);
  return 1;
}

int FnMouseClickBtn(BDS *bds, const char *parent, const char *child, const char *caption) {
  HWND outer, inner;
  if (!FindTarget(bds, parent ? parent : "", child ? child : "", outer, inner)) return 0;
  // FindTarget accepts an empty parent, but a button needs a window to be searched in, so that
  // case ends here as not found.
  if (!outer || !caption || !*caption) return Fail(bds, kMsgMouseClickBtnButtonNotFound);
  char wanted[kTextRoom];
  lstrcpynA(wanted, caption, sizeof wanted);
  ButtonSearch search{wanted, nullptr};
  // EnumChildWindows also visits children of children, so a button inside a nested dialog is found
  // as well.
  EnumChildWindows(inner ? inner : outer, FindButton, reinterpret_cast<LPARAM>(&search));
  if (!search.found) return Fail(bds, kMsgMouseClickBtnButtonNotFound);
  ActivateWindow(bds, outer);
  if (inner && IsWindowEnabled(inner)) {
    SendMessageA(inner, WM_CHILDACTIVATE, 0, 0);
    if (HWND frame = GetParent(inner)) SendMessageA(frame, WM_MDIRESTORE, WPARAM(inner), 0);
    SendMessageA(inner, WM_CHILDACTIVATE, 0, 0);
  }
  // Posted, so the call does not wait for the button to react, and the cursor does not move. The
  // point is the button's own corner, 0, 0.
  PostMessageA(search.found, WM_LBUTTONDOWN, 0, 0);
  PostMessageA(search.found, WM_LBUTTONUP, 0, 0);
  return 1;
}

int FnMouseCoords(BDS *bds, ExprCell *result, const char *parent, const char *child) {
  POINT corner;
  if (!TargetCorner(bds, parent ? parent : "", child ? child : "", corner)) return 0;
  POINT cursor;
  GetCursorPos(&cursor);
  // The offset from the corner is scaled by the screen's size, not the window's: at width 1920, a
  // cursor 960 pixels right of the corner gives 500. FnMouseMove does the reverse with the same
  // corner.
  return PairResult(bds, result, MulDiv(cursor.x - corner.x, 1000, ScreenWidth()),
                    MulDiv(cursor.y - corner.y, 1000, ScreenHeight()));
}

int FnMouseMove(BDS *bds, int32_t x, int32_t y, const char *parent, const char *child) {
  POINT corner;
  if (!TargetCorner(bds, parent ? parent : "", child ? child : "", corner)) return 0;
  SetCursorPos(MulDiv(x, ScreenWidth(), 1000) + corner.x, MulDiv(y, ScreenHeight(), 1000) + corner.y);
  return 1;
}

int FnMousePlay(BDS *bds, const char *coordinates, const char *parent, const char *child, int32_t flags,
                double seconds) {
  if (!coordinates) coordinates = "";
  // These serve only to check the text before any key is pressed; Play parses it again for its own
  // use.
  int32_t x, y;
  if (*coordinates && !ParseCoordinates(coordinates, x, y)) return Fail(bds, kMsgMousePlayInvalidXYCoordinates);
  // Written as a negated range so that a NaN, for which every comparison is false, is refused too.
  if (!(seconds >= 0 && seconds <= kMaxSeconds)) return Fail(bds, kMsgMousePlayInvalidTimeDelay);
  if (GetSystemMetrics(SM_SWAPBUTTON)) flags = Swapped(flags);
  bool ctrl = flags & kModCtrl, shift = flags & kModShift;
  // From here on the keys may be down, so every way out has to pass the release below; the checks
  // that return early must stay above this line.
  ModifierKeys(ctrl, shift, true);
  int answer = Play(bds, coordinates, parent ? parent : "", child ? child : "", flags, seconds, ctrl, shift);
  // Ctrl and Shift are let go also when the play stopped early
  if (ctrl || shift) {
    if (answer) Sleep(kModifierPauseMs);
    ModifierKeys(ctrl, shift, false);
  }
  // The general error is set only when Play gave no more exact one, and a stop request is not
  // reported as a failure.
  if (!answer && !bds->error.err && !bds->error.cancel_flag) bds->error.err = kMsgMousePlayFunctionFailed;
  return answer;
}
