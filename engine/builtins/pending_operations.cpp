// The least forms of the operations whose libraries are not built yet; see
// pending_operations.h.
#include "engine/builtins/pending_operations.h"
#include "engine/builtins/gateway.h"
#include "engine/errors/message_ids.h"

int NotAvailable(BDS *bds) {
  bds->error.err = kMsgFunctionNotAvailableProduct;
  return 0;
}

#define ZYL_DEFINE_PENDING(ret, name, ...) \
  ret name(BDS *bds, ##__VA_ARGS__) { return NotAvailableAs<ret>(bds); }
ZYL_PENDING_OPERATIONS(ZYL_DEFINE_PENDING)
#undef ZYL_DEFINE_PENDING
