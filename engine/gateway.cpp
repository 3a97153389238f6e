// The built-in gateway. Every operation that is not built yet answers the
// one common "not available" error from here.
#include "engine/gateway.h"

int CallBuiltin(BDS *bds, const char *, int, int, int, ExprCell *, ArgFrame *, int, int, uint64_t) {
  bds->err = kErrNotAvailable;
  return 0;
}
