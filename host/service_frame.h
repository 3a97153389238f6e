// The frame every exported service runs in: the instance record and its
// current variable table locked for the call, the heap base reloaded, and
// the error word saved on entry and put back on return, so that a service
// never leaves an error pending.
#pragma once
#include <windows.h>
#include <cstdint>
#include "engine/core/bds.h"

class ServiceFrame {
 public:
  // lock_table: also lock the current variable table into var_table.
  ServiceFrame(HGLOBAL bds_handle, bool lock_table) : handle_(bds_handle) {
    bds_ = bds_handle ? static_cast<BDS *>(GlobalLock(bds_handle)) : nullptr;
    if (!bds_) return;
    saved_table_ = bds_->vars.var_table;
    if (lock_table && bds_->vars.var_table_mem) {
      table_ = static_cast<VarEntry *>(GlobalLock(bds_->vars.var_table_mem));
      if (!table_) {
        table_failed_ = true;
        return;
      }
      table_mem_ = bds_->vars.var_table_mem;
      bds_->vars.var_table = table_;
    }
    bds_->heap.heap_base = bds_->heap.heap_commit;
    saved_err_ = bds_->error.err;
    bds_->error.err = 0;
    entered_ = true;
  }
  ~ServiceFrame() {
    if (!bds_) return;
    if (entered_) bds_->error.err = saved_err_;
    if (table_mem_) {
      bds_->vars.var_table = saved_table_;
      GlobalUnlock(table_mem_);
    }
    GlobalUnlock(handle_);
  }
  ServiceFrame(const ServiceFrame &) = delete;
  ServiceFrame &operator=(const ServiceFrame &) = delete;

  BDS *bds() const { return entered_ ? bds_ : nullptr; }
  bool record_failed() const { return !bds_; }
  bool table_failed() const { return table_failed_; }
  // The error word to leave pending after the call (DLLServices 13).
  void LeavePending(uint16_t err) { saved_err_ = err; }

 private:
  HGLOBAL handle_;
  BDS *bds_ = nullptr;
  VarEntry *table_ = nullptr;
  VarEntry *saved_table_ = nullptr;
  HGLOBAL table_mem_ = nullptr;
  uint16_t saved_err_ = 0;
  bool table_failed_ = false;
  bool entered_ = false;
};
