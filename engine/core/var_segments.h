// Variable segments: the host's variable table (slot 0) and one table per
// active user-defined function call, each stamped so that variable pointers
// can tell a live scope from a dead one.
#pragma once
#include "engine/core/bds.h"
#include "engine/errors/message_ids.h"

struct VarSegmentSave {
  uint16_t number;
  HGLOBAL table;
  uint32_t serial;
  uint32_t tick;
  uint16_t capacity;
  VarEntry *entries;     // the table left, still locked: the way back takes no lock
  bool unlock_on_leave;  // the table entered was locked for this entering only
};

// A table of `capacity` entries in the first free slot 1..100: the slot
// number, or 0 when none is free or memory fails.
int AllocVarSegment(BDS *bds, uint32_t capacity);
// Frees the table of slot 1..100 and clears the slot; 0 for other slots.
// A few released tables are kept for the next calls, their entries up to
// the slot's high-water mark cleared.
int FreeVarSegment(BDS *bds, int slot);
// Clears the current table's entries up to its high-water mark, which
// drops to 0, so that the segment's table is released without clearing
// (its variables released before).
void ClearCurrentVarTable(BDS *bds);
// Frees the tables kept for reuse (at the end of a run).
void ReleaseSpareVarTables(BDS *bds);
// Makes the slot current (its table into var_table) and fills save with
// the segment to go back to, whose table stays locked meanwhile. A function
// call's table, once entered, stays locked until its slot is freed (and
// while it waits as a spare), so calls, their returns and the calls that
// reuse it take no lock; the host's table is locked for the entering only.
// 1 when the table could be locked.
int EnterVarSegment(BDS *bds, int slot, VarSegmentSave *save);
// Makes the saved segment current again (unlocking the table left when it
// was locked for the entering only); 1 when its table is at hand.
int LeaveVarSegment(BDS *bds, const VarSegmentSave *save);

// Runs body (answering 1 or 0) with segment `slot` current, entering and
// leaving it when it is another one: 3815 when it cannot be entered, 3816
// when the caller's segment cannot be made current again. Answers body's
// answer, or 0 then.
template <typename Body>
int RunInSegment(BDS *bds, int slot, Body body) {
  if (slot == bds->vars.cur_segment) return body();
  VarSegmentSave save;
  if (!EnterVarSegment(bds, slot, &save)) {
    // A table that could not be locked still made the slot current.
    if (bds->vars.cur_segment == slot) LeaveVarSegment(bds, &save);
    bds->error.err = kMsgUnableAccessVariableViaPointer;
    return 0;
  }
  int result = body();
  if (!LeaveVarSegment(bds, &save)) {
    bds->error.err = kMsgErrorAccessingVariableTable;
    return 0;
  }
  return result;
}
