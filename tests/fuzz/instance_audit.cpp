// Instance audit: the heap walk, then the holders of heap strings.
#include "tests/fuzz/instance_audit.h"
#include "engine/core/heap.h"
#include "engine/core/arrays.h"
#include "tests/support/heap_check.h"
#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <set>
#include <vector>

namespace {

// Reads the 32-bit word at byte offset off of the heap region, with no bounds check of its own, so
// callers pass offsets that the walk or the used list has vouched for. In a block the tag stands
// at +0 and the size at +4.
uint32_t Word(const BDS *b, uint32_t off) { return *reinterpret_cast<const uint32_t *>(b->heap.heap_base + off); }

// Offsets of the used blocks, in order; the heap is known to be sound.
std::vector<uint32_t> UsedBlocks(const BDS *b) {
  // The size word counts the whole block, so adding it lands on the next header; a size of 0 would
  // keep the loop from ending. Offsets come out ascending, which the binary search in
  // Auditor::String needs.
  std::vector<uint32_t> used;
  for (uint32_t off = kFirstBlock; off < b->heap.heap_top; off += Word(b, off + 4))
    if (Word(b, off) == kTagUsed) used.push_back(off);
  return used;
}

// True when [address, address + size) is committed, readable memory.
bool Readable(const void *address, size_t size) {
  auto p = reinterpret_cast<uintptr_t>(address);
  uintptr_t end = p + size;
  // VirtualQuery describes one region of equal attributes at a time, so a range over several
  // regions takes a step for each. A size of 0 passes untested.
  while (p < end) {
    MEMORY_BASIC_INFORMATION mbi;
    if (!VirtualQuery(reinterpret_cast<void *>(p), &mbi, sizeof mbi)) return false;
    if (mbi.State != MEM_COMMIT || (mbi.Protect & (PAGE_NOACCESS | PAGE_GUARD))) return false;
    p = reinterpret_cast<uintptr_t>(mbi.BaseAddress) + mbi.RegionSize;
  }
  return true;
}

// Checks cells and remembers what they named. The two sets live as long as the object, so one
// Auditor must see all holders of an instance, or a block shared between two of them goes
// unnoticed.
class Auditor {
 public:
  Auditor(const BDS *b, InstanceAudit &r) : b_(b), r_(r), used_(UsedBlocks(b)) {
    r_.used_blocks = unsigned(used_.size());
  }

  // Keeps the first problem only, and returns false every time so that a check can end with return
  // Fail(...).
  bool Fail(const std::string &why) {
    if (r_.ok) {
      r_.ok = false;
      r_.problem = why;
    }
    return false;
  }

  // A string of a holder: payload offset p of a used block, terminated inside it.
  bool String(uint32_t p, bool wide, const std::string &who) {
    char why[300];
    // The text starts 8 bytes into its block. For p below 8 this subtraction wraps, but the lower
    // bound is tested first and settles that case.
    uint32_t blk = p - 8;
    if (p < kFirstBlock + 8 || !std::binary_search(used_.begin(), used_.end(), blk)) {
      snprintf(why, sizeof why, "%s names heap offset %u, which is no used block's text", who.c_str(), p);
      return Fail(why);
    }
    // 12 bytes of a block are not text: the 8 before it and 4 more. A block of 32 leaves 20, so a
    // narrow text may have 19 characters and a wide one 20 / 2 - 1 = 9, each with its terminator.
    uint32_t room = Word(b_, blk + 4) - 12;
    const uint8_t *text = b_->heap.heap_base + p;
    bool ends = wide ? wcsnlen(reinterpret_cast<const wchar_t *>(text), room / 2) < room / 2
                     : strnlen(reinterpret_cast<const char *>(text), room) < room;
    if (!ends) {
      snprintf(why, sizeof why, "%s: the text at %u runs past its block (%u bytes)", who.c_str(), p, room);
      return Fail(why);
    }
    if (!named_.insert(blk).second) {
      snprintf(why, sizeof why, "%s: the text at %u is named twice (shared block)", who.c_str(), p);
      return Fail(why);
    }
    return true;
  }

  bool Cell(const ValueCell &c, const std::string &who, bool element) {
    char why[300];
    if (c.flags & ~0xFFFu) {
      snprintf(why, sizeof why, "%s has unknown flags %#x", who.c_str(), unsigned(c.flags));
      return Fail(why);
    }
    // In an array cell, text is a header's address and no heap offset, so this case must come
    // before the string checks.
    if ((c.flags & VAL_ARRAY) && !element) return Array(c.text, who);
    if ((c.flags & VAL_STRING) && c.text && !String(c.text, false, who)) return false;
    if ((c.flags & VAL_UNICODE) && c.wide && !String(c.wide, true, who)) return false;
    return true;
  }

  bool Array(uint32_t text, const std::string &who) {
    if (!text || !arrays_.insert(text).second) return true;  // counted once, however many hold it
    auto *a = reinterpret_cast<const MyArray *>(uintptr_t(text));
    if (!Readable(a, sizeof *a) || a->ndims > kMaxArrayDims ||
        (a->count && !Readable(a->cells, size_t(a->count) * sizeof(ValueCell))))
      return Fail(who + " holds an array whose header or cells cannot be read");
    // An array lives in a global block of its own: a header outside a live
    // block is an array already destroyed, and the next one made there would
    // be taken for it.
    HGLOBAL block = GlobalHandle(a);
    if (!block || (GlobalFlags(block) & GMEM_INVALID_HANDLE) || GlobalSize(block) < sizeof *a)
      return Fail(who + " holds an array that was destroyed");
    ++r_.arrays;
    for (uint32_t i = 0; i < a->count; ++i)
      if (!Cell(a->cells[i], who + "[" + std::to_string(i) + "]", true)) return false;
    return true;
  }

  unsigned named() const { return unsigned(named_.size()); }

 private:
  const BDS *b_;
  InstanceAudit &r_;
  std::vector<uint32_t> used_;
  std::set<uint32_t> named_;
  std::set<uint32_t> arrays_;
};

// Counts and slots of the record that a run must leave in range.
bool AuditRecord(const BDS *b, InstanceAudit &r) {
  char why[300];
  // The checks below join snprintf and fail() with a comma, which runs them left to right: why is
  // filled before it is copied.
  auto fail = [&]() {
    r.ok = false;
    r.problem = why;
    return false;
  };
  if (b->stack.struct_depth < 0 || b->stack.struct_depth > kMaxStructFrames)
    return snprintf(why, sizeof why, "structure depth %d is out of range", int(b->stack.struct_depth)), fail();
  if (b->funcs.udf_count > uint32_t(kUdfMax) || b->funcs.udf_current < -1 || b->funcs.udf_current >= kUdfMax)
    return snprintf(why, sizeof why, "function count %u or current function %d is out of range",
                    unsigned(b->funcs.udf_count), int(b->funcs.udf_current)), fail();
  for (int i = 0; i < kBinarySlots; ++i) {
    const BinaryBuffer &buf = b->res.bin_slots[i];
    if (!buf.hmem) continue;
    ++r.buffers;
    SIZE_T size = GlobalSize(buf.hmem);
    // The order to keep is 0 <= eod <= size <= block. The block may be larger than size, since
    // GlobalAlloc can round a request up.
    if (buf.size < 0 || buf.eod < 0 || buf.eod > buf.size || SIZE_T(buf.size) > size)
      return snprintf(why, sizeof why, "binary buffer %d: size %d, end of data %d, block %lu bytes", i, int(buf.size),
                      int(buf.eod), static_cast<unsigned long>(size)), fail();
  }
  return true;
}

void AuditVariables(const HostInstance &host, const BDS *b, InstanceAudit &r) {
  char why[300];
  if (b->vars.cur_segment != 0) {
    snprintf(why, sizeof why, "the run left variable segment %u current", unsigned(b->vars.cur_segment));
    r.ok = false, r.problem = why;
    return;
  }
  for (int slot = 1; slot < kVarSegments; ++slot)
    if (b->vars.var_segments[slot].table) ++r.segments;
  uint32_t count = b->vars.var_count;
  if (count > host.var_capacity) {
    snprintf(why, sizeof why, "variable count %u exceeds the table's %u entries", count, host.var_capacity);
    r.ok = false, r.problem = why;
    return;
  }
  auto *entries = static_cast<const VarEntry *>(GlobalLock(host.var_table));
  if (!entries) {
    r.ok = false, r.problem = "the host's variable table cannot be locked";
    return;
  }
  Auditor audit(b, r);
  // From here on a fault leaves the loop by break and not by return, so that the table is unlocked
  // below.
  for (uint32_t i = 1; i < count; ++i) {
    const VarEntry &e = entries[i];
    if (!e.cell.flags) continue;
    // The name becomes a std::string further down, which reads up to a zero byte, so one must
    // stand within the first 31 bytes.
    if (!memchr(e.name, 0, 31)) {
      snprintf(why, sizeof why, "variable %u has no name terminator", i);
      audit.Fail(why);
      break;
    }
    ++r.variables;
    if (!audit.Cell(e.cell, "variable '" + std::string(e.name) + "'", false)) break;
  }
  GlobalUnlock(host.var_table);
  // The value of the last line, if the run kept one.
  if (r.ok) audit.Cell(b->run.last_value.v, "the last line's value", false);
  // Each named block was found in the used list and is counted once, so the difference cannot
  // wrap: 5 used and 3 named leave 2. After a fault both counts stay 0, as not every holder was
  // seen.
  if (r.ok) {
    r.named_blocks = audit.named();
    r.unowned_blocks = r.used_blocks - r.named_blocks;
  }
}

}  // namespace

InstanceAudit AuditInstance(const HostInstance &host) {
  InstanceAudit r;
  auto *b = static_cast<BDS *>(GlobalLock(host.bds));
  if (!b) {
    r.ok = false, r.problem = "the instance record cannot be locked";
    return r;
  }
  if (b->heap.heap_base != host.heap) {
    r.ok = false, r.problem = "heap_base no longer points at the host's region";
  } else if (b->heap.heap_top < kFirstBlock || b->heap.heap_top + 4 > host.heap_info.committed) {
    char why[120];
    snprintf(why, sizeof why, "heap_top %u lies outside the %u committed bytes", unsigned(b->heap.heap_top),
             unsigned(host.heap_info.committed));
    r.ok = false, r.problem = why;
  } else {
    // The heap walk comes before the other checks because UsedBlocks follows the size words
    // without testing them.
    HeapReport heap = CheckHeap(b);
    r.free_blocks = heap.free_blocks;
    r.heap_top = b->heap.heap_top;
    if (!heap.ok) r.ok = false, r.problem = "heap damaged: " + heap.problem;
    else if (AuditRecord(b, r)) AuditVariables(host, b, r);
  }
  GlobalUnlock(host.bds);
  return r;
}
