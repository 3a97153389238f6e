// Process-wide state shared by every instance of the processor: the module
// handle, the platform flags, the DoDaDllInit busy word and the table that
// lets window and dialog procedures find their instance.
#pragma once
#include <windows.h>
#include <cstdint>
#include "engine/core/bds.h"

struct PlatformFlags {
  bool win9x;         // platform id 1
  bool nt;            // platform id 2
  bool win95;         // 9x 4.0
  bool win95_first;   // first release of Windows 95 (build <= 1000)
  bool win98;         // 9x 4.10
  bool winme;         // 9x 4.90
  bool win98_or_me;
  bool new_shell;     // 9x, or NT 4 and later
  bool win2000_up;    // NT 5 and later
  bool xp_up;         // NT 5.1 and later
  bool vista_up;      // NT 6 and later
  bool win7_up;       // NT 6.1 and later
  bool win8_up;       // NT 6.2 and later
  bool dbcs_enabled;  // double-byte system
  bool win64;         // 32-bit process on 64-bit Windows
  DWORD major, minor, build;
};

constexpr int kDlgPointPairs = 100;
struct DlgPointPair {
  HWND owner;  // 0 = free
  BDS *bds;
};

extern PlatformFlags g_platform;
extern HINSTANCE g_module_instance;  // recorded by DllMain
extern volatile LONG g_init_busy;    // DoDaDllInit lets one caller in at a time
extern bool g_first_init_done;
extern bool g_scramble_ready;
extern DlgPointPair g_dlg_points[kDlgPointPairs];
extern char g_menu_text_popup[200];  // message 730
extern char g_menu_text_item[200];   // message 731
extern volatile int g_pending_math_code;

// The module whose resources hold the string table and dialogs: the DLL, or
// the executable when the engine is linked into a test program.
HINSTANCE ModuleInstance();

// Reads the system version into g_platform (once per process).
void DetectPlatform();

// Finds the instance of a dialog or window by its owner, or registers one.
// request 0 or 2: look up (0 shows a failure box when nothing is found);
// 1: no-op answering 1; any other value: a BDS address to register.
BDS *DlgPointLookup(HWND window, uintptr_t request);
