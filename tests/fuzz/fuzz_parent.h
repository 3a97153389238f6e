// The fuzz parent: runs the scripts of a plan in child processes (several at
// once, a batch each), watches every script against the hard time bound,
// and turns a crash, a hang, a damaged heap or a leak into a finding whose
// script is kept as a case. A killed or crashed child is restarted after the
// script that ended it.
#pragma once
#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>

struct FuzzPlan {
  uint64_t seed = 1;
  long first = 0;                 // index of the first generated script
  long count = 1000;              // generated scripts
  std::vector<std::string> files; // scripts to run instead (case runs)
  int jobs = 4;                   // children at once
  long batch = 250;               // scripts a child runs
  DWORD soft_ms = 2000;           // a child cancels a script after this
  DWORD hard_ms = 15000;          // the parent kills a child whose script runs this long
  DWORD max_seconds = 0;          // no new batches after this (0: no bound)
  std::string work;               // the children's files
  std::string corpus;             // folder of corpus scripts
  std::string keep;               // folder for the scripts of findings ("" : the work folder)
  int keep_per_kind = 3;          // scripts kept for findings of the same kind and place
  bool quiet = false;             // no line per finding while running
};

struct FuzzFinding {
  std::string kind;     // "crash", "hang", "heap", "leak"
  std::string key;      // kind and place: findings with one key count as one
  long index = -1;      // script index (case runs: file number)
  DWORD code = 0;       // the child's exit code
  std::string detail;   // the fault report, or what the hung child showed
  std::string kept;     // the kept script, if any
};

struct FuzzSummary {
  long scripts = 0;          // scripts finished or ended by a finding
  long cancelled = 0;        // stopped by the soft bound
  long longest_ms = 0;
  std::vector<long> errors;  // scripts ended by each error number
  std::vector<FuzzFinding> findings;
  bool aborted = false;      // a child could not be started
};

FuzzSummary RunFuzzPlan(const FuzzPlan &plan);
// One line per finding kind and the outcome counts, for the end of a run.
void PrintSummary(const FuzzPlan &plan, const FuzzSummary &summary, FILE *to);

// Runs script files one after the other in one child instance; the key of
// the first finding, "" when they all ran cleanly.
std::string OutcomeOf(const FuzzPlan &plan, const std::vector<std::string> &files, FuzzFinding *finding = nullptr);
