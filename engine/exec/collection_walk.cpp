// ForEach's walk. A script array of one dimension is walked by element
// number, kept in the integer word of the cell that holds it; COM
// collections and VARIANT arrays join here with the COM layer's walk.
#include "engine/exec/collection_walk.h"
#include "com/collections.h"
#include "engine/core/value_cell.h"
#include "engine/errors/message_ids.h"
#include "engine/core/arrays.h"

namespace {

// The one-dimensional array a cell holds, or null.
MyArray *WalkableArray(const ValueCell *cell) {
  if (!(cell->flags & VAL_ARRAY)) return nullptr;
  MyArray *array = LiveArray(cell->text);
  return array && array->ndims == 1 && array->count ? array : nullptr;
}

int StoreElement(BDS *bds, const ValueCell *element, int loop_var) {
  ValueCell *target = &bds->vars.var_table[loop_var].cell;
  ClearValueCell(bds, target, uint32_t(loop_var), CELL_VAR);
  InitValueCell(bds, target, CELL_VAR, 0);
  if (!(element->flags & ~VAL_UNINIT)) {
    target->flags = VAL_UNINIT;  // an element never set: the variable stays named
    return 1;
  }
  return CopyValueCell(bds, element, target, 0, CELL_RAW | COPY_TO_VAR | COPY_DUP_STRINGS | COPY_VARIANT);
}

}  // namespace

int ForEachNext(BDS *bds, ValueCell *collection, int loop_var) {
  MyArray *array = WalkableArray(collection);
  if (!array && IsComCollection(*collection)) return ComForEachNext(bds, collection, loop_var);
  if (!array) {
    bds->error.err = kMsgOleUnablePerformEnumerationSpecifiedObject;
    return 0;
  }
  uint32_t next = uint32_t(collection->integer);
  if (next >= array->count) {
    collection->integer = 0;
    return 0;
  }
  collection->integer = int32_t(next + 1);
  return StoreElement(bds, &array->cells[next], loop_var);
}

int ForEachReset(BDS *bds, ValueCell *collection) {
  if (!WalkableArray(collection)) return IsComCollection(*collection) ? ComForEachReset(bds, collection) : 0;
  collection->integer = 0;
  return 1;
}
