// Calls into native code that a script named, under a guard: a fault raised
// inside (an access violation, an illegal instruction, a division by zero)
// ends the guarded call with its exception code instead of ending the host.
#pragma once
#include <windows.h>
#include <cstddef>
#include <cstdint>

// One native call, as the assembly routine reads and fills it.
struct NativeCall {
  void *entry;             // the function
  const uint32_t *words;   // the argument words, first argument first
  uint32_t count;          // how many
  uint32_t want_float;     // 1: the result is also taken from ST(0)
  uint32_t eax, edx;       // the integer result registers
  double st0;              // the floating-point result, with want_float
  uint32_t sp_before;      // ESP before the pushes
  uint32_t sp_after;       // ESP when the function returned
  DWORD last_error;        // GetLastError read right after the return
};
static_assert(offsetof(NativeCall, want_float) == 12 && offsetof(NativeCall, eax) == 16 &&
                  offsetof(NativeCall, st0) == 24 && offsetof(NativeCall, sp_before) == 32 &&
                  offsetof(NativeCall, sp_after) == 36,
              "NativeCall layout is read by ZylNativeCall");

extern "C" void ZylNativeCall(NativeCall *call);

// Makes the call; 0 when the function returned, else the code of the
// exception that ended it. Guards nest (a callback may make its own calls);
// an exception that the called code handles itself (it registered its own
// frame handler) is left to it.
DWORD GuardedNativeCall(NativeCall *call);

// True when the zero-terminated text at address (units of unit bytes, 1 or
// 2) can be read to its end; *units receives its length.
bool ReadableText(const void *address, int unit, size_t *units);
