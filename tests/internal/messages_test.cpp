// Message texts: LoadMyString and LoadMyStringW on the processor's string
// table and on another module's, line-break and TAB marks, absent numbers and
// buffers too small for the text.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "engine/core/bds.h"
#include "engine/errors/messages.h"

namespace {

struct Message {
  int number;
  const char *text;  // as loaded: marks already expanded
};

// A sample of every range and of every kind of character the table holds:
// leading and trailing blanks, double blanks, "&" prefixes, quotes, percent
// signs, "??", marks that become line breaks, and the version text.
const Message kMessages[] = {
    {89, "ZYL Interpreter 6.13ama"},
    {99, "1.0"},
    {111, "Execution Error"},
    {120, "&Ok"},
    {121, "&Cancel"},
    {134, "Confirm File Replace"},
    {207, "SunMonTueWedThuFriSat"},
    {211, "Encrypted/Encoded verification failed.  \n\nIf you are CALL'ing a ZRP from a compiled "
          "\nprogram, you must encode the ZRP using \nthe compiler's Encode option."},
    {218, "#include files too deeply nested (> 16 levels)"},
    {503, "Undefined error code -> "},
    {504, "Menu file file open error. Maybe it does not exist???"},
    {528, "ZYL Processor menu(s) will be reloaded\nto reflect recent changes.\n"
          "Reselect menu option when reload complete."},
    {730, " popup menu"},
    {731, " menu item"},
    {805, "END OF JOB"},
    {845, "INTERNAL DYNALLOC ERROR"},
    {846, "Tag Overwrite 1"},
    {847, "Tag Overwrite 2"},
    {887, "[ Dialog Callback Triggered ]"},
    {1039, "WinClose: Window not found"},
    {1385, "DiskExist: Invalid Disk Argument.  Try a single letter"},
    {1410, "Shortcut functions: Shortcut files must have an extension of '.LNK'"},
    {2038, "WinCloseNot Function Syntax error"},
    {3048, "Substitution %Variable% not followed by a % (Use %% for %)"},
    {3053, "Character string too long (>2048 chars?\?)"},
    {3096, "Memory allocation failure.  Out of memory for strings"},
    {3357, "End Error: No match  found"},
    {3360, "For Error: Bad Syntax.  e.g. 'For x = 1 to 10'"},
    {3992, "Array element could not be converted to Unicode"},
    {9503, "Argument number %d could not be converted"},
    {9999, "User requested Cancel"},
};

std::wstring Widen(const char *s) {
  int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
  std::wstring w(n, L'\0');
  MultiByteToWideChar(CP_ACP, 0, s, -1, &w[0], n);
  w.resize(n - 1);
  return w;
}

class Messages : public ::testing::Test {
 protected:
  void SetUp() override {
    memset(&block_, 0, sizeof block_);
    bds()->settings.code_page = CP_ACP;
  }
  BDS *bds() { return &block_.bds; }
  BdsBlock block_;
};

TEST_F(Messages, LoadTheirTexts) {
  for (const Message &m : kMessages) {
    char buffer[2051];
    int n = LoadMyString(bds(), nullptr, m.number, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, m.text) << m.number;
    EXPECT_EQ(n, int(strlen(m.text))) << m.number;
  }
}

TEST_F(Messages, LoadTheSameTextsWide) {
  for (const Message &m : kMessages) {
    wchar_t buffer[2051];
    int n = LoadMyStringW(bds(), nullptr, m.number, buffer, 2051);
    std::wstring want = Widen(m.text);
    EXPECT_EQ(std::wstring(buffer), want) << m.number;
    EXPECT_EQ(n, int(want.size())) << m.number;
  }
}

// Every text of the table: no mark is left once loaded, the wide form is the
// ANSI form widened, and the length answered is the text's.
TEST_F(Messages, EveryTextLoadsWholeInBothForms) {
  int present = 0;
  for (int number = 1; number <= 10000; ++number) {
    char text[2051];
    wchar_t wide[2051];
    int n = LoadMyString(bds(), nullptr, number, text, sizeof text);
    int w = LoadMyStringW(bds(), nullptr, number, wide, 2051);
    if (n == 0) {
      EXPECT_EQ(text[0], 0) << number;
      EXPECT_EQ(w, 0) << number;
      continue;
    }
    ++present;
    EXPECT_EQ(n, int(strlen(text))) << number;
    EXPECT_EQ(strpbrk(text, "~|"), nullptr) << number << ": " << text;
    EXPECT_EQ(std::wstring(wide), Widen(text)) << number;
    EXPECT_EQ(w, int(wcslen(wide))) << number;
  }
  EXPECT_GT(present, int(sizeof kMessages / sizeof kMessages[0]));
}

TEST_F(Messages, AnAbsentNumberGivesNothing) {
  // 61 (the help link) is left out on purpose; 0 and negative numbers are
  // never messages; the table ends at 10000.
  for (int number : {61, 100, 4000, 10000, 10001, 0, -1, -3096}) {
    char text[64];
    memset(text, 'x', sizeof text);
    EXPECT_EQ(LoadMyString(bds(), nullptr, number, text, sizeof text), 0) << number;
    EXPECT_EQ(text[0], 0) << number;
    wchar_t wide[64];
    wmemset(wide, L'x', 64);
    EXPECT_EQ(LoadMyStringW(bds(), nullptr, number, wide, 64), 0) << number;
    EXPECT_EQ(wide[0], 0) << number;
  }
}

TEST_F(Messages, ASmallBufferCutsTheText) {
  struct Cut {
    int number;
    int size;
    const char *text;
  };
  const Cut cuts[] = {
      {3096, 10, "Memory al"},
      {3096, 2, "M"},
      {3096, 1, ""},
      {528, 40, "ZYL Processor menu(s) will be reloaded\n"},
      {730, 6, " popu"},
  };
  for (const Cut &c : cuts) {
    char text[64];
    memset(text, 'x', sizeof text);
    int n = LoadMyString(bds(), nullptr, c.number, text, c.size);
    EXPECT_STREQ(text, c.text) << c.number << "/" << c.size;
    EXPECT_EQ(n, int(strlen(c.text))) << c.number << "/" << c.size;
    for (int i = c.size; i < int(sizeof text); ++i) ASSERT_EQ(text[i], 'x') << "overrun at " << i;

    wchar_t wide[64];
    wmemset(wide, L'x', 64);
    int w = LoadMyStringW(bds(), nullptr, c.number, wide, c.size);
    EXPECT_EQ(std::wstring(wide), Widen(c.text)) << c.number << "/" << c.size;
    EXPECT_EQ(w, int(strlen(c.text))) << c.number << "/" << c.size;
    for (int i = c.size; i < 64; ++i) ASSERT_EQ(wide[i], L'x') << "wide overrun at " << i;
  }
  char untouched = 'x';
  EXPECT_EQ(LoadMyString(bds(), nullptr, 3096, &untouched, 0), 0);
  EXPECT_EQ(untouched, 'x');
  wchar_t wuntouched = L'x';
  EXPECT_EQ(LoadMyStringW(bds(), nullptr, 3096, &wuntouched, 0), 0);
  EXPECT_EQ(wuntouched, L'x');
}

// Replaces the resources of a copy of this test program by one string-table
// block and loads the copy as a data file: LoadMyString reads the module it
// is given.
class MessagesInAnotherModule : public Messages {
 protected:
  static constexpr int kFirst = 9984;  // block 625 holds 9984 .. 9999
  void SetUp() override {
    Messages::SetUp();
    char self[MAX_PATH], dir[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    GetTempPathA(MAX_PATH, dir);
    path_ = std::string(dir) + "zyl_msg_" + std::to_string(GetCurrentProcessId()) + ".dll";
    ASSERT_TRUE(CopyFileA(self, path_.c_str(), FALSE));
    // Strings 9984 and 9986: counted UTF-16 texts, the others empty.
    const wchar_t *texts[16] = {L"Line~Next|Tab", nullptr, L"|~|", nullptr};
    std::vector<WORD> data;
    for (const wchar_t *t : texts) {
      size_t len = t ? wcslen(t) : 0;
      data.push_back(WORD(len));
      for (size_t i = 0; i < len; ++i) data.push_back(WORD(t[i]));
    }
    HANDLE update = BeginUpdateResourceA(path_.c_str(), TRUE);  // drop the rest
    ASSERT_TRUE(update);
    ASSERT_TRUE(UpdateResourceA(update, RT_STRING, MAKEINTRESOURCEA(kFirst / 16 + 1),
                                MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), data.data(),
                                DWORD(data.size() * sizeof(WORD))));
    ASSERT_TRUE(EndUpdateResourceA(update, FALSE));
    module_ = LoadLibraryExA(path_.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(module_);
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
    DeleteFileA(path_.c_str());
  }
  std::string path_;
  HMODULE module_ = nullptr;
};

TEST_F(MessagesInAnotherModule, MarksBecomeLineBreaksAndTabs) {
  struct Row {
    int number;
    const char *text;
  };
  const Row rows[] = {
      {kFirst, "Line\nNext\tTab"},
      {kFirst + 2, "\t\n\t"},
      {kFirst + 1, ""},    // empty in that block
      {kFirst + 15, ""},   // the module's 9999 is empty, unlike the processor's
      {3096, ""},          // the processor's own table is not consulted
  };
  for (const Row &r : rows) {
    char text[64];
    int n = LoadMyString(bds(), module_, r.number, text, sizeof text);
    EXPECT_STREQ(text, r.text) << r.number;
    EXPECT_EQ(n, int(strlen(r.text))) << r.number;
    wchar_t wide[64];
    int w = LoadMyStringW(bds(), module_, r.number, wide, 64);
    EXPECT_EQ(std::wstring(wide), Widen(r.text)) << r.number;
    EXPECT_EQ(w, int(strlen(r.text))) << r.number;
  }
  char cut[6];
  EXPECT_EQ(LoadMyString(bds(), module_, kFirst, cut, sizeof cut), 5);
  EXPECT_STREQ(cut, "Line\n");
}

}  // namespace
