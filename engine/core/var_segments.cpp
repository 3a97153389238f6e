// Variable segments.
#include "engine/core/var_segments.h"
#include <cstring>

namespace {

// A released table of at least `capacity` entries, already clean, or null.
// A call's table costs the same whatever the host's capacity: a fresh one
// (4096 entries of 76 bytes by default) would be allocated and cleared
// whole on every call, a reused one is cleared only as far as it was used.
HGLOBAL TakeSpareTable(BDS *bds, uint32_t capacity) {
  for (HGLOBAL &spare : bds->vars.spare_var_tables) {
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
  for (HGLOBAL &spare : bds->vars.spare_var_tables) {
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
  for (HGLOBAL &spare : bds->vars.spare_var_tables) {
    if (spare) GlobalFree(spare);
    spare = nullptr;
  }
}

int AllocVarSegment(BDS *bds, uint32_t capacity) {
  for (int slot = 1; slot < kVarSegments; ++slot) {
    VarSegment &s = bds->vars.var_segments[slot];
    if (s.table) continue;
    HGLOBAL table = TakeSpareTable(bds, capacity);
    if (!table) table = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, SIZE_T(capacity) * sizeof(VarEntry));
    if (!table) return 0;
    bds->vars.var_high_water[slot] = 1;  // entry 0, which the caller sets up
    s.number = uint16_t(slot);
    s.table = table;
    s.serial = bds->vars.segment_serial++;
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
  VarSegment &s = bds->vars.var_segments[slot];
  if (s.table && !KeepSpareTable(bds, s.table, bds->vars.var_high_water[slot])) GlobalFree(s.table);
  bds->vars.var_high_water[slot] = 0;
  s = VarSegment{};
  return 1;
}

int EnterVarSegment(BDS *bds, int slot, VarSegmentSave *save) {
  if (slot < 0 || slot >= kVarSegments) return 0;
  bds->vars.var_segments[bds->vars.cur_segment].count = bds->vars.var_count;
  *save = {bds->vars.cur_segment, bds->vars.var_table_mem, bds->vars.cur_serial, bds->vars.cur_tick,
           bds->vars.var_capacity};
  if (bds->vars.var_table_mem && bds->vars.var_table) GlobalUnlock(bds->vars.var_table_mem);
  const VarSegment &s = bds->vars.var_segments[slot];
  bds->vars.cur_segment = uint16_t(slot);
  bds->vars.var_table_mem = s.table;
  bds->vars.cur_serial = s.serial;
  bds->vars.cur_tick = s.tick;
  bds->vars.var_capacity = s.capacity;
  bds->vars.var_count = s.count;
  bds->vars.var_table = s.table ? static_cast<VarEntry *>(GlobalLock(s.table)) : nullptr;
  return bds->vars.var_table != nullptr;
}

int LeaveVarSegment(BDS *bds, const VarSegmentSave *save) {
  bds->vars.var_segments[bds->vars.cur_segment].count = bds->vars.var_count;
  if (bds->vars.var_table_mem && bds->vars.var_table) GlobalUnlock(bds->vars.var_table_mem);
  bds->vars.cur_segment = save->number;
  bds->vars.var_table_mem = save->table;
  bds->vars.cur_serial = save->serial;
  bds->vars.cur_tick = save->tick;
  bds->vars.var_capacity = save->capacity;
  bds->vars.var_count = bds->vars.var_segments[save->number].count;
  bds->vars.var_table = save->table ? static_cast<VarEntry *>(GlobalLock(save->table)) : nullptr;
  return bds->vars.var_table != nullptr;
}
