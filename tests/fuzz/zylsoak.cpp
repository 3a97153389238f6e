// zylsoak: one instance runs the same mixed scripts (assignments, texts,
// arithmetic, user-defined functions, substitution, pointers, and errors
// that quiet mode reports and that end the run) thousands of times. After a
// warm-up, the process's memory, its handles, its GUI objects and the
// heap's used blocks must stay flat.
#include <windows.h>
#include <psapi.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "host/dll_services.h"
#include "host/exports.h"
#include "runner/host_records.h"
#include "tests/fuzz/instance_audit.h"

namespace {

// Each script ends with a different error, so that every run also goes
// through the error path and the quiet-mode log.
const char *const kScripts[] = {
    // divide by zero in the main script
    "a = 1\n"
    "b = a + 2 * 3 - 4 / 2\n"
    "s = \"abc\" : b\n"
    "t = s : s : s\n"
    "f = 1.5 * b + 0.25\n"
    "g = f : \"\"\n"
    "u = \"%s%-%b%\"\n"
    "p = &a\n"
    "*p = 7\n"
    "q = *p + 1\n"
    "v = VarType(s)\n"
    "w = IsDefined(nosuch)\n"
    "x = 7 / 0\n",
    // an error inside a user-defined function, with its segment open
    "#DefineFunction join(x, y)\n"
    "z = x : \"-\" : y\n"
    "return z\n"
    "#EndFunction\n"
    "#DefineFunction fails(x)\n"
    "local = \"text that the error leaves\" : x\n"
    "return x / 0\n"
    "#EndFunction\n"
    "j = join(\"left\", \"right\")\n"
    "k = join(j, 12)\n"
    "e = fails(3)\n",
    // an unclosed parenthesis
    "long = \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"\n"
    "long = long : long : long : long\n"
    "n = 2147483647 + 1\n"
    "Drop(n)\n"
    "m = (1 + (2 * 3)\n",
    // texts, items and arrays through the built-ins, then an element out of range
    "s = StrCat(\"alpha\", \" \", \"beta\", \" \", \"gamma\")\n"
    "n = ItemCount(s, \" \")\n"
    "w = ItemExtract(2, s, \" \")\n"
    "u = StrUpper(StrReplace(s, \"a\", \"o\"))\n"
    "arr = ArrDimension(5, 2)\n"
    "arr[1, 1] = s\n"
    "arr[4, 0] = \"element\" : n\n"
    "t = ArrayToStr(ArrayFromStr(w))\n"
    "x = arr[5, 0]\n",
    // an uninitialised variable and an unclosed substitution
    "c = 5\n"
    "d = \"%c%%%\"\n"
    "e = \"%c\"\n",
};

struct Measure {
  SIZE_T pagefile = 0;
  DWORD handles = 0;
  DWORD gdi = 0, user = 0;
  unsigned used_blocks = 0;
  uint32_t heap_top = 0;
};

// Open handles of the process. Where GetProcessHandleCount answers nothing
// (Wine), the handle values are probed instead: handles are small multiples
// of 4, given out lowest first.
DWORD CountHandles() {
  DWORD count = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &count) && count) return count;
  DWORD flags = 0;
  for (uintptr_t h = 4; h < 0x10000; h += 4)
    if (GetHandleInformation(reinterpret_cast<HANDLE>(h), &flags)) ++count;
  return count;
}

// Windows of the process's threads: the user objects a leak would pile up
// where GetGuiResources answers nothing.
BOOL CALLBACK CountOwnWindow(HWND w, LPARAM l) {
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid == GetCurrentProcessId()) ++*reinterpret_cast<DWORD *>(l);
  return TRUE;
}

DWORD CountWindows() {
  DWORD count = 0;
  EnumWindows(CountOwnWindow, reinterpret_cast<LPARAM>(&count));
  return count;
}

Measure Take(const HostInstance &host, std::string *problem) {
  Measure m;
  PROCESS_MEMORY_COUNTERS pmc{};
  pmc.cb = sizeof pmc;
  if (GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc)) m.pagefile = pmc.PagefileUsage;
  m.handles = CountHandles();
  m.gdi = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  m.user = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
  if (!m.user) m.user = CountWindows();
  InstanceAudit audit = AuditInstance(host);
  if (!audit.ok && problem) *problem = audit.problem;
  m.used_blocks = audit.used_blocks;
  m.heap_top = audit.heap_top;
  return m;
}

void Print(const char *what, long run, const Measure &m) {
  printf("zylsoak: %-9s run %6ld: pagefile %8lu KB, handles %4lu, gdi %3lu, user %3lu, heap blocks %4u, heap top %8lu\n",
         what, run, static_cast<unsigned long>(m.pagefile / 1024), static_cast<unsigned long>(m.handles),
         static_cast<unsigned long>(m.gdi), static_cast<unsigned long>(m.user), m.used_blocks,
         static_cast<unsigned long>(m.heap_top));
}

HGLOBAL BlockOf(const char *text) {
  size_t n = strlen(text);
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, n + 2);
  if (auto *p = h ? static_cast<char *>(GlobalLock(h)) : nullptr) {
    memcpy(p, text, n);
    GlobalUnlock(h);
  }
  return h;
}

}  // namespace

int main(int argc, char **argv) {
  long runs = 2000, warmup = 200, every = 100;
  unsigned long memory_kb = 1024;  // growth allowed after the warm-up
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!strcmp(argv[i], "--runs")) runs = atol(argv[i + 1]);
    else if (!strcmp(argv[i], "--warmup")) warmup = atol(argv[i + 1]);
    else if (!strcmp(argv[i], "--memory-kb")) memory_kb = strtoul(argv[i + 1], nullptr, 10);
  }
  if (warmup < 1 || runs <= warmup) {
    fprintf(stderr, "usage: zylsoak [--runs N] [--warmup N] [--memory-kb N] (runs > warmup > 0)\n");
    return 2;
  }

  HostOptions options;
  options.product = "zylsoak";
  HostInstance host;
  char error[200] = "";
  if (!HostStart(host, options, error, sizeof error)) {
    fprintf(stderr, "zylsoak: %s\n", error);
    return 1;
  }
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  std::string log = std::string(dir) + "zylsoak-" + std::to_string(GetCurrentProcessId()) + ".log";
  std::string script = std::string(dir) + "zylsoak.zyl";
  DLLServices(host.bds, SVC_QUIET_MODE, log.c_str(), nullptr, 1, 0);
  DLLServices(host.bds, SVC_SCRIPT_PATH, script.c_str(), nullptr, 0, 0);
  uint8_t no_host_keywords[56] = {};

  // A run is one script; the scripts take turns, so the measures are taken
  // after whole rounds.
  const long kinds = long(sizeof kScripts / sizeof kScripts[0]);
  runs -= runs % kinds;
  warmup -= warmup % kinds;
  if (warmup < kinds) warmup = kinds;
  Measure base, worst;
  int failures = 0;
  unsigned blocks_after_warmup = 0;
  std::string problem;
  DWORD began = GetTickCount();
  for (long run = 1; run <= runs && failures < 10; ++run) {
    const char *text = kScripts[(run - 1) % kinds];
    HGLOBAL block = BlockOf(text);
    ProcessDaBatBuffer(host.window, host.bds, block, nullptr, no_host_keywords);
    GlobalFree(block);
    if (!DLLServices(host.bds, SVC_FINAL_ERR, nullptr, nullptr, 0, 0)) {
      fprintf(stderr, "zylsoak: script %ld ended without its error at run %ld\n", (run - 1) % kinds, run);
      ++failures;
    }
    if (run % kinds) continue;
    // The log only grows; keeping it small keeps the disk out of the picture.
    if (run % 400 == 0) DeleteFileA(log.c_str());
    InstanceAudit audit = AuditInstance(host);
    if (!audit.ok) {
      fprintf(stderr, "zylsoak: run %ld: %s\n", run, audit.problem.c_str());
      ++failures;
      break;
    }
    if (run < warmup) continue;
    if (run == warmup) blocks_after_warmup = audit.used_blocks;
    if (audit.used_blocks != blocks_after_warmup) {
      fprintf(stderr, "zylsoak: run %ld: %u heap blocks in use, %u after the warm-up\n", run, audit.used_blocks,
              blocks_after_warmup);
      ++failures;
    }
    if (run != warmup && run % every != 0 && run != runs) continue;
    Measure m = Take(host, &problem);
    if (run == warmup) {
      base = worst = m;
      Print("warm-up", run, m);
      continue;
    }
    worst.pagefile = std::max(worst.pagefile, m.pagefile);
    worst.handles = std::max(worst.handles, m.handles);
    worst.gdi = std::max(worst.gdi, m.gdi);
    worst.user = std::max(worst.user, m.user);
    worst.heap_top = std::max(worst.heap_top, m.heap_top);
    if (run % 500 == 0 || run == runs) Print("", run, m);
  }
  Print("highest", runs, worst);
  if (worst.pagefile > base.pagefile + memory_kb * 1024) {
    fprintf(stderr, "zylsoak: memory grew by %lu KB (bound %lu KB)\n",
            static_cast<unsigned long>((worst.pagefile - base.pagefile) / 1024), memory_kb);
    ++failures;
  }
  if (worst.handles > base.handles + 2) {
    fprintf(stderr, "zylsoak: handles grew from %lu to %lu\n", static_cast<unsigned long>(base.handles),
            static_cast<unsigned long>(worst.handles));
    ++failures;
  }
  if (worst.gdi > base.gdi + 2 || worst.user > base.user + 2) {
    fprintf(stderr, "zylsoak: GUI objects grew (gdi %lu to %lu, user %lu to %lu)\n", static_cast<unsigned long>(base.gdi),
            static_cast<unsigned long>(worst.gdi), static_cast<unsigned long>(base.user),
            static_cast<unsigned long>(worst.user));
    ++failures;
  }
  if (worst.heap_top != base.heap_top) {
    fprintf(stderr, "zylsoak: the heap grew from %lu to %lu bytes\n", static_cast<unsigned long>(base.heap_top),
            static_cast<unsigned long>(worst.heap_top));
    ++failures;
  }
  HostStop(host);
  DeleteFileA(log.c_str());
  printf("zylsoak: %ld runs in %lu ms, %d failures\n", runs, static_cast<unsigned long>(GetTickCount() - began),
         failures);
  return failures ? 1 : 0;
}
