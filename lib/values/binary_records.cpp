// Record hashing and sorting in binary buffers.
#include "lib/values/binary_records.h"
#include <cstring>
#include <memory>
#include <new>
#include "engine/errors/message_ids.h"
#include "lib/values/binary_slots.h"
#include "lib/values/text_walk.h"

namespace {

// The layout checks of both functions: the buffer, or null with err set.
// Sums are taken in 64 bits, so no layout can wrap past the checks.
BinaryBuffer *CheckLayout(BDS *bds, int32_t handle, int32_t record_size, int32_t key_offset, int32_t key_size) {
  BinaryBuffer *buf = FindBinaryBuffer(bds, handle);
  if (!buf) return nullptr;
  if (record_size <= 0) return bds->err = kMsgBinaryHashSortInvalidRecordSize, nullptr;
  if (key_offset < 0) return bds->err = kMsgBinaryHashSortInvalidKeyOffset, nullptr;
  if (key_size <= 0) return bds->err = kMsgBinaryHashSortInvalidKeySize, nullptr;
  if (int64_t(record_size) < int64_t(key_offset) + key_size)
    return bds->err = kMsgBinaryHashSortSpecifiedKeyExtendsBeyond, nullptr;
  if (buf->size < record_size) return bds->err = kMsgBinaryHashSortSpecifiedRecordSizeLarger, nullptr;
  return buf;
}

}  // namespace

uint32_t HashRecordKey(const char *key, uint32_t divisor) {
  // Keys match without case, so the home record is taken from the key's
  // upper-cased bytes: a key and its other-case twin start probing at the
  // same record and find each other.
  uint32_t h = 0;
  for (const char *p = key; *p; ++p) h = 2 * h + uint32_t(int32_t(static_cast<signed char>(AnsiWalk::Upper(*p))));
  return divisor ? h % divisor : 0;
}

int32_t FnBinaryHashRec(BDS *bds, int32_t handle, int32_t record_size, int32_t key_offset, int32_t key_size,
                        const char *key) {
  BinaryBuffer *buf = CheckLayout(bds, handle, record_size, key_offset, key_size);
  if (!buf) return 0;
  key = OrEmpty(key);
  size_t key_length = strlen(key);
  if (!key_length) return bds->err = kMsgBinaryHashKeyValueMustSpecified, 0;
  if (key_length > size_t(key_size)) return bds->err = kMsgBinaryHashSpecifiedKeyValueLargerThan, 0;
  std::unique_ptr<char[]> field(new (std::nothrow) char[size_t(key_size) + 1]);
  if (!field) return bds->err = kMsgBinaryHashSortUnableAllocateLockMemory, 0;
  uint32_t records = uint32_t(buf->size / record_size);
  // The last record is never a home record: it is reached by probing only.
  uint32_t home = HashRecordKey(key, records - 1);
  for (uint32_t probe = 0; probe < records; ++probe) {
    uint32_t record = (home + probe) % records;
    int32_t offset = int32_t(record) * record_size;
    uint8_t *p = buf->data + offset + key_offset;
    bool found = false;
    if (!p[0]) {
      memcpy(p, key, key_length);
      if (key_length < size_t(key_size)) p[key_length] = 0;
      found = true;
    } else {
      memcpy(field.get(), p, size_t(key_size));
      field[key_size] = 0;
      found = lstrcmpiA(field.get(), key) == 0;
    }
    if (found) {
      buf->eod = buf->size;
      return offset;
    }
  }
  return bds->err = kMsgBinaryHashNoAvailableSpaceBinaryBuffer, 0;
}

namespace {

// One entry of the sort: the record's address, then a copy of its key
// (a text key zero-padded so that it always ends). The sorted list holds
// the addresses of the key copies.
struct SortEntry {
  uint8_t *record;
};

inline const uint8_t *RecordOf(const uint8_t *key) { return reinterpret_cast<const SortEntry *>(key - sizeof(SortEntry))->record; }

template <class T>
inline T Load(const uint8_t *p) {
  T v;
  memcpy(&v, p, sizeof v);
  return v;
}

int CompareKeyString(const uint8_t *a, const uint8_t *b) {
  const char *x = reinterpret_cast<const char *>(a), *y = reinterpret_cast<const char *>(b);
  int order = lstrcmpiA(x, y);
  return order ? order : lstrcmpA(x, y);
}
template <class T>
int CompareKeyUnsigned(const uint8_t *a, const uint8_t *b) {
  T x = Load<T>(a), y = Load<T>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}
int CompareKeyDouble(const uint8_t *a, const uint8_t *b) {
  double x = Load<double>(a), y = Load<double>(b);
  if (x != x || y != y) return 1;  // a NaN on either side
  return x < y ? -1 : x > y ? 1 : 0;
}

typedef int (*KeyCompare)(const uint8_t *, const uint8_t *);

// The comparator in the sort's order: descending exchanges the operands.
struct KeyOrder {
  KeyCompare compare;
  bool ascending;
  bool Less(const uint8_t *a, const uint8_t *b) const { return (ascending ? compare(a, b) : compare(b, a)) < 0; }
  bool Greater(const uint8_t *a, const uint8_t *b) const { return Less(b, a); }
};

constexpr int64_t kInsertionLimit = 7;

// A quicksort of the key list with the median of three as pivot, the
// smaller part first so that the stack stays within log2 n frames, and
// insertion sort for ranges of 7 or fewer. After every exchange both scans
// step past the exchanged pair, so runs of keys equal to the pivot (as in a
// zero-filled table) are split in the middle instead of looping.
void SortRecords(const uint8_t **list, int64_t n, const KeyOrder &order) {
  struct Range {
    int64_t lo, end;
  } stack[80];
  int depth = 0;
  int64_t lo = 0, end = n;
  auto swap = [list](int64_t i, int64_t j) { std::swap(list[i], list[j]); };
  for (;;) {
    while (end - lo > kInsertionLimit) {
      int64_t count = end - lo;
      swap(lo, lo + count / 2);
      int64_t d = lo + 1, e = end - 1;
      if (order.Greater(list[d], list[e])) swap(d, e);
      if (order.Greater(list[lo], list[e])) swap(lo, e);
      if (order.Greater(list[d], list[lo])) swap(d, lo);
      const uint8_t *pivot = list[lo];
      for (;;) {
        do ++d; while (order.Less(list[d], pivot));
        do --e; while (order.Greater(list[e], pivot));
        if (e < d) break;
        swap(d, e);
      }
      swap(lo, e);
      // Parts [lo, e) and [d, end): the larger waits, the smaller goes on.
      if (e - lo > end - d) {
        stack[depth++] = {lo, e};
        lo = d;
      } else {
        stack[depth++] = {d, end};
        end = e;
      }
    }
    for (int64_t i = lo + 1; i < end; ++i)
      for (int64_t j = i; j > lo && order.Greater(list[j - 1], list[j]); --j) swap(j - 1, j);
    if (!depth) break;
    --depth;
    lo = stack[depth].lo;
    end = stack[depth].end;
  }
}

}  // namespace

int FnBinarySort(BDS *bds, int32_t handle, int32_t record_size, int32_t key_offset, int32_t key_size,
                 int32_t flags) {
  int32_t type = flags & kRecordKeyWord1 ? kRecordKeyWord1
                 : flags & kRecordKeyWord2 ? kRecordKeyWord2
                 : flags & kRecordKeyWord4 ? kRecordKeyWord4
                 : flags & kRecordKeyFloat8 ? kRecordKeyFloat8
                                          : kRecordKeyString;
  if (type != kRecordKeyString) key_size = type;  // a number's width is its type's
  BinaryBuffer *buf = CheckLayout(bds, handle, record_size, key_offset, key_size);
  if (!buf) return 0;
  KeyOrder order{type == kRecordKeyString  ? CompareKeyString
                 : type == kRecordKeyWord1 ? CompareKeyUnsigned<uint8_t>
                 : type == kRecordKeyWord2 ? CompareKeyUnsigned<uint16_t>
                 : type == kRecordKeyWord4 ? CompareKeyUnsigned<uint32_t>
                                         : CompareKeyDouble,
                 !(flags & kRecordSortDescending)};
  int64_t n = buf->size / record_size;
  // A text key's copy ends in at least one zero byte, rounded up to 4.
  int64_t copy = type == kRecordKeyString ? (int64_t(key_size) + 1 + 3) / 4 * 4 : key_size;
  int64_t width = int64_t(sizeof(SortEntry)) + copy;
  std::unique_ptr<uint8_t[]> result(new (std::nothrow) uint8_t[size_t(buf->size)]);
  std::unique_ptr<uint8_t[]> entries(width * n <= INT32_MAX ? new (std::nothrow) uint8_t[size_t(width * n)]()
                                                             : nullptr);
  std::unique_ptr<const uint8_t *[]> list(new (std::nothrow) const uint8_t *[size_t(n)]);
  if (!result || !entries || !list) return bds->err = kMsgBinaryHashSortUnableAllocateLockMemory, 0;
  for (int64_t i = 0; i < n; ++i) {
    uint8_t *entry = entries.get() + i * width;
    uint8_t *record = buf->data + i * record_size;
    reinterpret_cast<SortEntry *>(entry)->record = record;
    memcpy(entry + sizeof(SortEntry), record + key_offset, size_t(key_size));
    list[i] = entry + sizeof(SortEntry);
  }
  SortRecords(list.get(), n, order);
  for (int64_t i = 0; i < n; ++i) memcpy(result.get() + i * record_size, RecordOf(list[i]), size_t(record_size));
  int64_t sorted = n * record_size;
  memcpy(result.get() + sorted, buf->data + sorted, size_t(buf->size - sorted));  // the partial record stays
  memcpy(buf->data, result.get(), size_t(buf->size));
  if (sorted > buf->eod) buf->eod = int32_t(sorted);
  return 1;
}
