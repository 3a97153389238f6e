// DDE client state of an instance.
#include "lib/system/system_services.h"
#include <ddeml.h>

void DdeShutdown(BDS *bds) {
  if (bds->dde_instance) DdeUninitialize(bds->dde_instance);
  bds->dde_instance = 0;
  bds->dde_active = 0;
}
