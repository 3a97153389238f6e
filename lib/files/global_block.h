// A locked movable global block that frees itself: the transfer buffers of
// the whole-file, port and array-file functions.
#pragma once
#include <windows.h>

struct GlobalBlock {
  HGLOBAL handle = nullptr;
  void *data = nullptr;
  GlobalBlock() = default;
  explicit GlobalBlock(DWORD bytes) { Take(bytes); }
  ~GlobalBlock() { Free(); }
  GlobalBlock(const GlobalBlock &) = delete;
  GlobalBlock &operator=(const GlobalBlock &) = delete;
  // Allocates and locks: false when either fails.
  bool Take(DWORD bytes) {
    Free();
    handle = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (handle) data = GlobalLock(handle);
    return data != nullptr;
  }
  char *bytes() const { return static_cast<char *>(data); }
  void Free() {
    if (data) GlobalUnlock(handle);
    if (handle) GlobalFree(handle);
    handle = nullptr, data = nullptr;
  }
};
