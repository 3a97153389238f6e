// Built-ins of the dispatchers: values of the system, and the calls that
// arrange icons and log off.
#include "lib/system/inline_system.h"
#include <cstdio>
#include "engine/errors/message_ids.h"
#include "engine/core/process_state.h"
#include "engine/core/result_cell.h"
#include "lib/system/probes.h"

namespace {

constexpr DWORD kReasonPlannedMaintenance = 0x80040001;  // SHTDN_REASON_FLAG_PLANNED | application maintenance
constexpr int kShowSounds = 70;              // the show-sounds setting instead of metric 70

// Colours of the display: the device's own count when it has at most 16,
// else as many as its bits allow.
int32_t DisplayColours() {
  HDC screen = GetDC(nullptr);
  if (!screen) return 0;
  int colours = GetDeviceCaps(screen, NUMCOLORS);
  int bits = GetDeviceCaps(screen, BITSPIXEL);
  int planes = GetDeviceCaps(screen, PLANES);
  ReleaseDC(nullptr, screen);
  // Deeper displays report -1 here, which the lower bound sends on to the calculation from the
  // bits.
  if (colours > 0 && colours <= 16) return colours;
  // A shift by 31 or more would leave the range of int32_t, so the count stops at its maximum. One
  // plane of 24 bits gives 16777216; one of 32 bits gives 2147483647.
  if (bits > 30) return 2147483647;
  return int32_t(uint32_t(planes) << bits);
}

bool ReadVersion(OSVERSIONINFOA *version) {
  // GetVersionExA reads this size to know which structure it was given, and fails when it is not
  // set.
  version->dwOSVersionInfoSize = sizeof *version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  return GetVersionExA(version) != FALSE;
#pragma GCC diagnostic pop
}

}  // namespace

BOOL(WINAPI *g_exit_windows)(UINT, DWORD) = ExitWindowsEx;

int BuiltinDosVersion(int32_t n) { return int(n ? g_platform.major : g_platform.minor); }

int BuiltinIconArrange() {
  ArrangeIconicWindows(GetDesktopWindow());
  return 0;
}

int BuiltinWinMetrics(BDS *bds, ExprCell *result, int32_t n) {
  // The low word is the base width and the high word the base height. A dialog unit is a quarter
  // of the width and an eighth of the height, so 8 by 16 gives 2.0 for both -6 and -5.
  LONG units = GetDialogBaseUnits();
  switch (n) {
    case -7: SetIntResult(result, g_platform.win64 ? 2 : 0); break;
    case -6: SetFloatResult(result, LOWORD(units) * 0.25); break;
    case -5: SetFloatResult(result, HIWORD(units) * 0.125); break;
    case -4: SetIntResult(result, GetPlatformCode()); break;
    case -3: SetIntResult(result, 1); break;
    case -2: SetIntResult(result, 2); break;
    case -1: SetIntResult(result, DisplayColours()); break;
    case kShowSounds: {
      BOOL on = FALSE;
      SetIntResult(result, SystemParametersInfoA(SPI_GETSHOWSOUNDS, 0, &on, 0) ? on : 0);
      break;
    }
    default:
      // Codes -7 to -1 have their cases above, so what passes this test is 0 or more and goes to
      // the system as a metric index.
      if (n < -7) {
        bds->error.err = kMsgWinMetricsInvalidCode;
        return 0;
      }
      // The low 16 bits alone count: 65536 asks for metric 0.
      SetIntResult(result, GetSystemMetrics(int(n & 0xFFFF)));
  }
  return 1;
}

int BuiltinWinVersion(BDS *bds, ExprCell *result, int32_t n) {
  // Levels 6 to 9 are answered by WinVersionField, before the version is read here.
  if (n >= 6 && n <= 9) return WinVersionField(bds, result, n);
  // Zeroed first, so that a failed read answers zeros or an empty text rather than stray memory.
  OSVERSIONINFOA version{};
  ReadVersion(&version);
  switch (n) {
    case 0: SetIntResult(result, int32_t(version.dwMinorVersion)); break;
    case 1: SetIntResult(result, int32_t(version.dwMajorVersion)); break;
    case 2: {
      DWORD build = version.dwBuildNumber;
      // On the Windows 95 family the high word of the build number repeats the major and minor
      // version, so it is masked off.
      if (version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) build &= 0xFFFF;
      SetIntResult(result, int32_t(build));
      break;
    }
    case 3: {
      const char *pack = version.szCSDVersion;
      while (*pack == ' ') ++pack;
      return SetTextResult(bds, result, pack);
    }
    case 4: SetIntResult(result, GetPlatformCode()); break;
    case 5: {
      char text[40];
      // Platform, major and minor: platform 2 with version 10.0 gives "2-10-0".
      snprintf(text, sizeof text, "%d-%d-%d", int(version.dwPlatformId), int(version.dwMajorVersion),
               int(version.dwMinorVersion));
      return SetTextResult(bds, result, text);
    }
    // A 32-bit system answers 1 here, but 0 for WinMetrics code -7.
    case 10: SetIntResult(result, g_platform.win64 ? 2 : 1); break;
    default:
      bds->error.err = kMsgWinVersionInvalidLevel;
      return 0;
  }
  return 1;
}

int BuiltinEndSession(BDS *bds) {
  // A true answer means the log-off has been started, not finished, so the code below still runs.
  // On a refusal the flags stay as they are, the script goes on and gets 0.
  BOOL done = g_exit_windows(EWX_LOGOFF, kReasonPlannedMaintenance);
  if (done) {
    // The run ends after this line, without the termination box.
    bds->error.cancel_flag = 1;
    bds->error.break_key_hit = 1;
    bds->error.cancel_notify = 0;
  }
  return int(done);
}
