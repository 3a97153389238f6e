// WinArrange: up to twelve visible sizeable top-level windows, topmost
// first, stacked with each title bar showing or tiled in rows, columns or a
// grid over the work area (measured from 0,0).
#include "lib/system/window_functions.h"
#include <algorithm>
#include "lib/system/system_services.h"

namespace {

// Tests style bits only. A maximised window passes, since WS_MAXIMIZE is not looked at, so
// FnWinArrange has to restore such windows before it places them. A minimised one is left out and
// stays as it is.
bool IsArrangeableWindow(HWND window) {
  LONG style = GetWindowLongA(window, GWL_STYLE);
  return (style & WS_VISIBLE) && (style & WS_THICKFRAME) && !(style & WS_POPUP) && !(style & WS_MINIMIZE);
}

// The smallest multiple of 8 above v, less the sizing frame.
int Edge8(int v, int frame) { return (v | 7) + 1 - frame; }

// Entry 0, the topmost window, gets the lowest title bar and the leftmost edge; later entries step
// up and to the right. With n = 3, dx = dy = 20, a frame of 4 and an area of 1000 x 700, entry 0
// is (4, 40, 960, 700) and entry 2 is (44, 0, 1000, 660).
void Stack(BDS *bds, int W, int H, int X2) {
  // k is the number of steps between windows, held at 1 or more so that the divisions below also
  // work for no window or one.
  int n = bds->arrange_count, k = n > 1 ? n - 1 : 1;
  int cxf = GetSystemMetrics(SM_CXFRAME), cyf = GetSystemMetrics(SM_CYFRAME), caption = GetSystemMetrics(SM_CYCAPTION);
  // The step is a title bar plus a frame, or less when many windows would otherwise use up more
  // than about half the area.
  int dx = std::min((W - X2) / k, caption + cxf), dy = std::min((H / 2) / k, caption + cyf);
  for (int i = 0; i < n; ++i) {
    int t = n - 1 - i;
    bds->arrange_table[i].rect = RECT{Edge8(dx * i, cxf), dy * t, W - dx * t, H - dy * i};
  }
}

// Windows per column, left to right, in row mode.
void ColumnCounts(int n, int counts[3], int *columns) {
  // Indexed by the window count, so n must stay within 0 to 12. Missing numbers are 0, and the
  // right-hand columns take the extra windows: 7 gives 3 and 4.
  static const int kCounts[13][3] = {{0},       {1},       {2},       {3},       {4},       {2, 3},   {3, 3},
                                     {3, 4},    {4, 4},    {3, 3, 3}, {3, 3, 4}, {3, 4, 4}, {4, 4, 4}};
  *columns = n >= 9 ? 3 : n >= 5 ? 2 : 1;
  for (int c = 0; c < 3; ++c) counts[c] = kCounts[n][c];
}

void Tile(BDS *bds, int W, int H, int X2, bool column_mode) {
  int cxf = GetSystemMetrics(SM_CXFRAME);
  // With W = 1024 and a frame of 4 the inner edges are 340 and 684.
  int X3 = Edge8(W / 3, cxf), X23 = Edge8(2 * W / 3, cxf);
  int n = bds->arrange_count;
  ArrangeEntry *table = bds->arrange_table;
  if (column_mode && n == 4) {
    // A 2 x 2 grid: top-left, top-right, bottom-left, bottom-right.
    table[0].rect = RECT{0, 0, X2, H / 2};
    table[1].rect = RECT{X2, 0, W, H / 2};
    table[2].rect = RECT{0, H / 2, X2, H};
    table[3].rect = RECT{X2, H / 2, W, H};
    return;
  }
  int counts[3], columns;
  // Two or three windows stand side by side at full height. Other counts, apart from the grid of
  // four, are laid out as in row mode.
  if (column_mode && n >= 2 && n <= 3) {
    columns = n;
    counts[0] = counts[1] = counts[2] = 1;
  } else {
    ColumnCounts(n, counts, &columns);
  }
  const int two[] = {0, X2, W}, three[] = {0, X3, X23, W}, whole[] = {0, W};
  const int *x = columns == 3 ? three : columns == 2 ? two : whole;
  int i = 0;
  for (int c = 0; c < columns; ++c) {
    int rows = counts[c];
    const int y1[] = {0, H}, y2[] = {0, H / 2, H}, y3[] = {0, H / 3, 2 * H / 3, H},
              y4[] = {0, H / 4, H / 2, 3 * H / 4, H};
    const int *y = rows == 4 ? y4 : rows == 3 ? y3 : rows == 2 ? y2 : y1;
    // Neighbours share their edge values, so rounding leaves no gap between the cells.
    for (int r = 0; r < rows && i < n; ++r, ++i) table[i].rect = RECT{x[c], y[r], x[c + 1], y[r + 1]};
  }
}

}  // namespace

void ComputeArrangement(BDS *bds, char style, int W, int H) {
  int X2 = Edge8(W / 2, GetSystemMetrics(SM_CXFRAME));
  switch (style) {
    case '2': case 'A': Tile(bds, W, H, X2, bds->arrange_count == 4); break;
    case '3': case 'R': Tile(bds, W, H, X2, false); break;
    case '4': case 'C': Tile(bds, W, H, X2, true); break;
    default: Stack(bds, W, H, X2);
  }
}

int FnWinArrange(BDS *bds, const char *style) {
  // CharUpperA takes a single character in place of a pointer when the upper bits are zero; the
  // uint8_t cast keeps a character above 127 from being sign-extended into them.
  char first = style && style[0] ? char(uintptr_t(CharUpperA(reinterpret_cast<char *>(uintptr_t(uint8_t(style[0])))))) : 0;
  for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
    if (IsArrangeableWindow(w) && IsZoomed(w)) ShowWindow(w, SW_SHOWNORMAL);
  bds->arrange_count = 0;
  // Walks from the top of the Z order, so entry 0 is the topmost window.
  for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w && bds->arrange_count < kArrangeMax;
       w = GetWindow(w, GW_HWNDNEXT))
    if (IsArrangeableWindow(w)) bds->arrange_table[bds->arrange_count++].window = w;
  RECT area{};
  if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0))
    area = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  ComputeArrangement(bds, first, area.right - area.left, area.bottom - area.top);
  if (!bds->arrange_count) {
    MessageBeep(MB_OK);
    return 1;
  }
  // Position and size change, but neither the Z order nor the active window; only the topmost
  // window is brought forward, after the loop.
  for (int i = bds->arrange_count - 1; i >= 0; --i) {
    const ArrangeEntry &e = bds->arrange_table[i];
    SetWindowPos(e.window, nullptr, e.rect.left, e.rect.top, e.rect.right - e.rect.left, e.rect.bottom - e.rect.top,
                 SWP_NOACTIVATE | SWP_NOZORDER);
  }
  ForceForeground(bds, bds->arrange_table[0].window, 0);
  return 1;
}
