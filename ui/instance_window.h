// The instance a dialog window of the old engines belongs to: the window
// keeps the handle of the instance's record block in its extra bytes and
// locks it for every message; where the record has no block handle (the
// record is not the host's block) the record's address is kept beside it.
#pragma once
#include <windows.h>
#include "engine/core/bds.h"

constexpr int kWindowBlockOffset = 30;
constexpr int kWindowRecordOffset = 34;

inline void AttachInstance(HWND window, BDS *bds) {
  SetWindowLongA(window, kWindowBlockOffset, LONG(reinterpret_cast<LONG_PTR>(bds->host.bds_handle)));
  SetWindowLongA(window, kWindowRecordOffset, LONG(reinterpret_cast<LONG_PTR>(bds)));
}

// The record for the length of one message; null before the window was attached.
class WindowInstance {
 public:
  explicit WindowInstance(HWND window) {
    block_ = reinterpret_cast<HGLOBAL>(LONG_PTR(GetWindowLongA(window, kWindowBlockOffset)));
    if (block_) bds_ = static_cast<BDS *>(GlobalLock(block_));
    if (!bds_) {
      block_ = nullptr;
      bds_ = reinterpret_cast<BDS *>(LONG_PTR(GetWindowLongA(window, kWindowRecordOffset)));
    }
  }
  ~WindowInstance() {
    if (block_) GlobalUnlock(block_);
  }
  WindowInstance(const WindowInstance &) = delete;
  WindowInstance &operator=(const WindowInstance &) = delete;
  BDS *get() const { return bds_; }

 private:
  HGLOBAL block_ = nullptr;
  BDS *bds_ = nullptr;
};
