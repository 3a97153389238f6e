// AskColor and AskFont driven the way a user's automation would, and the
// choices they remember under the script's registry key.
#include <string>
#include <vector>
#include "engine/errors/message_ids.h"
#include "tests/internal/dialog_driver.h"
#include "tests/internal/text_fixture.h"
#include "ui/ask_color_font.h"

namespace {

// SetColor finds the dialog's boxes and button by these ids alone, so they must match the system
// colour dialog; with a wrong id GetDlgItem gives null and the click reaches nothing.
constexpr int kRedBox = 706, kGreenBox = 707, kBlueBox = 708, kAddCustom = 712;

// The tests hand key_ to the dialog functions and then look below root_ with plain registry calls,
// so what was kept is checked from outside. A DialogDriver must exist before the call it serves,
// because the call does not return until the dialog is closed.
class AskColorFont : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    // The process id keeps two runs on one machine apart: process 4321 uses "ZylTest4321". Tests
    // within one process share the name, so TearDown has to clear it, or KeyExists would report
    // what an earlier test stored.
    key_ = "ZylTest" + std::to_string(GetCurrentProcessId());
    root_ = "Software\\Quorvane\\" + key_;
  }
  void TearDown() override {
    // The tree goes first because RegDeleteKeyA refuses a key that still has subkeys. A test that
    // stored nothing has no tree here, and that failure is ignored.
    RegDeleteTreeA(HKEY_CURRENT_USER, root_.c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Quorvane");  // only when no one else uses it
    TextTest::TearDown();
  }
  // A stored value's bytes, or "<none>".
  std::string Stored(const char *dialog, const char *name, DWORD *type = nullptr) {
    BYTE data[256];
    DWORD size = sizeof data, t = 0;
    if (RegGetValueA(HKEY_CURRENT_USER, (root_ + "\\" + dialog).c_str(), name, RRF_RT_ANY, &t, data, &size))
      return "<none>";
    if (type) *type = t;
    // The length is passed because the values are binary: black is four zero bytes and would
    // otherwise come out as an empty string.
    return std::string(reinterpret_cast<char *>(data), size);
  }
  // Creates the key if it is absent and opens it if it exists. A failed assertion here leaves this
  // helper but not the test that called it.
  void Store(const char *dialog, const char *name, DWORD type, const void *data, DWORD size) {
    HKEY k;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (root_ + "\\" + dialog).c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &k, nullptr), 0);
    RegSetValueExA(k, name, 0, type, static_cast<const BYTE *>(data), size);
    RegCloseKey(k);
  }
  bool KeyExists() {
    HKEY k;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, root_.c_str(), 0, KEY_READ, &k)) return false;
    RegCloseKey(k);
    return true;
  }
  // Gives the colours as they lie in memory, four bytes each with red first, so RGB(1, 2, 3) is 01
  // 02 03 00 and sixteen colours make 64 bytes.
  static std::string Colors(std::vector<COLORREF> colors) {
    return std::string(reinterpret_cast<const char *>(colors.data()), colors.size() * sizeof(COLORREF));
  }
  static DialogDriver::Step SetColor(int r, int g, int b, bool add) {
    // The numbers are captured by value because the step runs after SetColor has returned.
    return [=](HWND dialog) {
      DialogDriver::SetText(dialog, kRedBox, std::to_wstring(r));
      DialogDriver::SetText(dialog, kGreenBox, std::to_wstring(g));
      DialogDriver::SetText(dialog, kBlueBox, std::to_wstring(b));
      // SendMessageW returns once the click has been handled, so the colour is among the custom
      // ones before OK closes the dialog.
      if (add) SendMessageW(GetDlgItem(dialog, kAddCustom), BM_CLICK, 0, 0);
      DialogDriver::Click(dialog, IDOK);
    };
  }

  std::string key_, root_;
};

TEST_F(AskColorFont, AColorConfirmedUnchangedIsTheDefault) {
  // Format 0 answers in upper-case hex whatever the case of the input, and format 1 in decimal:
  // 0a, 14 and 1E become 10|20|30. An empty colour starts the dialog at mid grey.
  struct Case {
    const char *color;
    int format;
    const char *answer;
  } const cases[] = {
      {"#FF0000", 0, "#FF0000"},
      {"#ff0000", 1, "255|0|0"},
      {"", 0, "#808080"},
      {"#0a141E", 1, "10|20|30"},
  };
  for (const Case &c : cases) {
    ExprCell *r = Result();
    bool close_greyed = false;
    DialogDriver driver({[&](HWND dialog) {
      // The menu has to be read inside the step, as the dialog's window is gone once FnAskColor
      // returns.
      close_greyed = GetMenuState(GetSystemMenu(dialog, FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED;
      DialogDriver::Click(dialog, IDOK);
    }});
    FnAskColor(bds(), r, c.color, "", c.format);
    EXPECT_EQ(driver.Wait(), 1);
    EXPECT_EQ(TakeErr(), 0) << c.color;
    EXPECT_EQ(Text(r), c.answer) << c.color;
    EXPECT_TRUE(close_greyed) << "the system menu's Close is greyed";
  }
  EXPECT_FALSE(KeyExists()) << "no key name, nothing kept";
}

// The custom colours are kept under the key and start the next dialog; a
// stored value of the wrong size is not taken.
TEST_F(AskColorFont, TheCustomColorsAreRemembered) {
  // With nothing stored, all sixteen custom colours are expected to be white, and the first colour
  // added goes into slot 0, so the expected bytes differ from white in that one entry.
  std::vector<COLORREF> white(16, 0xFFFFFF), added = white;
  added[0] = RGB(1, 2, 3);
  ExprCell *r = Result();
  DialogDriver picker({SetColor(1, 2, 3, true)});
  FnAskColor(bds(), r, "", key_.c_str(), 0);
  EXPECT_EQ(picker.Wait(), 1);
  EXPECT_EQ(TakeErr(), 0);
  EXPECT_EQ(Text(r), "#010203");
  DWORD type = 0;
  EXPECT_EQ(Stored("AskColor", "CustomColors", &type), Colors(added));
  EXPECT_EQ(type, DWORD(REG_BINARY));

  // The stored colours start the next dialog, which keeps them on OK.
  std::vector<COLORREF> pattern;
  // Each slot gets its own colour, such as RGB(5, 10, 15) in slot 5, so swapped slots or channels
  // would show in the comparison.
  for (int i = 0; i < 16; ++i) pattern.push_back(RGB(i, 2 * i, 3 * i));
  // The second row is one byte short of the full 64. It is dropped whole, not used in part, so the
  // dialog starts from white and OK writes sixteen white entries back.
  struct Case {
    std::string stored;
    std::string kept;
  } const cases[] = {
      {Colors(pattern), Colors(pattern)},
      {Colors(pattern).substr(0, 63), Colors(white)},
  };
  for (const Case &c : cases) {
    Store("AskColor", "CustomColors", REG_BINARY, c.stored.data(), DWORD(c.stored.size()));
    DialogDriver driver({DialogDriver::Press(IDOK)});
    FnAskColor(bds(), Result(), "#000000", key_.c_str(), 0);
    EXPECT_EQ(driver.Wait(), 1);
    EXPECT_EQ(TakeErr(), 0);
    EXPECT_EQ(Stored("AskColor", "CustomColors"), c.kept) << c.stored.size();
  }
}

TEST_F(AskColorFont, CancelIsTheUsersCancelAndKeepsNothing) {
  // Both calls get a real key name, so the check on KeyExists shows that a cancel does not even
  // create an empty key.
  for (bool font : {false, true}) {
    ExprCell *r = Result();
    DialogDriver driver({DialogDriver::Press(IDCANCEL)});
    if (font) FnAskFont(bds(), r, 0, 0, key_.c_str(), 0);
    else FnAskColor(bds(), r, "#123456", key_.c_str(), 0);
    EXPECT_EQ(driver.Wait(), 1);
    EXPECT_EQ(TakeErr(), kMsgUserRequestedCancel) << font;
    EXPECT_TRUE(Untouched(r));
    EXPECT_FALSE(KeyExists()) << font;
  }
}

TEST_F(AskColorFont, BadArgumentsAreRefusedBeforeAnyDialog) {
  // An empty device string means there is no default printer; it decides below whether the printer
  // cases can be expected to fail.
  char device[256] = "";
  GetProfileStringA("windows", "device", "", device, sizeof device);
  // Each row breaks one argument and leaves the rest valid, so the error can come from that
  // argument alone. The colours lack the #, have four or seven digits, or use letters outside hex;
  // the numbers lie just outside what is accepted or set unknown bits.
  struct Case {
    bool font;
    const char *color;
    int type, flags, format;
    int err;
  } const cases[] = {
      {false, "FF0000", 0, 0, 0, kMsgAskColorInvalidDefaultColor},
      {false, "#FF00", 0, 0, 0, kMsgAskColorInvalidDefaultColor},
      {false, "#FF00000", 0, 0, 0, kMsgAskColorInvalidDefaultColor},
      {false, "#GG0000", 0, 0, 0, kMsgAskColorInvalidDefaultColor},
      {false, "#FF0000", 0, 0, 2, kMsgAskColorInvalidFormat},
      {false, "#FF0000", 0, 0, -1, kMsgAskColorInvalidFormat},
      {true, "", 3, 0, 0, kMsgAskFontInvalidType},
      {true, "", -1, 0, 0, kMsgAskFontInvalidType},
      {true, "", 0, 128, 0, kMsgAskFontInvalidFlags},
      {true, "", 0, -1, 0, kMsgAskFontInvalidFlags},
      {true, "", 0, 0, 1, kMsgAskFontInvalidFormat},
  };
  // One guard covers the whole table: if a call did open a dialog, the guard would cancel it and
  // be counted, and the test would fail instead of hanging.
  DialogDriver guard({DialogDriver::Press(IDCANCEL)}, 20000);
  for (const Case &c : cases) {
    ExprCell *r = Result();
    if (c.font) FnAskFont(bds(), r, c.type, c.flags, key_.c_str(), c.format);
    else FnAskColor(bds(), r, c.color, key_.c_str(), c.format);
    EXPECT_EQ(TakeErr(), c.err) << c.color << " " << c.type << " " << c.flags << " " << c.format;
    EXPECT_TRUE(Untouched(r));
  }
  // Printer fonts (type 1 and 2, and flag 8 with any type) need the default
  // printer, which this machine may lack.
  if (!device[0]) {
    for (int type : {1, 2}) {
      FnAskFont(bds(), Result(), type, 0, "", 0);
      EXPECT_EQ(TakeErr(), kMsgAskFontUnableGetDeviceContextDefault) << type;
    }
    FnAskFont(bds(), Result(), 0, 8, "", 0);
    EXPECT_EQ(TakeErr(), kMsgAskFontUnableGetDeviceContextDefault);
  }
  guard.Stop();
  EXPECT_EQ(guard.Wait(), 0) << "no dialog was shown";
  EXPECT_FALSE(KeyExists());
}

// The font answer: the description, the size in tenths of a point, the
// colour and the type bits; the font and its colour start the next dialog.
TEST_F(AskColorFont, TheFontAndItsColorAreRemembered) {
  ExprCell *first = Result();
  DialogDriver driver({DialogDriver::Press(IDOK)});
  FnAskFont(bds(), first, 0, 0, key_.c_str(), 0);
  EXPECT_EQ(driver.Wait(), 1);
  ASSERT_EQ(TakeErr(), 0);
  std::string answer = Text(first);
  std::vector<std::string> fields;
  for (size_t at = 0;;) {
    size_t tab = answer.find('\t', at);
    // At the last field tab is npos, and substr cuts the huge count down to what is left of the
    // string.
    fields.push_back(answer.substr(at, tab - at));
    if (tab == std::string::npos) break;
    at = tab + 1;
  }
  ASSERT_EQ(fields.size(), 4u) << answer;
  LOGFONTA font{};
  std::string stored = Stored("AskFont", "LogFont");
  // This must stop the test on a mismatch, because the memcpy below reads exactly sizeof font
  // bytes.
  ASSERT_EQ(stored.size(), sizeof font);
  memcpy(&font, stored.data(), sizeof font);
  char description[200];
  // Rebuilds the description from the stored bytes, thirteen numbers in member order and then the
  // face name, so the comparison proves that the answer and the registry hold the same font.
  snprintf(description, sizeof description, "%ld|%ld|%ld|%ld|%ld|%d|%d|%d|%d|%d|%d|%d|%d|%s", font.lfHeight,
           font.lfWidth, font.lfEscapement, font.lfOrientation, font.lfWeight, font.lfItalic, font.lfUnderline,
           font.lfStrikeOut, font.lfCharSet, font.lfOutPrecision, font.lfClipPrecision, font.lfQuality,
           font.lfPitchAndFamily, font.lfFaceName);
  EXPECT_EQ(fields[0], description);
  EXPECT_GT(atoi(fields[1].c_str()), 0);
  EXPECT_EQ(fields[2], "#000000") << "black without a stored colour";
  EXPECT_EQ(Stored("AskFont", "Color"), std::string(4, '\0'));

  // A stored bold font of 15 points in red starts the next dialog.
  font.lfHeight = -20;
  font.lfWeight = FW_BOLD;
  Store("AskFont", "LogFont", REG_BINARY, &font, sizeof font);
  // In memory red is FF 00 00 00, which as a number is 0x000000FF, while the answer writes it red
  // first as #FF0000.
  COLORREF red = RGB(255, 0, 0);
  Store("AskFont", "Color", REG_DWORD, &red, sizeof red);
  ExprCell *second = Result();
  DialogDriver again({DialogDriver::Press(IDOK)});
  FnAskFont(bds(), second, 0, 0, key_.c_str(), 0);
  EXPECT_EQ(again.Wait(), 1);
  EXPECT_EQ(TakeErr(), 0);
  std::string next = Text(second);
  EXPECT_EQ(next.substr(0, next.find('|')), "-20") << next;
  EXPECT_NE(next.find("|700|"), std::string::npos) << next;
  // A height of -20 is 20 pixels; at 96 dots an inch that is 20 * 72 / 96 = 15 points, or 150
  // tenths. The expected text holds for that screen setting.
  EXPECT_NE(next.find("\t150\t#FF0000\t"), std::string::npos) << next;
  EXPECT_EQ(Stored("AskFont", "Color"), std::string(reinterpret_cast<char *>(&red), 4));
}

}  // namespace
