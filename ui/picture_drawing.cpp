// Dialog pictures drawn through DrawDib with palettes of their own.
#include "ui/picture_drawing.h"
#include <cstdlib>
#include <cstring>
#include "ui/video_library.h"

namespace {

constexpr UINT kDrawBackgroundPalette = 0x0200;  // DrawDibDraw: realize the palette in the background
constexpr int kMaxColors = 256;

typedef HANDLE(WINAPI *DrawDibOpenFn)();
typedef BOOL(WINAPI *DrawDibCloseFn)(HANDLE);
typedef UINT(WINAPI *DrawDibRealizeFn)(HANDLE, HDC, BOOL);
typedef BOOL(WINAPI *DrawDibDrawFn)(HANDLE, HDC, int, int, int, int, BITMAPINFOHEADER *, void *, int, int, int, int,
                                    UINT);

template <typename Fn>
Fn Entry(FARPROC p) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(p));
}

}  // namespace

// GetDIBColorTable reads from a bitmap selected into a device context, hence the temporary memory
// one. A bitmap with more than 8 bits per pixel has no table and gives 0, as does one that cannot
// be selected; CreatePicturePalette takes that 0 as its cue for the halftone palette.
int ReadBitmapColorTable(RGBQUAD *table, int max_entries, HBITMAP bitmap) {
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return 0;
  HGDIOBJ old = SelectObject(dc, bitmap);
  UINT n = old ? GetDIBColorTable(dc, 0, UINT(max_entries), table) : 0;
  if (old) SelectObject(dc, old);
  DeleteDC(dc);
  return int(n);
}

int CreatePicturePalette(HBITMAP bitmap, HPALETTE *out) {
  RGBQUAD table[kMaxColors];
  int n = ReadBitmapColorTable(table, kMaxColors, bitmap);
  if (n > 0) {
    // Laid out as a LOGPALETTE with room for 256 entries, since the Windows type declares an array
    // of one. CreatePalette reads just the first count entries.
    struct {
      WORD version, count;
      PALETTEENTRY entries[kMaxColors];
    } logical{};
    logical.version = 0x300;
    logical.count = WORD(n);
    for (int i = 0; i < n; ++i)
      logical.entries[i] = PALETTEENTRY{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0};
    *out = CreatePalette(reinterpret_cast<LOGPALETTE *>(&logical));
  } else {
    HDC screen = GetDC(nullptr);
    *out = CreateHalftonePalette(screen);
    ReleaseDC(nullptr, screen);
  }
  return *out ? 1 : 0;
}

int RealizePicturePalette(BDS *bds, HDC dc, const RECT *rect, HBITMAP bitmap, HPALETTE *palette, HANDLE *drawdib,
                          int foreground) {
  // The library check must come before the DrawDib entries in bds->api are called.
  if (!bitmap || !VideoLibraryReady(bds)) return 0;
  if (!*palette) CreatePicturePalette(bitmap, palette);
  // SelectPalette's last argument is TRUE for background use, the opposite sense of foreground.
  HPALETTE previous = *palette ? SelectPalette(dc, *palette, foreground ? FALSE : TRUE) : nullptr;
  if (*palette) RealizePalette(dc);
  if (!*drawdib) *drawdib = Entry<DrawDibOpenFn>(bds->api.draw_dib_open)();
  DIBSECTION ds{};
  int answer = 0;
  // GetObject fills a whole DIBSECTION just for a DIB section; for a device-dependent bitmap it
  // returns the smaller BITMAP size, so nothing is drawn and the answer stays 0.
  if (*drawdib && GetObjectW(bitmap, sizeof ds, &ds) == int(sizeof ds)) {
    // DrawDibDraw expects the colour table directly behind the header, so both are kept in one
    // block.
    struct {
      BITMAPINFOHEADER header;
      RGBQUAD colors[kMaxColors];
    } info{};
    info.header = ds.dsBmih;
    ReadBitmapColorTable(info.colors, kMaxColors, bitmap);
    // A bottom-up section keeps a positive height; a top-down one a negative.
    int width = info.header.biWidth, height = abs(info.header.biHeight);
    RECT target = rect ? *rect : RECT{0, 0, width, height};
    answer = Entry<DrawDibDrawFn>(bds->api.draw_dib_draw)(
        *drawdib, dc, target.left, target.top, target.right - target.left, target.bottom - target.top, &info.header,
        ds.dsBm.bmBits, 0, 0, width, height, foreground ? 0 : kDrawBackgroundPalette);
  }
  // The old palette goes back into the DC, because a palette still selected there could not be
  // deleted later.
  if (previous) SelectPalette(dc, previous, TRUE);
  return answer;
}

// The control takes over the bitmap, which the next replacement deletes, but keeps its own copy of
// the name. Neither argument may be what the control already holds, since the old ones are
// released first. The emptied palette makes the next RealizePicturePalette build one from the new
// colours.
void ReplaceControlPicture(DialogControl *c, HBITMAP bitmap, const char *file) {
  if (c->bitmap) DeleteObject(c->bitmap);
  if (c->palette) DeleteObject(c->palette);
  free(c->picture_file);
  c->bitmap = bitmap;
  c->palette = nullptr;
  c->picture_file = file ? _strdup(file) : nullptr;
}

// Both handles end up null, so a second call does nothing.
void ReleasePictureDrawing(BDS *bds, HPALETTE *palette, HANDLE *drawdib) {
  if (*drawdib && bds && bds->api.draw_dib_close) Entry<DrawDibCloseFn>(bds->api.draw_dib_close)(*drawdib);
  *drawdib = nullptr;
  if (*palette) DeleteObject(*palette);
  *palette = nullptr;
}

int DrawDialogBackground(DialogInstance *dlg, HWND dialog, HDC dc) {
  RECT r;
  // The bitmap takes precedence over the brush, and the answer is 1 whatever the drawing returned.
  if (dlg->back_bitmap) {
    GetClientRect(dialog, &r);
    RealizePicturePalette(dlg->bds, dc, &r, dlg->back_bitmap, &dlg->back_palette, &dlg->back_drawdib, 0);
    return 1;
  }
  if (!dlg->back_brush) return 0;
  GetClipBox(dc, &r);
  FillRect(dc, &r, dlg->back_brush);
  return 1;
}

// Pictures that have not been drawn have no DrawDib context yet and are skipped. The repaint is
// needed because changed palette entries alter the colours of pixels already on the screen.
int RealizeDialogPalettes(DialogInstance *dlg, HWND dialog, bool background) {
  BDS *bds = dlg->bds;
  if (!bds->api.draw_dib_realize) return 0;
  auto realize = Entry<DrawDibRealizeFn>(bds->api.draw_dib_realize);
  HDC dc = GetDC(dialog);
  if (!dc) return 0;
  UINT changed = 0;
  if (dlg->back_drawdib) changed += realize(dlg->back_drawdib, dc, background);
  for (int i = 0; i < dlg->control_count; ++i)
    if (dlg->controls[i]->drawdib) changed += realize(dlg->controls[i]->drawdib, dc, background);
  ReleaseDC(dialog, dc);
  if (changed) RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  return int(changed);
}
