// Where DllLoad looks for a DLL named without a folder: never in the current
// folder; a name with a folder loads that very file. The handle text and
// DllFree's check of it.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include "engine/errors/message_ids.h"
#include "engine/lex/keyword_ids.h"
#include "host/dll_call.h"
#include "tests/support/test_instance.h"

namespace {

// Exercises loading and freeing through the one function that serves both keywords. The fixture
// copies the test DLL under a new name into a temporary folder and makes that folder current, so
// the current folder holds a file a bare name could find. One case expects refusal, the other
// loads by relative path and frees by the handle text received.
std::string Folder(const std::string &path) { return path.substr(0, path.find_last_of('\\') + 1); }

class DllLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // A folder for each case: the cases run in processes of their own at once.
    const char *name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    folder_ = std::string(temp) + "zyl_dll_load_" + name + "\\";
    CreateDirectoryA(folder_.c_str(), nullptr);
    copy_ = folder_ + "cwd_only.dll";
    // A new name keeps the copy from being found beside the executable, where the original lies.
    ASSERT_TRUE(CopyFileA((Folder(exe) + "zyltest.dll").c_str(), copy_.c_str(), FALSE));
    GetCurrentDirectoryA(MAX_PATH, saved_dir_);
    SetCurrentDirectoryA(folder_.c_str());
    instance_.bds()->host.host_module = GetModuleHandleA(nullptr);
  }
  void TearDown() override {
    // Leaves the folder first, because Windows does not remove a directory that is a process's
    // current one.
    SetCurrentDirectoryA(saved_dir_);
    DeleteFileA(copy_.c_str());
    RemoveDirectoryA(folder_.c_str());
  }
  ExprCell Result() {
    ExprCell cell{};
    cell.var_index = VAR_INDEX_NONE;
    cell.var_segment = -1;
    cell.v.flags = VAL_INT;
    return cell;
  }
  TestInstance instance_;
  std::string folder_, copy_;
  char saved_dir_[MAX_PATH];
};

TEST_F(DllLoadTest, ABareNameIsNotLookedForInTheCurrentFolder) {
  ExprCell result = Result();
  EXPECT_EQ(FnDllLoadFree(instance_.bds(), &result, KW_DLLLOAD, "cwd_only.dll"), 0);
  EXPECT_EQ(instance_.bds()->error.err, kMsgDllDLLFileNotFound);
  EXPECT_EQ(instance_.bds()->res.dll_load_count, 0u);
}

TEST_F(DllLoadTest, ANameWithAFolderLoadsThatFileAndFreeChecksTheHandle) {
  BDS *bds = instance_.bds();
  ExprCell result = Result();
  ASSERT_EQ(FnDllLoadFree(bds, &result, KW_DLLLOAD, ".\\cwd_only.dll"), 1) << bds->error.err;
  ASSERT_TRUE(result.v.flags & VAL_STRING);
  // The result text is an offset into the instance's heap, not a pointer.
  std::string handle = reinterpret_cast<const char *>(bds->heap.heap_base + result.v.text);
  HMODULE module = GetModuleHandleA(copy_.c_str());
  ASSERT_NE(module, nullptr) << "the file located is the file loaded";
  EXPECT_EQ(handle, "?" + std::to_string(reinterpret_cast<uintptr_t>(module)));
  ExprCell ignored = Result();
  // A real module that was not loaded through DllLoad, written in the right form, so the refusal
  // is not about syntax.
  std::string forged = "?" + std::to_string(reinterpret_cast<uintptr_t>(GetModuleHandleA("kernel32.dll")));
  EXPECT_EQ(FnDllLoadFree(bds, &ignored, KW_DLLFREE, forged.c_str()), 0);
  EXPECT_EQ(bds->error.err, kMsgDllFreeBadDllHandlePassedMust);
  // Clears the refusal's error before the genuine handle is tried.
  bds->error.err = 0;
  EXPECT_EQ(FnDllLoadFree(bds, &ignored, KW_DLLFREE, handle.c_str()), 1);
  EXPECT_EQ(bds->res.dll_load_count, 0u);
  // The module has left the process, which also lets TearDown delete the file.
  EXPECT_EQ(GetModuleHandleA(copy_.c_str()), nullptr);
}

}  // namespace
