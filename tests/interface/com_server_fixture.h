// The fixture of the tests against the project's test COM server: the server
// registered in the test prefix, one host instance per case with a quiet
// error log, a script runner and a reader of the host's variables; after
// each case no object of the server may be alive.
#pragma once
#include <gtest/gtest.h>
#include <shlobj.h>
#include <cstring>
#include <string>
#include "engine/core/bds.h"
#include "host/exports.h"
#include "runner/host_records.h"

namespace {

typedef HRESULT(WINAPI *ServerProc)();
typedef LONG(WINAPI *LiveProc)();

std::string BinDir() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string dir(path);
  return dir.substr(0, dir.find_last_of('\\') + 1);
}

std::string TempPath(const char *name) {
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  return std::string(dir) + name + std::to_string(GetCurrentProcessId());
}

int32_t WINAPI NoHost(HWND, HMODULE, uint32_t, int32_t, void *, void *, void *, void *, int32_t, void *) { return 0; }

struct Peek {
  HGLOBAL h;
  BDS *bds;
  explicit Peek(HGLOBAL handle) : h(handle), bds(static_cast<BDS *>(GlobalLock(handle))) {}
  ~Peek() { GlobalUnlock(h); }
};

class ComServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = LoadLibraryA((BinDir() + "zyl_test_server.dll").c_str());
    ASSERT_NE(server_, nullptr);
    auto reg = reinterpret_cast<ServerProc>(reinterpret_cast<void *>(GetProcAddress(server_, "DllRegisterServer")));
    live_ = reinterpret_cast<LiveProc>(reinterpret_cast<void *>(GetProcAddress(server_, "ZylTestLiveObjects")));
    ASSERT_TRUE(reg && live_);
    ASSERT_EQ(reg(), S_OK);
  }
  // The registration stays in the test prefix: the cases run as processes of
  // their own, side by side, and one must not unregister what another uses.

  void SetUp() override {
    char error[200] = "";
    ASSERT_TRUE(HostStart(host_, HostOptions(), error, sizeof error)) << error;
    log_ = TempPath("zyl_com_server_") + ".log";
    DeleteFileA(log_.c_str());
    Peek p(host_.bds);
    p.bds->quiet.quiet_mode = 1;
    lstrcpynA(p.bds->quiet.error_log_name, log_.c_str(), sizeof p.bds->quiet.error_log_name);
  }
  void TearDown() override {
    HostStop(host_);
    // Request 99 released every handle the run left in its variables.
    EXPECT_EQ(live_(), 0) << "objects of the test server left alive after shutdown";
    DeleteFileA(log_.c_str());
  }

  uint32_t Run(const std::string &text) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, text.size() + 2);
    memcpy(GlobalLock(h), text.data(), text.size());
    GlobalUnlock(h);
    KeywordEntryTable none{};
    EXPECT_EQ(ProcessDaBatBuffer(host_.window, host_.bds, h, NoHost, &none), 1u);
    GlobalFree(h);
    Peek p(host_.bds);
    return p.bds->outcome.final_err;
  }

  // A variable's integer, text (ANSI or wide, as UTF-8) or "<other>"; "<none>".
  std::string Var(const char *name) {
    auto *entries = static_cast<VarEntry *>(GlobalLock(host_.var_table));
    std::string value = "<none>";
    Peek p(host_.bds);
    for (uint32_t i = 1; i < p.bds->vars.var_count; ++i) {
      const VarEntry &e = entries[i];
      if (!e.cell.flags || strcmp(e.name, name) != 0) continue;
      if (e.cell.flags & VAL_INT) {
        value = std::to_string(e.cell.integer);
      } else if (e.cell.flags & VAL_STRING) {
        value = reinterpret_cast<const char *>(p.bds->heap.heap_base + e.cell.text);
      } else if (e.cell.flags & VAL_UNICODE) {
        char text[2048] = "";
        WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<const wchar_t *>(p.bds->heap.heap_base + e.cell.wide), -1, text,
                            sizeof text, nullptr, nullptr);
        value = text;
      } else {
        value = "<other>";
      }
    }
    GlobalUnlock(host_.var_table);
    return value;
  }

  struct KeywordEntryTable {
    uint8_t bytes[64 * 2];
  };

  static inline HMODULE server_ = nullptr;
  static inline LiveProc live_ = nullptr;
  HostInstance host_;
  std::string log_;
};

}  // namespace
