// The pieces of running as another user that work without a second logon:
// SIDs as text, the profile path of a ProfileList entry, the access lists
// built and taken apart again, the hive loaded and unloaded, the revert.
#include <gtest/gtest.h>
#include <string>
#include "lib/system/logon.h"
#include "lib/system/trust.h"
#include "tests/internal/hive_file.h"
#include "tests/support/test_instance.h"

namespace {

// The trailing backslash lets a SID's text be appended directly to give the key of its entry.
constexpr wchar_t kProfileList[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\";
constexpr wchar_t kTestSid[] = L"S-1-5-21-1111-2222-3333-4242";

// Each test gets its own instance. A failed ready() check in SetUp ends the setup before bds is
// set, and gtest then skips the test body.
class LogonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(instance.ready());
    bds = instance.bds();
    instance.QuietLog("logon");
  }
  TestInstance instance;
  BDS *bds = nullptr;
};

TEST_F(LogonTest, SidsAsText) {
  BYTE buffer[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof buffer;
  ASSERT_TRUE(CreateWellKnownSid(WinLocalSystemSid, nullptr, buffer, &size));
  char text[64];
  ASSERT_EQ(1, ConvertMySidToText(bds, buffer, text, sizeof text));
  EXPECT_STREQ("S-1-5-18", text);
  wchar_t wide[64];
  ASSERT_EQ(1, ConvertMySidToTextW(bds, buffer, wide, 64));
  EXPECT_STREQ(L"S-1-5-18", wide);
  // The room asked for is a bound, not the real length: one sub-authority gives 12 + 28 = 40, so
  // 39 is refused although "S-1-5-18" needs only 9 bytes.
  EXPECT_EQ(0, ConvertMySidToText(bds, buffer, text, 39));  // 12 a sub-authority and 28 do not fit
  EXPECT_EQ(0, ConvertMySidToText(bds, buffer, text, 0));
  HANDLE token;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  PSID user = nullptr;
  ASSERT_EQ(1, ObtainUserSid(bds, token, &user));
  // An account SID with five sub-authorities asks for 5 * 12 + 28 = 88 bytes by the same bound,
  // more than the 64 of text.
  char long_text[128];
  ASSERT_EQ(1, ConvertMySidToText(bds, user, long_text, sizeof long_text));
  strcpy(text, long_text);
  EXPECT_EQ(0, strncmp(text, "S-1-5-", 6)) << text;
  FreeHeapSid(bds, &user);
  EXPECT_EQ(nullptr, user);
  CloseHandle(token);
}

TEST_F(LogonTest, ProfilePathOfAProfileListEntry) {
  std::wstring key = std::wstring(kProfileList) + kTestSid;
  HKEY entry;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(HKEY_LOCAL_MACHINE, key.c_str(), &entry));
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  // GetTempPathW ends its answer with a backslash; left in, the expected path below would hold two
  // before ntuser.dat.
  folder[wcslen(folder) - 1] = 0;  // no trailing backslash, as the list keeps them
  // Rewrites the one value, so the same entry can name first a folder and then a file. The size is
  // in bytes and counts the closing null.
  auto set = [&](const std::wstring &path) {
    RegSetValueExW(entry, L"ProfileImagePath", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE *>(path.c_str()),
                   DWORD((path.size() + 1) * sizeof(wchar_t)));
  };
  wchar_t out[MAX_PATH];
  set(folder);
  // The value names a folder here, so the hive's file name is added to it.
  ASSERT_EQ(1, GetUserProfileHivePathW(bds, kTestSid, out, MAX_PATH));
  EXPECT_EQ(std::wstring(folder) + L"\\ntuser.dat", out);
  std::wstring file = std::wstring(folder) + L"\\zyl_profile.dat";
  // The file has to exist before the lookup, whose answer is then the stored path with nothing
  // added.
  HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  CloseHandle(h);
  set(file);
  ASSERT_EQ(1, GetUserProfileHivePathW(bds, kTestSid, out, MAX_PATH));
  EXPECT_EQ(file, out);
  DeleteFileW(file.c_str());
  RegCloseKey(entry);
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str());
  EXPECT_EQ(0, GetUserProfileHivePathW(bds, kTestSid, out, MAX_PATH));
}

ACL_SIZE_INFORMATION SizeOf(PACL acl) {
  ACL_SIZE_INFORMATION info{};
  GetAclInformation(acl, &info, sizeof info, AclSizeInformation);
  return info;
}

// The station and desktop entries go on a private list once, whatever the
// number of logons, and the revert's list has none of them left.
TEST_F(LogonTest, AccessEntriesAddedOnceAndRemovedAgain) {
  BYTE everyone[SECURITY_MAX_SID_SIZE], user[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof everyone;
  ASSERT_TRUE(CreateWellKnownSid(WinWorldSid, nullptr, everyone, &size));
  // The size goes in as capacity and comes back as the length written, so it is set again for the
  // second buffer.
  size = sizeof user;
  ASSERT_TRUE(CreateWellKnownSid(WinInteractiveSid, nullptr, user, &size));
  BYTE storage[256];
  auto *start = reinterpret_cast<PACL>(storage);
  ASSERT_TRUE(InitializeAcl(start, sizeof storage, ACL_REVISION));
  ASSERT_TRUE(AddAccessAllowedAce(start, ACL_REVISION, GENERIC_READ, everyone));

  // One entry for everyone plus two for the user makes three; the new ones follow at indexes 1 and
  // 2.
  PACL station = AclWithStationEntries(start, user);
  ASSERT_NE(nullptr, station);
  EXPECT_EQ(3u, SizeOf(station).AceCount);
  void *ace = nullptr;
  ASSERT_TRUE(GetAce(station, 1, &ace));
  // Inherit-only means this entry grants nothing on the station itself and only passes to objects
  // created inside it.
  EXPECT_EQ(CONTAINER_INHERIT_ACE | INHERIT_ONLY_ACE | OBJECT_INHERIT_ACE, static_cast<ACE_HEADER *>(ace)->AceFlags);
  ASSERT_TRUE(GetAce(station, 2, &ace));
  EXPECT_EQ(0xF037Fu, static_cast<ACCESS_ALLOWED_ACE *>(ace)->Mask);
  PACL again = AclWithStationEntries(station, user);
  EXPECT_EQ(3u, SizeOf(again).AceCount) << "a second logon adds nothing";
  // Both of the user's entries go, 3 - 2 = 1, and the entry for everyone must survive.
  PACL reverted = AclWithoutSid(again, user);
  EXPECT_EQ(1u, SizeOf(reverted).AceCount);
  ASSERT_TRUE(GetAce(reverted, 0, &ace));
  // SidStart is the first part of a SID stored inside the entry, so its address serves as the SID
  // pointer.
  EXPECT_TRUE(EqualSid(&static_cast<ACCESS_ALLOWED_ACE *>(ace)->SidStart, everyone));

  PACL desktop = AclWithDesktopEntry(nullptr, user);  // no list at all: just the new entry
  ASSERT_NE(nullptr, desktop);
  EXPECT_EQ(1u, SizeOf(desktop).AceCount);
  ASSERT_TRUE(GetAce(desktop, 0, &ace));
  EXPECT_EQ(0xF01FFu, static_cast<ACCESS_ALLOWED_ACE *>(ace)->Mask);
  // Each call returned a separate block of the process heap, which the caller frees; start lies on
  // the stack and is left out.
  for (PACL acl : {station, again, reverted, desktop}) HeapFree(GetProcessHeap(), 0, acl);
}

TEST_F(LogonTest, HiveLoadedTwiceAndUnloaded) {
  HKEY source;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(HKEY_CURRENT_USER, L"Software\\ZylTest\\LogonHive", &source));
  std::wstring saved = SaveHiveFile(bds, source, L"zyl_logon.hiv");
  RegCloseKey(source);
  RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\ZylTest\\LogonHive");
  // RegDeleteKeyW refuses a key that still has subkeys, so the child goes first and a parent
  // shared with other keys stays.
  RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\ZylTest");
  ASSERT_FALSE(saved.empty());
  const wchar_t *file = saved.c_str();
  {
    // Windows lets a process load a hive only with this privilege enabled.
    PrivilegeScope restore(bds, "SeRestorePrivilege");
    ASSERT_EQ(1, LoadUserHiveW(bds, L"ZylLogonHive", file, 1));
    EXPECT_EQ(1, LoadUserHiveW(bds, L"ZylLogonHive", file, 1)) << "loaded already counts as loaded";
  }
  // With an empty file name the call succeeds but unloads nothing, which the open just below
  // proves.
  EXPECT_EQ(1, LoadUserHiveW(bds, L"ZylLogonHive", L"", 0)) << "nothing to do";
  HKEY loaded;
  EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyW(HKEY_USERS, L"ZylLogonHive", &loaded));
  // An open handle into the hive would make the unload fail.
  RegCloseKey(loaded);
  EXPECT_EQ(1, LoadUserHiveW(bds, L"ZylLogonHive", file, 0));
  EXPECT_NE(ERROR_SUCCESS, RegOpenKeyW(HKEY_USERS, L"ZylLogonHive", &loaded));
  // A loaded hive keeps its file in use, so the delete has to follow the unload.
  DeleteFileW(file);
}

TEST_F(LogonTest, BadLogonTypesFailAtOnceAndTheRevertAlwaysSucceeds) {
  EXPECT_EQ(0, LogonAndImpersonate(bds, ".", "someone", "secret", 1, 3));
  EXPECT_EQ(0, LogonAndImpersonate(bds, ".", "someone", "secret", 6, 3));
  // Type 0 with empty names is the revert; it answers 1 even though no logon came before it, and
  // the token stays null.
  EXPECT_EQ(1, LogonAndImpersonate(bds, "", "", "", 0, 0));
  EXPECT_EQ(nullptr, bds->host.logon_token);
  EXPECT_EQ(1, LogonAndImpersonateW(bds, L"", L"", L"", 0, 0));
}

}  // namespace
