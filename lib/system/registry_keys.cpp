// The table of registry keys opened by scripts.
#include "lib/system/system_services.h"

void RegKeyTableFree(BDS *) {
  // No key table exists until the registry functions open one.
}
