// Variable segments.
#include "engine/core/var_segments.h"

int AllocVarSegment(BDS *bds, uint32_t capacity) {
  for (int slot = 1; slot < kVarSegments; ++slot) {
    VarSegment &s = bds->vars.var_segments[slot];
    if (s.table) continue;
    HGLOBAL table = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, SIZE_T(capacity) * sizeof(VarEntry));
    if (!table) return 0;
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
  if (s.table) GlobalFree(s.table);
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
