// The settings store: the settings folder, TAMBRELL.INI reads and writes in
// it, the registry values under Software\Quorvane\Settings, and the
// LastError record. The tests run in parallel processes on one Wine prefix:
// each uses sections, keys and settings-file names of its own and removes
// them again.
#include <gtest/gtest.h>
#include <shlobj.h>
#include <string>
#include "engine/core/bds.h"
#include "engine/errors/error_info.h"
#include "engine/core/settings.h"

namespace {

std::string Pid() { return std::to_string(GetCurrentProcessId()); }

std::string AppData() {
  char path[MAX_PATH] = "";
  SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, 0, path);
  return path;
}

std::string IniPath() { return AppData() + "\\Brevant\\Settings\\TAMBRELL.INI"; }

std::string IniValue(const std::string &section, const std::string &key, const char *def = "<none>") {
  char text[512];
  GetPrivateProfileStringA(section.c_str(), key.c_str(), def, text, sizeof text, IniPath().c_str());
  return text;
}

TEST(SettingsDir, IsBrevantSettingsUnderTheApplicationDataFolder) {
  std::string want = AppData() + "\\Brevant\\Settings";
  char dir[kSettingsPathMax];
  ASSERT_EQ(GetSettingsDir(dir, sizeof dir, 0), 1);
  EXPECT_EQ(std::string(dir), want);
  ASSERT_EQ(GetSettingsDir(dir, sizeof dir, 1), 1);
  EXPECT_EQ(std::string(dir), want + "\\");
  // A buffer that cannot hold the path gets nothing.
  char small[8] = "xxxxxxx";
  EXPECT_EQ(GetSettingsDir(small, sizeof small, 0), 0);
  EXPECT_STREQ(small, "");
  EXPECT_EQ(GetSettingsDir(dir, int(want.size()), 0), 0) << "no room for the terminator";
  EXPECT_EQ(GetSettingsDir(dir, int(want.size() + 1), 0), 1);
}

class SettingsIni : public ::testing::Test {
 protected:
  void TearDown() override { WritePrivateProfileStringA(section_.c_str(), nullptr, nullptr, IniPath().c_str()); }
  BdsBlock block_{};
  std::string section_ = "ZYL test " + Pid();
};

TEST_F(SettingsIni, WritesAndReadsTambrellIniInTheSettingsFolder) {
  BDS *bds = &block_.bds;
  // Other test processes rewrite the whole file at the same time from what
  // they read of it a moment before, so a write of theirs may drop a key just
  // written: write and read again until one whole round trip holds.
  std::string direct;
  int whole = 0, cut = 0;
  char text[64] = "", part[8] = "";
  for (int attempt = 0; attempt < 25; ++attempt) {
    if (attempt) Sleep(20);
    ASSERT_EQ(SettingsIniWrite(bds, section_.c_str(), "Colour", "deep blue"), 1);
    direct = IniValue(section_, "Colour");
    whole = SettingsIniRead(bds, section_.c_str(), "Colour", "none", text, sizeof text);
    cut = SettingsIniRead(bds, section_.c_str(), "Colour", "none", part, 5);
    if (direct == "deep blue" && whole == 9 && cut == 4) break;
  }
  EXPECT_EQ(direct, "deep blue") << "in " << IniPath();
  EXPECT_EQ(whole, 9);
  EXPECT_STREQ(text, "deep blue");
  EXPECT_EQ(cut, 4) << "cut to the buffer";
  EXPECT_STREQ(part, "deep");
  EXPECT_EQ(SettingsIniRead(bds, section_.c_str(), "Missing", "the default", text, sizeof text), 11);
  EXPECT_STREQ(text, "the default");
  // A null value deletes the key. A write of another process may put back a
  // key deleted a moment before: delete again until it stays gone.
  ASSERT_EQ(SettingsIniWrite(bds, section_.c_str(), "Colour", nullptr), 1);
  for (int attempt = 0; attempt < 10 && IniValue(section_, "Colour") != "<none>"; ++attempt) {
    Sleep(20);
    SettingsIniWrite(bds, section_.c_str(), "Colour", nullptr);
  }
  EXPECT_EQ(IniValue(section_, "Colour"), "<none>");
  EXPECT_EQ(SettingsIniRead(bds, section_.c_str(), "Colour", "gone", text, sizeof text), 4);
  EXPECT_STREQ(text, "gone");
}

TEST_F(SettingsIni, LastErrorIsRecordedAndAddedToTheExtendedInformation) {
  BDS *bds = &block_.bds;
  std::string before = IniValue("KTRVA08J", "LastError");
  struct Case {
    long number;
    const char *name;
    int add;
    const char *record, *info;
  };
  const Case cases[] = {
      {5, "CreateFileA", 0, "5 (CreateFileA)", ""},
      {-2147024891L, "RegOpenKeyExA", 1, "-2147024891 (RegOpenKeyExA)", "RegOpenKeyExA error:\n\n    -2147024891"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(SaveLastError(bds, c.number, c.name, c.add), 1) << c.name;
    // Other test processes record their own last errors in the same file at
    // the same time: write again (without adding to the extended text) until
    // this record is the one read back.
    for (int attempt = 0; attempt < 10 && IniValue("KTRVA08J", "LastError") != c.record; ++attempt) {
      Sleep(20);
      SaveLastError(bds, c.number, c.name, 0);
    }
    EXPECT_EQ(IniValue("KTRVA08J", "LastError"), c.record);
    char info[1100];
    EXPECT_STREQ(ErrorInfoText(bds, info, sizeof info), c.info) << c.name;
    FreeErrorInfo(bds);
  }
  WritePrivateProfileStringA("KTRVA08J", "LastError", before == "<none>" ? nullptr : before.c_str(),
                             IniPath().c_str());
}

// Registry settings of a settings file of this process's own:
// HKLM\Software\Quorvane\Settings\ZYLTEST<pid>\<section>.
class RegistrySettings : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const char *section : {"Main", "Other"}) RegDeleteKeyA(HKEY_LOCAL_MACHINE, (base_ + "\\" + section).c_str());
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, base_.c_str());
  }
  std::string RawValue(const char *section, const char *name, DWORD *type) {
    char text[300] = "";
    DWORD size = sizeof text;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, (base_ + "\\" + section).c_str(), name, RRF_RT_ANY | RRF_NOEXPAND, type,
                     text, &size) != ERROR_SUCCESS)
      return "<none>";
    return text;
  }
  std::string name_ = "ZYLTEST" + Pid();
  std::string file_ = name_ + ".cfg.ini";  // the key takes the name up to its first dot
  std::string base_ = "Software\\Quorvane\\Settings\\" + name_;
};

TEST_F(RegistrySettings, TextValuesUnderTheFileAndSectionKey) {
  ASSERT_EQ(RegSettingWriteStr("Main", "Position", "10,20,300,400", file_.c_str()), 1);
  DWORD type = 0;
  EXPECT_EQ(RawValue("Main", "Position", &type), "10,20,300,400");
  EXPECT_EQ(type, DWORD(REG_SZ));
  char text[64];
  EXPECT_EQ(RegSettingReadStr("Main", "Position", "def", text, sizeof text, file_.c_str()), 1);
  EXPECT_STREQ(text, "10,20,300,400");
  EXPECT_EQ(RegSettingReadStr("Main", "Position", "def", text, 4, file_.c_str()), 1);
  EXPECT_STREQ(text, "10,") << "cut to the buffer";
  // A name without a dot is taken whole: another file, nothing there.
  EXPECT_EQ(RegSettingReadStr("Main", "Position", "def", text, sizeof text, (name_ + "cfg").c_str()), 0);
  EXPECT_STREQ(text, "def");
  EXPECT_EQ(RegSettingReadStr("Other", "Position", "def", text, sizeof text, file_.c_str()), 0);
  EXPECT_STREQ(text, "def");
}

TEST_F(RegistrySettings, NumbersAreTheDecimalPrefixOfTheText) {
  struct Case {
    const char *text;  // null: no such value
    int value;
  };
  const Case cases[] = {{"12abc", 12}, {"  -7", -7}, {"+42", 42}, {"abc", 0}, {"", 0}, {nullptr, 99}};
  for (const Case &c : cases) {
    if (c.text) ASSERT_EQ(RegSettingWriteStr("Main", "Number", c.text, file_.c_str()), 1);
    else RegSettingWriteStr("Main", "Number", nullptr, file_.c_str());
    EXPECT_EQ(RegSettingReadInt("Main", "Number", 99, file_.c_str()), c.value) << (c.text ? c.text : "(none)");
  }
}

TEST_F(RegistrySettings, ANullTextDeletesTheValue) {
  ASSERT_EQ(RegSettingWriteStr("Main", "Doomed", "x", file_.c_str()), 1);
  EXPECT_EQ(RegSettingWriteStr("Main", "Doomed", nullptr, file_.c_str()), 1);
  DWORD type;
  EXPECT_EQ(RawValue("Main", "Doomed", &type), "<none>");
  EXPECT_EQ(RegSettingWriteStr("Main", "Doomed", nullptr, file_.c_str()), 0) << "nothing left to delete";
}

TEST_F(RegistrySettings, AKeyPathBeyond259CharactersIsRefused) {
  std::string section(260, 's');
  char text[16];
  EXPECT_EQ(RegSettingWriteStr(section.c_str(), "Name", "x", file_.c_str()), 0);
  EXPECT_EQ(RegSettingReadStr(section.c_str(), "Name", "def", text, sizeof text, file_.c_str()), 0);
  EXPECT_STREQ(text, "def");
}

}  // namespace
