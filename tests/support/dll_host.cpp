// The interface tests' host of zyl.dll; see dll_host.h.
#include "tests/support/dll_host.h"
#include <gtest/gtest.h>
#include <cstring>
#include <fstream>
#include <sstream>
#include "engine/core/value_cell.h"
#include "host/exports.h"

// The zero-initialised block supplies the two bytes after the text: "ab" asks for 4 bytes and
// holds 61 62 00 00. The caller owns the handle and frees it; null means the allocation failed.
HGLOBAL ScriptBlock(const std::string &bytes) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes.size() + 2);
  if (!h) return nullptr;
  memcpy(GlobalLock(h), bytes.data(), bytes.size());
  GlobalUnlock(h);
  return h;
}

namespace {

std::string Utf8(const wchar_t *text) {
  // The length -1 makes the count include the terminator, so "é" gives 3 and the last resize cuts
  // the result to 2 bytes. A failed conversion gives 0 and ends as an empty string.
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n > 0 ? n : 1), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
  out.resize(strlen(out.c_str()));
  return out;
}

}  // namespace

// Both the record and the table stay locked while the value is copied out, because the names lie
// in the table and the texts are offsets from the heap base that the record holds.
std::string HostVar(const HostInstance &host, const char *name) {
  Peek p(host.bds);
  auto *entries = static_cast<VarEntry *>(GlobalLock(host.var_table));
  std::string value = "<none>";
  // Entry 0 is skipped as reserved. The loop doesn't stop at a match, so of several entries with
  // the same name the last one in use decides.
  for (uint32_t i = 1; i < p.bds->vars.var_count; ++i) {
    const VarEntry &e = entries[i];
    if (!e.cell.flags || strcmp(e.name, name) != 0) continue;
    if (e.cell.flags & VAL_INT) value = std::to_string(e.cell.integer);
    else if (e.cell.flags & VAL_STRING) value = reinterpret_cast<const char *>(p.bds->heap.heap_base + e.cell.text);
    else if (e.cell.flags & VAL_UNICODE) value = Utf8(reinterpret_cast<const wchar_t *>(p.bds->heap.heap_base + e.cell.wide));
    else value = "<other>";
  }
  GlobalUnlock(host.var_table);
  return value;
}

// The instance has to be started before the record can be locked, and quiet mode has to be set
// before the first Run. An old log with the same name is deleted so that ReadLog shows this host's
// output alone.
bool DllHost::Start(const char *tag, std::string *error, const HostOptions &options) {
  char reason[200] = "";
  if (!HostStart(host, options, reason, sizeof reason)) {
    if (error) *error = reason;
    return false;
  }
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  log = std::string(dir) + "zyl_" + tag + "_" + std::to_string(GetCurrentProcessId()) + ".log";
  DeleteFileA(log.c_str());
  Peek p(host.bds);
  p.bds->quiet.quiet_mode = 1;
  lstrcpynA(p.bds->quiet.error_log_name, log.c_str(), sizeof p.bds->quiet.error_log_name);
  return true;
}

void DllHost::Stop() {
  HostStop(host);
  DeleteFileA(log.c_str());
}

uint32_t DllHost::Run(const std::string &text, HostCommandProc proc, void *table) {
  HGLOBAL h = ScriptBlock(text);
  // Any answer but 1 is recorded as a test failure without ending the test, and final_err is still
  // read afterwards.
  EXPECT_EQ(ProcessDaBatBuffer(host.window, host.bds, h, proc, table), 1u);
  GlobalFree(h);
  Peek p(host.bds);
  return p.bds->outcome.final_err;
}

std::string DllHost::ReadLog() const {
  std::ifstream f(log, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}
