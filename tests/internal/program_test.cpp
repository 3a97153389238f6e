// The launching internals: open-command expansion and the program type of
// crafted MZ, NE, LE and PE files; the host's start by association; the
// ANSI start of a command line and of a shortcut's target; the volume's
// scale; choosing a menu item by its path.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdio>
#include <string>
#include <vector>
#include "engine/core/process_state.h"
#include "lib/system/media.h"
#include "lib/system/program_launch.h"
#include "lib/system/program_start.h"
#include "lib/system/system_info.h"
#include "tests/support/test_instance.h"

namespace {

std::wstring Expand(const wchar_t *pattern, const wchar_t *parameters) {
  wchar_t out[512];
  ExpandOpenCommandW(pattern, L"C:\\d\\doc.x", parameters, out, 512);
  return out;
}

TEST(OpenCommand, Placeholders) {
  struct Case {
    const wchar_t *pattern, *parameters, *expected;
  } cases[] = {
      {L"\"%1\" %2", L"w1 w2", L"\"C:\\d\\doc.x\" w1"},
      {L"%1 %*", L"w1 w2", L"C:\\d\\doc.x w1 w2"},
      {L"%2 %*", L"w1 \"w 2\" w3", L"w1 \"w 2\" w3"},
      {L"%% 100%", L"", L"%% 100%"},
      {L"%9|%3|", L"a b", L"|b|"},
      {L"%* x", L"a b", L" x"},           // no numbered placeholder before it
      {L"%1 %* %*", L"a", L"C:\\d\\doc.x a "},  // the second adds nothing
      {L"%q", L"", L"%q"},
  };
  for (const Case &c : cases) EXPECT_EQ(Expand(c.pattern, c.parameters), c.expected) << c.pattern;
}

TEST(OpenCommand, OutputBounded) {
  wchar_t out[6];
  ExpandOpenCommandW(L"%1 tail", L"C:\\longer\\name", L"", out, 6);
  EXPECT_STREQ(out, L"C:\\lo");
}

// A file of the bytes given at the offsets given, 256 bytes long.
std::string Crafted(const char *name, std::vector<std::pair<size_t, std::string>> parts) {
  std::string bytes(256, '\0');
  for (auto &p : parts) bytes.replace(p.first, p.second.size(), p.second);
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  std::string path = std::string(dir) + name;
  FILE *f = fopen(path.c_str(), "wb");
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  return path;
}

TEST(ExeTypeInfo, CraftedHeaders) {
  TestInstance instance;
  ASSERT_TRUE(instance.ready());
  const std::string reloc("\x40\x00", 2), at80("\x80\x00\x00\x00", 4);
  struct Case {
    const char *name;
    std::vector<std::pair<size_t, std::string>> parts;
    int expected;
  } cases[] = {
      {"zyl_t_text.bin", {{0, "hello"}}, 0},
      {"zyl_t_dos.bin", {{0, "MZ"}, {0x18, std::string("\x1e\x00", 2)}}, 1},
      {"zyl_t_le.bin", {{0, "MZ"}, {0x18, reloc}, {0x3C, at80}, {0x80, "LE"}}, 2},
      {"zyl_t_ne.bin", {{0, "MZ"}, {0x18, reloc}, {0x3C, at80}, {0x80, "NE"}}, 3},
      {"zyl_t_pe.bin", {{0, "MZ"}, {0x18, reloc}, {0x3C, at80}, {0x80, std::string("PE\0\0\x4c\x01", 6)}}, 10},
      // the header offset past the end: too short to read the signature
      {"zyl_t_short.bin", {{0, "MZ"}, {0x18, reloc}, {0x3C, std::string("\xF0\x00\x00\x00", 4)}}, 1},
  };
  for (const Case &c : cases) {
    std::string path = Crafted(c.name, c.parts);
    EXPECT_EQ(FnExeTypeInfo(instance.bds(), path.c_str()), c.expected) << c.name;
    DeleteFileA(path.c_str());
  }
  // An unknown signature: its number in a box (the quiet log here) and 99.
  std::string log = instance.QuietLog("exetype");
  std::string odd = Crafted("zyl_t_odd.bin", {{0, "MZ"}, {0x18, reloc}, {0x3C, at80}, {0x80, "ZZ"}});
  EXPECT_EQ(FnExeTypeInfo(instance.bds(), odd.c_str()), 99);
  EXPECT_NE(TestInstance::ReadFile(log).find("23130"), std::string::npos);
  DeleteFileA(odd.c_str());
  EXPECT_EQ(FnExeTypeInfo(instance.bds(), "C:\\zyl no such file.exe"), 0);
  EXPECT_EQ(instance.bds()->error.err, 1240);
}

// The fixture beside the test program, and a file for its record.
std::string Beside(const char *name) {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string path = self;
  return path.substr(0, path.find_last_of('\\') + 1) + name;
}

std::string FirstLine(const std::string &file) {
  char line[1024] = "";
  FILE *f = fopen(file.c_str(), "rb");
  if (!f) return "";
  if (!fgets(line, sizeof line, f)) line[0] = 0;
  fclose(f);
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// A program by its extension, a bare name as a program, and a data file by
// the WIN.INI association of its extension; the extension is looked for in
// the program part only, so a dot in the arguments changes nothing.
TEST(RunByAssociation, ProgramsAndDataFiles) {
  TestInstance instance;
  BDS *bds = instance.bds();
  std::string record = Beside("zyl_assoc_record.txt");
  std::string fixture = Beside("winfixture.exe");
  DeleteFileA(record.c_str());
  std::string line = fixture + " --record " + record;
  ASSERT_EQ(RunByAssociation(bds, SW_HIDE, line.c_str(), 0, 1), 1);
  EXPECT_EQ(FirstLine(record), "cmdline \"" + fixture + "\" --record " + record);
  std::string bare = fixture.substr(0, fixture.size() - 4) + " --record " + record;
  EXPECT_EQ(RunByAssociation(bds, SW_HIDE, bare.c_str(), 0, 1), 0);
  EXPECT_EQ(bds->error.err, 1933);
  bds->error.err = 0;
  EXPECT_EQ(RunByAssociation(bds, SW_HIDE, bare.c_str(), 1, 1), 1);
  // The data file's association: "^" is the file without its extension.
  std::string data = Beside("zyl_assoc_doc.zyla");
  ASSERT_TRUE(WriteProfileStringA("Extensions", "zyla", (fixture + " --record " + record + " ^.zyla").c_str()));
  DeleteFileA(record.c_str());
  EXPECT_EQ(RunByAssociation(bds, SW_HIDE, (data + " arg.exe").c_str(), 0, 1), 1);
  EXPECT_EQ(FirstLine(record), "cmdline \"" + fixture + "\" --record " + record + " " +
                                   data.substr(0, data.size() - 5) + ".zyla");
  WriteProfileStringA("Extensions", "zyla", nullptr);
  EXPECT_EQ(RunByAssociation(bds, SW_HIDE, "", 0, 1), 0);
  DeleteFileA(record.c_str());
}

// A shortcut's own arguments win over the caller's; without them the
// caller's are passed. A waited-for start leaves the program's exit code.
TEST(LaunchProcess, CommandLinesAndShortcutTargets) {
  TestInstance instance;
  BDS *bds = instance.bds();
  std::string fixture = Beside("winfixture.exe");
  std::string own = Beside("zyl_launch_own.lnk"), bare = Beside("zyl_launch_bare.lnk");
  DWORD pid = 0;
  for (const auto &made : {std::make_pair(own, std::string("--exit-code 5")), std::make_pair(bare, std::string())}) {
    std::string line = "\"" + fixture + "\" --make-shortcut \"" + made.first + "\" \"" + fixture + "\" \"" +
                       made.second + "\"";
    ASSERT_EQ(LaunchProcess(bds, line.c_str(), "", SW_HIDE, 1, &pid), 0);
    EXPECT_NE(pid, 0u);
    EXPECT_EQ(bds->settings.last_process_word, 0u);
  }
  char command[512];
  EXPECT_EQ(StartShortcutTarget(bds, own.c_str(), "--exit-code 9", "", 1, &pid, command, sizeof command), 0);
  EXPECT_EQ(bds->settings.last_process_word, 5u);
  EXPECT_EQ(std::string(command), "\"" + fixture + "\" --exit-code 5");
  EXPECT_EQ(StartShortcutTarget(bds, bare.c_str(), "--exit-code 9", "", 1, &pid, command, 12), 0);
  EXPECT_EQ(bds->settings.last_process_word, 9u);
  EXPECT_EQ(std::string(command), ("\"" + fixture).substr(0, 11)) << "cut to the buffer";
  EXPECT_EQ(StartShortcutTarget(bds, Beside("zyl_launch_none.lnk").c_str(), "", "", 1, &pid, nullptr, 0), -1);
  EXPECT_EQ(LaunchProcess(bds, "zyl_no_such_program_here.exe", "", SW_HIDE, 1, &pid), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(bds->settings.last_process_word, kExitCodeUnknown);
  EXPECT_EQ(bds->error.err, 0) << "the caller decides what a failed start means";
  DeleteFileA(own.c_str());
  DeleteFileA(bare.c_str());
}

// The volume in percent of the control's own range, not of 0..65535.
TEST(SoundVolume, ScalesByTheControlsRange) {
  EXPECT_EQ(VolumePercent(32768, 0, 65535), 50);
  EXPECT_EQ(VolumeValue(50, 0, 65535), 32768u);
  EXPECT_EQ(VolumePercent(150, 100, 200), 50);
  EXPECT_EQ(VolumeValue(50, 100, 200), 150u);
  EXPECT_EQ(VolumePercent(255, 0, 255), 100);
  EXPECT_EQ(VolumePercent(50, 100, 200), 0);  // below the range
  EXPECT_EQ(VolumePercent(32768, 0, 0), 50);  // an empty range: 0..65535
}

UINT g_command = 0;
LRESULT CALLBACK MenuProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_COMMAND) g_command = LOWORD(wp);
  return DefWindowProcA(w, m, wp, lp);
}

// A window of this process with a menu bar: File, with One (101) and More,
// whose Two Parts is 102.
HWND MenuWindow(const char *title) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = MenuProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "ZylMenuTest";
  RegisterClassA(&wc);
  HWND w = CreateWindowExA(0, "ZylMenuTest", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100, nullptr,
                           nullptr, wc.hInstance, nullptr);
  HMENU bar = CreateMenu(), file = CreatePopupMenu(), deeper = CreatePopupMenu();
  AppendMenuA(file, MF_STRING, 101, "&One");
  AppendMenuA(deeper, MF_STRING, 102, "Tw&o Parts\tCtrl+T");
  AppendMenuA(file, MF_POPUP, reinterpret_cast<UINT_PTR>(deeper), "&More");
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
  SetMenu(w, bar);
  return w;
}

void ServeMessages() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
}

// The window's own menu (menus are read in the process that owns them
// here): the item is found through its submenu by a path of names without
// "&" and blanks, and its command posted.
TEST(SendMenusTo, ChoosesItemByPath) {
  TestInstance instance;
  HWND w = MenuWindow("ZylMenuWindow");
  BDS *bds = instance.bds();
  struct Case {
    const char *path;
    int result;
    UINT command;
  } cases[] = {{"File One", 1, 101}, {"&File|More|TwoParts", 1, 102}, {"File Three", 0, 0}};
  for (const Case &c : cases) {
    g_command = 0;
    bds->error.err = 0;
    EXPECT_EQ(FnSendMenusTo(bds, "ZylMenuWindow", c.path), c.result) << c.path;
    ServeMessages();
    EXPECT_EQ(g_command, c.command) << c.path;
    if (!c.result) EXPECT_EQ(bds->error.err, 1316);
  }
  DestroyWindow(w);
}

// With the wait for idle programs on (IntControl 43), the menu's window goes
// through SendKey's bookkeeping before its command is posted: it is
// remembered with its title, and its program is awaited until idle. Off,
// the bookkeeping is left as it was.
TEST(SendMenusTo, AwaitsTheWindowsProgramAsSendKeyDoes) {
  TestInstance instance;
  HWND w = MenuWindow("ZylMenuIdle");
  BDS *bds = instance.bds();
  ServeMessages();
  bool nt = g_platform.nt;
  g_platform.nt = true;  // the family whose programs are named by their processes
  for (uint32_t wait_idle : {0u, 1u}) {
    bds->settings.sendkey_setting_43 = wait_idle;
    bds->lib.sendkey_last_window = nullptr;
    bds->lib.sendkey_idle_wait = 0;
    g_command = 0;
    EXPECT_EQ(FnSendMenusTo(bds, "ZylMenuIdle", "File One"), 1) << wait_idle;
    ServeMessages();
    EXPECT_EQ(g_command, 101u) << wait_idle;
    EXPECT_EQ(bds->lib.sendkey_last_window, wait_idle ? w : nullptr);
    EXPECT_EQ(bds->lib.sendkey_idle_wait, int32_t(wait_idle));
    if (wait_idle) EXPECT_STREQ(bds->lib.sendkey_last_title, "ZylMenuIdle");
  }
  g_platform.nt = nt;
  DestroyWindow(w);
}

}  // namespace
