// SnapShot: the screen, the virtual screen or the foreground window copied
// to the clipboard as a bitmap with the system palette.
#include "engine/errors/message_ids.h"
#include "lib/system/input_functions.h"
#include "lib/values/clipboard_open.h"

namespace {

// Takes a picture of part of the screen and leaves it on the clipboard. FnSnapShot checks the
// request, lets CaptureRect turn it into a rectangle in screen coordinates, and copies those
// pixels into a new bitmap while the palette from CreateSystemPalette is selected. Bitmap and
// palette belong to the function until the clipboard accepts them; what it still holds at the end
// is deleted.
constexpr int kRequestLast = 5;
constexpr int kPaletteDefault = 20;

// The system palette of the screen: reserved colours keep no flags, the
// others are not collapsed.
HPALETTE CreateSystemPalette(HDC screen) {
  int reserved = (GetSystemPaletteUse(screen) == SYSPAL_STATIC) ? GetDeviceCaps(screen, NUMCOLORS) : 2;
  int size = GetDeviceCaps(screen, SIZEPALETTE);
  if (size <= 0) size = kPaletteDefault;
  if (reserved > size) reserved = size;
  // Zeroed memory leaves entries the system does not fill black and without flags.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(LOGPALETTE) + size * sizeof(PALETTEENTRY));
  auto *palette = memory ? static_cast<LOGPALETTE *>(GlobalLock(memory)) : nullptr;
  if (!palette) {
    if (memory) GlobalFree(memory);
    return nullptr;
  }
  palette->palVersion = 0x300;
  palette->palNumEntries = WORD(size);
  GetSystemPaletteEntries(screen, 0, UINT(size), palette->palPalEntry);
  // With 256 entries and 20 reserved, entries 10 to 245 get the flag and ten at either end stay
  // plain.
  for (int i = reserved / 2; i < size - reserved / 2; ++i) palette->palPalEntry[i].peFlags = PC_NOCOLLAPSE;
  HPALETTE made = CreatePalette(palette);
  GlobalUnlock(memory);
  // CreatePalette has copied the entries, so the block can go.
  GlobalFree(memory);
  return made;
}

RECT CaptureRect(int request, int width, int height) {
  RECT r{0, 0, width, height};
  if (request == 5) {
    // The virtual screen can begin left of or above the primary monitor, so these may be negative.
    r.left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    r.top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    r.right = r.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
    r.bottom = r.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
    if (r.right <= r.left || r.bottom <= r.top) r = RECT{0, 0, width, height};
    return r;
  }
  if (request == 0) return r;
  HWND window = GetForegroundWindow();
  if (!window) return r;
  // Requests 1 and 2 climb to the outermost parent; 3 and 4 keep the foreground window itself.
  if (request <= 2)
    while (HWND parent = GetParent(window)) window = parent;
  RECT w;
  if (request == 1 || request == 3) {
    GetClientRect(window, &w);
    // Converts both corners of the client area to screen coordinates.
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT *>(&w), 2);
  } else {
    GetWindowRect(window, &w);
  }
  // Cuts off what lies outside: a window from -8 to 500 is copied from 0 to 500.
  auto clamp = [](LONG v, LONG high) { return v < 0 ? 0 : v > high ? high : v; };
  r.left = clamp(w.left, width);
  r.top = clamp(w.top, height);
  r.right = clamp(w.right, width);
  r.bottom = clamp(w.bottom, height);
  return r;
}

}  // namespace

int FnSnapShot(BDS *bds, int32_t request) {
  bool one_monitor = GetSystemMetrics(SM_CMONITORS) <= 1;
  int width = GetSystemMetrics(one_monitor ? SM_CXSCREEN : SM_CXVIRTUALSCREEN);
  int height = GetSystemMetrics(one_monitor ? SM_CYSCREEN : SM_CYVIRTUALSCREEN);
  if (request < 0 || request > kRequestLast) return bds->error.err = kMsgSnapShotInvalidRequestNumber, 0;
  RECT r = CaptureRect(request, width, height);
  int w = r.right - r.left, h = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  // An empty rectangle makes no bitmap and ends like a failed creation.
  HBITMAP bitmap = memory && w > 0 && h > 0 ? CreateCompatibleBitmap(screen, w, h) : nullptr;
  HPALETTE palette = nullptr;
  int answer = 0;
  if (!bitmap) {
    bds->error.err = kMsgSnapShotOutMemory;
  } else if (!(palette = CreateSystemPalette(screen))) {
    bds->error.err = kMsgSnapShotPaletteCreationError;
  } else {
    HPALETTE old_palette = SelectPalette(screen, palette, FALSE);
    RealizePalette(screen);
    HGDIOBJ old_bitmap = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    // The bitmap must leave the device context before the clipboard takes it or it is deleted.
    SelectObject(memory, old_bitmap);
    if (old_palette) SelectPalette(screen, old_palette, FALSE);
    OpenedClipboard clipboard(bds, kMsgSnapShotCannotOpenClipboard);
    if (clipboard.open()) {
      EmptyClipboard();
      if (SetClipboardData(CF_BITMAP, bitmap)) bitmap = nullptr;  // the clipboard owns it now
      if (SetClipboardData(CF_PALETTE, palette)) palette = nullptr;
      answer = 1;
    }
  }
  if (bitmap) DeleteObject(bitmap);
  if (palette) DeleteObject(palette);
  if (memory) DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return answer;
}
