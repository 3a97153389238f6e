// The computer's names, the network providers, and the process search by
// name or id: the terminal-session list when asked for the current session,
// else the performance data, and the process snapshot when neither road can
// see a process (as on systems that serve an empty counter set).
#include "lib/system/system_info.h"
#include <tlhelp32.h>
#include <wtsapi32.h>
#include <cstring>
#include <string>
#include "engine/core/number_text.h"
#include "engine/core/process_state.h"
#include "engine/core/result_cell.h"
#include "engine/errors/error_info.h"
#include "engine/errors/message_ids.h"
#include "lib/files/file_paths.h"
#include "lib/system/window_lookup.h"
#include "lib/values/text_result.h"

namespace {

constexpr int kNameRoom = 2050;

int Record(BDS *bds, const char *step, DWORD code, int answer) {
  SaveLastError(bds, long(code), step, 0);
  return answer;
}

// What a process must be to match: its id, or its base name (and the
// extension when one was given).
struct Wanted {
  bool by_id;
  DWORD pid;
  char base[kSplitPartChars];
  char extension[kSplitPartChars];
  char full[2 * kSplitPartChars];
  DWORD found;
};

// A process's own name ("name.exe" or "name") against the wanted one.
bool NameMatches(const Wanted &w, const char *process_name) {
  const char *name = process_name;
  if (const char *slash = strrchr(name, '\\')) name = slash + 1;
  char base[kSplitPartChars], extension[kSplitPartChars];
  SplitPath(name, nullptr, nullptr, base, extension);
  if (lstrcmpiA(base, w.base)) return false;
  return !w.extension[0] || !extension[0] || !lstrcmpiA(extension, w.extension);
}

bool Matches(const Wanted &w, DWORD pid, const char *name) {
  return w.by_id ? pid == w.pid : NameMatches(w, name);
}

typedef BOOL(WINAPI *EnumerateFn)(HANDLE, DWORD, DWORD, PWTS_PROCESS_INFOA *, DWORD *);
typedef void(WINAPI *FreeFn)(PVOID);
typedef BOOL(WINAPI *QueryFn)(HANDLE, DWORD, WTS_INFO_CLASS, LPSTR *, DWORD *);

// 1 found, 0 not, -1 the road is not there.
int BySession(Wanted &w) {
  HMODULE wts = LoadLibraryA("WTSAPI32.DLL");
  if (!wts) return -1;
  auto enumerate = reinterpret_cast<EnumerateFn>(GetProcAddress(wts, "WTSEnumerateProcessesA"));
  auto release = reinterpret_cast<FreeFn>(GetProcAddress(wts, "WTSFreeMemory"));
  auto query = reinterpret_cast<QueryFn>(GetProcAddress(wts, "WTSQuerySessionInformationA"));
  int answer = -1;
  LPSTR session_text = nullptr;
  DWORD bytes = 0;
  if (enumerate && release && query &&
      query(WTS_CURRENT_SERVER_HANDLE, WTS_CURRENT_SESSION, WTSSessionId, &session_text, &bytes) && session_text) {
    DWORD session = bytes >= sizeof(DWORD) ? *reinterpret_cast<DWORD *>(session_text) : 0;
    release(session_text);
    PWTS_PROCESS_INFOA list = nullptr;
    DWORD count = 0;
    if (enumerate(WTS_CURRENT_SERVER_HANDLE, 0, 1, &list, &count)) {
      answer = 0;
      for (DWORD i = 0; i < count && !answer; ++i)
        if (list[i].SessionId == session && Matches(w, list[i].ProcessId, list[i].pProcessName ? list[i].pProcessName : "")) {
          w.found = list[i].ProcessId;
          answer = 1;
        }
      release(list);
    }
  }
  FreeLibrary(wts);
  return answer;
}

bool VisitPerf(void *context, DWORD pid, const char *name) {
  auto *w = static_cast<Wanted *>(context);
  bool hit = w->by_id ? pid == w->pid : !lstrcmpiA(name, w->base) || !lstrcmpiA(name, w->full);
  if (hit) w->found = pid;
  return hit;
}

// 1 found, 0 not, -1 the performance data has no process object to walk.
int ByPerfData(BDS *bds, Wanted &w) {
  if (!bds->lib.system_perf_process[0]) return Record(bds, "GetMyCounterIndex (1)", 0, -1);
  if (!bds->lib.system_perf_id_process[0]) return Record(bds, "GetMyCounterIndex (2)", 0, -1);
  DWORD size = 0;
  uint8_t *block = QueryProcessObject(bds, &size);
  RegCloseKey(HKEY_PERFORMANCE_DATA);
  if (!block) return -1;
  int walked = WalkPerfProcesses(block, size, DWORD(atol(bds->lib.system_perf_id_process)), VisitPerf, &w);
  HeapFree(GetProcessHeap(), 0, block);
  if (walked < 0) return Record(bds, "'Performance counter not found'", 0, -1);
  return walked;
}

int BySnapshot(BDS *bds, Wanted &w) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return Record(bds, "CreateToolhelp32Snapshot (1)", GetLastError(), -1);
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  int answer = 0;
  if (!Process32First(snapshot, &entry)) {
    Record(bds, "Process32First", GetLastError(), 0);
  } else {
    do
      if (Matches(w, entry.th32ProcessID, entry.szExeFile)) {
        w.found = entry.th32ProcessID;
        answer = 1;
      }
    while (!answer && Process32Next(snapshot, &entry));
  }
  CloseHandle(snapshot);
  return answer;
}

}  // namespace

int ProcessListFind(BDS *bds, const char *name, int current_session, int by_id) {
  Wanted w{};
  w.by_id = by_id != 0;
  if (w.by_id) {
    w.pid = DWORD(StrToInt(name ? name : ""));
  } else {
    SplitPath(name ? name : "", nullptr, nullptr, w.base, w.extension);
    if (!w.base[0]) return Record(bds, "'Invalid application name'", 0, -1);
    lstrcpyA(w.full, w.base);
    if (w.extension[0]) lstrcatA(lstrcatA(w.full, "."), w.extension);
  }
  if (!g_platform.nt) return Record(bds, "'Unsupported platform'", 0, -1);
  int found = current_session ? BySession(w) : -1;
  if (found < 0) found = ByPerfData(bds, w);
  if (found < 0) found = BySnapshot(bds, w);
  if (found < 0) return -1;
  return found ? int(w.found) : 0;
}

int FnNetInfo(BDS *bds, ExprCell *result, int32_t kind) {
  if (kind == 0) return SetTextResult(bds, result, "WINNT");
  char list[1282] = "";
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\NetworkProvider\\Order", 0, KEY_QUERY_VALUE,
                    &key) == ERROR_SUCCESS) {
    DWORD size = 1281;
    if (RegQueryValueExA(key, "ProviderOrder", nullptr, nullptr, reinterpret_cast<BYTE *>(list), &size) != ERROR_SUCCESS)
      list[0] = 0;
    list[size < 1281 ? size : 1281] = 0;
    RegCloseKey(key);
  }
  for (char *p = list; *p; ++p)
    if (*p == ',') *p = bds->settings.file_delim;
  size_t n = strlen(list);
  if (n && list[n - 1] == bds->settings.file_delim) list[n - 1] = 0;
  return SetTextResult(bds, result, list);
}

namespace {

template <class C>
struct NameCalls;
template <>
struct NameCalls<char> {
  static constexpr const char *get_ex = "GetComputerNameExA";
  static constexpr const char *set_ex = "SetComputerNameExA";
  static BOOL Get(char *out, DWORD *size) { return GetComputerNameA(out, size); }
  static BOOL Set(const char *name) { return SetComputerNameA(name); }
};
template <>
struct NameCalls<wchar_t> {
  static constexpr const char *get_ex = "GetComputerNameExW";
  static constexpr const char *set_ex = "SetComputerNameExW";
  static BOOL Get(wchar_t *out, DWORD *size) { return GetComputerNameW(out, size); }
  static BOOL Set(const wchar_t *name) { return SetComputerNameW(name); }
};

int StoreName(BDS *bds, ExprCell *result, const char *text) { return SetTextResult(bds, result, text); }
int StoreName(BDS *bds, ExprCell *result, const wchar_t *text) {
  return SetWideResult(bds, result, text, uint32_t(lstrlenW(text)));
}

template <class C>
int ComputerNameGet(BDS *bds, ExprCell *result, int32_t format) {
  C name[kNameRoom] = {};
  DWORD size = kNameRoom;
  BOOL ok;
  if (g_platform.win2000_up && format != 0) {
    if (format < 100 || format > 107) {
      bds->error.err = kMsgInvalidFormat;
      return 0;
    }
    typedef BOOL(WINAPI * GetEx)(COMPUTER_NAME_FORMAT, C *, DWORD *);
    auto get = reinterpret_cast<GetEx>(GetProcAddress(GetModuleHandleA("KERNEL32.DLL"), NameCalls<C>::get_ex));
    ok = get && get(COMPUTER_NAME_FORMAT(format - 100), name, &size);
  } else {
    ok = NameCalls<C>::Get(name, &size);
  }
  if (!ok) {
    bds->error.err = kMsgComputerNameGetErrorGettingComputerName;
    return 0;
  }
  return StoreName(bds, result, name);
}

template <class C>
int ComputerNameSet(BDS *bds, const C *name, int32_t format) {
  if (!name || !name[0]) return 0;
  BOOL ok;
  if (g_platform.win2000_up) {
    int kind = format == 0 ? 5 : format - 100;
    if (kind < 4 || kind > 6) {
      bds->error.err = kMsgInvalidFormat;
      return 0;
    }
    typedef BOOL(WINAPI * SetEx)(COMPUTER_NAME_FORMAT, const C *);
    auto set = reinterpret_cast<SetEx>(GetProcAddress(GetModuleHandleA("KERNEL32.DLL"), NameCalls<C>::set_ex));
    ok = set && set(COMPUTER_NAME_FORMAT(kind), name);
  } else {
    ok = NameCalls<C>::Set(name);
  }
  if (!ok) bds->error.err = kMsgComputerNameSetErrorSettingComputerName;
  return ok ? 1 : 0;
}

}  // namespace

int FnComputerNameGet(BDS *bds, ExprCell *r, int32_t f) { return ComputerNameGet<char>(bds, r, f); }
int FnComputerNameGetW(BDS *bds, ExprCell *r, int32_t f) { return ComputerNameGet<wchar_t>(bds, r, f); }
int FnComputerNameSet(BDS *bds, const char *n, int32_t f) { return ComputerNameSet(bds, n, f); }
int FnComputerNameSetW(BDS *bds, const wchar_t *n, int32_t f) { return ComputerNameSet(bds, n, f); }
