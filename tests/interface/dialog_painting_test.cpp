// What the Dialog() engine paints of its own controls, read back from the
// screen: a watcher thread finds the dialog, brings it forward, takes the
// pixels of a control and closes the dialog; the checks run afterwards on
// the test's thread. Every dialog also closes itself after ten seconds.
#include <gtest/gtest.h>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include "tests/support/dialog_window_driver.h"
#include "tests/support/dll_host.h"
#include "tests/support/test_files.h"

namespace {

// The channels are all 0 or 255 and pixels are compared exactly, so a smoothed or blended pixel
// does not count as one of these colours.
constexpr COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255),
                   kYellow = RGB(255, 255, 0);

// The pixels of a window's client area as painted.
struct Shot {
  // The pixels lie row by row, top row first, so the pixel at x, y has the index y * width + x. A
  // shot of a window without a client area has no pixels.
  int width = 0, height = 0;
  std::vector<COLORREF> pixels;
  // A place outside the shot gives CLR_INVALID, which equals no RGB colour, so an empty shot
  // cannot pass a test for a colour.
  COLORREF At(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height ? pixels[size_t(y * width + x)] : CLR_INVALID;
  }
  // The smallest rectangle holding every pixel of the colour inside area
  // (empty when there is none).
  RECT Bounds(COLORREF color, RECT area) const {
    // The rectangle starts inside out, with its left at the area's right edge, and each match
    // widens it. Right and bottom are exclusive: a single match at 3, 4 gives 3, 4, 4, 5.
    RECT r{area.right, area.bottom, area.left, area.top};
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x)
        if (At(x, y) == color) {
          if (x < r.left) r.left = x;
          if (y < r.top) r.top = y;
          if (x + 1 > r.right) r.right = x + 1;
          if (y + 1 > r.bottom) r.bottom = y + 1;
        }
    // Without a match left is still not below right, and the inverted rectangle becomes the empty
    // one that Has tests for.
    if (r.left >= r.right) SetRectEmpty(&r);
    return r;
  }
  bool Has(COLORREF color, RECT area) const {
    RECT r = Bounds(color, area);
    return !IsRectEmpty(&r);
  }
  bool Has(COLORREF color) const { return Has(color, RECT{0, 0, width, height}); }
  // Whether every pixel inside area has the colour.
  bool All(COLORREF color, RECT area) const {
    // An area without pixels gives true, and one that reaches past the shot gives false because of
    // the CLR_INVALID there.
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x)
        if (At(x, y) != color) return false;
    return true;
  }
};

Shot Take(HWND w) {
  Shot s;
  RECT r;
  GetClientRect(w, &r);
  s.width = r.right;
  s.height = r.bottom;
  if (s.width <= 0 || s.height <= 0) return s;
  BITMAPINFO info{};
  // The negative height makes the bitmap top-down, which is the order At expects. At 32 bits a
  // pixel the rows need no padding, so the bits can be read as one run.
  info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), s.width, -s.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void *bits = nullptr;
  HDC screen = GetDC(w);
  HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC mem = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(mem, dib);
  BitBlt(mem, 0, 0, s.width, s.height, screen, 0, 0, SRCCOPY);
  // GDI may still hold the copy in its batch; the bits may be read directly only after a flush.
  GdiFlush();
  const auto *p = static_cast<const uint32_t *>(bits);
  // A pixel of the bitmap holds red in its third byte and a COLORREF holds it in the lowest, so
  // 0x00FF0000 has to become 0x000000FF for red.
  for (int i = 0; i < s.width * s.height; ++i)
    s.pixels.push_back(RGB((p[i] >> 16) & 0xff, (p[i] >> 8) & 0xff, p[i] & 0xff));
  // The old bitmap goes back first, for a bitmap cannot be deleted while it is selected into a
  // device context.
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(dib);
  ReleaseDC(w, screen);
  return s;
}

// Takes the window's pixels until they pass the check or a second and a
// half has gone; the last shot either way. The dialog is repainted whole
// before each try unless the test looks at what it repaints by itself.
// What a look needs of the foreground and the focus is set again before
// each try, for other tests show windows at the same time and take both:
// unless the test says otherwise, the dialog in front with the focus on its
// edit box.
void Steady(HWND dialog);
// A shot that fails the check is returned like one that passes, so the callers test the result
// again and a timeout shows up as a failed expectation. If the dialog is already gone the shot is
// empty.
Shot TakeWhen(HWND dialog, HWND w, const std::function<bool(const Shot &)> &ok,
              const std::function<void()> &before = nullptr, bool repaint = true) {
  Shot s;
  // The unsigned difference stays right when the tick count wraps round to 0.
  for (DWORD start = GetTickCount(); GetTickCount() - start < 1500 && IsWindow(dialog); Sleep(30)) {
    // The given function replaces Steady and does not add to it; a test that wants the focus or
    // the foreground elsewhere would otherwise have it taken back before each try.
    if (before)
      before();
    else
      Steady(dialog);
    // RDW_UPDATENOW has the painting done before the call returns, so the shot that follows sees
    // it. Without this step a change can come only from what the dialog invalidated itself.
    if (repaint) RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    // This serves the windows of the calling thread, such as the popup one test creates on the
    // watcher thread. The dialog's own messages are handled by the thread that runs it.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    s = Take(w);
    if (ok(s)) break;
  }
  return s;
}

// Before a try: the window in front.
std::function<void()> InFront(HWND w) {
  // The handle is captured by value because the function is called after InFront has returned.
  return [w] { SetForegroundWindow(w); };
}

// The dialog belongs to another thread, whose focus GetFocus would not report, so it is asked for
// by thread. A failed query gives null, which Steady takes as the focus being elsewhere.
HWND FocusOf(HWND dialog) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info) ? info.hwndFocus : nullptr;
}

// The focus is moved through the dialog's own message, which also brings the default button's look
// up to date and works from another thread. When both are already right nothing is sent and the
// dialog is left undisturbed.
void Steady(HWND dialog) {
  if (GetForegroundWindow() != dialog) SetForegroundWindow(dialog);
  HWND edit = GetDlgItem(dialog, 100);
  if (FocusOf(dialog) != edit) SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(edit), TRUE);
}

// The dialog becomes topmost without moving or changing size. The wait for the foreground ends
// after a second without reporting failure, since TakeWhen asks for it again before its tries.
void BringForward(HWND dialog) {
  SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(dialog);
  for (DWORD start = GetTickCount(); GetForegroundWindow() != dialog && GetTickCount() - start < 1000; Sleep(20)) {
  }
}

// Posted and not sent, so the watcher does not wait inside the dialog while it ends. IDCANCEL
// presses the button with value 0, which gives the script the error 9999 that Show expects.
void Close(HWND dialog) { PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0); }

// A bitmap file of rows of colours, top row first: 24 bits, or 1 bit with
// the first two colours met as its colour table.
void WriteBitmap(const std::string &path, const std::vector<std::vector<COLORREF>> &rows, int bits) {
  // The width comes from the first row, so there must be at least one row and the others must be
  // as long.
  int h = int(rows.size()), w = int(rows[0].size());
  // A row is padded to a multiple of four bytes: two pixels of 24 bits take 6 bytes and are stored
  // in 8, four pixels of 1 bit are stored in 4.
  int stride = ((w * bits + 31) / 32) * 4;
  std::vector<COLORREF> table;
  // The order in which the colours are met gives their index. A 1-bit picture needs two different
  // colours, for table[1] is read for each of its pixels below.
  if (bits == 1)
    for (const auto &row : rows)
      for (COLORREF c : row)
        if (table.size() < 2 && (table.empty() || table[0] != c)) table.push_back(c);
  std::vector<uint8_t> image(size_t(stride * h), 0);
  for (int y = 0; y < h; ++y) {
    uint8_t *line = &image[size_t((h - 1 - y) * stride)];  // bottom-up
    for (int x = 0; x < w; ++x) {
      COLORREF c = rows[size_t(y)][size_t(x)];
      if (bits == 24) {
        // A 24-bit pixel is stored blue first, the reverse of the byte order of a COLORREF.
        line[x * 3] = GetBValue(c), line[x * 3 + 1] = GetGValue(c), line[x * 3 + 2] = GetRValue(c);
      } else if (c == table[1]) {
        // The highest bit is the leftmost pixel and a set bit means the second colour. The row
        // blue, blue, yellow, yellow becomes 0x20 | 0x10 = 0x30.
        line[x / 8] |= uint8_t(0x80 >> (x % 8));
      }
    }
  }
  BITMAPINFOHEADER info{sizeof info, w, h, 1, WORD(bits), BI_RGB, DWORD(image.size()), 0, 0, 0, 0};
  if (bits == 1) info.biClrUsed = 2;
  // The pixels follow the two headers of 14 and 40 bytes and the colour table: offset 54 for 24
  // bits, 62 for two table entries.
  DWORD offset = sizeof(BITMAPFILEHEADER) + sizeof info + DWORD(table.size()) * 4;
  BITMAPFILEHEADER file{0x4d42, offset + DWORD(image.size()), 0, 0, offset};
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(&file), sizeof file);
  out.write(reinterpret_cast<const char *>(&info), sizeof info);
  for (COLORREF c : table) {
    RGBQUAD q{GetBValue(c), GetGValue(c), GetRValue(c), 0};
    out.write(reinterpret_cast<const char *>(&q), sizeof q);
  }
  out.write(reinterpret_cast<const char *>(image.data()), std::streamsize(image.size()));
}

// The dialog "Painted" at the top left of the screen, an edit box that takes
// the focus first, a Cancel button and the given controls (definitions 003
// on); its procedure (with the lines given) cancels it after ten seconds
// should no one close it.
std::string PaintedDialog(const std::vector<std::string> &controls, const std::string &background = "DEFAULT",
                          const std::string &procedure = "") {
  // Event 0 sets a timer of 10000 milliseconds and event 1 is its tick, which cancels. The
  // caller's lines stand between these and the closing Return -1, so they must return by
  // themselves for an event they handle, and the rest falls through to -1.
  std::string s =
      "#DefineFunction Guard(h, ev, ctl, data, zero)\n"
      "If ev == 0 Then DialogProcOptions(h, 1, 10000)\n"
      "If ev == 1 Then Return 0\n" +
      procedure +
      "Return -1\n"
      "#EndFunction\n"
      "PFormat = \"KAVRONIX,6.2\"\nPCaption = \"Painted\"\nPProcedure = \"Guard\"\n"
      "PX = 4\nPY = 4\nPWidth = 240\nPHeight = 140\n"
      "PBackground = `" + background + "`\n"
      "ed = \"\"\n"
      "P001 = `200,120,30,12,EDITBOX,ed,ed,DEFAULT,DEFAULT,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT`\n"
      "P002 = `160,120,30,12,PUSHBUTTON,no,DEFAULT,\"Cancel\",0,2,DEFAULT,DEFAULT,DEFAULT,DEFAULT`\n";
  for (size_t i = 0; i < controls.size(); ++i) {
    // Numbering goes on after the two fixed controls: the first given control is P003 and gets the
    // window id 102.
    char name[8];
    snprintf(name, sizeof name, "P%03d", int(i) + 3);
    s += std::string(name) + " = `" + controls[i] + "`\n";
  }
  // The two fixed controls count as well, so four given ones make six.
  return s + "PNumControls = " + std::to_string(controls.size() + 2) + "\n";
}

// The control window of definition 003 on (index 2 on: id 102 on).
HWND Control(HWND dialog, int k) { return GetDlgItem(dialog, 102 + k); }

class DialogPaintingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(dll_.Start("dialog_painting", &error)) << error;
  }
  void TearDown() override { dll_.Stop(); }
  // Shows the dialog, runs the watcher's look at it and closes it.
  void Show(const std::string &definition, const std::function<void(HWND)> &look) {
    // The driver has to exist before the script runs, because Run returns only once the dialog has
    // closed. The look runs on the watcher thread and fills variables of the test, which are read
    // only after Wait has returned.
    DialogWindowDriver driver("Painted", [&](HWND d) {
      BringForward(d);
      look(d);
      Close(d);
    });
    EXPECT_EQ(dll_.Run(definition + "answer = Dialog(\"P\")\n"), 9999u) << "closed by its Cancel button\n"
                                                                         << dll_.ReadLog();
    EXPECT_TRUE(driver.Wait());
  }
  DllHost dll_;
};

// The bold font of the captions: its strokes are wide enough to hold pixels
// of the pure text colour.
const char kBold[] = "|12288|70|0";

// The caption is blue on a red face, so the place of the text can be measured as the bounds of the
// blue pixels. The second button has a shield and no caption, and its text is changed only after
// its shot was taken.
TEST_F(DialogPaintingTest, PushButtonsShowTheirColoursAndThePressedLook) {
  Shot normal, pressed, shield;
  wchar_t head[16] = L"";
  LRESULT copied = -1, length = -1;
  Show(PaintedDialog({std::string("8,8,90,30,PUSHBUTTON,paint,DEFAULT,\"WWW\",4,3,DEFAULT,") + kBold +
                          ",0|0|255,255|0|0",
                      "110,8,90,30,PUSHBUTTON,shield,DEFAULT,DEFAULT,5,4,8192,DEFAULT,DEFAULT,255|0|0"}),
       [&](HWND d) {
         HWND b = Control(d, 0);
         // Painted once its face is red and its shield shows on it.
         shield = TakeWhen(d, Control(d, 1), [](const Shot &s) {
           // The shield's place is a square at the left of the face, inside the edge and as wide
           // as the face is high. A red pixel near the right side shows that the face itself has
           // been painted.
           int edge = GetSystemMetrics(SM_CXEDGE), side = s.height - 2 * GetSystemMetrics(SM_CYEDGE);
           return s.At(s.width - 6, s.height / 2) == kRed && !s.All(kRed, RECT{edge, edge, edge + side, s.height - edge});
         });
         // The caption lives with the button: a longer one, read back in part.
         SendMessageW(Control(d, 1), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"A longer caption"));
         // The length is that of the whole caption, 16. The buffer size of 5 given to WM_GETTEXT
         // includes the terminator, so four characters are copied.
         length = SendMessageW(Control(d, 1), WM_GETTEXTLENGTH, 0, 0);
         copied = SendMessageW(Control(d, 1), WM_GETTEXT, 5, reinterpret_cast<LPARAM>(head));
         normal = TakeWhen(d, b, [](const Shot &s) { return s.Has(kBlue) && s.At(s.width / 2, 4) == kRed; });
         // This sets the pressed look without a click, so the dialog does not end and the button
         // can be looked at for as long as needed.
         SendMessageW(b, BM_SETSTATE, TRUE, 0);
         RECT before = normal.Bounds(kBlue, RECT{0, 0, normal.width, normal.height});
         // The wait is for the caption to have moved by exactly one pixel each way, which tells
         // the pressed look from a repaint of the normal one.
         pressed = TakeWhen(d, b, [&](const Shot &s) {
           RECT now = s.Bounds(kBlue, RECT{0, 0, s.width, s.height});
           return now.left == before.left + 1 && now.top == before.top + 1;
         });
         SendMessageW(b, BM_SETSTATE, FALSE, 0);
       });
  ASSERT_GT(normal.width, 0);
  EXPECT_EQ(normal.At(normal.width / 2, 4), kRed) << "the face has the background colour";
  EXPECT_TRUE(normal.Has(kBlue)) << "the caption has the text colour";
  RECT all{0, 0, normal.width, normal.height};
  // Measured again on the final shots, since TakeWhen also returns a shot that did not pass.
  RECT up = normal.Bounds(kBlue, all), down = pressed.Bounds(kBlue, all);
  EXPECT_EQ(down.left, up.left + 1) << "a pressed button's caption moves right";
  EXPECT_EQ(down.top, up.top + 1) << "and down";
  EXPECT_NE(pressed.At(0, 0), normal.At(0, 0)) << "its edge is sunk";

  // Without a caption the shield sits at the face's left, as tall as the face.
  ASSERT_GT(shield.width, 0);
  int edge = GetSystemMetrics(SM_CXEDGE), side = shield.height - 2 * GetSystemMetrics(SM_CYEDGE);
  EXPECT_FALSE(shield.All(kRed, RECT{edge, edge, edge + side, shield.height - edge})) << "the shield";
  EXPECT_TRUE(shield.All(kRed, RECT{edge + side + 1, edge, shield.width - edge, shield.height - edge}))
      << "nothing right of it";
  EXPECT_EQ(length, 16);
  EXPECT_EQ(copied, 4);
  EXPECT_STREQ(head, L"A lo");
}

// The same button is shown twice, enabled and disabled, and each expectation is turned round by
// the enabled flag. So each colour is shown to be present in one state and absent in the other.
TEST_F(DialogPaintingTest, ADisabledButtonIsEmbossedWithoutTheDefaultFrame) {
  struct Case {
    const char *name;
    const char *style;  // 32 default button, 34 default and disabled
    bool enabled;
  } cases[] = {{"enabled", "32", true}, {"disabled", "34", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Shot shot;
    Show(PaintedDialog({std::string("8,8,90,30,PUSHBUTTON,paint,DEFAULT,\"WWW\",4,3,") + c.style + "," + kBold +
                        ",0|0|255,255|0|0"}),
         [&](HWND d) {
           // Only the face and the frame are waited for. The caption's colours are left to the
           // checks below, so a missing one fails with its own message.
           shot = TakeWhen(d, Control(d, 0), [&](const Shot &s) {
             return s.At(s.width / 2, 5) == kRed && (s.At(0, 0) == GetSysColor(COLOR_BTNTEXT)) == c.enabled;
           });
         });
    ASSERT_GT(shot.width, 0);
    // Five pixels are cut off on each side because the button's edge can contain the same light
    // and shadow colours that are looked for in the caption.
    RECT face{5, 5, shot.width - 5, shot.height - 5};
    EXPECT_EQ(shot.At(0, 0) == GetSysColor(COLOR_BTNTEXT), c.enabled) << "the default frame";
    EXPECT_EQ(shot.Has(kBlue, face), c.enabled) << "the caption in its text colour";
    EXPECT_EQ(shot.Has(GetSysColor(COLOR_3DHILIGHT), face), !c.enabled) << "the caption's light relief";
    EXPECT_EQ(shot.Has(GetSysColor(COLOR_3DSHADOW), face), !c.enabled) << "the caption's shadow";
  }
}

// The frame is looked for in the button's corner pixel, where it has the system's button text
// colour. The third shot shows that the frame returns when the dialog is in front again.
TEST_F(DialogPaintingTest, TheDefaultFrameShowsWhileTheDialogIsForeground) {
  COLORREF frame = GetSysColor(COLOR_BTNTEXT);
  Shot front, behind, again;
  Show(PaintedDialog({"8,8,90,30,PUSHBUTTON,go,DEFAULT,\"Go\",4,3,32,DEFAULT,DEFAULT,DEFAULT"}), [&](HWND d) {
    HWND b = Control(d, 0);
    front = TakeWhen(d, b, [&](const Shot &s) { return s.At(0, 0) == frame; });
    // The popup stands far from the dialog at the top left, so it takes the foreground without
    // covering the button. It belongs to the watcher thread, which also has to destroy it.
    HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 900, 700, 60, 60, nullptr, nullptr,
                                 nullptr, nullptr);
    // InFront keeps the popup in front on each try; the default step would bring the dialog
    // forward and the frame with it.
    behind = TakeWhen(d, b, [&](const Shot &s) { return s.At(0, 0) != frame; }, InFront(other));
    DestroyWindow(other);
    again = TakeWhen(d, b, [&](const Shot &s) { return s.At(0, 0) == frame; });
  });
  EXPECT_EQ(front.At(0, 0), frame);
  EXPECT_NE(behind.At(0, 0), frame) << "no frame while another window is in front";
  EXPECT_EQ(again.At(0, 0), frame);
}

// The focus carries the default look: to a push button it moves, with the
// focus rectangle; on a control that is no push button the default button
// shows it again.
TEST_F(DialogPaintingTest, TheFocusCarriesTheDefaultLook) {
  COLORREF frame = GetSysColor(COLOR_BTNTEXT), focus = RGB(0, 255, 255);  // a dotted inverse over red
  // One look holds a shot of each button under the same focus, so that the frame can be checked as
  // present on one and absent on the other.
  struct Look {
    Shot a, b;
  } on_edit, on_b, back, on_a, left_a;
  Show(PaintedDialog({"8,8,90,30,PUSHBUTTON,a,DEFAULT,DEFAULT,4,3,32,DEFAULT,DEFAULT,255|0|0",
                      "110,8,90,30,PUSHBUTTON,b,DEFAULT,DEFAULT,5,4,DEFAULT,DEFAULT,DEFAULT,255|0|0"}),
       [&](HWND d) {
         HWND a = Control(d, 0), b = Control(d, 1);
         HWND edit = GetDlgItem(d, 100), last = nullptr;
         // The focus moves as the dialog moves it on Tab, and is given again
         // before each try should another window have taken it.
         auto to = [&](HWND w) {
           // The message goes out only when the target changes; repeating it after focus was lost
           // is left to the step before each try.
           if (last != w) SendMessageW(d, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(w), TRUE);
           last = w;
         };
         // The flags say what to wait for: whether button a has the frame, and which button has
         // the focus rectangle. Button b is expected to have the frame exactly when a has not.
         auto look = [&](Look *out, HWND target, bool on_a, bool focus_a, bool focus_b) {
           to(target);
           // Used in place of Steady, which would put the focus back on the edit box before each
           // try.
           auto before = [&] {
             if (GetForegroundWindow() != d) SetForegroundWindow(d);
             if (FocusOf(d) != target) SendMessageW(d, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(target), TRUE);
           };
           out->a = TakeWhen(d, a, [&](const Shot &s) {
             return (s.At(0, 0) == frame) == on_a && s.Has(focus) == focus_a;
           }, before);
           out->b = TakeWhen(d, b, [&](const Shot &s) {
             return (s.At(0, 0) == frame) == !on_a && s.Has(focus) == focus_b;
           }, before);
         };
         // The order matters: the edit box gets the focus back once from the other button and once
         // from the default button itself, and the frame must be on the default button both times.
         look(&on_edit, edit, true, false, false);
         look(&on_b, b, false, false, true);
         look(&back, edit, true, false, false);
         look(&on_a, a, true, true, false);
         look(&left_a, edit, true, false, false);
       });
  struct Case {
    const char *name;
    const Look &look;
    bool a_framed, a_focused, b_focused;
  } cases[] = {{"the edit box has the focus", on_edit, true, false, false},
               {"the other button has it", on_b, false, false, true},
               {"the edit box has it again", back, true, false, false},
               {"the default button has it", on_a, true, true, false},
               {"the default button gave it to the edit box", left_a, true, false, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.look.a.At(0, 0) == frame, c.a_framed) << "the default button's frame";
    EXPECT_EQ(c.look.b.At(0, 0) == frame, !c.a_framed) << "the other button's frame";
    EXPECT_EQ(c.look.a.Has(focus), c.a_focused) << "the default button's focus rectangle";
    EXPECT_EQ(c.look.b.Has(focus), c.b_focused) << "the other button's focus rectangle";
  }
}

// Adds two bitmap files, written before each test and deleted after it, for the dialogs to load by
// path.
class DialogPicturesTest : public DialogPaintingTest {
 protected:
  void SetUp() override {
    DialogPaintingTest::SetUp();
    quarters_ = zyltest::TempFilePath("zylpaint", "quarters.bmp");
    halves_ = zyltest::TempFilePath("zylpaint", "halves.bmp");
    // Each quarter of the first picture is one pixel and each half of the second two, so once
    // stretched over a control every colour fills an area large enough to sample at its middle.
    WriteBitmap(quarters_, {{kRed, kGreen}, {kBlue, kYellow}}, 24);
    WriteBitmap(halves_, {{kBlue, kBlue, kYellow, kYellow}}, 1);
  }
  void TearDown() override {
    DeleteFileA(quarters_.c_str());
    DeleteFileA(halves_.c_str());
    DialogPaintingTest::TearDown();
  }
  std::string quarters_, halves_;
};

TEST_F(DialogPicturesTest, PicturesShowTheirBitmapOrTheirCaption) {
  // Only the name is made and no file is written, so the last picture has nothing to load and must
  // fall back on its caption.
  std::string missing = zyltest::TempFilePath("zylpaint", "missing.bmp");
  Shot four, two, caption, no_file, back;
  Show(PaintedDialog({"8,8,40,40,PICTURE,four,DEFAULT,DEFAULT,DEFAULT,3,DEFAULT,DEFAULT,DEFAULT," + quarters_,
                      "60,8,40,20,PICTURE,two,DEFAULT,DEFAULT,DEFAULT,4,DEFAULT,DEFAULT,DEFAULT," + halves_,
                      "110,8,60,20,PICTURE,words,DEFAULT,\"Hello\",DEFAULT,5,DEFAULT,DEFAULT,DEFAULT,DEFAULT",
                      "110,40,60,20,PICTURE,gone,DEFAULT,\"Hello\",DEFAULT,6,DEFAULT,DEFAULT,DEFAULT," + missing},
                     "0|255|0"),
       [&](HWND d) {
         four = TakeWhen(d, Control(d, 0), [](const Shot &s) { return s.At(s.width / 4, s.height / 4) == kRed; });
         two = TakeWhen(d, Control(d, 1), [](const Shot &s) { return s.At(s.width / 4, s.height / 2) == kBlue; });
         // The corner must show the dialog's green and some other pixel must not: the background
         // alone is not enough, nor is a control painted over in another colour.
         auto written = [](const Shot &s) {
           return s.At(0, 0) == kGreen && !s.All(kGreen, RECT{0, 0, s.width, s.height});
         };
         caption = TakeWhen(d, Control(d, 2), written);
         no_file = TakeWhen(d, Control(d, 3), written);
         back = TakeWhen(d, d, [](const Shot &s) { return s.At(s.width / 2, s.height - 4) == kGreen; });
       });
  // The places are fractions of the control's size, because the definitions are in dialog units
  // and the size in pixels depends on the font. For a width of 60, 0.25 and 0.75 are the columns
  // 15 and 45.
  struct Case {
    const char *name;
    const Shot &shot;
    double x, y;
    COLORREF color;
  } cases[] = {
      {"24 bits, top left", four, 0.25, 0.25, kRed},    {"24 bits, top right", four, 0.75, 0.25, kGreen},
      {"24 bits, bottom left", four, 0.25, 0.75, kBlue}, {"24 bits, bottom right", four, 0.75, 0.75, kYellow},
      {"2 colours, left", two, 0.25, 0.5, kBlue},        {"2 colours, right", two, 0.75, 0.5, kYellow},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.shot.At(int(c.shot.width * c.x), int(c.shot.height * c.y)), c.color) << c.name;
  for (const Shot *s : {&caption, &no_file}) {
    RECT all{0, 0, s->width, s->height};
    ASSERT_GT(s->width, 0);
    EXPECT_EQ(s->At(0, 0), kGreen) << "the dialog's background shows around the caption";
    EXPECT_FALSE(s->All(kGreen, all)) << "the caption is drawn";
  }
  EXPECT_EQ(back.At(back.width / 2, back.height - 4), kGreen) << "the dialog's own background colour";
}

// DialogControlSet 12 gives a PICTURE another bitmap, or none.
TEST_F(DialogPicturesTest, APictureTakesAnotherBitmap) {
  Shot first, second, words, blank;
  std::string halves = "`" + halves_ + "`";
  // Event 0 asks for button events, which arrive as event 2 with the button's name. Each branch
  // returns -2, which keeps the dialog open for the next press. The answers are gathered in the
  // edit box, where the watcher can read them while the dialog is still shown.
  std::string procedure =
      "If ev == 0 Then DialogProcOptions(h, 2, 1)\n"
      "If ev == 2 && ctl == \"swap\"\n"
      "  swapped = DialogControlSet(h, \"four\", 12, " + halves + ")\n"
      "  named = DialogControlGet(h, \"four\", 12) == " + halves + "\n"
      "  DialogControlSet(h, \"ed\", 3, StrCat(\"set \", swapped, \" named \", named))\n"
      "  Return -2\n"
      "EndIf\n"
      "If ev == 2 && ctl == \"clear\"\n"
      "  cleared = DialogControlSet(h, \"four\", 12, \" DEFAULT \")\n"
      "  log = DialogControlGet(h, \"ed\", 3)\n"
      "  DialogControlSet(h, \"ed\", 3, StrCat(log, \"; cleared \", cleared, \" \", DialogControlGet(h, \"four\", 12)))\n"
      "  DialogControlSet(h, \"four\", 4, \"Hello\")\n"
      "  Return -2\n"
      "EndIf\n"
      "If ev == 2 && ctl == \"blank\"\n"
      "  DialogControlSet(h, \"four\", 4, \"\")\n"
      "  Return -2\n"
      "EndIf\n";
  wchar_t log[128] = L"";
  Show(PaintedDialog({"8,8,40,40,PICTURE,four,DEFAULT,DEFAULT,DEFAULT,3,DEFAULT,DEFAULT,DEFAULT," + quarters_,
                          "60,8,40,14,PUSHBUTTON,swap,DEFAULT,\"Swap\",7,4,DEFAULT,DEFAULT,DEFAULT,DEFAULT",
                          "60,30,40,14,PUSHBUTTON,clear,DEFAULT,\"Clear\",8,5,DEFAULT,DEFAULT,DEFAULT,DEFAULT",
                          "60,50,40,14,PUSHBUTTON,blank,DEFAULT,\"Blank\",9,6,DEFAULT,DEFAULT,DEFAULT,DEFAULT"},
                         "0|255|0", procedure),
       [&](HWND d) {
         HWND picture = Control(d, 0);
         auto press = [&](int k) {
           // k counts the given controls from 0, so press(1) is the swap button with the id 103.
           // The message is posted, and the shots that follow wait for its effect.
           PostMessageW(d, WM_COMMAND, MAKEWPARAM(102 + k, BN_CLICKED), reinterpret_cast<LPARAM>(Control(d, k)));
         };
         first = TakeWhen(d, picture, [](const Shot &s) { return s.At(s.width / 4, s.height / 4) == kRed; });
         press(1);
         // What follows a press is what the dialog repaints by itself.
         second = TakeWhen(d, picture, [](const Shot &s) { return s.At(s.width / 4, s.height / 4) == kBlue; },
                           nullptr, false);
         // Clearing removes the bitmap first and then sets a caption, so the picture may be plain
         // green for a moment. The wait below therefore asks for green in the corner and something
         // else within.
         press(2);
         auto green = [](const Shot &s) { return s.All(kGreen, RECT{0, 0, s.width, s.height}); };
         words = TakeWhen(d, picture, [&](const Shot &s) { return s.At(0, 0) == kGreen && !green(s); }, nullptr,
                          false);
         press(3);
         blank = TakeWhen(d, picture, green, nullptr, false);
         // Read after the last change was seen, when the handlers have written their answers and
         // the dialog is still open.
         GetWindowTextW(GetDlgItem(d, 100), log, 128);
       });
  EXPECT_EQ(first.At(first.width / 4, first.height / 4), kRed);
  // The new picture has its colours side by side, so a quarter of the width is blue and three
  // quarters yellow at the same height.
  EXPECT_EQ(second.At(second.width / 4, second.height / 4), kBlue) << "the new bitmap";
  EXPECT_EQ(second.At(second.width * 3 / 4, second.height / 4), kYellow);
  EXPECT_EQ(words.At(0, 0), kGreen) << "no picture: the dialog shows through";
  EXPECT_FALSE(words.All(kGreen, RECT{0, 0, words.width, words.height})) << "and the caption";
  EXPECT_TRUE(blank.All(kGreen, RECT{0, 0, blank.width, blank.height})) << "an emptied caption leaves nothing";
  EXPECT_STREQ(log, L"set 1 named 1; cleared 1 DEFAULT") << "the answers, the new name and none after DEFAULT";
}

// The same picture is used for three buttons and for the dialog's background, so each button lies
// where the background has a colour other than the one its check waits for, or waits for an
// inverted one.
TEST_F(DialogPicturesTest, AFlatPictureButtonIsAllPicture) {
  Shot flat, raised, disabled, back;
  std::string tail = ",DEFAULT,DEFAULT," + quarters_;
  // The flat button lies on the red quarter of the dialog's background, the
  // raised one on the green quarter, the disabled one on the yellow: what
  // the checks wait for is the buttons'.
  Show(PaintedDialog({"8,8,60,40,PICTUREBUTTON,flat,DEFAULT,DEFAULT,5,3,128" + tail,
                      "130,8,60,40,PICTUREBUTTON,raised,DEFAULT,DEFAULT,6,4,DEFAULT" + tail,
                      "130,75,60,40,PICTUREBUTTON,off,DEFAULT,DEFAULT,7,5,2" + tail},
                     quarters_),
       [&](HWND d) {
         // Inverting red gives 0, 255, 255, a colour the picture does not contain, so the
         // background cannot be taken for the button.
         disabled = TakeWhen(d, Control(d, 2), [](const Shot &s) {
           return s.At(s.width / 4, s.height / 4) == RGB(0, 255, 255);
         });
         // Both far corners must be the picture's own, which leaves no room for an edge on any
         // side.
         flat = TakeWhen(d, Control(d, 0), [](const Shot &s) {
           return s.At(0, 0) == kRed && s.At(s.width - 1, s.height - 1) == kYellow;
         });
         raised = TakeWhen(d, Control(d, 1), [](const Shot &s) { return s.At(s.width / 4, s.height / 4) == kRed; });
         back = TakeWhen(d, d, [](const Shot &s) { return s.At(s.width - 2, s.height - 2) == kYellow; });
       });
  ASSERT_GT(flat.width, 0);
  EXPECT_EQ(flat.At(0, 0), kRed) << "the flat button's corner is the picture's";
  EXPECT_EQ(flat.At(flat.width - 1, flat.height - 1), kYellow);
  EXPECT_EQ(raised.At(raised.width / 4, raised.height / 4), kRed);
  // The picture's top left is red, so another colour in the corner means that the edge is drawn
  // there.
  EXPECT_NE(raised.At(0, 0), kRed) << "a normal button keeps its edge";
  EXPECT_EQ(disabled.At(disabled.width / 4, disabled.height / 4), RGB(0, 255, 255)) << "a disabled one is inverted";
  EXPECT_EQ(disabled.At(disabled.width * 3 / 4, disabled.height * 3 / 4), RGB(0, 0, 255));
  EXPECT_EQ(back.At(2, 2), kRed) << "the dialog's background picture, stretched";
  EXPECT_EQ(back.At(back.width - 2, back.height - 2), kYellow);
}

// The script sets the item list after the definition and before Dialog(), and \"two\" is selected
// at the start. The three rows can then be told apart: control colour, selection colour, control
// colour.
TEST_F(DialogPaintingTest, ADropListShowsItsColourUnderEveryItem) {
  Shot list;
  int item_height = 0;
  Show(PaintedDialog({"8,8,90,80,DROPLISTBOX,pick,items,\"two\",DEFAULT,3,4,DEFAULT,DEFAULT,255|255|0"}) +
           "items = StrCat(\"one\", @TAB, \"two\", @TAB, \"three\")\n",
       [&](HWND d) {
         HWND combo = Control(d, 0);
         SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
         // The open list is a window of its own and no child of the dialog, so its handle has to
         // be asked from the combo box. cbSize must be set or the query fails.
         COMBOBOXINFO info{};
         info.cbSize = sizeof info;
         GetComboBoxInfo(combo, &info);
         item_height = int(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
         // The open list closes when the dialog loses the foreground: it is opened again.
         auto open = [&] {
           // Opening the list again comes after the foreground, whose loss had closed it; the
           // message is skipped while the list is visible.
           if (GetForegroundWindow() != d) SetForegroundWindow(d);
           if (!IsWindowVisible(info.hwndList)) SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
         };
         list = TakeWhen(d, info.hwndList, [&](const Shot &s) { return s.At(s.width - 3, item_height / 2) == kYellow; },
                         open);
         SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
       });
  ASSERT_GT(item_height, 0);
  // Three pixels from the right edge is beyond these short texts, so the pixel has the row's
  // background colour.
  int x = list.width - 3;
  EXPECT_EQ(list.At(x, item_height / 2), kYellow) << "an item in the control's colour";
  // The middle of row i is at i * height + height / 2. With a height of 16 the three rows are
  // sampled at 8, 24 and 40, and the selected one is row 1.
  EXPECT_EQ(list.At(x, item_height + item_height / 2), GetSysColor(COLOR_HIGHLIGHT)) << "the selected item";
  EXPECT_EQ(list.At(x, 2 * item_height + item_height / 2), kYellow) << "the last item";
  // Only the second row is searched, so text in that colour elsewhere in the list would not
  // satisfy the check.
  EXPECT_TRUE(list.Has(GetSysColor(COLOR_HIGHLIGHTTEXT), RECT{0, item_height, x, 2 * item_height}))
      << "the selected item's text";
}

}  // namespace
