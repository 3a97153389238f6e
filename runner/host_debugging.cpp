// zylrun's host side of the trace, single step and menu files.
#include "runner/host_debugging.h"
#include <cstdio>
#include <cstring>
#include "host/dll_services.h"
#include "host/exports.h"
#include "host/menu_files.h"
#include "runner/host_functions.h"
#include "runner/var_dump.h"

namespace {

// Lets the runner act as a host for tracing and menu files, on an instance that is already
// started. Script text reaches the processor as a global memory block through RunBlock, whether it
// is a prelude line built here or the code of a menu item. RunMenuFile loads and prints the menu
// first, then runs the chosen item, and takes the menu down again at the end.
constexpr uint32_t kFirstMenuId = 1000, kLastMenuId = 1999;

// The run's error is fetched by a separate service call once the buffer has been processed. The
// block still belongs to the caller, which frees it afterwards.
uint32_t RunBlock(HostInstance &host, HGLOBAL block) {
  ProcessDaBatBuffer(host.window, host.bds, block, RunnerCommandProc, const_cast<KeywordEntry *>(RunnerKeywordTable()));
  return uint32_t(DLLServices(host.bds, SVC_FINAL_ERR, nullptr, nullptr, 0, 0));
}

void PrintMenu(HMENU menu, int depth) {
  int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    char text[300] = "";
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_SUBMENU;
    GetMenuItemInfoA(menu, UINT(i), TRUE, &info);
    if (info.fType & MFT_SEPARATOR) {
      printf("%*s-\n", depth * 2, "");
      continue;
    }
    GetMenuStringA(menu, UINT(i), text, sizeof text, MF_BYPOSITION);
    // A tab divides the label from its shortcut text in a menu string; as a space it keeps the
    // entry on one plain line.
    for (char *p = text; *p; ++p)
      if (*p == '\t') *p = ' ';
    if (info.hSubMenu) {
      printf("%*s%s\n", depth * 2, "", text);
      PrintMenu(info.hSubMenu, depth + 1);
    } else {
      printf("%*s%s [%u]\n", depth * 2, "", text, info.wID);
    }
  }
}

}  // namespace

uint32_t RunPreludeLine(HostInstance &host, const std::string &line) {
  std::string text = line + "\r\n";
  // The two extra bytes stay zero and end the text, since the copy below leaves out the string's
  // own terminator.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, text.size() + 2);
  if (!block) return 1;
  memcpy(GlobalLock(block), text.c_str(), text.size());
  GlobalUnlock(block);
  uint32_t err = RunBlock(host, block);
  GlobalFree(block);
  return err;
}

uint32_t StartTrace(HostInstance &host, const char *file) {
  char full[MAX_PATH];
  // A full path keeps naming the same file if the current directory changes later; if it can't be
  // formed, the name is used as given.
  if (!GetFullPathNameA(file, MAX_PATH, full, nullptr)) lstrcpynA(full, file, MAX_PATH);
  return RunPreludeLine(host, std::string("DebugTrace(1, \"") + full + "\")");
}

int RunMenuFile(HostInstance &host, const char *file, uint32_t run_id, bool dump) {
  MenuFileInfo info{};
  char full[MAX_PATH];
  if (!GetFullPathNameA(file, MAX_PATH, full, nullptr)) lstrcpynA(full, file, MAX_PATH);
  lstrcpynA(info.file_name, full, sizeof info.file_name);
  MenuHotkeyTable hotkeys{};
  HMENU menu = LoadStandardMenu(host.bds, host.window, kFirstMenuId, kLastMenuId, &info, "zylrun", &hotkeys, 1);
  if (!menu) {
    fprintf(stderr, "zylrun: the menu file %s could not be loaded\n", full);
    return 1;
  }
  SetMenu(host.window, menu);
  PrintMenu(menu, 0);
  for (int i = 0; i < hotkeys.count && i < 100; ++i)
    printf("hotkey %04X [%u]\n", hotkeys.entries[i].key, hotkeys.entries[i].command);
  int status = 0;
  // With run_id 0 the menu is only listed and the status stays 0.
  if (run_id) {
    HGLOBAL code = ParseStandardMenu(host.bds, host.window, run_id, 0, kFirstMenuId, 0, &info, "zylrun");
    // Both null and -1 count as "no code", and neither may reach RunBlock or GlobalFree.
    if (!code || code == reinterpret_cast<HGLOBAL>(intptr_t(-1))) {
      fprintf(stderr, "zylrun: menu item %u has no code\n", run_id);
      status = 1;
    } else {
      uint32_t err = RunBlock(host, code);
      GlobalFree(code);
      if (dump) {
        fputs(DumpVariables(host).c_str(), stdout);
        printf("=final err=%u\n", err);
      }
      // Error 9000 counts as success here, like 0; any other error makes the exit status 1.
      status = err && err != 9000 ? 1 : 0;
    }
  }
  // The window lets go of the menu before it is destroyed, so it is not left with a dead handle.
  SetMenu(host.window, nullptr);
  DestroyMenu(menu);
  return status;
}
