// The overwrite confirmation of FileCopy and FileMove driven as a user's
// automation would (find FILEWARN, read it, press its buttons): the answers
// for one file and for all, Cancel on the second of three files, the
// attribute letters on a skipped target, FileNameEval2's boxes and its
// refusal in quiet mode; the information text of a file past 2 GiB, the
// information arrays past their first block; and the port and name helpers.
#include <algorithm>
#include <string>
#include <vector>
#include "engine/lex/keyword_ids.h"
#include "lib/files/file_copy.h"
#include "lib/files/file_listings.h"
#include "lib/files/file_times.h"
#include "lib/files/whole_files.h"
#include "engine/core/arrays.h"
#include "tests/internal/text_fixture.h"

namespace {

// Milliseconds. It limits the search for a box when a test names no limit of its own, and it also
// limits the wait for a pressed box to close.
constexpr DWORD kBoxTimeout = 8000;

// The texts of one box, copied while it is still open, because its controls are gone once a button
// has been pressed.
struct Seen {
  std::string title, target, target_info, source, overwrite_caption;
};

// Callback for EnumThreadWindows: TRUE goes on to the next window, FALSE stops at the first
// visible dialog and leaves its handle in the variable behind lp. If nothing matches, that
// variable keeps its null, which the polling loop in Run takes as "not yet".
BOOL CALLBACK FindBox(HWND w, LPARAM lp) {
  char cls[32] = "";
  GetClassNameA(w, cls, sizeof cls);
  // "#32770" is the window class of standard dialogs. Hidden ones are passed over, so a box is not
  // read before it is shown.
  if (strcmp(cls, "#32770") || !IsWindowVisible(w)) return TRUE;
  *reinterpret_cast<HWND *>(lp) = w;
  return FALSE;
}

// Id 0 stands for the dialog's own title, any other id for a control. The buffer starts empty and
// limits the text to 2099 characters.
std::string Text(HWND dialog, int id) {
  char text[2100] = "";
  if (id) GetDlgItemTextA(dialog, id, text, sizeof text);
  else GetWindowTextA(dialog, text, sizeof text);
  return text;
}

// Presses one button in each box that the calling thread shows, in order;
// every wait has a deadline.
class BoxDriver {
 public:
  // Must be constructed on the thread that will show the boxes, since its id is taken here, and
  // before the call under test, which does not return until its boxes are answered.
  explicit BoxDriver(std::vector<int> presses, DWORD timeout = kBoxTimeout)
      : presses_(std::move(presses)), timeout_(timeout), thread_(GetCurrentThreadId()) {
    // Started in the body, when handle_ and seen_ already have their initial values; the new
    // thread may append to seen_ at once.
    handle_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
  }
  // The thread works on this object's members, so the destructor waits for it even if the test
  // left early through an ASSERT.
  ~BoxDriver() { Wait(); }
  // Read the results only through this call: the worker appends to seen_ while it runs. A second
  // call finds a null handle and returns the same list at once.
  const std::vector<Seen> &Wait() {
    if (handle_) {
      // One timeout more than there are presses: three presses at 8000 ms give a limit of 32000
      // ms.
      WaitForSingleObject(handle_, DWORD(presses_.size() + 1) * timeout_);
      CloseHandle(handle_);
      handle_ = nullptr;
    }
    return seen_;
  }

 private:
  // Handles one box for each press and gives up at the first that does not appear, so the length
  // of seen_ tells how many boxes came up.
  static DWORD WINAPI Run(LPVOID p) {
    auto *self = static_cast<BoxDriver *>(p);
    for (int id : self->presses_) {
      HWND box = nullptr;
      // The unsigned difference stays right when the tick count wraps. Sleep is the loop's step,
      // so it also runs after the try that succeeds and gives the new box 20 ms before its texts
      // are read.
      for (DWORD start = GetTickCount(); !box && GetTickCount() - start < self->timeout_; Sleep(20))
        EnumThreadWindows(self->thread_, FindBox, reinterpret_cast<LPARAM>(&box));
      if (!box) return 0;
      // The values follow the field order of Seen: title, target, target information, source,
      // caption of button 1. They have to be read before the press below closes the box.
      self->seen_.push_back({Text(box, 0), Text(box, 107), Text(box, 108), Text(box, 111), Text(box, 1)});
      // Posted, not sent: the worker does not wait inside the box's handler and can go on to watch
      // for the box to close.
      PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, id)));
      // Without this wait the next round could find the same box again, record it twice and spend
      // a press on it.
      for (DWORD start = GetTickCount(); IsWindow(box) && IsWindowVisible(box) && GetTickCount() - start < kBoxTimeout;)
        Sleep(20);
    }
    return 0;
  }
  std::vector<int> presses_;
  DWORD timeout_;
  DWORD thread_;
  HANDLE handle_ = nullptr;
  std::vector<Seen> seen_;
};

// Gives each test a temporary folder with src and dst below it. RemoveDirectoryA takes only empty
// folders, so a test that creates a file by other means than Put must add its path to files_.
class FileWarn : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The process id keeps test processes that run at the same time out of each other's folders.
    dir_ = std::string(temp) + "zyl_filewarn_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(dir_.c_str(), nullptr);
    CreateDirectoryA((dir_ + "\\src").c_str(), nullptr);
    CreateDirectoryA((dir_ + "\\dst").c_str(), nullptr);
    // The itemizing test counts tabs, so the delimiter is fixed here. Quiet mode is switched off
    // because it turns the boxes into errors.
    bds()->settings.file_delim = '\t';
    bds()->quiet.quiet_mode = 0;
  }
  void TearDown() override {
    for (const std::string &f : files_) {
      // DeleteFileA refuses a read-only file, and some tests set that attribute. A path listed
      // twice or moved away just fails to delete, which does no harm here.
      SetFileAttributesA(f.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileA(f.c_str());
    }
    RemoveDirectoryA((dir_ + "\\src").c_str());
    RemoveDirectoryA((dir_ + "\\dst").c_str());
    RemoveDirectoryA(dir_.c_str());
    TextTest::TearDown();
  }
  std::string Path(const std::string &name) { return dir_ + "\\" + name; }
  // Writes a file with its last write time in a year of its own.
  void Put(const std::string &name, const std::string &text, WORD year) {
    std::string path = Path(name);
    files_.push_back(path);
    // CREATE_ALWAYS empties an existing file, so a test can call ThreeTargets again to restore the
    // starting state.
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n;
    WriteFile(f, text.data(), DWORD(text.size()), &n, nullptr);
    SYSTEMTIME st{};
    st.wYear = year, st.wMonth = 6, st.wDay = 1, st.wHour = 12;
    FILETIME ft;
    SystemTimeToFileTime(&st, &ft);
    // Set after the write, which would otherwise leave the current time on the file. With month,
    // day and hour fixed, the year alone decides which file is newer.
    SetFileTime(f, nullptr, nullptr, &ft);
    CloseHandle(f);
  }
  // Returns at most 255 bytes. A file that cannot be opened reads as empty text, so a missing
  // target shows up as a mismatch in the comparison.
  std::string Get(const std::string &name) {
    HANDLE f = CreateFileA(Path(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    char text[256] = "";
    DWORD n = 0;
    ReadFile(f, text, sizeof text - 1, &n, nullptr);
    CloseHandle(f);
    return std::string(text, n);
  }
  // Sources one to three and existing targets; the second source is older
  // than its target, the others newer.
  void ThreeTargets() {
    for (int i = 1; i <= 3; ++i) {
      std::string n = std::to_string(i);
      // Against targets of 2005, sources one and three (2010) are newer and source two (2001) is
      // older. "Newer" therefore replaces the first and third, "older" only the second.
      Put("src\\f" + n + ".txt", "new" + n, i == 2 ? 2001 : 2010);
      Put("dst\\f" + n + ".txt", "old" + n, 2005);
    }
  }
  // The mask makes one call handle all three sources. The last argument is 1 wherever these tests
  // expect a box.
  int Copy(int keyword = KW_FILECOPY) {
    return FnFileCopyMove(bds(), keyword, Path("src\\*.txt").c_str(), Path("dst").c_str(), 1);
  }
  std::string Targets() { return Get("dst\\f1.txt") + "," + Get("dst\\f2.txt") + "," + Get("dst\\f3.txt"); }

  std::string dir_;
  std::vector<std::string> files_;
};

TEST_F(FileWarn, TheBoxShowsBothFilesAndOverwriteAnswersForOneFile) {
  ThreeTargets();
  // The presses are matched to the boxes by order, so the Skip falls on f2.txt, whose target keeps
  // "old2".
  BoxDriver driver({IDOK, 103 /* Skip */, IDOK});
  EXPECT_EQ(Copy(), 1) << bds()->error.err;
  const std::vector<Seen> &seen = driver.Wait();
  // ASSERT, because the lines below index into the list and must not run if a box is missing.
  ASSERT_EQ(seen.size(), 3u) << "asked for every file";
  EXPECT_EQ(seen[0].title, "Confirm File Replace");
  EXPECT_EQ(seen[0].overwrite_caption, "O&verwrite");
  EXPECT_NE(seen[0].target.find("f1.txt"), std::string::npos) << seen[0].target;
  EXPECT_NE(seen[0].source.find("f1.txt"), std::string::npos) << seen[0].source;
  // The target holds "old1", which is four bytes; the blanks belong to the padded number.
  EXPECT_NE(seen[0].target_info.find("   4 bytes"), std::string::npos) << seen[0].target_info;
  EXPECT_EQ(Targets(), "new1,old2,new3");
  EXPECT_EQ(TakeErr(), 0);
}

TEST_F(FileWarn, UseNewerAllDecidesTheRestWithoutAskingAndTheNextCallAsksAgain) {
  ThreeTargets();
  {
    // The inner scope ends this driver before the second one starts, so two workers never look for
    // boxes of the same thread.
    BoxDriver driver({106 /* Use Newer All */});
    EXPECT_EQ(Copy(), 1);
    EXPECT_EQ(driver.Wait().size(), 1u);
  }
  EXPECT_EQ(Targets(), "new1,old2,new3") << "the older second source is left out";
  // Restores all six files, so the second result cannot come from the first copy.
  ThreeTargets();
  BoxDriver driver({105 /* Use Older All */});
  EXPECT_EQ(Copy(), 1);
  EXPECT_EQ(driver.Wait().size(), 1u) << "asked again in the next call";
  EXPECT_EQ(Targets(), "old1,new2,old3");
}

TEST_F(FileWarn, CancelOnTheSecondOfThreeStopsThereWithAUserCancel) {
  ThreeTargets();
  BoxDriver driver({IDOK, IDCANCEL});
  EXPECT_EQ(Copy(), 0);
  EXPECT_EQ(driver.Wait().size(), 2u);
  EXPECT_EQ(TakeErr(), 9999);
  // The first copy is not undone by the Cancel; the second and third targets are untouched.
  EXPECT_EQ(Targets(), "new1,old2,old3");
}

TEST_F(FileWarn, OverwriteAllAndAMoveThatSkips) {
  ThreeTargets();
  {
    BoxDriver driver({101 /* Overwrite All */});
    EXPECT_EQ(Copy(), 1);
    EXPECT_EQ(driver.Wait().size(), 1u);
  }
  EXPECT_EQ(Targets(), "new1,new2,new3");
  ThreeTargets();
  BoxDriver driver({103, 103, 103});
  // A move in which every file was skipped still counts as success.
  EXPECT_EQ(Copy(KW_FILEMOVE), 1);
  EXPECT_EQ(driver.Wait().size(), 3u);
  EXPECT_EQ(Targets(), "old1,old2,old3");
  EXPECT_EQ(Get("src\\f1.txt"), "new1") << "a skipped move leaves the source";
}

TEST_F(FileWarn, ASkippedTargetStillGetsTheAttributeLetters) {
  Put("src\\f1.txt", "new", 2010);
  Put("dst\\f1.txt", "old", 2005);
  // The letters reach the copy through this field of the instance, not as an argument. It is
  // emptied after the call so that it cannot affect a later one.
  strcpy(bds()->lib.copy_attr_text, "R");
  BoxDriver driver({103});
  EXPECT_EQ(FnFileCopyMove(bds(), KW_FILECOPYATTR, Path("src\\f1.txt").c_str(), Path("dst").c_str(), 1), 1);
  driver.Wait();
  bds()->lib.copy_attr_text[0] = 0;
  EXPECT_EQ(Get("dst\\f1.txt"), "old");
  EXPECT_TRUE(GetFileAttributesA(Path("dst\\f1.txt").c_str()) & FILE_ATTRIBUTE_READONLY);
}

TEST_F(FileWarn, FileNameEval2ShowsWhatACopyWouldDoAndNeverAsksInQuietMode) {
  Put("src\\f1.txt", "new", 2010);
  Put("dst\\f1.txt", "old", 2005);
  {
    // The first box is the usual confirmation; the second reports what the copy would have done,
    // and OK closes it.
    BoxDriver driver({IDOK, IDOK});
    FnFileNameEval2(bds(), Path("src\\f1.txt").c_str(), Path("dst").c_str());
    const std::vector<Seen> &seen = driver.Wait();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].title, "Confirm File Replace");
    EXPECT_EQ(seen[1].title, "FileNameEval2 File OverWritten");
  }
  EXPECT_EQ(Get("dst\\f1.txt"), "old") << "nothing is copied";
  EXPECT_EQ(TakeErr(), 0);
  bds()->quiet.quiet_mode = 1;
  // No box is expected, so the short limit lets the worker give up after about a second instead of
  // eight. It watches during both quiet calls below.
  BoxDriver none({IDOK}, 1000);
  FnFileNameEval2(bds(), Path("src\\f1.txt").c_str(), Path("dst").c_str());
  EXPECT_EQ(TakeErr(), 3473);
  EXPECT_EQ(FnFileCopyMove(bds(), KW_FILECOPY, Path("src\\f1.txt").c_str(), Path("dst").c_str(), 1), 0);
  EXPECT_EQ(TakeErr(), 3473);
  bds()->quiet.quiet_mode = 0;
  EXPECT_TRUE(none.Wait().empty()) << "no box in quiet mode";
}

TEST_F(FileWarn, AMoveOntoTheShortAliasOfItselfKeepsTheFile) {
  Put("a rather long file name.txt", "keep me", 2010);
  char alias[MAX_PATH] = "";
  // If the volume keeps no short names, this call returns the long path. Both names then still
  // mean the same file, and the test holds either way.
  ASSERT_TRUE(GetShortPathNameA(Path("a rather long file name.txt").c_str(), alias, MAX_PATH));
  // A careless move would delete its target first and lose the only copy. Here it succeeds and
  // keeps the contents.
  EXPECT_EQ(FnFileCopyMove(bds(), KW_FILEMOVE, Path("a rather long file name.txt").c_str(), alias, 0), 1);
  EXPECT_EQ(TakeErr(), 0);
  EXPECT_EQ(Get("a rather long file name.txt"), "keep me") << alias;
  EXPECT_EQ(FnFileCopyMove(bds(), KW_FILECOPY, Path("a rather long file name.txt").c_str(), alias, 0), 0);
  EXPECT_EQ(TakeErr(), 1008) << "a copy onto itself is refused";
  EXPECT_EQ(Get("a rather long file name.txt"), "keep me");
}

TEST_F(FileWarn, TheInformationTextGivesTheSizeOfAFilePast2GiB) {
  std::string path = Path("huge.bin");
  files_.push_back(path);
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  // With a pointer for the high half, the low half counts as unsigned. Without it, 0xC0000000
  // would be a negative distance, which cannot be reached from the start of the file.
  LONG high = 0;
  SetFilePointer(f, LONG(0xC0000000u), &high, FILE_BEGIN);  // 3 GiB, sparse on this file system
  ASSERT_TRUE(SetEndOfFile(f));
  CloseHandle(f);
  char info[kFileInfoTextChars];
  ASSERT_EQ(FormatFileInfoText(bds(), path.c_str(), info, 1), 1);
  // 3 * 1024 * 1024 * 1024 is 3221225472. Read as a signed 32-bit number, the same size would come
  // out as -1073741824.
  EXPECT_NE(strstr(info, "   3221225472 bytes"), nullptr) << info;
  EXPECT_EQ(FormatFileInfoText(bds(), Path("nosuch").c_str(), info, 1), 0);
  EXPECT_EQ(TakeErr(), 1125);
}

TEST_F(FileWarn, InformationArraysGrowPastTheirFirstBlockInBothWidths) {
  // 250 entries: more than the first block holds, in records of either width.
  for (int i = 0; i < 250; ++i) Put("src\\n" + std::to_string(1000 + i) + ".txt", "x", 2010);
  std::string mask = Path("src\\*.txt");
  std::wstring wide(mask.begin(), mask.end());
  for (int w = 0; w < 2; ++w) {
    ExprCell *result = Result();
    int ok = w ? FnFileInfoToArrayW(bds(), result, 0, wide.c_str(), 2)
               : FnFileInfoToArray(bds(), result, 0, mask.c_str(), 2);
    ASSERT_EQ(ok, 1) << w;
    MyArray *array = LiveArray(result->v.text);
    ASSERT_TRUE(array);
    // Row 0 is a header with the count and the total size, so 250 files need 251 rows.
    EXPECT_EQ(array->dims[0], 251u);
    EXPECT_EQ(array->cells[0].integer, 250);
    EXPECT_EQ(array->cells[1].integer, 250) << "the total size";
    // Each row has seven cells, so index 1750 is the first cell of the last row. Its text is given
    // as an offset from heap_base, not as a pointer.
    const ValueCell &last = array->cells[250 * 7];
    ASSERT_TRUE(last.flags & VAL_UNICODE);
    std::wstring name(reinterpret_cast<const wchar_t *>(bds()->heap.heap_base + last.wide));
    std::wstring folder(dir_.begin(), dir_.end());
    // Only the common start "n1" is compared, so the test does not depend on the order in which
    // the folder lists its files.
    EXPECT_EQ(name.find(folder + L"\\src\\n1"), 0u) << "a full name";
    EXPECT_EQ(name.size(), folder.size() + 14);  // \src\n1249.txt
    EXPECT_EQ(array->cells[250 * 7 + 1].integer, 1);
  }
  for (int w = 0; w < 2; ++w) {
    ExprCell *result = Result();
    ASSERT_EQ(w ? FnFileItemizeW(bds(), result, 0, wide.c_str(), 1) : FnFileItemize(bds(), result, 0, mask.c_str(), 1), 1);
    ASSERT_TRUE(result->v.flags & VAL_UNICODE) << "the listings are wide in both forms";
    std::wstring text(reinterpret_cast<const wchar_t *>(bds()->heap.heap_base + result->v.wide));
    // 250 names are separated by 249 delimiters, with none at the end.
    EXPECT_EQ(std::count(text.begin(), text.end(), L'\t'), 249) << w;
  }
}

TEST_F(FileWarn, TheAnsiFormsOfTheSettersTakeTheirTextsAsGiven) {
  Put("t.txt", "x", 2010);
  std::string name = Path("t.txt");
  EXPECT_EQ(FnFileTimeSet(bds(), name.c_str(), "2024:01:02:03:04:05"), 1);
  EXPECT_EQ(TakeErr(), 0);
  ExprCell *text = Result();
  // Makes the year come back as "2024", so that the text read equals the text set.
  bds()->settings.four_digit_year = 1;
  ASSERT_EQ(FnFileTimeGet(bds(), text, name.c_str(), 1), 1);
  EXPECT_STREQ(reinterpret_cast<const char *>(bds()->heap.heap_base + text->v.text), "2024:01:02:03:04:05");
  EXPECT_EQ(FnFileAttrSet(bds(), name.c_str(), "RH", KW_FILEATTRSET), 1);
  // The mask selects the hidden attribute and -1 clears it. Read-only, set by "RH" just before,
  // lies outside the mask and has to survive.
  EXPECT_EQ(FnFileAttrSetEx(bds(), name.c_str(), FILE_ATTRIBUTE_HIDDEN, -1, KW_FILEATTRSETEX), 1);
  DWORD a = GetFileAttributesA(name.c_str());
  EXPECT_TRUE(a & FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(a & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(FnFileAttrGetEx(bds(), name.c_str(), KW_FILEATTRGETEX), int(a));
}

TEST(PortNames, ComLptAndUsbWithTheirDigits) {
  // COM and LPT take exactly one digit from 1 to 9, USB takes three. Case does not matter, and a
  // path in front is ignored with either kind of slash.
  struct Case {
    const char *name;
    int port;
  } const cases[] = {{"COM1", 1}, {"lpt9", 1}, {"C:\\x\\COM3", 1}, {"USB001", 1}, {"COM0", 0},
                     {"COM10", 0}, {"LPT", 0},  {"USB01", 0},        {"", 0},       {"d:/a/com2", 1}};
  for (const Case &c : cases) {
    char port[8] = "";
    EXPECT_EQ(IsPortName(nullptr, c.name, port), c.port) << c.name;
  }
}

TEST(FitText, TheShortenedFormNeverPassesTheCallersBuffer) {
  // A popup without a border, so the whole width of 40 pixels is there for the text. It is never
  // shown.
  HWND w = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 40, 20, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(w);
  char text[64] = "abcdefghijklmnopqrstuvwxyz0123456789";
  EXPECT_EQ(FitTextWithEllipsis(nullptr, w, text, sizeof text), 1);
  EXPECT_NE(strstr(text, "..."), nullptr) << text;
  EXPECT_EQ(text[0], 'a');
  // The text began with 36 characters, so the result has to be shorter even with the dots
  // included.
  EXPECT_LT(strlen(text), 36u);
  // Three characters that do not fit become five: a buffer of four keeps them.
  HWND narrow = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 20, nullptr, nullptr, nullptr, nullptr);
  // Three letters and the terminator fill the buffer completely; one pixel of width leaves no room
  // for any of them.
  char small[4] = "WWW";
  FitTextWithEllipsis(nullptr, narrow, small, sizeof small);
  EXPECT_STREQ(small, "WWW");
  DestroyWindow(w);
  DestroyWindow(narrow);
}

}  // namespace
