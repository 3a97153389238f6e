// DLL callbacks: native entry points made for user-defined functions, which
// a DLL called through DllCall may call back. Each callback has a record (a
// moveable block) and a 12-byte thunk that enters the callback executor.
#pragma once
#include <windows.h>
#include <cstdint>
#include "dispatch/host_operations.h"
#include "engine/core/bds.h"

constexpr int32_t kCallbackHandleBase = 29796;  // handle of slot 0; slots 0..511

// Frees the record and thunk of one slot; 1 when it held a callback.
int DllCallbackFree(BDS *bds, int slot);
// Frees every callback; answers how many were freed.
int DllCallbackFreeAll(BDS *bds);

// A DllCall passes callback handle: the thunk's address, with the record
// locked and marked as passed by a call now running on this thread with the
// convention (0 stdcall, 1 cdecl); *record receives its handle for
// EndCallbackArgument. Null with err 1839 (no such callback) or 1588.
void *BeginCallbackArgument(BDS *bds, int32_t handle, int convention, HGLOBAL *record);
void EndCallbackArgument(HGLOBAL record);
