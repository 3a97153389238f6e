// Definitions of user-defined functions and subroutines.
#include "engine/exec/udf.h"
#include "engine/lex/line_cache.h"
#include <cstring>

namespace {

// Function records live in blocks that stay locked, so udf_ptrs can hold plain addresses into
// them. A header is parsed straight into the record passed in, after a check against the names
// already defined. Freeing releases the bodies first, because their handles are stored in the
// blocks.
constexpr int kNameMax = 30;

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }
const char *SkipBlanks(const char *p) {
  while (IsBlank(*p)) ++p;
  return p;
}

// Copies a name that ends at one of `stops` (or the end); 0 when it is empty
// or longer than 30 characters.
const char *ReadName(const char *p, const char *stops, char *out) {
  int n = 0;
  while (*p && !IsBlank(*p) && !strchr(stops, *p)) {
    // Tested before the store: 30 characters pass, a 31st refuses the name, and the closing zero
    // still fits in 31 bytes.
    if (n == kNameMax) return nullptr;
    out[n++] = *p++;
  }
  out[n] = 0;
  return n ? p : nullptr;
}

}  // namespace

int AllocUdfSlot(BDS *bds, int index) {
  if (index < 0 || index >= kUdfMax) return 0;
  int block = index / kUdfPerBlock;
  // Blocks are added in order without gaps. With 16 records per block and udf_last_block at -1,
  // index 40 allocates blocks 0, 1 and 2 and then takes record 8 of block 2.
  while (block > bds->funcs.udf_last_block) {
    int next = bds->funcs.udf_last_block + 1;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kUdfPerBlock * sizeof(UdfEntry));
    if (!h) return 0;
    if (!GlobalLock(h)) {
      GlobalFree(h);
      return 0;
    }
    bds->funcs.udf_blocks[next] = h;  // kept locked for the life of the instance
    bds->funcs.udf_last_block = next;
  }
  // The block stays locked, so its address is stable.
  auto *records = static_cast<UdfEntry *>(GlobalLock(bds->funcs.udf_blocks[block]));
  // Undoes only the lock taken just above; the one from allocation remains until
  // FreeUserFunctions.
  GlobalUnlock(bds->funcs.udf_blocks[block]);
  bds->funcs.udf_ptrs[index] = records + index % kUdfPerBlock;
  return 1;
}

int DefineUdf(BDS *bds, const char *header, UdfEntry *record) {
  char name[kNameMax + 1];
  const char *p = ReadName(SkipBlanks(header), "(", name);
  if (!p) return 0;
  CharLowerA(name);
  bds->funcs.udf_skip_definition = 0;
  for (uint32_t i = 0; i < bds->funcs.udf_count; ++i) {
    UdfEntry *other = UdfRecord(bds, int(i));
    // Both names are lower case by now, so the match ignores case. A duplicate returns before its
    // parameters are read and leaves the record untouched.
    if (other && other != record && strcmp(other->name, name) == 0) {
      bds->funcs.udf_skip_definition = 1;
      return 1;
    }
  }
  // From here a return of 0 can leave the record partly filled; the counts are set only once the
  // whole header has passed.
  strcpy(record->name, name);
  p = SkipBlanks(p);
  if (*p != '(') return 0;
  memset(record->params, 0, sizeof record->params);
  int count = 0;
  p = SkipBlanks(p + 1);
  if (*p == ')') {
    ++p;
  } else {
    for (;;) {
      if (count == 16) return 0;
      p = ReadName(p, "),", record->params[count]);
      // An empty name fails too, so "f(a,)" is refused.
      if (!p) return 0;
      ++count;
      p = SkipBlanks(p);
      if (*p == ')') {
        ++p;
        break;
      }
      if (*p != ',') return 0;
      p = SkipBlanks(p + 1);
    }
  }
  p = SkipBlanks(p);
  if (*p && *p != ';') return 0;
  record->param_count = int16_t(count);
  record->name_length = int16_t(strlen(name));
  return 1;
}

void FreeUserFunctions(BDS *bds) {
  bool any_block = false;
  for (auto block : bds->funcs.udf_blocks) any_block |= block != nullptr;
  if (!any_block) return;
  for (uint32_t i = 0; i < bds->funcs.udf_count && i < uint32_t(kUdfMax); ++i) {
    auto *entry = static_cast<UdfEntry *>(bds->funcs.udf_ptrs[i]);
    if (entry && entry->body) {
      // A non-null body_text means the body is still locked.
      if (entry->body_text) GlobalUnlock(entry->body);
      entry->body_text = nullptr;
      GlobalFree(entry->body);
      entry->body = nullptr;
    }
  }
  for (int i = 0; i <= bds->funcs.udf_last_block && i < kUdfBlocks; ++i) {
    if (bds->funcs.udf_blocks[i]) {
      GlobalUnlock(bds->funcs.udf_blocks[i]);
      GlobalFree(bds->funcs.udf_blocks[i]);
    }
    bds->funcs.udf_blocks[i] = nullptr;
  }
  memset(bds->funcs.udf_ptrs, 0, sizeof bds->funcs.udf_ptrs);
  bds->funcs.udf_count = 0;
  // The next AllocUdfSlot then starts again at block 0.
  bds->funcs.udf_last_block = -1;
  KeywordTablesChanged(bds);
}
