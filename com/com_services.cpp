// The release of a cell's VARIANT.
#include "com/com_services.h"
#include "com/value_variant.h"

void ReleaseCellVariant(BDS *, ValueCell *cell) {
  if (!(cell->flags & VAL_VARIANT)) return;
  ReleaseValueVariant(cell->flags, &cell->variant);
  cell->flags &= ~(VAL_VARIANT | VAL_COMOBJ);
}
