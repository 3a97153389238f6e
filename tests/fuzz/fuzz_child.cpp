// The fuzz child's run loop, its watchdog and its crash report.
#include "tests/fuzz/fuzz_child.h"
#include "host/dll_services.h"
#include "host/exports.h"
#include "runner/host_records.h"
#include "tests/fuzz/fuzz_progress.h"
#include "tests/fuzz/instance_audit.h"
#include "tests/fuzz/script_maker.h"
#include <cstdio>
#include <fstream>
#include <vector>

namespace {

FuzzProgress *g_progress = nullptr;
CRITICAL_SECTION g_run_lock;  // orders the watchdog's cancel against the start and end of a run
HGLOBAL g_bds = nullptr;
DWORD g_soft_ms = 0;
char g_fault_path[MAX_PATH];
HANDLE g_stop = nullptr;

void WriteFault(const char *text) {
  HANDLE f = CreateFileA(g_fault_path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  DWORD wrote = 0;
  WriteFile(f, text, DWORD(strlen(text)), &wrote, nullptr);
  CloseHandle(f);
}

// "module+0xrva" of a code address.
void DescribeAddress(char *out, int size, uintptr_t address) {
  HMODULE module = nullptr;
  char name[MAX_PATH] = "?";
  if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCSTR>(address), &module) &&
      GetModuleFileNameA(module, name, sizeof name)) {
    const char *base = strrchr(name, '\\');
    wsprintfA(out, "%s+0x%lx", base ? base + 1 : name,
              static_cast<unsigned long>(address - reinterpret_cast<uintptr_t>(module)));
  } else {
    wsprintfA(out, "0x%08lx", static_cast<unsigned long>(address));
  }
  (void)size;
}

// The crash report: the exception, where it happened, and the words on the
// stack that point into zyl.dll (the likely callers: the DLL is built
// without frame pointers). Then the process ends with the exception code.
LONG WINAPI CrashFilter(EXCEPTION_POINTERS *info) {
  static char text[4096];
  static char where[MAX_PATH + 32];
  DWORD code = info->ExceptionRecord->ExceptionCode;
  DescribeAddress(where, sizeof where, uintptr_t(info->ExceptionRecord->ExceptionAddress));
  int n = wsprintfA(text, "crash 0x%08lx at %s", static_cast<unsigned long>(code), where);
  if (code == EXCEPTION_ACCESS_VIOLATION && info->ExceptionRecord->NumberParameters >= 2)
    n += wsprintfA(text + n, " (%s 0x%08lx)", info->ExceptionRecord->ExceptionInformation[0] ? "writing" : "reading",
                   static_cast<unsigned long>(info->ExceptionRecord->ExceptionInformation[1]));
  n += wsprintfA(text + n, "\r\nstack:");
  HMODULE dll = GetModuleHandleA("zyl.dll");
  auto *nt = dll ? reinterpret_cast<IMAGE_NT_HEADERS *>(reinterpret_cast<uint8_t *>(dll) +
                                                       reinterpret_cast<IMAGE_DOS_HEADER *>(dll)->e_lfanew)
                 : nullptr;
  uintptr_t lo = uintptr_t(dll), hi = nt ? lo + nt->OptionalHeader.SizeOfImage : 0;
  auto *sp = reinterpret_cast<const uintptr_t *>(info->ContextRecord->Esp);
  // The committed stack above the stack pointer ends at the stack's base.
  MEMORY_BASIC_INFORMATION mbi{};
  VirtualQuery(sp, &mbi, sizeof mbi);
  auto *top = reinterpret_cast<const uintptr_t *>(static_cast<uint8_t *>(mbi.BaseAddress) + mbi.RegionSize);
  int shown = 0;
  for (; sp < top && shown < 16 && n < int(sizeof text) - 64; ++sp) {
    if (*sp > lo && *sp < hi) {
      n += wsprintfA(text + n, " zyl.dll+0x%lx", static_cast<unsigned long>(*sp - lo));
      ++shown;
    }
  }
  wsprintfA(text + n, "\r\n");
  WriteFault(text);
  TerminateProcess(GetCurrentProcess(), code);
  return EXCEPTION_EXECUTE_HANDLER;
}

DWORD g_run_thread;  // the thread that runs the scripts

// A box the processor shows (an encrypted script asks for its code) is
// cancelled, as a user would, instead of waiting for the hard bound.
BOOL CALLBACK CancelBox(HWND window, LPARAM) {
  char kind[16] = "";
  GetClassNameA(window, kind, sizeof kind);
  if (!strcmp(kind, "#32770") && IsWindowVisible(window)) PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
  return TRUE;
}

// A Dialog() window of a stopped script is woken: its modal loop tests the
// stop after a message, and a dialog nobody answers gets none.
BOOL CALLBACK WakeDialog(HWND window, LPARAM) {
  char kind[16] = "";
  GetClassNameA(window, kind, sizeof kind);
  if (!strcmp(kind, "kq0wcdl3")) PostMessageA(window, WM_NULL, 0, 0);
  return TRUE;
}

// Stops a script that runs past the soft bound, as Ctrl+Break would: the
// line loop ends the run after the current line; a dialog's modal loop after
// the null message it is sent. A script whose line never ends is left to the
// parent's hard bound.
DWORD WINAPI Watchdog(LPVOID) {
  LONG cancelled_index = -1;
  while (WaitForSingleObject(g_stop, 25) == WAIT_TIMEOUT) {
    EnumThreadWindows(g_run_thread, CancelBox, 0);
    EnterCriticalSection(&g_run_lock);
    if (g_progress->running && LONG(GetTickCount() - g_progress->started) > LONG(g_soft_ms) &&
        cancelled_index != g_progress->index) {
      cancelled_index = g_progress->index;
      if (auto *bds = static_cast<BDS *>(GlobalLock(g_bds))) {
        bds->error.cancel_flag = 1;
        GlobalUnlock(g_bds);
      }
      InterlockedIncrement(&g_progress->cancelled);
    }
    if (g_progress->running && cancelled_index == g_progress->index) EnumThreadWindows(g_run_thread, WakeDialog, 0);
    LeaveCriticalSection(&g_run_lock);
  }
  return 0;
}

bool WriteWhole(const std::string &path, const std::string &text) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD wrote = 0;
  bool ok = WriteFile(f, text.data(), DWORD(text.size()), &wrote, nullptr) && wrote == text.size();
  CloseHandle(f);
  return ok;
}

HGLOBAL BlockOf(const std::string &text) {
  // Two zero bytes end an ANSI and a UTF-16 text alike.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, text.size() + 2);
  if (auto *p = h ? static_cast<char *>(GlobalLock(h)) : nullptr) {
    memcpy(p, text.data(), text.size());
    GlobalUnlock(h);
  }
  return h;
}

std::vector<std::string> ReadList(const std::string &path) {
  std::vector<std::string> out;
  std::ifstream f(path);
  for (std::string line; std::getline(f, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

}  // namespace

std::string ChildFolder(const std::string &work, int slot) { return work + "\\slot-" + std::to_string(slot); }
std::string ChildScriptPath(const std::string &work, int slot) { return ChildFolder(work, slot) + "\\current.zyl"; }
std::string ChildCompanionPath(const std::string &work, int slot) {
  return ChildFolder(work, slot) + "\\" + kCompanionName;
}
std::string ChildFaultPath(const std::string &work, int slot) { return ChildFolder(work, slot) + "\\fault.txt"; }
std::string ChildLogPath(const std::string &work, int slot) { return ChildFolder(work, slot) + "\\errors.log"; }

std::string CaseCompanionPath(const std::string &file) {
  size_t dot = file.find_last_of('.');
  return (dot == std::string::npos ? file : file.substr(0, dot)) + ".companion";
}

DWORD RunFuzzChild(const ChildOptions &o) {
  CreateDirectoryA(ChildFolder(o.work, o.slot).c_str(), nullptr);
  SetCurrentDirectoryA(ChildFolder(o.work, o.slot).c_str());
  lstrcpynA(g_fault_path, ChildFaultPath(o.work, o.slot).c_str(), MAX_PATH);
  DeleteFileA(g_fault_path);
  SetUnhandledExceptionFilter(CrashFilter);
  HANDLE map = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, o.map_name.c_str());
  g_progress = map ? static_cast<FuzzProgress *>(MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(FuzzProgress)))
                   : nullptr;
  if (!g_progress) {
    fprintf(stderr, "zylfuzz child: no progress record %s\n", o.map_name.c_str());
    return kChildSetupFailed;
  }

  std::vector<std::string> files;
  if (!o.list.empty()) files = ReadList(o.list);
  ScriptMaker maker(o.list.empty() ? ReadScriptFolder(o.corpus) : std::vector<std::string>());

  HostOptions options;
  options.product = "zylfuzz";
  options.heap_reserve = 64u << 20;  // small, so that growing texts reach its end soon
  HostInstance host;
  char error[200] = "";
  if (!HostStart(host, options, error, sizeof error)) {
    fprintf(stderr, "zylfuzz child: %s\n", error);
    return kChildSetupFailed;
  }
  std::string log = ChildLogPath(o.work, o.slot), script = ChildScriptPath(o.work, o.slot);
  std::string companion = ChildCompanionPath(o.work, o.slot);
  DeleteFileA(log.c_str());
  DLLServices(host.bds, SVC_QUIET_MODE, log.c_str(), nullptr, 1, 0);
  uint8_t no_host_keywords[56] = {};

  InitializeCriticalSection(&g_run_lock);
  g_bds = host.bds;
  g_soft_ms = o.soft_ms;
  g_stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  g_run_thread = GetCurrentThreadId();
  HANDLE watchdog = CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr);
  g_progress->window = uint32_t(reinterpret_cast<uintptr_t>(host.window));
  g_progress->index = LONG(o.first);
  g_progress->ready = 1;

  InstanceAudit before = AuditInstance(host);
  DWORD answer = kChildDone;
  for (long k = o.first; k < o.last; ++k) {
    std::string text, other;
    bool has_other = true;
    if (!o.list.empty()) {
      if (size_t(k) >= files.size() || !ReadTextFile(files[size_t(k)], text)) continue;
      has_other = ReadTextFile(CaseCompanionPath(files[size_t(k)]), other);
    } else {
      text = maker.Make(o.seed, uint64_t(k));
      other = maker.MakeCompanion(o.seed, uint64_t(k));
    }
    if (has_other) WriteWhole(companion, other);
    else DeleteFileA(companion.c_str());
    EnterCriticalSection(&g_run_lock);
    g_progress->index = LONG(k);
    LeaveCriticalSection(&g_run_lock);
    // On disk before it runs: the parent keeps this file if the run crashes.
    WriteWhole(script, text);
    HGLOBAL block = BlockOf(text);
    DLLServices(host.bds, SVC_SCRIPT_PATH, script.c_str(), nullptr, 0, 0);

    EnterCriticalSection(&g_run_lock);
    g_progress->started = GetTickCount();
    g_progress->running = 1;
    LeaveCriticalSection(&g_run_lock);
    ProcessDaBatBuffer(host.window, host.bds, block, nullptr, no_host_keywords);
    EnterCriticalSection(&g_run_lock);
    g_progress->running = 0;
    LONG took = LONG(GetTickCount() - g_progress->started);
    if (took > g_progress->max_ms) g_progress->max_ms = took;
    LeaveCriticalSection(&g_run_lock);
    GlobalFree(block);

    uint32_t err = uint32_t(DLLServices(host.bds, SVC_FINAL_ERR, nullptr, nullptr, 0, 0));
    InterlockedIncrement(&g_progress->errors[err < uint32_t(kErrorSlots) ? err : kErrorSlots - 1]);

    InstanceAudit after = AuditInstance(host);
    char why[600];
    if (!after.ok) {
      snprintf(why, sizeof why, "%s\r\n", after.problem.c_str());
      WriteFault(why);
      answer = kChildAuditFailed;
      break;
    }
    if (after.unowned_blocks > before.unowned_blocks || after.segments > before.segments) {
      snprintf(why, sizeof why, "leak of %u heap blocks and %u function segments (now %u blocks, %u named)\r\n",
               after.unowned_blocks - before.unowned_blocks, after.segments - before.segments, after.used_blocks,
               after.named_blocks);
      WriteFault(why);
      answer = kChildLeak;
      break;
    }
    before = after;
    InterlockedIncrement(&g_progress->finished);
  }

  SetEvent(g_stop);
  WaitForSingleObject(watchdog, 5000);
  CloseHandle(watchdog);
  if (answer == kChildDone) HostStop(host);
  return answer;
}
