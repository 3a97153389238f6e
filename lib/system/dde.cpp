// DDE client state of an instance.
#include "lib/system/system_services.h"
#include <ddeml.h>

void DdeShutdown(BDS *bds) {
  if (bds->res.dde_instance) DdeUninitialize(bds->res.dde_instance);
  bds->res.dde_instance = 0;
  bds->res.dde_active = 0;
}
