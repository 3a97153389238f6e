// DllLoad, DllFree, DllCall and DllCallCdecl: scripts load DLLs and call
// their exported functions with typed native arguments.
#pragma once
#include "dispatch/host_operations.h"
#include "engine/core/bds.h"

constexpr int kDllLoadSlots = 10;  // modules DllLoad keeps at once


