// Built-ins that the host layer carries out (it owns the extender DLLs): the
// dispatchers call them by these declarations, host/ defines them.
#pragma once
#include <cstdint>
#include "engine/core/bds.h"

// AddExtender(file [, required version [, third]]): 1, or 0 with err.
int FnAddExtender(BDS *bds, const char *file, int32_t required, const char *third, int given);
