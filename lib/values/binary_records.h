// Binary buffers as tables of fixed-size records: an open-addressing hash
// table keyed by a text field (BinaryHashRec) and the in-place record sort
// by a text, unsigned integer or double key (BinarySort).
#pragma once
#include <cstdint>
#include "engine/core/bds.h"

// Sort flags: the key type (the lowest type bit set wins) and the order.
enum : int32_t {
  kRecordKeyString = 0,  // @STRING
  kRecordKeyWord1 = 1,   // @WORD1, unsigned byte
  kRecordKeyWord2 = 2,   // @WORD2, unsigned 16-bit
  kRecordKeyWord4 = 4,   // @WORD4, unsigned 32-bit
  kRecordKeyFloat8 = 8,  // @FLOAT8, IEEE double
  kRecordSortDescending = 16,
};

// The home record of a key among divisor records (0 when divisor is 0),
// the same for keys that differ only in case.
uint32_t HashRecordKey(const char *key, uint32_t divisor);
// BinaryHashRec: the offset of the record that holds key, stored in the
// first empty record probed when no record holds it yet.
int32_t FnBinaryHashRec(BDS *bds, int32_t handle, int32_t record_size, int32_t key_offset, int32_t key_size,
                        const char *key);
// BinarySort: the records over the buffer's whole size sorted by their key: 1.
int FnBinarySort(BDS *bds, int32_t handle, int32_t record_size, int32_t key_offset, int32_t key_size,
                 int32_t flags);
