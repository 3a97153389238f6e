// zylfuzz: feeds the processor mutated scripts and reports every script that
// crashes the host, hangs it, damages the string heap or leaves heap blocks
// behind. The same program is the parent (options below) and its children
// (--child, started by the parent).
#include "tests/fuzz/case_reducer.h"
#include "tests/fuzz/fuzz_child.h"
#include "tests/fuzz/fuzz_parent.h"
#include "tests/fuzz/script_maker.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Reads the command line into a FuzzPlan for the parent or ChildOptions for a child, then does the
// one job asked for. The order of the tests in main decides which job wins: child, print, reduce,
// save, then the full run over generated or given scripts. Options both roles use are parsed into
// the plan, and the child branch copies them across. The parent makes its paths absolute and
// creates the work folder before reducing, saving or running.
void Usage(FILE *to) {
  fprintf(to,
          "usage: zylfuzz [options]\n"
          "  --seed N        seed of the generated scripts (default 1)\n"
          "  --count N       scripts to generate and run (default 1000)\n"
          "  --first N       index of the first script (default 0)\n"
          "  --jobs N        child processes at once (default 4)\n"
          "  --batch N       scripts a child runs in one instance (default 250)\n"
          "  --soft MS       a script running longer is cancelled (default 2000)\n"
          "  --hard MS       a script running longer is a hang (default 15000)\n"
          "  --max-seconds N start no batch after N seconds\n"
          "  --corpus DIR    corpus of scripts to mutate (*.zyl)\n"
          "  --work DIR      the children's files (default zylfuzz-work)\n"
          "  --keep DIR      where the scripts of findings are kept (default: the work folder)\n"
          "  --cases PATH    run these scripts (a file or a folder of *.zyl) instead of generated ones\n"
          "  --minimize PATH reduce a case (a script, or a folder of scripts run in one instance)\n"
          "                  while it keeps its finding; writes NAME.min.zyl or the folder NAME.min\n"
          "  --save DIR      write generated scripts --first .. (--count of them) with their\n"
          "                  companion files into DIR, to be run or reduced as one case\n"
          "  --print N       write generated script N to standard output and stop\n"
          "Exit status: 0 when no script had a finding, 1 when one did, 2 for bad use.\n");
}

// The whole text must convert: "12x" stops at the x and fails. Empty text also leaves end at the
// terminator, so it needs the test of its first character.
bool Number(const char *text, unsigned long long &out) {
  char *end = nullptr;
  out = strtoull(text, &end, 10);
  return *text && !*end;
}

// The path need not exist, as GetFullPathNameA works on the text and the current folder alone.
// When it returns 0 the path comes back unchanged.
std::string FullPath(const std::string &path) {
  char full[MAX_PATH];
  return GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr) ? full : path;
}

}  // namespace

int main(int argc, char **argv) {
  FuzzPlan plan;
  ChildOptions child;
  bool is_child = false;
  std::string minimize, save;
  // -1 stands for no --print, so that script 0 can still be asked for.
  long print = -1;
  std::vector<std::string> cases;
  plan.work = "zylfuzz-work";
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
    unsigned long long n = 0;
    // Both helpers advance i past the value they take, so the loop does not read it as the next
    // option. A missing value ends the program with status 2.
    auto number = [&]() {
      if (!value || !Number(value, n)) {
        fprintf(stderr, "zylfuzz: %s needs a number\n", arg.c_str());
        exit(2);
      }
      ++i;
      return n;
    };
    auto text = [&]() {
      if (!value) {
        fprintf(stderr, "zylfuzz: %s needs a value\n", arg.c_str());
        exit(2);
      }
      ++i;
      return std::string(value);
    };
    if (arg == "-h" || arg == "--help") {
      Usage(stdout);
      return 0;
    } else if (arg == "--child") is_child = true;
    else if (arg == "--map") child.map_name = text();
    else if (arg == "--slot") child.slot = int(number());
    else if (arg == "--last") child.last = long(number());
    else if (arg == "--list") child.list = text();
    else if (arg == "--seed") plan.seed = number();
    else if (arg == "--count") plan.count = long(number());
    else if (arg == "--first") plan.first = long(number());
    else if (arg == "--jobs") plan.jobs = int(number());
    else if (arg == "--batch") plan.batch = long(number());
    else if (arg == "--soft") plan.soft_ms = DWORD(number());
    else if (arg == "--hard") plan.hard_ms = DWORD(number());
    else if (arg == "--max-seconds") plan.max_seconds = DWORD(number());
    else if (arg == "--corpus") plan.corpus = text();
    else if (arg == "--work") plan.work = text();
    else if (arg == "--keep") plan.keep = text();
    else if (arg == "--cases") cases.push_back(text());
    else if (arg == "--minimize") minimize = text();
    else if (arg == "--save") save = text();
    else if (arg == "--print") print = long(number());
    else {
      fprintf(stderr, "zylfuzz: bad argument '%s'\n", arg.c_str());
      Usage(stderr);
      return 2;
    }
  }

  // A child returns before the paths are resolved below, so it uses the work and corpus folders
  // just as they were passed to it.
  if (is_child) {
    child.seed = plan.seed;
    child.first = plan.first;
    child.soft_ms = plan.soft_ms;
    child.work = plan.work;
    child.corpus = plan.corpus;
    return int(RunFuzzChild(child));
  }
  // Handled before the work folder is made, so printing leaves no folder behind.
  if (print >= 0) {
    std::string text = ScriptMaker(ReadScriptFolder(plan.corpus)).Make(plan.seed, uint64_t(print));
    // Written by length, since a script with flipped bytes may hold a zero.
    fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }

  plan.work = FullPath(plan.work);
  // An empty path has to stay empty, because it means that the option was not given.
  if (!plan.corpus.empty()) plan.corpus = FullPath(plan.corpus);
  if (!plan.keep.empty()) plan.keep = FullPath(plan.keep);
  // The result is not looked at, as the folder may already be there. Only the last level of the
  // path is created.
  CreateDirectoryA(plan.work.c_str(), nullptr);
  if (!minimize.empty()) {
    // Here status 1 means there was nothing to reduce, while after a full run it means a script
    // had a finding.
    if (!ReduceCase(plan, FullPath(minimize), 3000)) {
      fprintf(stderr, "zylfuzz: %s has no finding\n", minimize.c_str());
      return 1;
    }
    return 0;
  }
  if (!save.empty()) return SaveScripts(plan, FullPath(save)) ? 0 : 1;
  for (const std::string &c : cases) {
    DWORD attributes = GetFileAttributesA(c.c_str());
    // A path whose attributes cannot be read is taken as a file and stays in the plan.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      for (const std::string &path : ListScripts(FullPath(c))) plan.files.push_back(path);
    } else {
      plan.files.push_back(FullPath(c));
    }
  }
  // The test of cases is needed because plan.files is also empty when no --cases was given, and
  // then generated scripts are to run.
  if (!cases.empty() && plan.files.empty()) {
    printf("zylfuzz: no case scripts in the given places\n");
    return 0;
  }
  FuzzSummary summary = RunFuzzPlan(plan);
  PrintSummary(plan, summary, stdout);
  // An aborted run answers 2 even when it already has findings.
  if (summary.aborted) return 2;
  return summary.findings.empty() ? 0 : 1;
}
