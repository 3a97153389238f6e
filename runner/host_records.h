// The host's side of an instance: the records a host owns and hands to the
// processor (the BDS block, the variable table, the string heap region with
// its HostHeapInfo), and the start-up and shut-down calls in host order.
// Shared by zylrun and the test hosts.
#pragma once
#include <windows.h>
#include <cstdint>
#include "engine/core/heap.h"

struct HostOptions {
  uint32_t var_capacity = 4096;           // entries of the variable table
  uint32_t heap_reserve = 256u << 20;     // bytes reserved for the string heap
  uint32_t heap_initial = 256u << 10;     // bytes committed at the start
  const char *product = "zylrun";
  HWND window = nullptr;                  // host window; 0 makes a hidden one
  bool engine_object = false;             // run as the embedded script-engine object
};

struct HostInstance {
  HGLOBAL bds = nullptr;        // the processor's instance record
  HGLOBAL var_table = nullptr;  // the host's variable table
  uint8_t *heap = nullptr;      // reserved heap region
  HostHeapInfo heap_info{};     // the record the heap raises as it grows
  HWND window = nullptr;
  bool own_window = false;
  uint32_t bds_size = 0;
  uint32_t var_capacity = 0;
};

// Requests 0, 1, 2 and 3; on failure writes a reason into error (if given)
// and releases what was set up. Answers true when the instance is ready.
bool HostStart(HostInstance &host, const HostOptions &options, char *error = nullptr, size_t size = 0);

// Request 99, then frees the host's blocks. Answers the request's result.
uint32_t HostStop(HostInstance &host);
