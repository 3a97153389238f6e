// The measuring and placing behind the Dialog() engine's button painting,
// and the palettes of its pictures, on memory device contexts.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "ui/control_painting.h"
#include "ui/picture_drawing.h"

namespace {

// A memory device context with the default GUI font, for measuring and drawing without a window.
// The previous font is selected back before the context is deleted. Its initial bitmap is a single
// monochrome pixel, so a test that draws must select its own.
class MemoryDc {
 public:
  MemoryDc() : dc_(CreateCompatibleDC(nullptr)) { old_ = SelectObject(dc_, GetStockObject(DEFAULT_GUI_FONT)); }
  ~MemoryDc() {
    SelectObject(dc_, old_);
    DeleteDC(dc_);
  }
  HDC get() const { return dc_; }

 private:
  HDC dc_;
  HGDIOBJ old_;
};

TEST(ButtonTextExtent, MeasuresTheCaptionWithoutItsMnemonicMarks) {
  struct Case {
    // A doubled mark stands for one visible ampersand, a single one disappears, and so does one at
    // the end: "A&&B&C" is measured as "A&BC".
    const char *caption, *shown;
  } cases[] = {{"&&", "&"}, {"&OK", "OK"}, {"A&&B&C", "A&BC"}, {"Save", "Save"}, {"Last&", "Last"}};
  MemoryDc dc;
  RECT rect{0, 0, 120, 30};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.caption);
    SIZE want{};
    ASSERT_TRUE(GetTextExtentPoint32A(dc.get(), c.shown, int(strlen(c.shown)), &want));
    // -1 can't be a valid result here, so an output that was never written fails the checks.
    int x = -1, y = -1, w = -1, h = -1;
    ASSERT_EQ(ButtonTextExtent(dc.get(), c.caption, int(strlen(c.caption)), &rect, &x, &y, &w, &h), 1);
    EXPECT_EQ(w, want.cx);
    EXPECT_EQ(h, want.cy);
    // The rectangle is 120 wide, so a text 20 wide starts at 50 plus the width of a 3-D edge.
    EXPECT_EQ(x, (120 - want.cx) / 2 + GetSystemMetrics(SM_CXEDGE)) << "centred, past the edge";
    EXPECT_EQ(y, (30 - want.cy) / 2 + GetSystemMetrics(SM_CYEDGE));
    // Widening character by character is correct because these captions are plain ASCII.
    std::wstring wide(c.caption, c.caption + strlen(c.caption));
    int wx = -1, wy = -1, ww = -1, wh = -1;
    ASSERT_EQ(ButtonTextExtentW(dc.get(), wide.c_str(), int(wide.size()), &rect, &wx, &wy, &ww, &wh), 1);
    EXPECT_EQ(ww, w) << "the UTF-16 form measures the same";
    EXPECT_EQ(wx, x);
  }
  int x, y, w, h;
  EXPECT_EQ(ButtonTextExtentW(dc.get(), L"", 0, &rect, &x, &y, &w, &h), 0) << "no caption";
  EXPECT_EQ(ButtonTextExtent(dc.get(), nullptr, 0, &rect, &x, &y, &w, &h), 0);
}

TEST(DrawShieldIcon, SitsLeftOfTheCaptionWithinTheButton) {
  struct Case {
    const char *name;
    RECT rect;
    int x, y, height;
    RECT want;
  } cases[] = {
      {"no caption: at the left, as tall as the face", {3, 3, 97, 27}, 3, 3, 24, {3, 3, 27, 27}},
      {"left of the caption, half the gap above it", {0, 0, 100, 30}, 40, 8, 14, {17, 4, 39, 26}},
      {"no room left of the caption", {0, 0, 100, 30}, 10, 8, 14, {0, 4, 22, 26}},
      {"no taller than the face, at its top when it would reach below", {0, 0, 100, 20}, 50, 10, 16, {29, 0, 49, 20}},
      {"no wider than the face", {0, 0, 12, 40}, 0, 0, 40, {0, 0, 12, 12}},
  };
  for (const Case &c : cases) {
    RECT got = ShieldIconPlace(c.rect, c.x, c.y, c.height);
    EXPECT_TRUE(EqualRect(&got, &c.want)) << c.name << ": " << got.left << "," << got.top << "," << got.right << ","
                                          << got.bottom;
  }
}

TEST(DrawShieldIcon, DrawsTheSystemShieldInItsPlace) {
  MemoryDc dc;
  HDC screen = GetDC(nullptr);
  // Made compatible with the screen and not with the memory context, whose initial bitmap would
  // make the canvas monochrome.
  HBITMAP canvas = CreateCompatibleBitmap(screen, 100, 30);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc.get(), canvas);
  RECT all{0, 0, 100, 30};
  FillRect(dc.get(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  RECT face{0, 0, 100, 30};
  ASSERT_NE(DrawShieldIcon(dc.get(), &face, 40, 8, 14), 0) << "the system has its shield icon";
  bool inside = false, outside = false;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 100; ++x) {
      // White counts as untouched canvas. The bounds below are the second row of the placing test,
      // {17, 4, 39, 26}, with right and bottom exclusive.
      if (GetPixel(dc.get(), x, y) == RGB(255, 255, 255)) continue;
      (x >= 17 && x < 39 && y >= 4 && y < 26 ? inside : outside) = true;
    }
  EXPECT_TRUE(inside);
  EXPECT_FALSE(outside);
  // A bitmap can't be deleted while it is selected into a context, so the old one goes back first.
  SelectObject(dc.get(), old);
  DeleteObject(canvas);
}

// Makes a 4x4 bitmap with the given depth and colour table, which the caller must delete.
// BITMAPINFO declares room for one colour, hence the struct with 256, which is also the most the
// table may hold. An empty table suits the depth of 24 bits.
HBITMAP Section(int bits, const std::vector<RGBQUAD> &table) {
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
  } info{};
  info.header = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 4, 4, 1, WORD(bits), BI_RGB, 0, 0, 0, DWORD(table.size()), 0};
  for (size_t i = 0; i < table.size(); ++i) info.colors[i] = table[i];
  void *pixels = nullptr;
  return CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO *>(&info), DIB_RGB_COLORS, &pixels, nullptr, 0);
}

TEST(CreatePicturePalette, TakesTheColourTableOrTheHalftonePalette) {
  std::vector<RGBQUAD> table;
  // RGBQUAD lists blue, green, red. Entry 1 is blue 16, green 247, red 3; the channels follow
  // different formulas, so a palette that swapped two of them would be noticed.
  for (int i = 0; i < 16; ++i) table.push_back(RGBQUAD{BYTE(i * 16), BYTE(255 - i * 8), BYTE(i * 3), 0});
  HBITMAP four = Section(4, table), full = Section(24, {});
  ASSERT_TRUE(four && full);
  RGBQUAD read[256];
  EXPECT_EQ(ReadBitmapColorTable(read, 256, four), 16);
  EXPECT_EQ(ReadBitmapColorTable(read, 8, four), 8) << "no more than asked for";
  EXPECT_EQ(ReadBitmapColorTable(read, 256, full), 0) << "a true-colour bitmap has no table";

  HPALETTE palette = nullptr;
  ASSERT_EQ(CreatePicturePalette(four, &palette), 1);
  PALETTEENTRY entries[256];
  // 256 entries are asked for and the return value is the number copied, so 16 shows that the
  // palette is no larger than the colour table.
  ASSERT_EQ(GetPaletteEntries(palette, 0, 256, entries), 16u);
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(entries[i].peRed, table[size_t(i)].rgbRed);
    EXPECT_EQ(entries[i].peGreen, table[size_t(i)].rgbGreen);
    EXPECT_EQ(entries[i].peBlue, table[size_t(i)].rgbBlue);
    EXPECT_EQ(entries[i].peFlags, 0);
  }
  DeleteObject(palette);

  palette = nullptr;
  ASSERT_EQ(CreatePicturePalette(full, &palette), 1);
  HDC screen = GetDC(nullptr);
  HPALETTE halftone = CreateHalftonePalette(screen);
  ReleaseDC(nullptr, screen);
  // With no buffer, GetPaletteEntries returns the size of the palette. It must exceed 16, or the
  // halftone palette could not be told by its size from the one made above.
  UINT count = GetPaletteEntries(halftone, 0, 0, nullptr);
  ASSERT_GT(count, 16u);
  ASSERT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), count) << "the screen's halftone palette";
  std::vector<PALETTEENTRY> got(count), want(count);
  GetPaletteEntries(palette, 0, count, got.data());
  GetPaletteEntries(halftone, 0, count, want.data());
  EXPECT_EQ(memcmp(got.data(), want.data(), count * sizeof(PALETTEENTRY)), 0);
  DeleteObject(halftone);
  DeleteObject(palette);
  DeleteObject(four);
  DeleteObject(full);
}

}  // namespace
