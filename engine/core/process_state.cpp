// Process-wide state and platform detection.
#include "engine/core/process_state.h"

// Defines the process-wide variables and derives the platform flags from the system version.
// DetectPlatform builds the flags in a local copy and stores it as its last step, so code that
// reads g_platform before that call finds every flag false. ModuleInstance falls back to the
// executable's handle while no module is recorded.
PlatformFlags g_platform;
HINSTANCE g_module_instance;
volatile LONG g_init_busy;
bool g_first_init_done;
bool g_scramble_ready;
DlgPointPair g_dlg_points[kDlgPointPairs];
char g_menu_text_popup[200];
char g_menu_text_item[200];
volatile int g_pending_math_code;

HINSTANCE ModuleInstance() {
  return g_module_instance ? g_module_instance : GetModuleHandleA(nullptr);
}

void DetectPlatform() {
  PlatformFlags f{};
  OSVERSIONINFOA vi{};
  vi.dwOSVersionInfoSize = sizeof vi;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  GetVersionExA(&vi);
#pragma GCC diagnostic pop
  f.major = vi.dwMajorVersion;
  f.minor = vi.dwMinorVersion;
  // On 9x the high word repeats the major and minor version; only the low word is the build
  // number.
  f.build = vi.dwBuildNumber & 0xFFFF;
  if (vi.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) {
    f.win9x = true;
    if (f.major == 4) {
      if (f.minor == 0) {
        f.win95 = true;
        f.win95_first = f.build <= 1000;
      } else if (f.minor == 10) {
        f.win98 = true;
      } else if (f.minor == 90) {
        f.winme = true;
      }
      f.win98_or_me = f.win98 || f.winme;
    }
  } else if (vi.dwPlatformId == VER_PLATFORM_WIN32_NT) {
    f.nt = true;
  }
  f.new_shell = f.win9x || (f.nt && f.major >= 4);
  if (f.nt) {
    f.win2000_up = f.major >= 5;
    f.xp_up = f.major > 5 || (f.major == 5 && f.minor >= 1);
    f.vista_up = f.major >= 6;
    f.win7_up = f.major > 6 || (f.major == 6 && f.minor >= 1);
    f.win8_up = f.major > 6 || (f.major == 6 && f.minor >= 2);
  }
  f.dbcs_enabled = GetSystemMetrics(SM_DBCSENABLED) != 0;
  if (f.win2000_up) {
    typedef BOOL(WINAPI * IsWow64Fn)(HANDLE, PBOOL);
    // Looked up at run time because older systems do not export it, and a static import would keep
    // the module from loading there.
    auto fn = reinterpret_cast<IsWow64Fn>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("KERNEL32.DLL"), "IsWow64Process")));
    BOOL wow = FALSE;
    if (fn && fn(GetCurrentProcess(), &wow)) f.win64 = wow != FALSE;
  }
  g_platform = f;
}
