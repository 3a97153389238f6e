// The fuzz child: one instance of the processor (HostStart, quiet mode with a
// log) that runs a range of scripts one after the other, each written to a
// file (with the companion file it may call) before it runs, each audited
// after it ran. A watchdog thread stops a
// script that overruns the soft time bound the way Ctrl+Break does; a crash
// is described in the fault file by an unhandled-exception filter.
#pragma once
#include <windows.h>
#include <cstdint>
#include <string>

// Exit codes of a child besides the exception code of a crash.
constexpr DWORD kChildDone = 0;
constexpr DWORD kChildAuditFailed = 3;  // heap or variables damaged
constexpr DWORD kChildLeak = 4;         // heap blocks or segments left behind
constexpr DWORD kChildSetupFailed = 5;
constexpr DWORD kChildKilled = 0xDEAD;  // the parent's exit code for a hung child

struct ChildOptions {
  std::string map_name;    // the FuzzProgress mapping
  int slot = 0;            // names the child's files in the work folder
  uint64_t seed = 1;
  long first = 0, last = 0;  // scripts [first, last)
  std::string work;        // holds the slot's folder (ChildFolder)
  std::string corpus;      // folder of corpus scripts (generated scripts)
  std::string list;        // file naming one script path a line (case runs)
  DWORD soft_ms = 2000;    // a longer run is cancelled
};

// The work files of a slot, in its folder under the work folder (the child's
// current folder, where the script finds kCompanionName).
std::string ChildFolder(const std::string &work, int slot);
std::string ChildScriptPath(const std::string &work, int slot);
std::string ChildCompanionPath(const std::string &work, int slot);
// A kept case's companion file: beside it, with the extension .companion.
std::string CaseCompanionPath(const std::string &case_file);
std::string ChildFaultPath(const std::string &work, int slot);
std::string ChildLogPath(const std::string &work, int slot);

// Runs the range; answers the exit code.
DWORD RunFuzzChild(const ChildOptions &options);
