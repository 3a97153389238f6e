// The language module, seen through the DLL's exports: a copy of zyl.dll in
// a temporary folder with a "VESTORIN.<language>" file beside it, the
// language named by the "Language" setting of TAMBRELL.INI. The copy has
// its own process-wide state, so each test starts with a fresh lookup.
#include <gtest/gtest.h>
#include <shlobj.h>
#include <cstring>
#include <fstream>
#include <string>

namespace {

typedef int(__cdecl *LoadMyStringFn)(void *, HMODULE, int, char *, int);
typedef int(__cdecl *LoadMyStringWFn)(void *, HMODULE, int, wchar_t *, int);

std::string Pid() { return std::to_string(GetCurrentProcessId()); }

// The settings file where the processor reads it (the shell's function is
// looked up here: the interface tests link only the DLL).
std::string IniPath() {
  typedef HRESULT(WINAPI * GetFolderPathFn)(HWND, int, HANDLE, DWORD, LPSTR);
  char path[MAX_PATH] = "";
  HMODULE shell = LoadLibraryA("SHELL32.DLL");
  auto get = reinterpret_cast<GetFolderPathFn>(reinterpret_cast<void *>(GetProcAddress(shell, "SHGetFolderPathA")));
  if (get) get(nullptr, CSIDL_APPDATA, nullptr, 0, path);
  FreeLibrary(shell);
  return std::string(path) + "\\Brevant\\Settings\\TAMBRELL.INI";
}

void WriteText(const std::string &path, const std::string &text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

class LanguageModule : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    dir_ = std::string(temp) + "zyl_lang_" + Pid();
    CreateDirectoryA(dir_.c_str(), nullptr);
    char dll[MAX_PATH];
    ASSERT_TRUE(GetModuleFileNameA(GetModuleHandleA("zyl.dll"), dll, MAX_PATH)) << "zyl.dll is not loaded";
    copy_ = dir_ + "\\zyl_lang.dll";
    ASSERT_TRUE(CopyFileA(dll, copy_.c_str(), FALSE));
    language_ = "zt" + Pid();
    module_file_ = dir_ + "\\VESTORIN." + language_;
  }
  void TearDown() override {
    if (dll_) FreeLibrary(dll_);
    DeleteFileA(copy_.c_str());
    DeleteFileA(module_file_.c_str());
    DeleteFileA((dir_ + "\\VESTORIN").c_str());
    RemoveDirectoryA(dir_.c_str());
  }
  // Names the language in TAMBRELL.INI for as long as `look_up` runs. The
  // tests of this suite run in parallel processes on one settings file: a
  // named mutex lets one at a time set the language, and the others find the
  // setting as it was. Other tests write that file too, and a process that
  // rewrites it from an older copy can drop the setting while it is named:
  // when the setting is found changed after the lookup, the lookup is made
  // again (look_up(true) asks for it anew, with number 0).
  // A null language takes the setting away for that time.
  template <typename F>
  void WithLanguage(const char *language, F look_up) {
    HANDLE turn = CreateMutexA(nullptr, FALSE, "zyl_test_language_setting");
    ASSERT_TRUE(turn);
    DWORD waited = WaitForSingleObject(turn, 30000);
    ASSERT_TRUE(waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) << "the setting stayed taken";
    char before[64];
    GetPrivateProfileStringA("MAIN", "Language", "<none>", before, sizeof before, IniPath().c_str());
    bool written = false, held = false;
    for (int attempt = 0; attempt < 5 && !held; ++attempt) {
      written = WritePrivateProfileStringA("MAIN", "Language", language, IniPath().c_str()) || !language;
      if (!written) break;
      look_up(attempt > 0);
      char now[64];
      GetPrivateProfileStringA("MAIN", "Language", "<none>", now, sizeof now, IniPath().c_str());
      held = !strcmp(now, language ? language : "<none>");
    }
    WritePrivateProfileStringA("MAIN", "Language", strcmp(before, "<none>") ? before : nullptr, IniPath().c_str());
    ReleaseMutex(turn);
    CloseHandle(turn);
    ASSERT_TRUE(written);
    ASSERT_TRUE(held) << "the setting was changed under each lookup";
  }
  void LoadCopy() {
    dll_ = LoadLibraryA(copy_.c_str());
    ASSERT_TRUE(dll_);
    load_ = reinterpret_cast<LoadMyStringFn>(reinterpret_cast<void *>(GetProcAddress(dll_, "LoadMyString")));
    load_w_ = reinterpret_cast<LoadMyStringWFn>(reinterpret_cast<void *>(GetProcAddress(dll_, "LoadMyStringW")));
    ASSERT_TRUE(load_ && load_w_);
  }
  std::string Text(int number) {
    char text[512];
    int n = load_(nullptr, nullptr, number, text, sizeof text);
    EXPECT_EQ(n, int(strlen(text))) << number;
    return text;
  }
  std::wstring Wide(int number) {
    wchar_t text[512];
    load_w_(nullptr, nullptr, number, text, 512);
    return text;
  }

  std::string dir_, copy_, language_, module_file_;
  HMODULE dll_ = nullptr;
  LoadMyStringFn load_ = nullptr;
  LoadMyStringWFn load_w_ = nullptr;
};

const char kModuleText[] =
    "[MAIN]\r\n"
    "X1039=Fenster nicht gefunden~zweite|Zeile\r\n"
    "X61=never asked\r\n"
    "X99=never asked either\r\n"
    "X3096=XXX\r\n";

TEST_F(LanguageModule, ItsEntriesOverrideMessagesFrom100On) {
  WriteText(module_file_, kModuleText);
  LoadCopy();
  WithLanguage(language_.c_str(), [&](bool) { Text(0); });  // number 0 looks the module up
  EXPECT_EQ(Text(1039), "Fenster nicht gefunden\nzweite\tZeile");
  EXPECT_EQ(Text(61), "") << "numbers below 100 come from the table only";
  EXPECT_EQ(Text(99), "1.0");
  EXPECT_EQ(Text(3096), "Memory allocation failure.  Out of memory for strings") << "XXX means not there";
  EXPECT_EQ(Text(111), "Execution Error") << "a number the module lacks";
  // The module is read each time; the lookup is kept.
  WriteText(module_file_, "[MAIN]\r\nX111=Ausfuehrungsfehler\r\n");
  EXPECT_EQ(Text(111), "Ausfuehrungsfehler");
}

// The ANSI and the wide loader each look the module up once, on their
// first call: here the wide one looks after the language setting is gone.
TEST_F(LanguageModule, TheWideLoaderKeepsItsOwnLookup) {
  WriteText(module_file_, kModuleText);
  LoadCopy();
  WithLanguage(language_.c_str(), [&](bool again) { Text(again ? 0 : 1039); });
  EXPECT_EQ(Text(1039), "Fenster nicht gefunden\nzweite\tZeile");
  WithLanguage(nullptr, [&](bool again) {
    if (again) Wide(0);
    EXPECT_EQ(Wide(1039), L"WinClose: Window not found");
  });
  WithLanguage(language_.c_str(), [&](bool) { Wide(0); });
  EXPECT_EQ(Wide(1039), L"Fenster nicht gefunden\nzweite\tZeile");
}

// Without "VESTORIN.<language>" beside the processor a file named VESTORIN
// is searched for, the current folder first.
TEST_F(LanguageModule, AModuleNamedVestorinIsTheFallback) {
  WriteText(dir_ + "\\VESTORIN", "[MAIN]\r\nX1039=from the fallback\r\n");
  LoadCopy();
  char cwd[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, cwd);
  SetCurrentDirectoryA(dir_.c_str());
  WithLanguage(language_.c_str(), [&](bool) { Text(0); });
  SetCurrentDirectoryA(cwd);
  EXPECT_EQ(Text(1039), "from the fallback");
  // With the named module in place it wins.
  WriteText(module_file_, kModuleText);
  WithLanguage(language_.c_str(), [&](bool) { Text(0); });
  EXPECT_EQ(Text(1039), "Fenster nicht gefunden\nzweite\tZeile");
}

// A language is a name, never a path: one that would reach another folder
// finds no module.
TEST_F(LanguageModule, ALanguageThatIsAPathIsNotFollowed) {
  std::string outside = dir_ + "\\sub";
  CreateDirectoryA(outside.c_str(), nullptr);
  WriteText(dir_ + "\\sub\\x", "[MAIN]\r\nX1039=escaped\r\n");
  LoadCopy();
  // "VESTORIN." + "\..\sub\x" would be dir\sub\x once the ".." is resolved.
  for (const char *language : {"\\..\\sub\\x", "/../sub/x", "..", "c:x"}) {
    WithLanguage(language, [&](bool) { Text(0); });
    EXPECT_EQ(Text(1039), "WinClose: Window not found") << language;
  }
  DeleteFileA((dir_ + "\\sub\\x").c_str());
  RemoveDirectoryA(outside.c_str());
}

}  // namespace
