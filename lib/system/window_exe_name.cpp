// The program behind a window: the host's own path, the module of the
// process on the Windows 95 family, the process's name in the performance
// data on the NT family, and the process snapshot when the performance data
// has no process object (as on systems that serve an empty counter set).
#include "lib/system/window_lookup.h"
#include <tlhelp32.h>
#include <winperf.h>
#include <cstring>
#include "engine/core/process_state.h"
#include "engine/errors/error_info.h"

namespace {

// The answer for a 16-bit program, whose process is only the system's host for it.
constexpr char kSixteenBit[] = "(16-bit application)";
constexpr DWORD kPerfStep = 16384;

// Records the error and returns 0, the length of "no name", so a caller can return the call
// itself. Failures that are not a system error pass the code 0.
int Fail(BDS *bds, const char *name, DWORD code) {
  SaveLastError(bds, long(code), name, 0);
  return 0;
}

// Cuts the name to capacity - 1 characters and returns the length of what was stored, not of the
// full name.
int Answer(char *out, int capacity, const char *name) {
  lstrcpynA(out, name, capacity);
  return lstrlenA(out);
}

// These match the signatures of the snapshot functions, so that an address found at run time can
// be called through them.
typedef HANDLE(WINAPI *SnapshotFn)(DWORD, DWORD);
typedef BOOL(WINAPI *ProcessWalkFn)(HANDLE, PROCESSENTRY32 *);
typedef BOOL(WINAPI *ModuleWalkFn)(HANDLE, MODULEENTRY32 *);

// The snapshot functions: those resolved at initialisation, or the
// system's own where they were not resolved.
struct ToolHelp {
  SnapshotFn snapshot;
  ProcessWalkFn first, next;
};

// The process snapshot's entry of `pid`: true and the entry, false when it
// is not there (a failure of the snapshot recorded).
bool FindProcessEntry(BDS *bds, const ToolHelp &th, DWORD pid, PROCESSENTRY32 *entry) {
  // A process snapshot covers the whole system, so the process id argument is 0.
  HANDLE processes = th.snapshot(TH32CS_SNAPPROCESS, 0);
  if (processes == INVALID_HANDLE_VALUE) return Fail(bds, "CreateToolhelp32Snapshot (1)", GetLastError()), false;
  *entry = PROCESSENTRY32{};
  // The size must be set before the first call, or Process32First fails.
  entry->dwSize = sizeof *entry;
  bool found = false;
  if (!th.first(processes, entry)) {
    Fail(bds, "Process32First", GetLastError());
  } else {
    // Tests the first entry before moving on. Running out of entries just leaves found false and
    // records no error, unlike a failure of the first call.
    do found = entry->th32ProcessID == pid;
    while (!found && th.next(processes, entry));
  }
  CloseHandle(processes);
  return found;
}

// Turns a looked-up address into the function type asked for, by way of void * instead of a direct
// cast between function types.
template <class F>
F Entry(FARPROC address) {
  return reinterpret_cast<F>(reinterpret_cast<void *>(address));
}

// The Windows 95 family: the full path of the process's main module.
int ExeNameByModules(BDS *bds, DWORD pid, char *out, int capacity) {
  if (!bds->api.toolhelp_module) return Fail(bds, "GetProcAddress", GetLastError());
  ToolHelp th{Entry<SnapshotFn>(bds->api.toolhelp_snapshot), Entry<ProcessWalkFn>(bds->api.toolhelp_process_first),
              Entry<ProcessWalkFn>(bds->api.toolhelp_process_next)};
  auto mod_first = Entry<ModuleWalkFn>(bds->api.toolhelp_module_first);
  auto mod_next = Entry<ModuleWalkFn>(bds->api.toolhelp_module_next);
  PROCESSENTRY32 entry;
  if (!FindProcessEntry(bds, th, pid, &entry)) return 0;
  HANDLE modules = th.snapshot(TH32CS_SNAPMODULE, pid);
  if (modules == INVALID_HANDLE_VALUE) return Fail(bds, "CreateToolhelp32Snapshot (2)", GetLastError());
  // Stays 0 when no module matches; out then keeps the empty text GetWindowExeName put there.
  int length = 0;
  MODULEENTRY32 module{};
  module.dwSize = sizeof module;
  for (BOOL more = mod_first(modules, &module); more; more = mod_next(modules, &module)) {
    // The process entry names its main module by id, and the walk goes on until that module turns
    // up.
    if (module.th32ModuleID != entry.th32ModuleID) continue;
    // A main module of KERNEL32.DLL marks a 16-bit program; otherwise the full path is the answer.
    length = Answer(out, capacity, lstrcmpiA(module.szModule, "KERNEL32.DLL") ? module.szExePath : kSixteenBit);
    break;
  }
  CloseHandle(modules);
  return length;
}

// A process name as the performance data gives it; "ntvdm" stands for a
// 16-bit program.
int ProcessNameAnswer(const char *name, char *out, int capacity) {
  // ExeNameByPerfData passes the same buffer as name and out, so the name is copied first and the
  // answer never overlaps its source.
  char copy[MAX_PATH];
  lstrcpynA(copy, name, sizeof copy);
  return Answer(out, capacity, lstrcmpiA(copy, "ntvdm") ? copy : kSixteenBit);
}

// The NT family without a process object in the performance data: the
// process snapshot names the same process, by its file name without the
// extension as the performance data does.
int ExeNameBySnapshot(BDS *bds, DWORD pid, char *out, int capacity) {
  PROCESSENTRY32 entry;
  if (!FindProcessEntry(bds, ToolHelp{CreateToolhelp32Snapshot, Process32First, Process32Next}, pid, &entry))
    return 0;
  const char *name = entry.szExeFile;
  // Keeps only what follows the last backslash, if there is one.
  if (const char *slash = strrchr(name, '\\')) name = slash + 1;
  char base[MAX_PATH];
  lstrcpynA(base, name, sizeof base);
  // Cuts at the last dot only: "setup.old.exe" becomes "setup.old".
  if (char *dot = strrchr(base, '.')) *dot = 0;
  return ProcessNameAnswer(base, out, capacity);
}

}  // namespace

// Returns a heap block the caller must free with HeapFree, or null with the error recorded. *size
// is set only on success and is the number of bytes filled, not the room allocated.
uint8_t *QueryProcessObject(BDS *bds, DWORD *size) {
  DWORD bytes = 0;
  // A trial call without a buffer. ERROR_MORE_DATA is as good as success here; the size it reports
  // is not used, because performance data gives no dependable size in advance.
  LONG rc = RegQueryValueExA(HKEY_PERFORMANCE_DATA, bds->lib.system_perf_process, nullptr, nullptr, nullptr, &bytes);
  if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) {
    Fail(bds, "RegQueryValueEx", DWORD(rc));
    return nullptr;
  }
  DWORD room = kPerfStep;
  auto *block = static_cast<uint8_t *>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, room));
  if (!block) {
    Fail(bds, "HeapAlloc", GetLastError());
    return nullptr;
  }
  for (;;) {
    // Set again on each attempt, because the call overwrites it and its value after
    // ERROR_MORE_DATA cannot be relied on.
    bytes = room;
    rc = RegQueryValueExA(HKEY_PERFORMANCE_DATA, bds->lib.system_perf_process, nullptr, nullptr, block, &bytes);
    if (rc != ERROR_MORE_DATA) break;
    // The room grows by a fixed step, 16384, 32768, 49152 and so on, until the data fits.
    room += kPerfStep;
    void *grown = HeapReAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, block, room);
    // A failed HeapReAlloc leaves the old block allocated, so it still has to be freed.
    if (!grown) {
      Fail(bds, "HeapReAlloc", GetLastError());
      HeapFree(GetProcessHeap(), 0, block);
      return nullptr;
    }
    block = static_cast<uint8_t *>(grown);
  }
  if (rc != ERROR_SUCCESS) {
    Fail(bds, "RegQueryValueEx", DWORD(rc));
    HeapFree(GetProcessHeap(), 0, block);
    return nullptr;
  }
  *size = bytes;
  return block;
}

namespace {

// -1: the road gave no answer and the snapshot is asked; else the length.
int ExeNameByPerfData(BDS *bds, DWORD pid, char *out, int capacity) {
  // Both counter indexes are kept as text, and an empty one means the process object or its id
  // counter cannot be asked for.
  if (!bds->lib.system_perf_process[0]) {
    Fail(bds, "GetMyCounterIndex (1)", 0);
    return -1;
  }
  if (!bds->lib.system_perf_id_process[0]) {
    Fail(bds, "GetMyCounterIndex (2)", 0);
    return -1;
  }
  DWORD size = 0;
  uint8_t *block = QueryProcessObject(bds, &size);
  // Closes the performance key that the query opened implicitly, also when the query failed.
  RegCloseKey(HKEY_PERFORMANCE_DATA);
  if (!block) return -1;
  int found = FindPerfProcessName(block, size, DWORD(atol(bds->lib.system_perf_id_process)), pid, out, capacity);
  HeapFree(GetProcessHeap(), 0, block);
  if (found < 0) {
    Fail(bds, "'Performance counter not found'", 0);
    return -1;
  }
  // The data was readable but does not list the process. That is a final answer, so the snapshot
  // is not asked.
  if (!found) return 0;
  return ProcessNameAnswer(out, out, capacity);
}

// A range of the block: whole, and inside it.
bool Inside(uint32_t size, uint32_t offset, uint32_t length) { return offset <= size && length <= size - offset; }

}  // namespace

// The limit of MAX_PATH bytes leaves the last element free for the terminator. A failed conversion
// returns 0 and gives an empty name.
void PerfNameToAnsi(const wchar_t *name, char (&out)[MAX_PATH + 1]) {
  int n = WideCharToMultiByte(CP_ACP, 0, name, -1, out, MAX_PATH, nullptr, nullptr);
  out[n > 0 ? n : 0] = 0;
}

// Returns 1 when the visitor stopped the walk, 0 when it ended without that, and -1 when the
// header or counter definitions cannot be used. Every offset is checked against the part that
// holds it before it is read.
int WalkPerfProcesses(const uint8_t *block, uint32_t size, uint32_t pid_counter, PerfProcessVisitor visit,
                      void *context) {
  if (!block || !Inside(size, 0, sizeof(PERF_DATA_BLOCK))) return -1;
  auto *data = reinterpret_cast<const PERF_DATA_BLOCK *>(block);
  // Only the first object in the block is read.
  if (data->NumObjectTypes < 1 || !Inside(size, data->HeaderLength, sizeof(PERF_OBJECT_TYPE))) return -1;
  uint32_t object_at = data->HeaderLength;
  auto *object = reinterpret_cast<const PERF_OBJECT_TYPE *>(block + object_at);
  uint32_t object_size = object->TotalByteLength;
  if (!Inside(size, object_at, object_size) || object->HeaderLength > object_size ||
      object->DefinitionLength > object_size)
    return -1;
  const uint8_t *base = block + object_at;
  // The process-id counter among the definitions.
  const PERF_COUNTER_DEFINITION *pid_def = nullptr;
  uint32_t at = object->HeaderLength;
  for (DWORD i = 0; i < object->NumCounters; ++i) {
    if (!Inside(object->DefinitionLength, at, sizeof(PERF_COUNTER_DEFINITION))) return -1;
    auto *def = reinterpret_cast<const PERF_COUNTER_DEFINITION *>(base + at);
    if (def->CounterNameTitleIndex == pid_counter) pid_def = def;
    // A definition shorter than its own structure is refused; a length of 0 would otherwise keep
    // the loop on the same spot.
    if (def->ByteLength < sizeof(PERF_COUNTER_DEFINITION)) return -1;
    at += def->ByteLength;
  }
  if (!pid_def || pid_def->CounterSize < sizeof(DWORD)) return -1;
  // An object without instances carries a negative count, which is covered here too.
  if (object->NumInstances <= 0) return 0;
  at = object->DefinitionLength;
  for (LONG i = 0; i < object->NumInstances; ++i) {
    // From here on a malformed entry ends the walk with 0, not -1; visits already made stand.
    if (!Inside(object_size, at, sizeof(PERF_INSTANCE_DEFINITION))) return 0;
    auto *instance = reinterpret_cast<const PERF_INSTANCE_DEFINITION *>(base + at);
    if (instance->ByteLength < sizeof(PERF_INSTANCE_DEFINITION) || !Inside(object_size - at, 0, instance->ByteLength))
      return 0;
    // Each instance is followed by its counter block. An instance at 1000 with length 64 has its
    // counters at 1064; if these take 40 bytes, the next instance is at 1104.
    uint32_t counters_at = at + instance->ByteLength;
    if (!Inside(object_size, counters_at, sizeof(PERF_COUNTER_BLOCK))) return 0;
    auto *counters = reinterpret_cast<const PERF_COUNTER_BLOCK *>(base + counters_at);
    if (counters->ByteLength < sizeof(PERF_COUNTER_BLOCK) || !Inside(object_size - counters_at, 0, counters->ByteLength) ||
        !Inside(counters->ByteLength, pid_def->CounterOffset, sizeof(DWORD)))
      return 0;
    DWORD value;
    // Copied bytewise, so the value need not be aligned.
    memcpy(&value, base + counters_at + pid_def->CounterOffset, sizeof value);
    uint32_t name_at = instance->NameOffset, name_bytes = instance->NameLength;
    if (!Inside(instance->ByteLength, name_at, name_bytes)) return 0;
    // The length is in bytes and may include the terminator, so trailing nulls are dropped before
    // the name is cut to MAX_PATH characters.
    int units = int(name_bytes / sizeof(wchar_t));
    const auto *name = reinterpret_cast<const wchar_t *>(base + at + name_at);
    while (units > 0 && name[units - 1] == 0) --units;
    wchar_t own[MAX_PATH + 1];
    if (units > MAX_PATH) units = MAX_PATH;
    memcpy(own, name, units * sizeof(wchar_t));
    own[units] = 0;
    if (visit(context, value, own)) return 1;
    at = counters_at + counters->ByteLength;
  }
  return 0;
}

namespace {

// What TakeNameOfPid looks for and where it puts the name; passed through the walk as its context.
struct NameOfPid {
  DWORD pid;
  char *out;
  int capacity;
};

// Returning true stops the walk, so the first instance with this id wins.
bool TakeNameOfPid(void *context, DWORD pid, const wchar_t *name) {
  auto *want = static_cast<NameOfPid *>(context);
  if (pid != want->pid) return false;
  char ansi[MAX_PATH + 1];
  PerfNameToAnsi(name, ansi);
  lstrcpynA(want->out, ansi, want->capacity);
  return true;
}

}  // namespace

// Empties out first, so a miss or unusable data leaves no old text. The result is that of
// WalkPerfProcesses, not a length.
int FindPerfProcessName(const uint8_t *block, uint32_t size, uint32_t pid_counter, DWORD pid, char *out,
                        int capacity) {
  if (capacity > 0) out[0] = 0;
  NameOfPid want{pid, out, capacity};
  return WalkPerfProcesses(block, size, pid_counter, TakeNameOfPid, &want);
}

// Returns the name's length, or 0 with out empty when there is none.
int GetWindowExeName(BDS *bds, HWND window, char *out, int capacity) {
  if (capacity > 0) out[0] = 0;
  if (!IsWindow(window)) return Fail(bds, "IsWindow", GetLastError());
  // The host needs no search. If its own path cannot be read, it goes on like any other window.
  if (window == bds->host.hwnd_host) {
    char path[MAX_PATH] = "";
    if (GetModuleFileNameA(nullptr, path, sizeof path) && path[0]) return Answer(out, capacity, path);
  }
  if (!g_platform.win9x && !g_platform.nt) return Fail(bds, "'Unsupported platform'", 0);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (!pid) return Fail(bds, "GetWindowThreadProcessId", GetLastError());
  if (g_platform.win9x) return ExeNameByModules(bds, pid, out, capacity);
  int length = ExeNameByPerfData(bds, pid, out, capacity);
  // Only a negative result leads to the snapshot; 0 is passed on as it is.
  return length >= 0 ? length : ExeNameBySnapshot(bds, pid, out, capacity);
}
