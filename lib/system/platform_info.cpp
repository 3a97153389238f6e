// Platform probes: the platform code, version fields, the system text of
// WinSysInfo, the WOW64 redirection switch, the 64-bit test of a window's
// process and the elevation level.
#include "lib/system/probes.h"
#include <cstdio>
#include "engine/core/process_state.h"
#include "engine/core/result_cell.h"

namespace {

// OSVERSIONINFOA and the longer OSVERSIONINFOEXA begin with the same fields, so one cast serves
// both; the size stored first tells the system which of the two it has to fill.
template <class Record>
bool ReadVersion(Record *record) {
  record->dwOSVersionInfoSize = sizeof *record;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  return GetVersionExA(reinterpret_cast<OSVERSIONINFOA *>(record)) != FALSE;
#pragma GCC diagnostic pop
}

// An entry of KERNEL32 that older systems lack, looked up at each call.
FARPROC Kernel32Entry(const char *name) {
  HMODULE kernel = GetModuleHandleA("KERNEL32.DLL");
  // GetModuleHandleA adds no reference, so there is no handle to release here. A missing entry
  // gives null, which callers test before they call.
  return kernel ? GetProcAddress(kernel, name) : nullptr;
}

template <class Fn>
Fn Kernel32Function(const char *name) {
  // The step through void * avoids a compiler warning about casting between unrelated function
  // types; a null entry stays null.
  return reinterpret_cast<Fn>(reinterpret_cast<void *>(Kernel32Entry(name)));
}

}  // namespace

int GetPlatformCode() {
  OSVERSIONINFOA version{};
  if (!ReadVersion(&version)) return PLATFORM_OTHER;
  switch (version.dwPlatformId) {
    case VER_PLATFORM_WIN32_WINDOWS: return PLATFORM_9X;
    case VER_PLATFORM_WIN32_NT: return PLATFORM_NT;
    case VER_PLATFORM_WIN32s: return PLATFORM_WIN32S;
    default: return PLATFORM_OTHER;
  }
}

intptr_t Wow64FsRedirection(BDS *, const char *request, intptr_t old_value) {
  if (!g_platform.win64 || !request) return -1;
  if (!lstrcmpiA(request, "Disable")) {
    typedef BOOL(WINAPI * DisableFn)(PVOID *);
    auto disable = Kernel32Function<DisableFn>("Wow64DisableWow64FsRedirection");
    PVOID old = nullptr;
    if (!disable || !disable(&old)) return -1;
    // The old value is opaque and may be 0, so a caller has to compare the answer with -1 and must
    // not take 0 for a failure.
    return intptr_t(old);
  }
  if (!lstrcmpiA(request, "Revert")) {
    typedef BOOL(WINAPI * RevertFn)(PVOID);
    auto revert = Kernel32Function<RevertFn>("Wow64RevertWow64FsRedirection");
    if (!revert) return -1;
    BOOL done = revert(reinterpret_cast<PVOID>(old_value));
    return done ? intptr_t(done) : -1;
  }
  return -1;
}

int IsWindowProcess64Bit(HWND window) {
  typedef BOOL(WINAPI * IsWow64Fn)(HANDLE, PBOOL);
  auto is_wow64 = Kernel32Function<IsWow64Fn>("IsWow64Process");
  // Without the win64 test, a program on 32-bit Windows would be counted as 64-bit, because
  // IsWow64Process answers FALSE there too.
  if (!g_platform.win64 || !is_wow64) return 0;
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (!pid) return 0;
  // The limited right exists from Vista on and is granted for more processes than the full query
  // right, which older systems need.
  DWORD access = g_platform.vista_up ? PROCESS_QUERY_LIMITED_INFORMATION : PROCESS_QUERY_INFORMATION;
  HANDLE process = OpenProcess(access, FALSE, pid);
  if (!process) return 0;
  BOOL wow = TRUE;
  BOOL asked = is_wow64(process, &wow);
  CloseHandle(process);
  return asked && !wow ? 1 : 0;
}

int FnWinSysInfo(BDS *bds, ExprCell *result) {
  char name[MAX_COMPUTERNAME_LENGTH + 1] = "";
  DWORD size = sizeof name;
  // A failed lookup leaves the first field empty but keeps its TAB, so the other fields stay in
  // their places.
  if (!GetComputerNameA(name, &size)) name[0] = 0;
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  // The eight numbers need at most 65 digits (three of 5, five of 10) and 8 TABs, 73 characters in
  // all, so 120 extra is enough and snprintf returns the real length.
  char text[MAX_COMPUTERNAME_LENGTH + 120];
  int length = snprintf(text, sizeof text, "%s\t%u\t%lu\t%lu\t%lu\t%lu\t%lu\t%u\t%u", name,
                        unsigned(info.wProcessorArchitecture), info.dwPageSize, info.dwActiveProcessorMask,
                        info.dwNumberOfProcessors, info.dwProcessorType, info.dwAllocationGranularity,
                        unsigned(info.wProcessorLevel), unsigned(info.wProcessorRevision));
  return SetTextResult(bds, result, text, uint32_t(length));
}

// Only requests 6 to 9 write a number; any other leaves the result cell as it was and still
// answers 1.
int WinVersionField(BDS *bds, ExprCell *result, int request) {
  OSVERSIONINFOEXA version{};
  if (!ReadVersion(&version)) return SetTextResult(bds, result, "", 0);
  switch (request) {
    case 6: SetIntResult(result, version.wServicePackMajor); break;
    case 7: SetIntResult(result, version.wServicePackMinor); break;
    case 8: SetIntResult(result, version.wSuiteMask); break;
    case 9: SetIntResult(result, version.wProductType); break;
    default: break;
  }
  return 1;
}

int FnUacElevationLevel() {
  if (!g_platform.vista_up) return 0;
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return 1;
  TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
  DWORD size = 0;
  BOOL read = GetTokenInformation(token, TokenElevationType, &type, sizeof type, &size);
  CloseHandle(token);
  // A token that cannot be read gives the same answer as the default elevation type, so 1 does not
  // prove that the query worked.
  if (!read) return 1;
  switch (type) {
    case TokenElevationTypeFull: return 2;
    case TokenElevationTypeLimited: return 3;
    default: return 1;
  }
}
