// The file library's helpers that scripts reach only in part: splitting
// paths, the mask tests, items taken by whole characters in a double-byte
// code page, the delete callback's two failures, the free-space test and
// the mapped name that does not fit.
#include <string>
#include <vector>
#include "engine/lex/keyword_ids.h"
#include "lib/files/directories.h"
#include "lib/files/file_exist.h"
#include "lib/files/file_io.h"
#include "lib/files/file_lists.h"
#include "lib/files/file_paths.h"
#include "tests/unit/text_fixture.h"

namespace {

class Files : public TextTest {};

// The callback writes to a global, so a test must clear it before each walk.
std::vector<std::string> g_names;
// Returning 1 lets the walk go on to the next item.
int RecordName(BDS *, const char *name, const char *, ExprCell *, int, int) {
  g_names.push_back(name);
  return 1;
}

TEST_F(Files, SplitPathGivesDriveDirectoryBaseAndExtension) {
  // The last dot of the name starts the extension, which is given without it, so "c.tar.gz" splits
  // into "c.tar" and "gz". The dot in the directory "a.b" does not count, and a name that begins
  // with its only dot is all extension.
  struct Case {
    const char *path, *drive, *dir, *base, *ext;
  } const cases[] = {
      {"c:\\a.b\\c.tar.gz", "c:", "\\a.b\\", "c.tar", "gz"},
      {".profile", "", "", "", "profile"},
      {"name.", "", "", "name", ""},
      {"d:rel/x.txt", "d:", "rel/", "x", "txt"},
      {"", "", "", "", ""},
  };
  for (const Case &c : cases) {
    char drive[kSplitDriveChars], dir[kSplitPartChars], base[kSplitPartChars], ext[kSplitPartChars];
    SplitPath(c.path, drive, dir, base, ext);
    EXPECT_STREQ(drive, c.drive) << c.path;
    EXPECT_STREQ(dir, c.dir) << c.path;
    EXPECT_STREQ(base, c.base) << c.path;
    EXPECT_STREQ(ext, c.ext) << c.path;
  }
}

TEST_F(Files, MaskTestsTakeTheFilePartOnly) {
  // "*." does not take everything, because it stands for names without an extension, as the README
  // row below shows.
  struct Case {
    const char *mask;
    int all;
  } const masks[] = {{"*", 1}, {"*.*", 1}, {"c:\\x\\*", 1}, {"c:\\x\\*.*", 1}, {"*.", 0}, {"*.txt", 0}};
  for (const Case &c : masks) EXPECT_EQ(IsMatchAllMask(bds(), c.mask), c.all) << c.mask;
  // The star stops at the first character that fits what follows: in "abcb.txt" it ends before the
  // first "b", the "c" then fails against the dot, and no longer stretch is tried. "*.htm" must
  // match the whole extension, so "page.html" fails.
  struct Match {
    const char *name, *mask;
    int passes;
  } const matches[] = {
      {"page.html", "*.htm", 0}, {"abcb.txt", "a*b.txt", 0}, {"ab.txt", "a*b.txt", 1},
      {"README", "*.", 1},       {"a.txt", "*.", 0},         {"x.txt", "c:\\dir\\*.TXT", 1},
  };
  for (const Match &m : matches) EXPECT_EQ(MatchFileMask(bds(), m.name, m.mask), m.passes) << m.name << " " << m.mask;
}

TEST_F(Files, ListItemsAreTakenByWholeCharacters) {
  // In Shift-JIS 0x83 is a lead byte: the "|" after it is its trail byte,
  // not a delimiter.
  const char *list = "a\x83|b.txt|c.txt";
  bds()->code_page = 932;
  g_names.clear();
  EXPECT_EQ(ForEachFileInList(bds(), list, "", nullptr, KW_FILESIZE, 0, RecordName, 0), 1);
  ASSERT_EQ(g_names.size(), 2u);
  EXPECT_NE(g_names[0].find("a\x83|b.txt"), std::string::npos) << g_names[0];
  // In code page 1252 the byte 0x83 is a character by itself, so the same list now splits at both
  // bars into three names.
  bds()->code_page = 1252;
  g_names.clear();
  ForEachFileInList(bds(), list, "", nullptr, KW_FILESIZE, 0, RecordName, 0);
  EXPECT_EQ(g_names.size(), 3u);
  bds()->code_page = 0;
}

TEST_F(Files, DeleteFailuresTellAFileStillThereFromOneGone) {
  ExprCell *cell = Result();
  // Preset to 1 so that the 0 checked below proves that the failure wrote the cell.
  cell->v.integer = 1;
  EXPECT_EQ(DeleteFileItem(bds(), "c:\\no such file.zyl", "", cell, KW_FILEDELETE, 0), 0);
  EXPECT_EQ(TakeErr(), 1016);
  EXPECT_EQ(cell->v.integer, 0);
  cell->v.integer = 1;
  // A directory exists but cannot be deleted as a file, which gives the other error number.
  EXPECT_EQ(DeleteFileItem(bds(), "c:\\windows", "", cell, KW_FILEDELETE, 0), 0);
  EXPECT_EQ(TakeErr(), 1590);
  EXPECT_EQ(cell->v.integer, 0);
}

TEST_F(Files, FreeSpaceCountsWholeClustersAndSaysYesWhenItCannotTell) {
  EXPECT_EQ(HasDiskSpace("c:\\", 1), 1);
  EXPECT_EQ(HasDiskSpace("c:\\", uint64_t(1) << 62), 0);
  // Relies on there being no drive Q. The size is the one refused for drive C just above, so the 1
  // comes from the failed query.
  EXPECT_EQ(HasDiskSpaceW(L"q:\\", uint64_t(1) << 62), 1);
}

TEST_F(Files, AMappedNameThatDoesNotFitIsCutAndReported) {
  char out[280];
  EXPECT_EQ(MapFileNameToMask(bds(), "a.txt", "c:\\dst\\*.bak", out, sizeof out), 1);
  EXPECT_STREQ(out, "c:\\dst\\a.bak");
  std::string source(250, 'a');
  // A single star already stands for 250 characters, far more than the 40 bytes offered. The cut
  // leaves 39 characters and the terminator.
  EXPECT_EQ(MapFileNameToMask(bds(), (source + ".txt").c_str(), "c:\\dst\\*x*x*x*x*x*x*x*x*x*x.*", out, 40), 0);
  EXPECT_EQ(strlen(out), 39u);
}

TEST_F(Files, MakeDirectoryPathRefusesWhatCannotBeADirectory) {
  EXPECT_EQ(MakeDirectoryPath(bds(), ""), 0);
  EXPECT_EQ(MakeDirectoryPath(bds(), "c:\\x\\"), 0);
  EXPECT_EQ(MakeDirectoryPath(bds(), "\\\\server"), 0);
  EXPECT_EQ(MakeDirectoryPath(bds(), "\\\\\\share"), 0);
  EXPECT_EQ(MakeDirectoryPath(bds(), "c:\\windows"), 1);
  // Read once after all five calls, so the refusals must not leave an error either.
  EXPECT_EQ(TakeErr(), 0);
}

TEST_F(Files, AddMatchAllMaskMakesADirectoryTakeEveryFile) {
  // What is on the disk decides: an existing directory gets a backslash and the mask, an existing
  // file stays as it is. A bare drive gets the mask without a backslash, which keeps it relative
  // to that drive's current directory.
  struct Case {
    const char *path, *mask;
  } const cases[] = {
      {"c:\\windows", "c:\\windows\\*.*"}, {"c:\\windows\\win.ini", "c:\\windows\\win.ini"},
      {"c:\\x\\*.txt", "c:\\x\\*.txt"},    {"d:", "d:*.*"},
      {"c:\\x\\", "c:\\x\\*.*"},           {"", ""},
  };
  for (const Case &c : cases) {
    char out[280];
    AddMatchAllMask(bds(), c.path, out);
    EXPECT_STREQ(out, c.mask) << c.path;
  }
}

TEST_F(Files, AStopDuringTheRetriesOfFileOpenGivesNothingAndKeepsTheErrorMode) {
  char name[MAX_PATH];
  GetTempPathA(MAX_PATH, name);
  lstrcatA(name, "zyl_files_held.txt");
  // Share mode 0 makes every other open of the file fail while this handle is open.
  HANDLE held = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  wchar_t wide[MAX_PATH];
  MultiByteToWideChar(CP_ACP, 0, name, -1, wide, MAX_PATH);
  UINT mode = SetErrorMode(SEM_NOOPENFILEERRORBOX);
  ExprCell *result = Result();
  EXPECT_EQ(FnFileOpen(bds(), result, wide, "READ", 0, 0), 0);
  EXPECT_EQ(TakeErr(), 1077);
  // SetErrorMode returns the mode in force until now, so this shows that the failed open put the
  // caller's mode back.
  EXPECT_EQ(SetErrorMode(SEM_NOOPENFILEERRORBOX), UINT(SEM_NOOPENFILEERRORBOX)) << "the error mode it found";
  // Set before the call, so the stop is already waiting when the first attempt fails. With 30 as
  // the last argument the call must still return early, without an error and without a result.
  bds()->cancel_flag = 1;
  DWORD start = GetTickCount();
  EXPECT_EQ(FnFileOpen(bds(), result, wide, "READ", 0, 30), 0);
  EXPECT_LT(GetTickCount() - start, 5000u);
  EXPECT_EQ(TakeErr(), 0);
  EXPECT_TRUE(Untouched(result));
  bds()->cancel_flag = 0;
  SetErrorMode(mode);
  CloseHandle(held);
  DeleteFileA(name);
}

}  // namespace
