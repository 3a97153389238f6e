// Variable segments.
#include "engine/core/var_segments.h"
#include <cstring>

namespace {

// A released table of at least `capacity` entries, already clean, or null.
// A call's table costs the same whatever the host's capacity: a fresh one
// (4096 entries of 76 bytes by default) would be allocated and cleared
// whole on every call, a reused one is cleared only as far as it was used.
HGLOBAL TakeSpareTable(BDS *bds, uint32_t capacity) {
  for (HGLOBAL &spare : bds->spare_var_tables) {
    if (spare && GlobalSize(spare) >= SIZE_T(capacity) * sizeof(VarEntry)) {
      HGLOBAL table = spare;
      spare = nullptr;
      return table;
    }
  }
  return nullptr;
}

// Keeps a released table for a later call, its first `used` entries
// cleared; false when there is no room (the caller frees it).
bool KeepSpareTable(BDS *bds, HGLOBAL table, uint32_t used) {
  for (HGLOBAL &spare : bds->spare_var_tables) {
    if (spare) continue;
    auto *entries = static_cast<VarEntry *>(GlobalLock(table));
    if (!entries) return false;
    uint32_t room = uint32_t(GlobalSize(table) / sizeof(VarEntry));
    memset(entries, 0, SIZE_T(used < room ? used : room) * sizeof(VarEntry));
    GlobalUnlock(table);
    spare = table;
    return true;
  }
  return false;
}

}  // namespace

void ReleaseSpareVarTables(BDS *bds) {
  for (HGLOBAL &spare : bds->spare_var_tables) {
    if (spare) GlobalFree(spare);
    spare = nullptr;
  }
}

int AllocVarSegment(BDS *bds, uint32_t capacity) {
  for (int slot = 1; slot < kVarSegments; ++slot) {
    VarSegment &s = bds->var_segments[slot];
    if (s.table) continue;
    HGLOBAL table = TakeSpareTable(bds, capacity);
    if (!table) table = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, SIZE_T(capacity) * sizeof(VarEntry));
    if (!table) return 0;
    bds->var_high_water[slot] = 1;  // entry 0, which the caller sets up
    s.number = uint16_t(slot);
    s.table = table;
    s.serial = bds->segment_serial++;
    s.tick = GetTickCount();
    s.capacity = uint16_t(capacity);
    s.count = 0;
    s.last_assigned = -1;
    return slot;
  }
  return 0;
}

int FreeVarSegment(BDS *bds, int slot) {
  if (slot < 1 || slot >= kVarSegments) return 0;
  VarSegment &s = bds->var_segments[slot];
  if (s.table && !KeepSpareTable(bds, s.table, bds->var_high_water[slot])) GlobalFree(s.table);
  bds->var_high_water[slot] = 0;
  s = VarSegment{};
  return 1;
}

int EnterVarSegment(BDS *bds, int slot, VarSegmentSave *save) {
  if (slot < 0 || slot >= kVarSegments) return 0;
  bds->var_segments[bds->cur_segment].count = bds->var_count;
  *save = {bds->cur_segment, bds->var_table_mem, bds->cur_serial, bds->cur_tick, bds->var_capacity};
  if (bds->var_table_mem && bds->var_table) GlobalUnlock(bds->var_table_mem);
  const VarSegment &s = bds->var_segments[slot];
  bds->cur_segment = uint16_t(slot);
  bds->var_table_mem = s.table;
  bds->cur_serial = s.serial;
  bds->cur_tick = s.tick;
  bds->var_capacity = s.capacity;
  bds->var_count = s.count;
  bds->var_table = s.table ? static_cast<VarEntry *>(GlobalLock(s.table)) : nullptr;
  return bds->var_table != nullptr;
}

int LeaveVarSegment(BDS *bds, const VarSegmentSave *save) {
  bds->var_segments[bds->cur_segment].count = bds->var_count;
  if (bds->var_table_mem && bds->var_table) GlobalUnlock(bds->var_table_mem);
  bds->cur_segment = save->number;
  bds->var_table_mem = save->table;
  bds->cur_serial = save->serial;
  bds->cur_tick = save->tick;
  bds->var_capacity = save->capacity;
  bds->var_count = bds->var_segments[save->number].count;
  bds->var_table = save->table ? static_cast<VarEntry *>(GlobalLock(save->table)) : nullptr;
  return bds->var_table != nullptr;
}
