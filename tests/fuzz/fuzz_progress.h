// The record a fuzz child shares with its parent (a named file mapping): which
// script it runs and since when, so that the parent can tell which script
// crashed or hung, and the child's counts of outcomes.
#pragma once
#include <windows.h>
#include <cstdint>
#include <cstdio>

constexpr int kErrorSlots = 10000;  // outcome counts by error number

struct FuzzProgress {
  volatile LONG ready;          // 1 once the child's instance is set up
  volatile LONG index;          // the script being run, or the last one run
  volatile LONG running;        // 1 while ProcessDaBatBuffer runs it
  volatile DWORD started;       // GetTickCount when it started
  volatile LONG finished;       // scripts finished by this child
  volatile LONG cancelled;      // scripts stopped by the soft time bound
  volatile uint32_t window;     // the child's host window
  volatile LONG max_ms;         // the longest run so far
  volatile LONG errors[kErrorSlots];  // scripts ended by each error number (0: none)
};

// The mapping's name for one child slot of a parent.
inline void FuzzProgressName(char *out, size_t size, DWORD parent, int slot) {
  snprintf(out, size, "Local\\zylfuzz-%lu-%d", static_cast<unsigned long>(parent), slot);
}
