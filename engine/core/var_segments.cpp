// Variable segments.
#include "engine/core/var_segments.h"
#include <cstring>

namespace {

// A released table of at least `capacity` entries, already clean, or an
// empty record. A call's table costs the same whatever the host's
// capacity: a fresh one (4096 entries of 76 bytes by default) would be
// allocated and cleared whole on every call, a reused one is cleared only
// as far as it was used.
SpareVarTable TakeSpareTable(BDS *bds, uint32_t capacity) {
  // The first spare that is large enough is taken, so a request for 100 entries may get a table of
  // 4096. Its place is emptied at once, so a table has one owner.
  for (SpareVarTable &spare : bds->vars.spare_var_tables) {
    if (spare.table && spare.capacity >= capacity) {
      SpareVarTable taken = spare;
      spare = SpareVarTable{};
      return taken;
    }
  }
  return SpareVarTable{};
}

// Keeps a released table for a later call, its first `used` entries
// cleared; false when there is no room or it cannot be cleared (the caller
// frees it).
bool KeepSpareTable(BDS *bds, const SpareVarTable &table, uint32_t used) {
  for (SpareVarTable &spare : bds->vars.spare_var_tables) {
    if (spare.table) continue;
    // An unused table is already clean. Otherwise it is cleared through the address it is locked
    // at, or locked just for the clearing.
    if (used) {
      auto *entries = table.entries ? table.entries : static_cast<VarEntry *>(GlobalLock(table.table));
      if (!entries) return false;
      memset(entries, 0, SIZE_T(used < table.capacity ? used : table.capacity) * sizeof(VarEntry));
      if (!table.entries) GlobalUnlock(table.table);
    }
    // A table that is still locked is stored with its address, and the next segment to use it
    // inherits the lock.
    spare = table;
    return true;
  }
  return false;
}

// A non-null `entries` means one lock is still held, which has to go before the block is freed.
void FreeTable(const SpareVarTable &table) {
  if (table.entries) GlobalUnlock(table.table);
  GlobalFree(table.table);
}

}  // namespace

void ReleaseSpareVarTables(BDS *bds) {
  for (SpareVarTable &spare : bds->vars.spare_var_tables) {
    if (spare.table) FreeTable(spare);
    spare = SpareVarTable{};
  }
}

int AllocVarSegment(BDS *bds, uint32_t capacity) {
  // Slot 0 is never handed out, which leaves 0 free to mean failure. A slot without a table is
  // free.
  for (int slot = 1; slot < kVarSegments; ++slot) {
    VarSegment &s = bds->vars.var_segments[slot];
    if (s.table) continue;
    SpareVarTable table = TakeSpareTable(bds, capacity);
    if (!table.table) {
      table.table = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, SIZE_T(capacity) * sizeof(VarEntry));
      if (!table.table) return 0;
    }
    // A reused table may still be locked; passing its address on spares EnterVarSegment a
    // GlobalLock.
    bds->vars.held_tables[slot] = HeldVarTable{table.entries ? table.table : nullptr, table.entries};
    bds->vars.var_high_water[slot] = 1;  // entry 0, which the caller sets up
    s.number = uint16_t(slot);
    s.table = table.table;
    // Each allocation takes the next serial, so a later use of the same slot can be told from an
    // earlier one.
    s.serial = bds->vars.segment_serial++;
    s.tick = GetTickCount();
    // Stored in 16 bits, so the capacity must not exceed 65535. For a larger spare this is the
    // size asked for, not the real one.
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
  HeldVarTable &held = bds->vars.held_tables[slot];
  // The held address counts only if it belongs to this very table.
  SpareVarTable table{s.table, held.table == s.table ? held.entries : nullptr, s.capacity};
  // The high-water mark must cover every entry used, or old values would turn up in a later call.
  // Clearing only zeroes bytes, so what the cells own has to be released beforehand.
  if (table.table && !KeepSpareTable(bds, table, bds->vars.var_high_water[slot])) FreeTable(table);
  held = HeldVarTable{};
  bds->vars.var_high_water[slot] = 0;
  s = VarSegment{};
  return 1;
}

void ClearCurrentVarTable(BDS *bds) {
  uint16_t slot = bds->vars.cur_segment < kVarSegments ? bds->vars.cur_segment : 0;
  uint16_t &high_water = bds->vars.var_high_water[slot];
  if (!bds->vars.var_table) return;
  // With a mark of 12, only 12 * 76 = 912 bytes are cleared, whatever the capacity. Strings and
  // other owned parts must be released first, since their offsets are wiped here.
  memset(bds->vars.var_table, 0, SIZE_T(high_water < bds->vars.var_capacity ? high_water : bds->vars.var_capacity) *
                                     sizeof(VarEntry));
  high_water = 0;
  bds->vars.var_count = 0;
}

int EnterVarSegment(BDS *bds, int slot, VarSegmentSave *save) {
  if (slot < 0 || slot >= kVarSegments) return 0;
  // The running count lives in bds, so it is stored with the old segment before cur_segment
  // changes.
  bds->vars.var_segments[bds->vars.cur_segment].count = bds->vars.var_count;
  *save = {bds->vars.cur_segment, bds->vars.var_table_mem, bds->vars.cur_serial, bds->vars.cur_tick,
           bds->vars.var_capacity, bds->vars.var_table, false};
  const VarSegment &s = bds->vars.var_segments[slot];
  bds->vars.cur_segment = uint16_t(slot);
  bds->vars.var_table_mem = s.table;
  bds->vars.cur_serial = s.serial;
  bds->vars.cur_tick = s.tick;
  bds->vars.var_capacity = s.capacity;
  bds->vars.var_count = s.count;
  HeldVarTable &held = bds->vars.held_tables[slot];
  if (s.table && held.table == s.table) {
    bds->vars.var_table = held.entries;
    return 1;
  }
  bds->vars.var_table = s.table ? static_cast<VarEntry *>(GlobalLock(s.table)) : nullptr;
  // Tables of segments above 0 stay locked after their first entry, and later entries reuse the
  // address. Segment 0 is locked for this visit alone and unlocked on leaving.
  if (slot > 0 && bds->vars.var_table) held = HeldVarTable{s.table, bds->vars.var_table};
  else save->unlock_on_leave = bds->vars.var_table != nullptr;
  // If the lock fails, the switch has already been made and LeaveVarSegment must still undo it.
  // After a refused slot number nothing was saved, so there is nothing to leave.
  return bds->vars.var_table != nullptr;
}

int LeaveVarSegment(BDS *bds, const VarSegmentSave *save) {
  bds->vars.var_segments[bds->vars.cur_segment].count = bds->vars.var_count;
  // Unlocks the inner table, so it must come before var_table_mem is set back to the outer one.
  if (save->unlock_on_leave) GlobalUnlock(bds->vars.var_table_mem);
  bds->vars.cur_segment = save->number;
  bds->vars.var_table_mem = save->table;
  bds->vars.cur_serial = save->serial;
  bds->vars.cur_tick = save->tick;
  bds->vars.var_capacity = save->capacity;
  // The count comes from the segment record, where EnterVarSegment stored it, so entering a
  // segment from within itself keeps variables added meanwhile.
  bds->vars.var_count = bds->vars.var_segments[save->number].count;
  if (save->entries) bds->vars.var_table = save->entries;
  else bds->vars.var_table = save->table ? static_cast<VarEntry *>(GlobalLock(save->table)) : nullptr;
  return bds->vars.var_table != nullptr;
}
