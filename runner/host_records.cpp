// Host side of the start-up protocol.
#include "runner/host_records.h"
#include "engine/core/bds.h"
#include "host/exports.h"
#include <cstdio>

namespace {

// Brings a processor instance up and down from the host's side. HostStart works in a fixed order:
// ask for the record size, initialise the record, begin the run with a window and variable table,
// then attach the string heap. HostInstance gathers each resource as it is obtained, so a failure
// at a later step can hand everything back through Release. Once the instance is initialised, the
// shutdown request must come before Release, which frees the record that request works on.
void Fail(char *error, size_t size, const char *what) {
  if (error && size) snprintf(error, size, "%s", what);
}

HWND MakeHostWindow(const char *title) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "ZylHostWindow";
  RegisterClassA(&wc);  // a second registration fails harmlessly
  // The style lacks WS_VISIBLE and nothing here shows the window, so it stays hidden.
  return CreateWindowExA(0, "ZylHostWindow", title, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                         400, 300, nullptr, nullptr, wc.hInstance, nullptr);
}

// Frees only what is set, so it also suits a half-finished start. A window supplied by the caller
// is left alone, and the final reset makes a second call do nothing.
void Release(HostInstance &host) {
  if (host.heap) VirtualFree(host.heap, 0, MEM_RELEASE);
  if (host.var_table) GlobalFree(host.var_table);
  if (host.bds) GlobalFree(host.bds);
  if (host.own_window && host.window) DestroyWindow(host.window);
  host = HostInstance{};
}

}  // namespace

bool HostStart(HostInstance &host, const HostOptions &options, char *error, size_t size) {
  // Earlier contents are dropped without being freed, so a running instance has to go through
  // HostStop first.
  host = HostInstance{};
  // This first request has no record yet; its answer is the size to allocate for one, and 0 means
  // refusal.
  host.bds_size = DoDaDllInit(nullptr, nullptr, uintptr_t(kInterfaceVersion) << 8, kInitCheckInterface, 0,
                              nullptr, nullptr);
  if (!host.bds_size) return Fail(error, size, "interface check refused"), false;
  host.bds = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, host.bds_size);
  if (!host.bds) return Fail(error, size, "no memory for the instance record"), false;
  if (DoDaDllInit(nullptr, host.bds, 0, kInitInstance, reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr)),
                  options.product, nullptr) != kInitInstanceAnswer) {
    // Initialisation did not succeed, so there is no shutdown request on this path, unlike the
    // later ones.
    Release(host);
    return Fail(error, size, "instance initialisation failed"), false;
  }
  if (options.engine_object) {
    // The host's own word, set once the record has its starting values.
    if (auto *bds = static_cast<BDS *>(GlobalLock(host.bds))) {
      bds->lib.engine_object_mode = 1;
      GlobalUnlock(host.bds);
    }
  }

  host.window = options.window;
  if (!host.window) {
    host.window = MakeHostWindow(options.product);
    // Marks the window as ours, which is what allows Release to destroy it.
    host.own_window = true;
  }
  host.var_capacity = options.var_capacity;
  host.var_table = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, SIZE_T(options.var_capacity) * sizeof(VarEntry));
  if (!host.var_table ||
      !DoDaDllInit(host.window, host.bds, reinterpret_cast<uintptr_t>(host.var_table), kInitBeginRun,
                   options.var_capacity, options.product, const_cast<char *>(options.product))) {
    DoDaDllInit(nullptr, host.bds, 0, kInitShutdown, 0, nullptr, nullptr);
    Release(host);
    return Fail(error, size, "the run could not begin"), false;
  }

  // Reserving the whole range first lets the heap grow without moving. By default 256 MB of
  // addresses are reserved and only the first 256 KB get memory.
  host.heap = static_cast<uint8_t *>(VirtualAlloc(nullptr, options.heap_reserve, MEM_RESERVE, PAGE_READWRITE));
  if (!host.heap || !VirtualAlloc(host.heap, options.heap_initial, MEM_COMMIT, PAGE_READWRITE)) {
    DoDaDllInit(nullptr, host.bds, 0, kInitShutdown, 0, nullptr, nullptr);
    Release(host);
    return Fail(error, size, "no memory for the string heap"), false;
  }
  host.heap_info.reserved0 = 0x5A594C48;  // non-zero first byte: the record is present
  host.heap_info.last_commit = host.heap;
  host.heap_info.committed = options.heap_initial;
  // The record must be filled in before this call. The heap raises it as it grows, so host should
  // stay at its address until HostStop.
  if (!DoDaDllInit(nullptr, host.bds, reinterpret_cast<uintptr_t>(host.heap), kInitAttachHeap,
                   options.heap_initial, nullptr, &host.heap_info)) {
    DoDaDllInit(nullptr, host.bds, 0, kInitShutdown, 0, nullptr, nullptr);
    Release(host);
    return Fail(error, size, "the string heap could not be attached"), false;
  }
  return true;
}

uint32_t HostStop(HostInstance &host) {
  // Release clears bds, so stopping twice, or after a failed start, simply answers 0.
  if (!host.bds) return 0;
  uint32_t answer = DoDaDllInit(nullptr, host.bds, 0, kInitShutdown, 0, nullptr, nullptr);
  Release(host);
  return answer;
}
