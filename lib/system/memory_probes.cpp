// Memory probes for ranges that a script or an extender names. The memory
// manager is asked about every page of the range instead of reading it: a
// read would consume the guard of a guard page (a thread's stack growth),
// and the system's own pointer tests fault on such pages.
#include "lib/system/probes.h"

namespace {

constexpr DWORD kReadable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                            PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
constexpr DWORD kWritable = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;

// 1 when every page of the range is committed with one of the protections
// in `allowed` and is neither a guard page nor inaccessible.
int RangeAllows(const void *address, uint32_t size, DWORD allowed) {
  if (!size) return 1;
  uintptr_t at = uintptr_t(address);
  uintptr_t end = at + size;
  if (end < at) return 0;  // the range wraps past the top of the address space
  while (at < end) {
    MEMORY_BASIC_INFORMATION info;
    if (!VirtualQuery(reinterpret_cast<const void *>(at), &info, sizeof info)) return 0;
    if (info.State != MEM_COMMIT) return 0;
    if ((info.Protect & (PAGE_GUARD | PAGE_NOACCESS)) || !(info.Protect & allowed)) return 0;
    uintptr_t region_end = uintptr_t(info.BaseAddress) + info.RegionSize;
    if (region_end <= at) return 0;
    at = region_end;
  }
  return 1;
}

}  // namespace

int CheckReadPtr(const void *address, uint32_t size) { return RangeAllows(address, size, kReadable) ? 0 : 1; }

int CheckWritePtr(void *address, uint32_t size) { return RangeAllows(address, size, kWritable) ? 0 : 1; }
