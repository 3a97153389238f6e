// File-list boxes on a real list box: a folder made for the test with files,
// a hidden file, subfolders and a hidden subfolder; the entries the list
// shows, the mask left in the buffer, the path display and the decoding of
// the selection.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>
#include "engine/core/process_state.h"
#include "tests/support/test_instance.h"
#include "ui/file_list_boxes.h"

namespace {

// The control ids, passed as the menu argument of the child windows, so that GetDlgItem and the
// fill functions find the controls under the dialog window.
constexpr int kList = 101;
constexpr int kPath = 102;

// Gives each test a fresh folder, a window with a list box and a path display, and helpers that
// read both back. Two pieces of process-wide state are touched: the current directory, which the
// fixture saves and restores, and g_platform.nt, which the tests that switch it put back
// themselves.
class FileListBoxes : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(inst_.ready());
    DetectPlatform();
    // Saved before a test can move it: filling the list leaves the process in the listed folder.
    GetCurrentDirectoryA(MAX_PATH, saved_dir_);
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The temp path may come in its short 8.3 form. The tests compare base_ exactly with the
    // current directory and the path shown, so it is expanded first.
    GetLongPathNameA(temp, temp, MAX_PATH);
    // The process id keeps two test runs at the same time out of each other's folder.
    base_ = std::string(temp) + "zylflist" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(base_.c_str(), nullptr);
    for (const char *f : {"a.txt", "b.log", "noext", "h.txt"}) Touch(f);
    // h.txt matches *.txt like a.txt does, so its hidden attribute alone decides whether it is
    // listed.
    SetFileAttributesA((base_ + "\\h.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
    for (const char *d : {"sub", "hsub"}) CreateDirectoryA((base_ + "\\" + d).c_str(), nullptr);
    SetFileAttributesA((base_ + "\\hsub").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY);
    // A plain window serves as the dialog, since looking up controls by id works on any parent
    // window. It is never shown.
    dialog_ = CreateWindowExA(0, "STATIC", "files", WS_OVERLAPPED, 0, 0, 300, 300, nullptr, nullptr, nullptr,
                              nullptr);
    // LBS_SORT makes the order independent of how the file system enumerates the folder, so the
    // tests can compare whole vectors.
    CreateWindowExA(0, "LISTBOX", "", WS_CHILD | LBS_SORT | LBS_HASSTRINGS, 0, 0, 200, 200, dialog_,
                    HMENU(kList), nullptr, nullptr);
    CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 220, 200, 20, dialog_, HMENU(kPath), nullptr, nullptr);
  }
  void TearDown() override {
    DestroyWindow(dialog_);
    // Windows does not remove a folder that is a process's current directory, so the process
    // leaves base_ before the removal below.
    SetCurrentDirectoryA(saved_dir_);
    SetFileAttributesA((base_ + "\\h.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    for (const char *f : {"a.txt", "b.log", "noext", "h.txt"}) DeleteFileA((base_ + "\\" + f).c_str());
    SetFileAttributesA((base_ + "\\hsub").c_str(), FILE_ATTRIBUTE_DIRECTORY);
    for (const char *d : {"sub", "hsub"}) RemoveDirectoryA((base_ + "\\" + d).c_str());
    // RemoveDirectory takes only empty folders, hence this comes after the files and subfolders.
    RemoveDirectoryA(base_.c_str());
  }
  void Touch(const char *name) {
    // Opened without sharing, so the handle has to be closed before others can open or delete the
    // file.
    HANDLE h = CreateFileA((base_ + "\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(h);
  }
  // The list's entries in order, the drive entries apart.
  void Entries(std::vector<std::string> *names, std::vector<std::string> *drives) {
    HWND list = GetDlgItem(dialog_, kList);
    int count = int(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      char text[MAX_PATH + 8] = "";
      SendMessageA(list, LB_GETTEXT, i, LPARAM(text));
      std::string entry = text;
      // Length alone is not enough: "[sub]" has five characters just like "[-c-]", and only the
      // "[-" start tells them apart.
      bool drive = entry.size() == 5 && entry.compare(0, 2, "[-") == 0;
      if (drive) drives->push_back(entry);
      // Every drive entry follows every other entry.
      else EXPECT_TRUE(drives->empty()) << entry << " after a drive entry";
      if (!drive) names->push_back(entry);
    }
  }
  std::string PathShown() {
    char text[MAX_PATH] = "";
    GetDlgItemTextA(dialog_, kPath, text, MAX_PATH);
    return text;
  }
  BDS *bds() { return inst_.bds(); }

  TestInstance inst_;
  char saved_dir_[MAX_PATH] = "";
  std::string base_;
  HWND dialog_ = nullptr;
};

TEST_F(FileListBoxes, ListsMatchingFilesFoldersParentAndDrives) {
  // The mask "*." picks names without an extension, here only noext, while an empty mask lists the
  // same as "*.*". Folders appear whatever the mask.
  struct Case {
    const char *mask;
    int hidden;
    std::vector<std::string> names;  // in the list box's sorted order
  } cases[] = {
      {"*.txt", 0, {"[..]", "[sub]", "a.txt"}},
      {"*.*", 0, {"[..]", "[sub]", "a.txt", "b.log", "noext"}},
      {"*", 0, {"[..]", "[sub]", "a.txt", "b.log", "noext"}},
      {"*.", 0, {"[..]", "[sub]", "noext"}},
      {"", 0, {"[..]", "[sub]", "a.txt", "b.log", "noext"}},
      {"*.txt", 1, {"[..]", "[hsub]", "[sub]", "a.txt", "h.txt"}},
  };
  // All rows fill the same list box, so the exact comparison also shows that entries of the
  // previous row are gone.
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.mask) + (c.hidden ? " with hidden files" : ""));
    bds()->settings.show_hidden_files = c.hidden;
    char mask[MAX_PATH];
    snprintf(mask, sizeof mask, "%s%s%s", base_.c_str(), c.mask[0] ? "\\" : "", c.mask);
    // With an empty mask there is no folder in the buffer, so the current directory decides what
    // is listed and is set to base_ first.
    if (!c.mask[0]) SetCurrentDirectoryA(base_.c_str()), mask[0] = 0;
    EXPECT_NE(FillFileListBox(bds(), dialog_, mask, kList, kPath, DDL_DRIVES | DDL_DIRECTORY), 0);
    // The buffer is rewritten in place: base_ followed by "\*.txt" comes back as "*.txt", and an
    // empty one as "*.*".
    EXPECT_STRCASEEQ(mask, c.mask[0] ? c.mask : "*.*");  // the system may raise its case
    std::vector<std::string> names, drives;
    Entries(&names, &drives);
    EXPECT_EQ(names, c.names);
    EXPECT_NE(std::find(drives.begin(), drives.end(), "[-c-]"), drives.end());
    EXPECT_TRUE(std::is_sorted(drives.begin(), drives.end()));
    char cwd[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, cwd);
    EXPECT_STREQ(cwd, base_.c_str());
    EXPECT_EQ(PathShown(), base_);
  }
}

TEST_F(FileListBoxes, RootHasNoParentEntryAndBadPathKeepsDirectory) {
  // An extension that no file is expected to have leaves just folders and drives from the root.
  char mask[MAX_PATH] = "C:\\*.zylnone";
  EXPECT_NE(FillFileListBox(bds(), dialog_, mask, kList, 0, DDL_DRIVES | DDL_DIRECTORY), 0);
  std::vector<std::string> names, drives;
  Entries(&names, &drives);
  EXPECT_EQ(std::find(names.begin(), names.end(), "[..]"), names.end());
  EXPECT_EQ(PathShown(), "");  // no path display given

  // The first fill went to the root of C:, so the process is brought back to a known folder before
  // the failing call.
  SetCurrentDirectoryA(base_.c_str());
  snprintf(mask, sizeof mask, "%s\\nowhere\\*.txt", base_.c_str());
  // The folder does not exist, so the result is 0, yet the list and the path display are still
  // filled from the current directory, as the checks below show.
  EXPECT_EQ(FillFileListBox(bds(), dialog_, mask, kList, kPath, DDL_DRIVES | DDL_DIRECTORY), 0);
  // Entries appends to its vectors, so the root's entries are dropped first.
  names.clear(), drives.clear();
  Entries(&names, &drives);
  EXPECT_NE(std::find(names.begin(), names.end(), "[sub]"), names.end());
  EXPECT_EQ(PathShown(), base_);
}

TEST_F(FileListBoxes, WideTwinListsTheSameEntries) {
  wchar_t mask[MAX_PATH];
  std::wstring wbase(base_.begin(), base_.end());
  swprintf(mask, MAX_PATH, L"%ls\\*.log", wbase.c_str());
  EXPECT_NE(FillFileListBoxW(bds(), dialog_, mask, kList, kPath, DDL_DRIVES | DDL_DIRECTORY), 0);
  EXPECT_EQ(_wcsicmp(mask, L"*.log"), 0) << "the mask left: the name part";
  std::vector<std::string> names, drives;
  Entries(&names, &drives);
  EXPECT_EQ(names, (std::vector<std::string>{"[..]", "[sub]", "b.log"}));
  EXPECT_FALSE(drives.empty());
  wchar_t out[MAX_PATH] = L"";
  // Index 1 is "[sub]", after "[..]" in the sorted list; it decodes to the folder name with a
  // trailing backslash.
  SendDlgItemMessageW(dialog_, kList, LB_SETCURSEL, 1, 0);
  EXPECT_NE(FileListBoxGetSelW(dialog_, out, MAX_PATH, kList), 0);
  EXPECT_STREQ(out, L"sub\\");
}

// The DialogBox listing of the older systems: one walk over the mask, so
// folders are listed only when they pass it; the system's own listing on
// the NT family lists the folders whatever the mask.
TEST_F(FileListBoxes, DialogBoxFormListsInOneWalkOnOlderSystems) {
  // The subfolder sub does not pass "*.txt", so the first row lacks it, though "[..]" is there.
  // The one-walk rows also expect the hidden h.txt, and hsub where the mask lets it through.
  struct Case {
    bool nt;
    const char *mask;
    std::vector<std::string> names;
  } cases[] = {
      {false, "*.txt", {"[..]", "a.txt", "h.txt"}},
      {false, "*.*", {"[..]", "[hsub]", "[sub]", "a.txt", "b.log", "h.txt", "noext"}},
      {true, "*.log", {"[..]", "[sub]", "b.log"}},
  };
  const bool nt = g_platform.nt;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.mask) + (c.nt ? " (system listing)" : " (one walk)"));
    // The flag selects which of the two listings runs, whatever system the test is on.
    g_platform.nt = c.nt;
    char mask[MAX_PATH];
    snprintf(mask, sizeof mask, "%s\\%s", base_.c_str(), c.mask);
    EXPECT_NE(FillDialogBoxFileList(bds(), dialog_, mask, kList, 0, DDL_DRIVES | DDL_DIRECTORY), 0);
    std::vector<std::string> names, drives;
    Entries(&names, &drives);
    if (c.nt) {  // the system's listing may use other cases and show hidden folders
      for (const std::string &want : c.names)
        EXPECT_TRUE(std::any_of(names.begin(), names.end(),
                                [&](const std::string &n) { return !_stricmp(n.c_str(), want.c_str()); }))
            << want;
    } else {
      EXPECT_EQ(names, c.names);
    }
    EXPECT_FALSE(drives.empty());
  }
  g_platform.nt = nt;
}

// The selection decoded by the system's decoding and by the engine's own
// (the older systems' path), entry by entry.
TEST_F(FileListBoxes, DecodesTheSelection) {
  char mask[MAX_PATH];
  snprintf(mask, sizeof mask, "%s\\*.txt", base_.c_str());
  FillFileListBox(bds(), dialog_, mask, kList, 0, DDL_DRIVES | DDL_DIRECTORY);
  // The result is nonzero for a folder or a drive and 0 for a file. A folder gains a backslash, a
  // drive becomes "c:" without one.
  struct Case {
    const char *entry;
    const char *decoded;
    int directory;
  } cases[] = {{"a.txt", "a.txt", 0}, {"[sub]", "sub\\", 1}, {"[..]", "..\\", 1}, {"[-c-]", "c:", 1}};
  const bool nt = g_platform.nt;
  for (bool own : {false, true}) {
    g_platform.nt = !own;
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.entry) + (own ? " (own decoding)" : ""));
      // Starting at -1 searches the whole list from the top, so the row does not depend on where
      // the entry was sorted.
      LRESULT at = SendDlgItemMessageA(dialog_, kList, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(c.entry));
      ASSERT_NE(at, LB_ERR);
      SendDlgItemMessageA(dialog_, kList, LB_SETCURSEL, at, 0);
      char out[MAX_PATH] = "";
      EXPECT_EQ(FileListBoxGetSel(dialog_, out, MAX_PATH, kList) != 0, c.directory != 0);
      EXPECT_STREQ(out, c.decoded);
    }
    // No selection: 0 and the buffer as it was.
    SendDlgItemMessageA(dialog_, kList, LB_SETCURSEL, WPARAM(-1), 0);
    char out[MAX_PATH] = "kept";
    // A selected file also gives 0, so the result alone does not tell a file from no selection.
    EXPECT_EQ(FileListBoxGetSel(dialog_, out, MAX_PATH, kList), 0);
    // A capacity too small for the decoded text leaves the buffer unchanged.
    if (own) {
      EXPECT_STREQ(out, "kept");
      SendDlgItemMessageA(dialog_, kList, LB_SETCURSEL, 1, 0);
      // "sub\" needs five bytes with its terminator, one more than this buffer has.
      char small[4] = "old";
      FileListBoxGetSel(dialog_, small, sizeof small, kList);
      EXPECT_STREQ(small, "old");
    }
  }
  g_platform.nt = nt;
}

}  // namespace
