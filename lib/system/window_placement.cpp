// Placing and measuring windows in thousandths of the primary screen
// (children: of the parent's client area), and the stored placement of a
// window (its minimised, normal and maximised positions).
#include "lib/system/window_functions.h"
#include <algorithm>
#include <cstdio>
#include "engine/core/number_text.h"
#include "engine/core/result_cell.h"
#include "engine/errors/message_ids.h"
#include "engine/exec/message_pump.h"
#include "lib/system/window_lookup.h"

namespace {

// Converts between thousandths and pixels to move windows, report where they are, and read or
// change a stored placement. The exported functions are thin ANSI and wide entry points to
// templates that find the window first, then scale the coordinates, then call Win32. A failed step
// leaves a message number in bds->err and the caller gets 0. Moves of top-level windows pass
// through Place, which brings a hidden, minimised or maximised window back before positioning it.
// Queries format their numbers into a local buffer and hand it to SetTextResult.
constexpr int32_t kKeepSize = 1000000000;       // right or bottom edge: keep the current size
constexpr int32_t kDefaultBottom = 1000000001;  // bottom edge: down to a default window's bottom
constexpr int32_t kNotGiven = 27981;            // WinPlaceSet: a coordinate left out
constexpr int kPlacePumps = 4;
constexpr int kPlacementPumps = 50;

int Fail(BDS *bds, MessageId number) {
  bds->err = number;
  return 0;
}

// value thousandths of size in pixels, truncated and kept to 16 bits.
int ToPixels(int32_t value, int size) { return int16_t(int64_t(value) * size / 1000); }
// Truncates like ToPixels, so a round trip can lose one: 333 of 1920 becomes 639 pixels, and 639
// pixels read back as 332. A size of 0 gives 0 instead of a division by zero.
int ToThousandths(int pixels, int size) { return size ? int16_t(int64_t(pixels) * 1000 / size) : 0; }
int32_t Clamp(int32_t v, int32_t low, int32_t high) { return std::max(low, std::min(high, v)); }

// A visible window in its normal state is left alone. The restore command is only posted, so the
// call returns before the window has acted on it; the delay and the pumping rounds give it time to
// do so.
void RestoreForPlacing(BDS *bds, HWND window) {
  if (!IsIconic(window) && !IsZoomed(window) && IsWindowVisible(window)) return;
  if (window == bds->hwnd_host) {
    ShowWindow(window, SW_SHOWNOACTIVATE);
  } else if (!IsWindowVisible(window)) {
    ShowWindow(window, SW_SHOW);
  } else if (PostMessageA(window, WM_SYSCOMMAND, SC_RESTORE, 0) && bds->post_command_delay) {
    DelayWithMessages(bds, bds->post_command_delay);
  }
  for (int i = 0; i < kPlacePumps; ++i) PumpMessages(bds);
}

void Place(BDS *bds, HWND window, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool by_name) {
  RECT now{};
  GetWindowRect(window, &now);
  int W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);
  int cur_w = now.right - now.left, cur_h = now.bottom - now.top;
  int left, top, width, height;
  // With several monitors a window may lie outside the primary screen, so nothing is clamped here.
  // MulDiv rounds to nearest where ToPixels truncates: 338 of 1920 is 649 here and 648 in the
  // other branch.
  if (GetSystemMetrics(SM_CMONITORS) > 1) {
    left = MulDiv(x1, W, 1000);
    top = MulDiv(y1, H, 1000);
    width = x2 == kKeepSize ? cur_w : MulDiv(x2, W, 1000) - left;
    height = y2 == kKeepSize ? cur_h : y2 == kDefaultBottom ? bds->default_window_bottom - top : MulDiv(y2, H, 1000) - top;
  } else {
    int cxmin = GetSystemMetrics(SM_CXMIN), cymin = GetSystemMetrics(SM_CYMIN);
    // kKeepSize is clamped to 2000 like any large value, which does no harm because width and
    // height test the raw x2 and y2 first.
    auto px = [&](int32_t v, int size) { return ToPixels(Clamp(v, -1000, 2000), size); };
    top = std::min(px(y1, H), H - cymin);
    left = std::min(px(x1, W), W - cxmin);
    int right = std::max(px(x2, W), cxmin), bottom = std::max(px(y2, H), cymin);
    // Edges given in the wrong order end at the minimum width: x1 500 and x2 250 on 1920 pixels
    // give 480 - 960 = -480, which is raised to cxmin.
    width = x2 == kKeepSize ? cur_w : Clamp(right - left, cxmin, W);
    height = y2 == kKeepSize      ? cur_h
             : y2 == kDefaultBottom ? bds->default_window_bottom - top
                                    : Clamp(bottom - top, cymin, H);
    // Keeps at least cymin pixels of the window below the top screen edge. With H 1080 and a cymin
    // of 39, y1 -1000 and y2 0 give height 1080, and top moves from -1080 to -1041.
    top = std::max(top, cymin - height);
    left = std::max(left, cxmin - width);
  }
  // Must come before SetWindowPos, since a restore handled later would put the window back at its
  // stored normal position.
  RestoreForPlacing(bds, window);
  SetWindowPos(window, nullptr, left, top, width, height, SWP_NOZORDER | (by_name ? SWP_NOACTIVATE : 0));
}

template <class C>
int PlaceT(BDS *bds, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const C *reference, HWND handle) {
  // A given handle wins and skips the lookup. It also decides activation: only a window found by
  // reference is placed with SWP_NOACTIVATE.
  HWND window = handle ? handle : FindWinT(bds, reference, LookupRetries(bds));
  if (!window) return Fail(bds, kMsgWinPlaceWindowNotFound);
  Place(bds, window, x1, y1, x2, y2, handle == nullptr);
  return 1;
}

template <class C>
int PositionT(BDS *bds, ExprCell *result, const C *reference, HWND handle) {
  HWND window = handle ? handle : FindWinT(bds, reference, LookupRetries(bds));
  if (!window) return Fail(bds, kMsgWinPositionWindowNotFound);
  RECT r{};
  GetWindowRect(window, &r);
  int W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);
  char text[64];
  int n = snprintf(text, sizeof text, "%d,%d,%d,%d", ToThousandths(r.left, W), ToThousandths(r.top, H),
                   ToThousandths(r.right, W), ToThousandths(r.bottom, H));
  return SetTextResult(bds, result, text, uint32_t(n));
}

// The parent (one round, the host window for the empty text) and its child.
template <class C>
bool FindPair(BDS *bds, const C *parent, const C *child, MessageId no_parent, MessageId no_child, HWND *outer,
              HWND *inner) {
  *outer = FindWindowOneRound(bds, parent);
  // Fail's 0 is dropped by the comma operator and false returned. *inner is not written in this
  // case, so callers must not read it after a failure.
  if (!*outer) return Fail(bds, no_parent), false;
  *inner = FindChildWindow(bds, *outer, child);
  if (!*inner) return Fail(bds, no_child), false;
  return true;
}

template <class C>
int PlaceChildT(BDS *bds, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const C *parent, const C *child) {
  HWND outer, inner;
  if (!FindPair(bds, parent, child, kMsgWinPlaceChildParentWindowNotFound, kMsgWinPlaceChildChildWindowNotFound,
                &outer, &inner))
    return 0;
  RECT client{}, now{};
  GetClientRect(outer, &client);
  GetWindowRect(inner, &now);
  // A client rectangle starts at 0,0, so right and bottom are its width and height.
  int C_ = client.right, D = client.bottom;
  int left = MulDiv(x1, C_, 1000), top = MulDiv(y1, D, 1000);
  // The right edge is scaled first and left subtracted: in an 800 pixel client area, x1 250 and x2
  // 750 give left 200 and width 600 - 200 = 400.
  int width = x2 == kKeepSize ? now.right - now.left : MulDiv(x2, C_, 1000) - left;
  int height = y2 == kKeepSize ? now.bottom - now.top : MulDiv(y2, D, 1000) - top;
  MoveWindow(inner, left, top, width, height, TRUE);
  return 1;
}

template <class C>
int PositionChildT(BDS *bds, ExprCell *result, const C *parent, const C *child) {
  HWND outer, inner;
  if (!FindPair(bds, parent, child, kMsgWinPositionChildParentWindowNotFound,
                kMsgWinPositionChildChildWindowNotFound, &outer, &inner))
    return 0;
  RECT client{}, r{};
  GetClientRect(outer, &client);
  GetWindowRect(inner, &r);
  // GetWindowRect answers in screen coordinates; the two corners are mapped to the parent's client
  // area to match what PlaceChildT takes.
  MapWindowPoints(nullptr, outer, reinterpret_cast<POINT *>(&r), 2);
  char text[64];
  // MulDiv answers -1 for a divisor of 0, so a parent without client width or height reports -1
  // for those coordinates.
  int n = snprintf(text, sizeof text, "%ld,%ld,%ld,%ld", long(MulDiv(r.left, 1000, client.right)),
                   long(MulDiv(r.top, 1000, client.bottom)), long(MulDiv(r.right, 1000, client.right)),
                   long(MulDiv(r.bottom, 1000, client.bottom)));
  return SetTextResult(bds, result, text, uint32_t(n));
}

// The placement of `type` as text: "x y" or "left top right bottom".
int PlacementText(const WINDOWPLACEMENT &p, int32_t type, char *text, int size) {
  int W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);
  if (type == 2) {
    const RECT &r = p.rcNormalPosition;
    return snprintf(text, size_t(size), "%d %d %d %d", ToThousandths(r.left, W), ToThousandths(r.top, H),
                    ToThousandths(r.right, W), ToThousandths(r.bottom, H));
  }
  const POINT &pt = type == 1 ? p.ptMinPosition : p.ptMaxPosition;
  return snprintf(text, size_t(size), "%d %d", ToThousandths(pt.x, W), ToThousandths(pt.y, H));
}

// The new positions of WinPlaceSet into the placement: false with 3202 when
// the count of numbers does not suit the type.
bool ApplyPositions(BDS *bds, WINDOWPLACEMENT &p, int32_t type, const char *positions) {
  char text[kScratchSlot + 32];
  lstrcpynA(text, positions ? positions : "", kScratchSlot);
  // The fillers guarantee four words even for empty input. "100 200" reads as 100, 200, 27981,
  // 27981 and so counts two given numbers. The 32 spare bytes of the buffer hold this suffix after
  // a full-length copy.
  lstrcatA(text, " 27981 27981 27981 27981");
  int32_t value[4];
  int given = 0;
  char *cursor = text;
  for (int i = 0; i < 4; ++i) {
    while (*cursor == ' ') ++cursor;
    value[i] = StrToInt(cursor);
    // A real coordinate of 27981 counts as left out.
    if (value[i] != kNotGiven) ++given;
    while (*cursor && *cursor != ' ') *cursor++ = ' ';  // the word read is blanked
  }
  // Only blanks separate words, so "100,200" is a single word and fails here. Words after the
  // fourth are not looked at.
  if (given != (type == 2 ? 4 : 2)) {
    bds->err = kMsgWinPlaceSetWrongNumberWindowCoOrdinates;
    return false;
  }
  int W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);
  if (type == 2) {
    p.rcNormalPosition = RECT{ToPixels(value[0], W), ToPixels(value[1], H), ToPixels(value[2], W),
                              ToPixels(value[3], H)};
  } else {
    POINT pt{ToPixels(value[0], W), ToPixels(value[1], H)};
    if (type == 1) {
      p.ptMinPosition = pt;
      // SetWindowPlacement ignores the minimised position unless this flag is set.
      p.flags |= WPF_SETMINPOSITION;
    } else {
      p.ptMaxPosition = pt;
    }
  }
  return true;
}

template <class C>
int PlaceGetSetT(BDS *bds, ExprCell *result, int32_t type, const C *reference, const char *positions, int set) {
  if (type < 1 || type > 3) return Fail(bds, kMsgWinPlaceGetSetInvalidWindowSizeNumber);
  HWND window = FindWinT(bds, reference, LookupRetries(bds));
  if (!window) return Fail(bds, kMsgWinPlaceGetSetWindowNotFound);
  for (int i = 0; i < kPlacementPumps; ++i) PumpMessages(bds);
  WINDOWPLACEMENT p{};
  // GetWindowPlacement requires the length to be filled in beforehand.
  p.length = sizeof p;
  if (!GetWindowPlacement(window, &p)) return Fail(bds, kMsgWinPlaceGetSetFunctionFailed);
  char text[64];
  // Formatted before any change, so a set call returns the previous placement.
  int n = PlacementText(p, type, text, sizeof text);
  if (set) {
    // Only the chosen position in p changes; the other fields go back as they were read, including
    // the show state.
    if (!ApplyPositions(bds, p, type, positions)) return 0;
    if (!SetWindowPlacement(window, &p)) return Fail(bds, kMsgWinPlaceGetSetFunctionFailed);
  }
  return SetTextResult(bds, result, text, uint32_t(n));
}

}  // namespace

int FnWinPlace(BDS *bds, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const char *w, HWND h) {
  return PlaceT(bds, x1, y1, x2, y2, w, h);
}
int FnWinPlaceW(BDS *bds, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const wchar_t *w, HWND h) {
  return PlaceT(bds, x1, y1, x2, y2, w, h);
}
int FnWinPlaceChild(BDS *bds, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const char *p, const char *c) {
  return PlaceChildT(bds, x1, y1, x2, y2, p, c);
}
int FnWinPlaceChildW(BDS *bds, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const wchar_t *p, const wchar_t *c) {
  return PlaceChildT(bds, x1, y1, x2, y2, p, c);
}
int FnWinPosition(BDS *bds, ExprCell *r, const char *w, HWND h) { return PositionT(bds, r, w, h); }
int FnWinPositionW(BDS *bds, ExprCell *r, const wchar_t *w, HWND h) { return PositionT(bds, r, w, h); }
int FnWinPositionChild(BDS *bds, ExprCell *r, const char *p, const char *c) { return PositionChildT(bds, r, p, c); }
int FnWinPositionChildW(BDS *bds, ExprCell *r, const wchar_t *p, const wchar_t *c) {
  return PositionChildT(bds, r, p, c);
}
int FnWinPlaceGetSet(BDS *bds, ExprCell *r, int32_t type, const char *w, const char *pos, int set) {
  return PlaceGetSetT(bds, r, type, w, pos, set);
}
// Only the window reference is wide; the positions stay ANSI text in both variants.
int FnWinPlaceGetSetW(BDS *bds, ExprCell *r, int32_t type, const wchar_t *w, const char *pos, int set) {
  return PlaceGetSetT(bds, r, type, w, pos, set);
}
