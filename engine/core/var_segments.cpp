// Variable segments.
#include "engine/core/var_segments.h"

int AllocVarSegment(BDS *bds, uint32_t capacity) {
  for (int slot = 1; slot < kVarSegments; ++slot) {
    VarSegment &s = bds->var_segments[slot];
    if (s.table) continue;
    HGLOBAL table = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, SIZE_T(capacity) * sizeof(VarEntry));
    if (!table) return 0;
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
  if (s.table) GlobalFree(s.table);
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
