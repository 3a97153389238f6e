// A processor instance for internal tests; see test_instance.h.
#include "tests/support/test_instance.h"
#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include "tests/support/heap_check.h"
#include "tests/support/test_files.h"

// Builds the record, then its defaults, the heap and the variable table. Without a record nothing
// else is made; without a region ready() answers false. A variable table that can't be allocated
// leaves ready() true, and the record's table fields stay zero.
TestInstance::TestInstance(const TestInstanceOptions &o) {
  bds_mem_ = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(BdsBlock));
  bds_ = bds_mem_ ? static_cast<BDS *>(GlobalLock(bds_mem_)) : nullptr;
  if (!bds_) return;
  bds_->host.bds_handle = bds_mem_;
  // The defaults of a run that the engine's core reads.
  bds_->settings.decimals = -1;
  bds_->settings.code_page = 0;
  bds_->parse.eval_state = 1;
  bds_->settings.ic78_word = -1;
  bds_->funcs.udf_current = -1;
  bds_->outcome.final_udf = -1;
  bds_->run.callback_udf = -1;
  bds_->error.cancel_mode = -1;
  bds_->outcome.final_offset = -1;

  // The reservation never falls below the committed size: 32 MB committed with the default 16 MB
  // reserved reserves 32 MB.
  uint32_t reserved = std::max(o.heap_reserved, o.heap_committed);
  region_ = static_cast<uint8_t *>(VirtualAlloc(nullptr, reserved, MEM_RESERVE, PAGE_READWRITE));
  // Only the start of the region is committed, at least 4096 bytes; later growth can commit
  // further pages in place, without moving the base address.
  if (region_ && !VirtualAlloc(region_, std::max<uint32_t>(o.heap_committed, 4096), MEM_COMMIT, PAGE_READWRITE)) {
    VirtualFree(region_, 0, MEM_RELEASE);
    region_ = nullptr;
  }
  if (region_) {
    bds_->heap.heap_base = bds_->heap.heap_commit = region_;
    info_.reserved0 = 1;
    info_.committed = o.heap_committed;
    bds_->heap.heap_desc = &info_;
    // The base and the descriptor must be set before the heap is laid out in the region.
    InitVHeap(bds_, o.heap_committed);
  }

  if (o.var_capacity) {
    var_mem_ = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, o.var_capacity * sizeof(VarEntry));
    auto *entries = var_mem_ ? static_cast<VarEntry *>(GlobalLock(var_mem_)) : nullptr;
    if (entries) {
      // Entry 0 is reserved, as the host's table has it at the start of a run.
      entries[0].cell.flags = VAL_UNINIT;
      entries[0].cell.integer = -1;
      bds_->vars.var_table = entries;
      bds_->vars.var_table_mem = var_mem_;
      // The capacity is kept in 16 bits, so 65535 entries is the most an option can ask for.
      bds_->vars.var_capacity = uint16_t(o.var_capacity);
      // The count includes the reserved entry, so an empty table has 1 and the first real variable
      // goes to index 1.
      bds_->vars.var_count = 1;
      VarSegment &host = bds_->vars.var_segments[0];
      host.table = var_mem_;
      host.capacity = uint16_t(o.var_capacity);
      host.last_assigned = -1;
    }
  }
}

// The table and the region are freed while the record is still locked, and the record goes last. A
// null bds_ with a handle means the lock failed, so there is nothing to unlock.
TestInstance::~TestInstance() {
  if (var_mem_) {
    GlobalUnlock(var_mem_);
    GlobalFree(var_mem_);
  }
  if (region_) VirtualFree(region_, 0, MEM_RELEASE);
  if (bds_mem_) {
    if (bds_) GlobalUnlock(bds_mem_);
    GlobalFree(bds_mem_);
  }
}

// CheckHeap stops at the first fault, so on a damaged heap this counts just the blocks before it.
unsigned TestInstance::UsedBlocks() { return CheckHeap(bds_).used_blocks; }

std::string TestInstance::QuietLog(const char *tag) {
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  // One log per process and tag: test processes run in parallel.
  std::string log = std::string(dir) + "zyl_" + tag + "_" + std::to_string(GetCurrentProcessId()) + ".log";
  DeleteFileA(log.c_str());
  bds_->quiet.quiet_mode = 1;
  lstrcpynA(bds_->quiet.error_log_name, log.c_str(), sizeof bds_->quiet.error_log_name);
  return log;
}

std::string TestInstance::ReadFile(const std::string &path) { return zyltest::ReadWholeFile(path); }

// Sizes halve from 1 MB down to 1 byte, each repeated until VMalloc answers 0; the shift then
// makes size 0 and ends the loop. The offsets are kept for ReleaseFill.
void TestInstance::FillHeap() {
  // Large blocks first, then ever smaller ones, until not even the smallest fits.
  for (uint32_t size = 1u << 20; size; size >>= 1) {
    while (uint32_t p = VMalloc(bds_, size)) fill_.push_back(p);
  }
}

void TestInstance::ReleaseFill() {
  for (uint32_t p : fill_) VFree(bds_, p);
  // Emptying the list keeps a second call from freeing the same blocks again.
  fill_.clear();
}
