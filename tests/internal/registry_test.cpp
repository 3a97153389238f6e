// The registry library's internals: the key-and-value text, the table of
// remote keys, hives saved and loaded, text data stored without its
// terminator, and App Paths never registering a program of the current folder.
#include <gtest/gtest.h>
#include <string>
#include "engine/core/process_state.h"
#include "engine/errors/error_info.h"
#include "engine/errors/message_ids.h"
#include "engine/lex/keyword_ids.h"
#include "lib/system/registry.h"
#include "lib/system/trust.h"
#include "tests/internal/hive_file.h"
#include "tests/internal/token_privileges.h"
#include "tests/support/test_instance.h"

namespace {

// Each test process has a key of its own: ctest runs these cases side by
// side, and one case's clean-up must not remove the key another still uses.
std::wstring TestKey() { return L"Software\\ZylTest\\Unit" + std::to_wstring(GetCurrentProcessId()); }

// Gives each test a fresh processor instance, whose BDS the registry functions take, and an open
// key under HKEY_CURRENT_USER to write into. The handle goes straight into calls such as
// FnRegQueryW, so a test can name a value of it by brackets alone.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(instance.ready());
    bds = instance.bds();
    instance.QuietLog("registry");
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(HKEY_CURRENT_USER, TestKey().c_str(), &key));
  }
  void TearDown() override {
    // The handle is closed before the tree goes. googletest runs TearDown even after a fatal
    // failure in SetUp, so key can still be null here.
    RegCloseKey(key);
    RegDeleteTreeW(HKEY_CURRENT_USER, TestKey().c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\ZylTest");  // only when no other test uses it
  }
  TestInstance instance;
  BDS *bds = nullptr;
  HKEY key = nullptr;
};

// An answer of 0 has two meanings, told apart by the error word: empty text gives 0 with no error,
// an opening bracket without a closing one at the end gives 0 with
// kMsgREGFunctionsBadDataItemName. The last bracket closes the value name, so "Key[a]b]" yields
// "a]b", and one backslash before the opening bracket is dropped from the subkey.
TEST_F(RegistryTest, KeyValueTextSplitsIntoSubkeyAndValue) {
  struct Case {
    const char *text;
    int answer;
    const char *subkey, *value;
    int err;
  } cases[] = {
      {"", 0, "", "", 0},
      {"Software\\Tool[Version]", 1, "Software\\Tool", "Version", 0},
      {"Software\\Tool\\[Version]", 1, "Software\\Tool", "Version", 0},
      {"Software\\Tool", 1, "Software\\Tool", "", 0},
      {"Software\\Tool[]", 1, "Software\\Tool", "", 0},
      {"[Own]", 1, "", "Own", 0},
      {"[]", 1, "", "", 0},
      {"Key[a]b]", 1, "Key", "a]b", 0},
      {"Key[open", 0, "Key", "", kMsgREGFunctionsBadDataItemName},
      {"[open", 0, "", "", kMsgREGFunctionsBadDataItemName},
  };
  for (const Case &c : cases) {
    char subkey[kRegNameCapacity], value[kRegNameCapacity];
    bds->error.err = 0;
    EXPECT_EQ(c.answer, ParseRegKeyValue(bds, c.text, subkey, kRegNameCapacity, value, kRegNameCapacity)) << c.text;
    EXPECT_EQ(c.err, bds->error.err) << c.text;
    // The two parts are compared only on success; after a refusal nothing is expected of the
    // buffers, whatever the row lists.
    if (c.answer) {
      EXPECT_STREQ(c.subkey, subkey) << c.text;
      EXPECT_STREQ(c.value, value) << c.text;
    }
    // The wide parser must give the same answer and error as the narrow one. The 64 units of the
    // buffer bound the length of a row's text.
    wchar_t wide[64], wsub[kRegNameCapacity], wval[kRegNameCapacity];
    MultiByteToWideChar(CP_ACP, 0, c.text, -1, wide, 64);
    bds->error.err = 0;
    EXPECT_EQ(c.answer, ParseRegKeyValueW(bds, wide, wsub, kRegNameCapacity, wval, kRegNameCapacity)) << c.text;
    EXPECT_EQ(c.err, bds->error.err) << c.text;
  }
  // The limit from both sides: a subkey of 2049 characters passes, and one more makes it 2050 and
  // fails. The error word is cleared once only, as the first call is expected to succeed.
  std::string longer(2049, 'k');
  char subkey[kRegNameCapacity], value[kRegNameCapacity];
  bds->error.err = 0;
  EXPECT_EQ(1, ParseRegKeyValue(bds, (longer + "[v]").c_str(), subkey, kRegNameCapacity, value, kRegNameCapacity));
  EXPECT_EQ(0, ParseRegKeyValue(bds, (longer + "k[v]").c_str(), subkey, kRegNameCapacity, value, kRegNameCapacity));
  EXPECT_EQ(kMsgREGFunctionsSubkeyStringTooLong, bds->error.err);
}

TEST_F(RegistryTest, RemoteKeyTableGrowsReusesAndForgets) {
  // Keys run from 4 to 1200 in steps of 4, with 1 stored for odd k and 2 for even k. So key 4 (k =
  // 1) must answer 1, key 8 (k = 2) must answer 2, and 5, which was not added, 0.
  for (uint32_t k = 1; k <= 300; ++k) ASSERT_EQ(1, RegKeyTableAdd(bds, k * 4, k % 2 ? 1 : 2));
  auto *table = static_cast<RegKeyTable *>(bds->lib.reg_key_table);
  // The room grows ahead of the entries: 300 are in use while 384 fit.
  EXPECT_EQ(384u, table->capacity);
  EXPECT_EQ(300u, table->count);
  EXPECT_EQ(1u, RegKeyTableLookup(bds, 4));
  EXPECT_EQ(2u, RegKeyTableLookup(bds, 8));
  EXPECT_EQ(0u, RegKeyTableLookup(bds, 5));
  EXPECT_EQ(1, RegKeyTableRemove(bds, 1200));  // the last entry: the count shrinks
  EXPECT_EQ(299u, table->count);
  EXPECT_EQ(1, RegKeyTableRemove(bds, 40));    // one in the middle: reused by the next key
  EXPECT_EQ(0, RegKeyTableRemove(bds, 40));
  // Key 40 was the tenth added (k = 10), so its freed place is index 9. The new key must land
  // there, and the count stays 299 because it did not need a place at the end.
  ASSERT_EQ(1, RegKeyTableAdd(bds, 7777, 2));
  EXPECT_EQ(299u, table->count);
  EXPECT_EQ(7777u, table->entries[9].key);
  // Adding a known key succeeds but keeps what was stored first: the lookup still answers 2, not
  // the 1 given here.
  ASSERT_EQ(1, RegKeyTableAdd(bds, 7777, 1));  // already there: unchanged
  EXPECT_EQ(2u, RegKeyTableLookup(bds, 7777));
  // Freeing also clears the pointer in the BDS, so a later lookup finds no table and answers 0
  // instead of reading released memory.
  RegKeyTableFree(bds);
  EXPECT_EQ(nullptr, bds->lib.reg_key_table);
  EXPECT_EQ(0u, RegKeyTableLookup(bds, 4));
}

TEST_F(RegistryTest, TextWithoutTerminatorIsReadWithinItsSize) {
  const wchar_t data[] = {L'a', L'b', L'c', L'X', L'Y'};
  // Six bytes are three UTF-16 units, so only "abc" is stored, with no zero after it. The registry
  // keeps REG_SZ data as given, and the reader has to end the text by the stored size.
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, L"bare", 0, REG_SZ, reinterpret_cast<const BYTE *>(data), 6));
  ExprCell result{};
  // Script functions take a key as a 32-bit integer; the cast through uintptr_t narrows the handle
  // without a pointer-to-int error. "[bare]" has no subkey part, so the value is read from the key
  // itself.
  ASSERT_EQ(1, FnRegQueryW(bds, &result, KW_REGQUERYVALUE, int32_t(uintptr_t(key)), L"[bare]", L"", 0));
  EXPECT_STREQ(L"abc", instance.Wide(result.v.wide));
  const wchar_t list[] = {L'a', 0, L'b'};  // a multi-string without its terminators
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, L"list", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE *>(list), 6));
  ExprCell joined{};
  ASSERT_EQ(1, FnRegQueryW(bds, &joined, KW_REGQUERYMULSZ, int32_t(uintptr_t(key)), L"[list]", L",", 0));
  EXPECT_STREQ(L"a,b", instance.Wide(joined.v.wide));
}

TEST_F(RegistryTest, HiveSavedLoadedAndUnloaded) {
  HKEY source = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(key, L"HiveSource", &source));
  // Twelve bytes: five letters and the terminator, two bytes each.
  RegSetValueExW(source, L"marker", 0, REG_SZ, reinterpret_cast<const BYTE *>(L"saved"), 12);
  std::wstring saved = SaveHiveFile(bds, source, L"zyltest.hiv");
  RegCloseKey(source);
  ASSERT_FALSE(saved.empty());
  const wchar_t *file = saved.c_str();
  // Windows loads a hive only directly below HKEY_USERS or HKEY_LOCAL_MACHINE, so the test's own
  // key cannot serve as its parent.
  const int32_t users = int32_t(uintptr_t(HKEY_USERS));
  ASSERT_EQ(1, FnRegLoadHiveW(bds, users, L"ZylTestHive", file)) << bds->error.err;
  ExprCell result{};
  EXPECT_EQ(1, FnRegQueryW(bds, &result, KW_REGQUERYVALUE, users, L"ZylTestHive[marker]", L"", 0));
  ASSERT_TRUE(result.v.flags & VAL_UNICODE);
  EXPECT_STREQ(L"saved", instance.Wide(result.v.wide));
  // Unloading has to come before the file is deleted, since the system holds the file of a loaded
  // hive open.
  EXPECT_EQ(1, FnRegKeyOpW(bds, KW_REGUNLOADHIVE, users, L"ZylTestHive", 0)) << bds->error.err;
  EXPECT_EQ(0, FnRegKeyOpW(bds, KW_REGEXISTKEY, users, L"ZylTestHive", 0));
  // Cleared so that a nonzero value afterwards can only come from loading the file that does not
  // exist.
  bds->error.err = 0;
  EXPECT_EQ(0, FnRegLoadHiveW(bds, users, L"ZylTestHive2", L"C:\\no\\such\\hive.hiv"));
  EXPECT_NE(0, bds->error.err);
  DeleteFileW(file);
}

// Under a token without the restore privilege, loading and unloading a
// hive still ask the system, and its refusal is what the script gets
// (recorded under the call's name), not a privilege error of their own.
TEST_F(RegistryTest, HivesWithoutTheRestorePrivilegeGetTheSystemsAnswer) {
  HKEY source = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(key, L"HiveSource", &source));
  std::wstring saved = SaveHiveFile(bds, source, L"zyltest_nopriv.hiv");
  RegCloseKey(source);
  ASSERT_FALSE(saved.empty());
  const int32_t users = int32_t(uintptr_t(HKEY_USERS));
  bool nt = g_platform.nt;
  g_platform.nt = true;  // the family whose tokens have privileges
  {
    WithoutPrivileges restricted(bds, {"SeRestorePrivilege"});
    ASSERT_TRUE(restricted.active());
    struct Case {
      const wchar_t *file;  // null: unload
      const char *call;
    } cases[] = {{saved.c_str(), "RegLoadKey"}, {nullptr, "RegUnLoadKey"}};
    for (const Case &c : cases) {
      bds->error.err = 0;
      // The recorded details are dropped as well as the error word, so the text compared below
      // belongs to this call and not to the one before.
      FreeErrorInfo(bds);
      int done = c.file ? FnRegLoadHiveW(bds, users, L"ZylTestNoPrivilege", c.file)
                        : FnRegKeyOpW(bds, KW_REGUNLOADHIVE, users, L"ZylTestNoPrivilege", 0);
      EXPECT_EQ(0, done) << c.call;
      EXPECT_EQ(kMsgRegLoadUnloadHiveFunctionFailed, bds->error.err) << c.call;
      char info[kErrorInfoSize];
      // 1314 is the Windows code ERROR_PRIVILEGE_NOT_HELD, here as the system call returned it.
      EXPECT_EQ(std::string(c.call) + " error:\n\n    1314", ErrorInfoText(bds, info, sizeof info));
    }
  }
  g_platform.nt = nt;
  {
    PrivilegeScope restore(bds, "SeRestorePrivilege");  // should a load have got through
    RegUnLoadKeyW(HKEY_USERS, L"ZylTestNoPrivilege");
  }
  DeleteFileW(saved.c_str());
}

TEST_F(RegistryTest, AppPathsNeverTakeAProgramOfTheCurrentFolder) {
  wchar_t folder[MAX_PATH], previous[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  wcscat(folder, L"zylplant");
  CreateDirectoryW(folder, nullptr);
  // The bait is an empty zylplanted.exe, and FnRegAppW is later given the name without its
  // extension. If the search fell back on the current folder, it would find this file and not
  // report kMsgRegAppFileNotFound.
  std::wstring planted = std::wstring(folder) + L"\\zylplanted.exe";
  HANDLE file = CreateFileW(planted.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  CloseHandle(file);
  GetCurrentDirectoryW(MAX_PATH, previous);
  SetCurrentDirectoryW(folder);
  bds->error.err = 0;
  EXPECT_EQ(0, FnRegAppW(bds, L"zylplanted", L"", 0));
  EXPECT_EQ(kMsgRegAppFileNotFound, bds->error.err);
  // The process must leave the folder first: Windows does not remove a directory that is some
  // process's current one.
  SetCurrentDirectoryW(previous);
  DeleteFileW(planted.c_str());
  RemoveDirectoryW(folder);
}

}  // namespace

namespace {

// Needs a process whose token holds the restore privilege in a disabled state, as an elevated one
// does; a privilege missing from the token cannot be enabled.
TEST(PrivilegeScope, GivesThePrivilegeBackToItsEarlierState) {
  TestInstance instance;
  ASSERT_TRUE(instance.ready());
  // Were it enabled already, finding it disabled after the scope would not be the earlier state,
  // and the test would prove nothing.
  ASSERT_FALSE(PrivilegeEnabled("SeRestorePrivilege"));
  {
    PrivilegeScope restore(instance.bds(), "SeRestorePrivilege");
    ASSERT_TRUE(restore.held());
    EXPECT_TRUE(PrivilegeEnabled("SeRestorePrivilege"));
  }
  EXPECT_FALSE(PrivilegeEnabled("SeRestorePrivilege"));
  EXPECT_EQ(0, EnablePrivilege(instance.bds(), "SeNoSuchPrivilege"));
}

}  // namespace
