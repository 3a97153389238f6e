/*
 * Refuses a call through err, because 0 alone can be a valid answer.
 */
#include "dispatch/not_available.h"
#include "engine/errors/message_ids.h"

int NotAvailable(BDS *bds) {
  bds->error.err = kMsgFunctionNotAvailableProduct;
  return 0;
}
