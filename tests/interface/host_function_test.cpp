// Host-supplied functions reached through the host command procedure: the
// argument records, the answer callback and the errors of negative answers.
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <vector>
#include "engine/core/host_call.h"
#include "engine/lex/keyword_table.h"
#include "host/dll_services.h"
#include "host/exports.h"
#include "runner/host_records.h"
#include "tests/support/dll_host.h"
#include "runner/var_dump.h"

namespace {

// Runs small scripts through the DLL with a host procedure that serves five test functions, then
// compares the variables, the final error and the log. RunScript starts a host, hands the script,
// HostProc and a keyword table to ProcessDaBatBuffer, and collects the results before it stops the
// host. HostProc picks a case by function number and replies through the answer callback it was
// given. These enum values are both the ids and the positions of the table entries in RunScript,
// so the two must stay in step. FN_RECORD leaves its arguments in g_seen, which outlives a run.
enum { FN_SUM = 0, FN_RECORD = 1, FN_FAIL = 2, FN_ITEMIZE = 3, FN_ITEMIZE_PATHS = 4 };
std::vector<std::string> g_seen;

KeywordEntry Function(int id, const char *name, uint64_t code, uint8_t required, uint8_t optional = 0) {
  KeywordEntry e{};
  e.id = id;
  e.kind = KIND_FUNCTION;
  // Each argument takes one hex digit of the code: 0x00 gives hostsum two integers, and 0x111
  // gives hostrecord three texts.
  e.argcode = code;
  e.counts.required = required;
  e.counts.optional = optional;
  e.name_len = uint16_t(strlen(name));
  strcpy(e.name, name);
  return e;
}

typedef int32_t(WINAPI *Answer)(int32_t, int32_t, ExtenderServices *, ExtenderArgRecord *);

int32_t WINAPI HostProc(HWND, HMODULE, uint32_t tag, int32_t function, void *answer, void *services, void *,
                        void *records, int32_t count, void *) {
  // A negative number names none of the table's functions, so it is answered before the records or
  // the tag are looked at.
  if (function < 0) return 0;
  auto *args = static_cast<ExtenderArgRecord *>(records);
  ExtenderArgRecord value{};
  EXPECT_EQ(tag, 0x30030105u);
  switch (function) {
    case FN_SUM:
      value.flags = VAL_INT;
      value.integer = args[0].integer + args[1].integer;
      return reinterpret_cast<Answer>(answer)(0, 0, static_cast<ExtenderServices *>(services), &value);
    case FN_RECORD: {
      std::string seen = std::to_string(count);
      // The string starts with the argument count, then adds each text after a colon, or "-" for a
      // null one: ("one", 2, 'three') gives "3:one:2:three".
      for (int i = 0; i < count; ++i)
        seen += std::string(":") + (args[i].text ? static_cast<char *>(args[i].text) : "-");
      g_seen.push_back(seen);
      value.flags = VAL_STRING;
      value.text = const_cast<char *>("recorded");
      return reinterpret_cast<Answer>(answer)(0, 0, static_cast<ExtenderServices *>(services), &value);
    }
    case FN_ITEMIZE: {
      // The host's own selection, marked with the kind asked for.
      static std::string picked;
      // The string is static so that the characters value.text points at stay alive after HostProc
      // returns.
      picked = std::string(static_cast<char *>(args[0].text)) + ":picked.txt";
      value.flags = VAL_STRING;
      value.text = const_cast<char *>(picked.c_str());
      return reinterpret_cast<Answer>(answer)(0, 0, static_cast<ExtenderServices *>(services), &value);
    }
    case FN_ITEMIZE_PATHS:
      value.flags = VAL_INT;
      // A deliberate integer where the listing wants text; the caller must end up with an empty
      // result, not "7".
      value.integer = 7;
      return reinterpret_cast<Answer>(answer)(0, 0, static_cast<ExtenderServices *>(services), &value);
    case FN_FAIL:
      value.text = const_cast<char *>("1024: the host refused");
      // The first callback argument carries the status: 0 with a value in the other cases, -2 here
      // with the error text in value.text.
      return reinterpret_cast<Answer>(answer)(-2, 0, static_cast<ExtenderServices *>(services), &value);
  }
  return -3;
}

struct ScriptRun {
  std::string dump;
  uint32_t err;
  std::string log;
};

std::string ReadFileText(const char *path) {
  std::string text;
  // A log that was never created gives an empty text, not a failure.
  if (FILE *f = fopen(path, "rb")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    fclose(f);
  }
  return text;
}

ScriptRun RunScript(const char *text) {
  // The zeroed last entry ends the table.
  static KeywordEntry table[] = {Function(FN_SUM, "hostsum", 0x00, 2), Function(FN_RECORD, "hostrecord", 0x111, 1, 2),
                                 Function(FN_FAIL, "hostfail", 0, 0), Function(FN_ITEMIZE, "itemizenull", 0x1, 1),
                                 Function(FN_ITEMIZE_PATHS, "itemizenull2", 0x1, 1), KeywordEntry{}};
  HostInstance host;
  HostOptions options;
  char error[100];
  // EXPECT rather than ASSERT, because ASSERT needs a function that returns void.
  EXPECT_TRUE(HostStart(host, options, error, sizeof error)) << error;
  char log[MAX_PATH];
  GetTempPathA(MAX_PATH, log);
  // The process id keeps test processes running in parallel from sharing one log.
  strcat(log, ("zyl_host_fn_" + std::to_string(GetCurrentProcessId()) + ".log").c_str());
  DLLServices(host.bds, SVC_QUIET_MODE, log, nullptr, 1, 0);
  HGLOBAL block = ScriptBlock(text);
  // The answer is 1 even for a script that ends in an error, as hostfail's does, so the script's
  // error is read separately through SVC_FINAL_ERR.
  EXPECT_EQ(ProcessDaBatBuffer(host.window, host.bds, block, HostProc, table), 1u);
  GlobalFree(block);
  // Braced initialisers run left to right, and all three must be read while the host still runs
  // and the log still exists.
  ScriptRun run{DumpVariables(host), uint32_t(DLLServices(host.bds, SVC_FINAL_ERR, nullptr, nullptr, 0, 0)),
                ReadFileText(log)};
  HostStop(host);
  DeleteFileA(log);
  return run;
}

TEST(HostFunctions, IntegersGoInAndTheAnswerComesBack) {
  ScriptRun run = RunScript("x = hostsum(40, 2)\n");
  EXPECT_EQ(run.err, 0u);
  EXPECT_EQ(run.dump, "x\tint\t42\n");
}

TEST(HostFunctions, TextsAreGivenAsAnsiAddresses) {
  // Entries from an earlier run in the same process would spoil the count below.
  g_seen.clear();
  ScriptRun run = RunScript("a = hostrecord(\"one\")\nb = hostrecord(\"one\", 2, 'three')\n");
  EXPECT_EQ(run.err, 0u);
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0], "1:one");
  EXPECT_EQ(g_seen[1], "3:one:2:three");
  EXPECT_EQ(run.dump, "a\tstr\trecorded\nb\tstr\trecorded\n");
}

TEST(HostFunctions, ANegativeAnswerIsShownInTheExtenderErrorBox) {
  // -2 is the moderate extender error; the box (logged in quiet mode, which
  // answers Cancel) names the host's error text, and the run ends as
  // reported.
  ScriptRun run = RunScript("x = 1\ny = hostfail()\n");
  EXPECT_EQ(run.err, 9014u);
  EXPECT_NE(run.log.find("ZYL Extender Error:  1024: the host refused"), std::string::npos) << run.log;
  EXPECT_EQ(run.dump, "x\tint\t1\ny\tint\t0\n");
}

TEST(HostFunctions, AnEmptyListingAsksTheHostForItsSelection) {
  // "0" for the file listings, "1" for DirItemize; an answer that is no
  // text is no selection.
  ScriptRun run = RunScript("f = FileItemize(\"\")\nd = DirItemize(\"\")\np = FileItemPath(\"\")\n");
  EXPECT_EQ(run.err, 0u);
  // The dump comes out in name order, d, f, p, not in the order the script assigned them.
  EXPECT_EQ(run.dump, "d\twstr\t1:picked.txt\nf\twstr\t0:picked.txt\np\twstr\t\n");
}

}  // namespace
