// The computer's names, the network providers, and the process search by
// name (ANSI or wide) or id: the terminal-session list when asked for the
// current session, else the performance data, and the process snapshot when
// neither road can see a process (as on systems that serve an empty counter
// set); the network-share boxes and the message to a debug-output viewer.
#include "lib/system/system_info.h"
#include <tlhelp32.h>
#include <wtsapi32.h>
#include <cstring>
#include <cwchar>
#include <string>
#include "engine/core/number_text.h"
#include "engine/core/process_state.h"
#include "engine/core/result_cell.h"
#include "engine/errors/error_info.h"
#include "engine/errors/message_ids.h"
#include "engine/errors/messages.h"
#include "lib/files/file_paths.h"
#include "lib/system/window_lookup.h"
#include "lib/values/text_result.h"

namespace {

// Finds a process by name or id, reads and sets the computer's name, lists the network providers
// and sends text to a viewer window. The search fills a Wanted and hands it to FindOnNt, which
// tries up to three sources, each answering 1 for found, 0 for not found and -1 for unavailable;
// only -1 moves on to the next. The search and the name functions are templates over the character
// type, with small traits structures supplying the ANSI or wide calls. Functions that may be
// missing on some systems are looked up at run time.
constexpr int kNameRoom = 2050;

// Hands back the answer it is given, so that a failing step can be recorded and returned in one
// statement.
int Record(BDS *bds, const char *step, DWORD code, int answer) {
  SaveLastError(bds, long(code), step, 0);
  return answer;
}

// The search's calls and texts by character width.
inline void Split(const char *path, char *base, char *extension) { SplitPath(path, nullptr, nullptr, base, extension); }
// The overloads share one name for both widths, so the templates below need no case for the
// character type.
inline void Split(const wchar_t *path, wchar_t *base, wchar_t *extension) {
  SplitPathW(path, nullptr, nullptr, base, extension);
}
inline int CompareNoCase(const char *a, const char *b) { return lstrcmpiA(a, b); }
inline int CompareNoCase(const wchar_t *a, const wchar_t *b) { return lstrcmpiW(a, b); }
inline const char *LastSlash(const char *s) { return strrchr(s, '\\'); }
inline const wchar_t *LastSlash(const wchar_t *s) { return wcsrchr(s, L'\\'); }

// Left without a body, so using the search with a third character type fails to compile.
template <class C>
struct ProcessCalls;
template <>
struct ProcessCalls<char> {
  typedef PWTS_PROCESS_INFOA List;
  typedef LPSTR Text;
  // Relies on a build without UNICODE, where this name means the structure with char texts; with
  // UNICODE it would be the wide one.
  typedef PROCESSENTRY32 Entry;
  static constexpr const char *enumerate = "WTSEnumerateProcessesA";
  static constexpr const char *query = "WTSQuerySessionInformationA";
  static BOOL First(HANDLE s, Entry *e) { return Process32First(s, e); }
  static BOOL Next(HANDLE s, Entry *e) { return Process32Next(s, e); }
};
template <>
struct ProcessCalls<wchar_t> {
  typedef PWTS_PROCESS_INFOW List;
  typedef LPWSTR Text;
  typedef PROCESSENTRY32W Entry;
  static constexpr const char *enumerate = "WTSEnumerateProcessesW";
  static constexpr const char *query = "WTSQuerySessionInformationW";
  static BOOL First(HANDLE s, Entry *e) { return Process32FirstW(s, e); }
  static BOOL Next(HANDLE s, Entry *e) { return Process32NextW(s, e); }
};

// What a process must be to match: its id, or its base name (and the
// extension when one was given).
template <class C>
struct Wanted {
  // Decides which members count: pid when true, the names when false.
  bool by_id;
  DWORD pid;
  C base[kSplitPartChars];
  C extension[kSplitPartChars];
  // Fits exactly: two parts of up to kSplitPartChars - 1 characters, the dot and the terminator.
  C full[2 * kSplitPartChars];
  // Set by the source that finds a match and meaningful only after an answer of 1.
  DWORD found;
};

// A process's own name ("name.exe" or "name") against the wanted one.
template <class C>
bool NameMatches(const Wanted<C> &w, const C *process_name) {
  const C *name = process_name;
  if (const C *slash = LastSlash(name)) name = slash + 1;
  C base[kSplitPartChars], extension[kSplitPartChars];
  Split(name, base, extension);
  if (CompareNoCase(base, w.base)) return false;
  // Extensions are compared only if both names have one: "notepad" and "notepad.exe" match either
  // way round, but "notepad.com" does not match "notepad.exe".
  return !w.extension[0] || !extension[0] || !CompareNoCase(extension, w.extension);
}

template <class C>
bool Matches(const Wanted<C> &w, DWORD pid, const C *name) {
  return w.by_id ? pid == w.pid : NameMatches(w, name);
}

// 1 found, 0 not, -1 the road is not there.
template <class C>
int BySession(Wanted<C> &w) {
  typedef typename ProcessCalls<C>::List List;
  typedef typename ProcessCalls<C>::Text Text;
  typedef BOOL(WINAPI * EnumerateFn)(HANDLE, DWORD, DWORD, List *, DWORD *);
  typedef void(WINAPI * FreeFn)(PVOID);
  typedef BOOL(WINAPI * QueryFn)(HANDLE, DWORD, WTS_INFO_CLASS, Text *, DWORD *);
  HMODULE wts = LoadLibraryA("WTSAPI32.DLL");
  if (!wts) return -1;
  auto enumerate = reinterpret_cast<EnumerateFn>(GetProcAddress(wts, ProcessCalls<C>::enumerate));
  auto release = reinterpret_cast<FreeFn>(GetProcAddress(wts, "WTSFreeMemory"));
  auto query = reinterpret_cast<QueryFn>(GetProcAddress(wts, ProcessCalls<C>::query));
  // Stays -1 until the process list has been read, so a failure before that sends the search on to
  // the next source.
  int answer = -1;
  Text session_text = nullptr;
  DWORD bytes = 0;
  if (enumerate && release && query &&
      query(WTS_CURRENT_SERVER_HANDLE, WTS_CURRENT_SESSION, WTSSessionId, &session_text, &bytes) && session_text) {
    // For WTSSessionId the buffer holds a binary number although its type says text.
    DWORD session = bytes >= sizeof(DWORD) ? *reinterpret_cast<DWORD *>(session_text) : 0;
    release(session_text);
    List list = nullptr;
    DWORD count = 0;
    if (enumerate(WTS_CURRENT_SERVER_HANDLE, 0, 1, &list, &count)) {
      static const C kNone[1] = {0};
      // From here on the source counts as available: if nothing matches, the search ends with 0.
      answer = 0;
      for (DWORD i = 0; i < count && !answer; ++i)
        if (list[i].SessionId == session &&
            Matches(w, list[i].ProcessId, list[i].pProcessName ? static_cast<const C *>(list[i].pProcessName) : kNone)) {
          w.found = list[i].ProcessId;
          answer = 1;
        }
      // Both this and the earlier release call into the library, so they must come before
      // FreeLibrary.
      release(list);
    }
  }
  FreeLibrary(wts);
  return answer;
}

// The instance names of the performance data are wide; the ANSI search
// compares them converted.
bool PerfNameMatches(const Wanted<wchar_t> &w, const wchar_t *name) {
  // Instance names usually lack the extension, so "notepad.exe" must also match an instance called
  // "notepad"; that is what the test against the base name is for.
  return !lstrcmpiW(name, w.base) || !lstrcmpiW(name, w.full);
}
bool PerfNameMatches(const Wanted<char> &w, const wchar_t *name) {
  char ansi[MAX_PATH + 1];
  PerfNameToAnsi(name, ansi);
  return !lstrcmpiA(ansi, w.base) || !lstrcmpiA(ansi, w.full);
}

// The callback that ByPerfData passes to the walk. The context is untyped, so C must be the width
// of the Wanted handed over with it.
template <class C>
bool VisitPerf(void *context, DWORD pid, const wchar_t *name) {
  auto *w = static_cast<Wanted<C> *>(context);
  bool hit = w->by_id ? pid == w->pid : PerfNameMatches(*w, name);
  if (hit) w->found = pid;
  return hit;
}

// 1 found, 0 not, -1 the performance data has no process object to walk.
template <class C>
int ByPerfData(BDS *bds, Wanted<C> &w) {
  if (!bds->lib.system_perf_process[0]) return Record(bds, "GetMyCounterIndex (1)", 0, -1);
  if (!bds->lib.system_perf_id_process[0]) return Record(bds, "GetMyCounterIndex (2)", 0, -1);
  DWORD size = 0;
  uint8_t *block = QueryProcessObject(bds, &size);
  // Closing the predefined key lets the system release what the query loaded; it stands before the
  // test of block so that it also happens after a failed query.
  RegCloseKey(HKEY_PERFORMANCE_DATA);
  if (!block) return -1;
  int walked = WalkPerfProcesses(block, size, DWORD(atol(bds->lib.system_perf_id_process)), VisitPerf<C>, &w);
  // The block comes from the process heap and belongs to this function once the query has returned
  // it.
  HeapFree(GetProcessHeap(), 0, block);
  if (walked < 0) return Record(bds, "'Performance counter not found'", 0, -1);
  return walked;
}

template <class C>
int BySnapshot(BDS *bds, Wanted<C> &w) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return Record(bds, "CreateToolhelp32Snapshot (1)", GetLastError(), -1);
  typename ProcessCalls<C>::Entry entry{};
  // Process32First fails unless the size has been set beforehand.
  entry.dwSize = sizeof entry;
  int answer = 0;
  if (!ProcessCalls<C>::First(snapshot, &entry)) {
    Record(bds, "Process32First", GetLastError(), 0);
  } else {
    // First has already delivered an entry, so that entry is tested before Next is called; a match
    // ends the loop before Next can overwrite it.
    do
      if (Matches(w, entry.th32ProcessID, static_cast<const C *>(entry.szExeFile))) {
        w.found = entry.th32ProcessID;
        answer = 1;
      }
    while (!answer && ProcessCalls<C>::Next(snapshot, &entry));
  }
  CloseHandle(snapshot);
  return answer;
}

// The roads of the NT family in their order: the terminal session's list
// when asked for, the performance data, the snapshot.
template <class C>
int FindOnNt(BDS *bds, Wanted<C> &w, int current_session) {
  if (!g_platform.nt) return Record(bds, "'Unsupported platform'", 0, -1);
  // Only this source looks at sessions. Without the request it is skipped by starting from -1.
  int found = current_session ? BySession(w) : -1;
  if (found < 0) found = ByPerfData(bds, w);
  if (found < 0) found = BySnapshot(bds, w);
  if (found < 0) return -1;
  // The caller gets the process id for a match, 0 for no match and -1 when no source was
  // available.
  return found ? int(w.found) : 0;
}

// The base name and extension wanted, and the two joined; false for a name
// without a base name (recorded).
template <class C>
bool WantName(BDS *bds, Wanted<C> &w, const C *name) {
  static const C kNone[1] = {0};
  // For "app.exe" this leads to base "app", extension "exe" and full "app.exe"; a null name is
  // split as an empty one and refused below.
  Split(name ? name : kNone, w.base, w.extension);
  if (!w.base[0]) return Record(bds, "'Invalid application name'", 0, 0) != 0;
  C *out = w.full;
  for (const C *p = w.base; *p; ++p) *out++ = *p;
  if (w.extension[0]) {
    *out++ = C('.');
    for (const C *p = w.extension; *p; ++p) *out++ = *p;
  }
  *out = 0;
  return true;
}

}  // namespace

int ProcessListFind(BDS *bds, const char *name, int current_session, int by_id) {
  Wanted<char> w{};
  w.by_id = by_id != 0;
  // A null name is read as empty text. With an id WantName is skipped, and the names stay empty
  // and unused.
  if (w.by_id) w.pid = DWORD(StrToInt(name ? name : ""));
  else if (!WantName(bds, w, name)) return -1;
  return FindOnNt(bds, w, current_session);
}

int ProcessListFindW(BDS *bds, const wchar_t *name, int current_session) {
  Wanted<wchar_t> w{};
  if (!WantName(bds, w, name)) return -1;
  return FindOnNt(bds, w, current_session);
}

int FnNetInfo(BDS *bds, ExprCell *result, int32_t kind) {
  if (kind == 0) return SetTextResult(bds, result, "WINNT");
  // Holds one byte more than the size passed to the registry, for the terminator set below.
  char list[1282] = "";
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\NetworkProvider\\Order", 0, KEY_QUERY_VALUE,
                    &key) == ERROR_SUCCESS) {
    DWORD size = 1281;
    if (RegQueryValueExA(key, "ProviderOrder", nullptr, nullptr, reinterpret_cast<BYTE *>(list), &size) != ERROR_SUCCESS)
      list[0] = 0;
    // On success size is the number of bytes read; if the value was too long it is the size
    // needed, which may exceed the buffer, so it is limited to 1281.
    list[size < 1281 ? size : 1281] = 0;
    RegCloseKey(key);
  }
  for (char *p = list; *p; ++p)
    if (*p == ',') *p = bds->settings.file_delim;
  size_t n = strlen(list);
  // Removes one delimiter at the end, so that "A,B," does not yield an empty last item.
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

// The width of the name picks the overload, and with it whether the result is stored as ANSI or
// wide text.
int StoreName(BDS *bds, ExprCell *result, const char *text) { return SetTextResult(bds, result, text); }
int StoreName(BDS *bds, ExprCell *result, const wchar_t *text) {
  return SetWideResult(bds, result, text, uint32_t(lstrlenW(text)));
}

template <class C>
int ComputerNameGet(BDS *bds, ExprCell *result, int32_t format) {
  C name[kNameRoom] = {};
  DWORD size = kNameRoom;
  BOOL ok;
  // Format 0 asks for the plain computer name. 100 to 107 stand for the COMPUTER_NAME_FORMAT
  // values 0 to 7, so 103 asks for the fully qualified DNS name. Before Windows 2000 the format is
  // ignored.
  if (g_platform.win2000_up && format != 0) {
    if (format < 100 || format > 107) {
      bds->error.err = kMsgInvalidFormat;
      return 0;
    }
    typedef BOOL(WINAPI * GetEx)(COMPUTER_NAME_FORMAT, C *, DWORD *);
    // KERNEL32.DLL is loaded in every Windows process, so its handle is borrowed and not released.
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
    // Only the physical names 4 to 6 can be set, given as 104 to 106; format 0 means 5, the
    // physical DNS host name.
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

namespace {

int NotImplementedBox(BDS *bds, const char *caption) {
  ShowOrLogMessage(bds, bds->host.hwnd_owner, "Not Impl Yet", caption, MB_SETFOREGROUND);
  return 1;
}

}  // namespace

int FnNetShareAdd(BDS *bds) { return NotImplementedBox(bds, "NetShareAdd"); }
int FnNetShareExist(BDS *bds) { return NotImplementedBox(bds, "NetShareExisrt"); }
int FnNetShareStop(BDS *bds) { return NotImplementedBox(bds, "NetShareStop"); }

// Answers 1 once the text has been sent, whatever the viewer replies, and 0 for empty text or when
// no viewer window exists.
int DebugOutSend(const char *text) {
  if (!text || !*text) return 0;
  HWND viewer = FindWindowA("DebugOut32Thingie", nullptr);
  if (!viewer) return 0;
  // The length leaves out the terminator, so the receiver has to go by cbData.
  COPYDATASTRUCT data{0, DWORD(strlen(text)), const_cast<char *>(text)};
  // SendMessageA returns only after the viewer has handled the message, so the caller's text can
  // be passed without a copy.
  SendMessageA(viewer, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
  return 1;
}
