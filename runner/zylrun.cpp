// zylrun: the host runner. It sets up an instance of the processor the way
// a host program does, runs a script file through it and reports the
// outcome.
#include "host/dll_services.h"
#include "engine/errors/run_codes.h"
#include "host/exports.h"
#include "runner/host_debugging.h"
#include "runner/host_functions.h"
#include "runner/host_records.h"
#include "runner/script_position.h"
#include "runner/var_dump.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs one script, or a menu file, in a processor instance and reports how it ended. The script is
// loaded into a block, the host is started and set up through DLLServices, and a prepared copy of
// the text is kept before the run. During the run FollowRun receives notices and tracks called
// files in the g_ variables; afterwards WhereEnded uses them with the final offset to find the
// failing line. The final values and the variable dump must be fetched before HostStop.
void Usage(FILE *to) {
  fprintf(to,
          "usage: zylrun [options] SCRIPT [PARAMETER...]\n"
          "  -q LOGFILE  quiet mode: errors go to LOGFILE instead of a box, and end the run\n"
          "  -e          errors go to standard error instead of a box (file, line, number,\n"
          "              text and the failing line), and end the run; for a display no one sees\n"
          "  -d          after the run, print every variable (NAME, KIND, VALUE) and the outcome\n"
          "  -v N        capacity of the variable table (default 4096, at most 65535)\n"
          "  -m MB       megabytes reserved for the string heap (default 256)\n"
          "  -t FILE     write the debug trace of the run into FILE (it records the\n"
          "              script's values)\n"
          "  -s          run the script in single-step mode (the DEBUG dialog after\n"
          "              every line; the script's lines then count from 2)\n"
          "  -M MENUFILE load a menu file into the runner's window and list its entries;\n"
          "              with -c ID run the code of item ID (no SCRIPT then)\n"
          "  -x DLL      load an extender DLL before the script runs (as AddExtender at\n"
          "              line 0); may be given more than once\n"
          "  -E          run as the embedded script-engine object would (DialogBox and the\n"
          "              old Dialog formats are refused, and Dialog() leaves no WM_QUIT)\n"
          "  -h          this text\n"
          "The words after SCRIPT reach the script as param1..paramN, their count as\n"
          "param0, as a host passes its command line.\n"
          "Scripts can print with the runner's function echo(text), which writes the\n"
          "text and a line end to standard output, and launch(program, arguments), which\n"
          "starts a program (without a folder: the one beside zylrun) and answers its\n"
          "process id (0 when it could not be started); programs still running when the\n"
          "script ends are ended with it.\n"
          "The exit status is 0 when the script ended without an error, else 1; an error\n"
          "is named on standard error with the file, line and text where the run ended.\n"
          "The outcome line of -d gives that offset without the processor's line markers.\n");
}

bool ParseNumber(const char *text, uint32_t low, uint32_t high, uint32_t &out) {
  char *end = nullptr;
  unsigned long v = strtoul(text, &end, 10);
  // The whole word must be a number: an empty one or "12x" fails. "-1" wraps to a huge value and
  // fails the upper limit. out is left alone on failure, and main then reports a bad argument.
  if (!*text || *end || v < low || v > high) return false;
  out = uint32_t(v);
  return true;
}

// The whole file in a moveable block with two zero bytes after it, so that
// ANSI and UTF-16 texts are both terminated.
HGLOBAL LoadScript(const char *path, char *error, size_t size) {
  HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) {
    snprintf(error, size, "cannot open %s (error %lu)", path, static_cast<unsigned long>(GetLastError()));
    return nullptr;
  }
  DWORD bytes = GetFileSize(f, nullptr);
  // An empty file is valid and gives a block of two zero bytes.
  HGLOBAL block = bytes != INVALID_FILE_SIZE ? GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, SIZE_T(bytes) + 2) : nullptr;
  char *text = block ? static_cast<char *>(GlobalLock(block)) : nullptr;
  DWORD got = 0;
  // A short read counts as a failure, so a returned block holds the complete file. The caller then
  // owns it.
  bool ok = text && ReadFile(f, text, bytes, &got, nullptr) && got == bytes;
  if (text) GlobalUnlock(block);
  CloseHandle(f);
  if (!ok) {
    if (block) GlobalFree(block);
    snprintf(error, size, "cannot read %s", path);
    return nullptr;
  }
  return block;
}

void PrintErrorText(uint32_t err) {
  char text[2051] = "";
  HMODULE dll = GetModuleHandleA("zyl.dll");
  // If the number has no text, the buffer stays empty and the message carries the number alone.
  LoadStringA(dll, err, text, sizeof text);
  fprintf(stderr, "zylrun: error %u: %s\n", err, text);
}

// The notices the runner asks for: the running file changes, and each line
// while a called file runs.
constexpr int32_t kHookScriptChange = 8;
// Combined with the flag above: 8 asks for file changes alone, 8 | 2 = 10 adds the notice for each
// line.
constexpr int32_t kHookPerLine = 2;
HGLOBAL g_instance = nullptr;

void AskForLines(bool on) {
  // Sends the complete set of flags each time, so turning lines off must name the file-change flag
  // again. g_instance has to be set before the first call.
  DLLServices(g_instance, SVC_HOOK_FLAGS, nullptr, nullptr, kHookScriptChange | (on ? kHookPerLine : 0), 0);
}

// A file the run entered (by Call) and the offset of its last line.
struct EnteredFile {
  std::string path;
  int32_t offset;
};
// A stack with the innermost file last. Line notices are on exactly while it is not empty, once
// main has set the hook.
std::vector<EnteredFile> g_entered;
bool g_ended_inside = false;
EnteredFile g_where_ended;

// Follows the files entered and left (-5) and the line about to run (-1).
void FollowRun(int32_t function, const char *const texts[5]) {
  // For -5 the first text is the path and the second tells the direction: "1" enters, anything
  // else leaves, and "-1" leaves because the run ended there.
  if (function == -5) {
    if (!strcmp(texts[1], "1")) {
      if (g_entered.empty()) AskForLines(true);
      g_entered.push_back({texts[0], -1});
    } else if (!g_entered.empty()) {
      if (!strcmp(texts[1], "-1") && !g_ended_inside) {
        // The first "-1" wins. If A calls B and the run ends in B, B is left first and recorded;
        // the "-1" for A that follows must not replace it.
        g_ended_inside = true;
        g_where_ended = g_entered.back();
      }
      g_entered.pop_back();
      if (g_entered.empty()) AskForLines(false);
    }
  } else if (function == -1 && strcmp(texts[0], "1") != 0 && !g_entered.empty()) {
    // Updates just the innermost file. The outer ones keep the offset of the line they had
    // reached, which is current again once the inner file is left.
    g_entered.back().offset = int32_t(strtol(texts[2], nullptr, 10));
  }
}

// The script's parameters as one text for ParseData: a word with blanks or
// quotes is quoted, its quotes doubled.
std::string ParameterText(int count, char **words) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    std::string word = words[i];
    if (!text.empty()) text += ' ';
    // An empty word goes on to the quoting below and becomes "", so it still takes its place among
    // the parameters.
    if (!word.empty() && word.find_first_of(" \t\"'`") == std::string::npos) {
      text += word;
      continue;
    }
    text += '"';
    // The word say "hi" comes out as "say ""hi""".
    for (char c : word) text += c == '"' ? std::string("\"\"") : std::string(1, c);
    text += '"';
  }
  return text;
}

// Where the run ended: in a called file when the run ended inside one, else
// at the final offset of the host script.
ScriptPosition WhereEnded(const std::string &host_text, const char *script_path, int32_t offset) {
  // A called file is read and prepared again, as its text was not kept. If the file is the host
  // script itself, compared without regard to case, the prepared host text serves, with the offset
  // recorded for the call.
  if (g_ended_inside && _stricmp(g_where_ended.path.c_str(), script_path) != 0)
    return PositionOf(PreparedCalledFile(g_where_ended.path.c_str()), g_where_ended.offset,
                      g_where_ended.path.c_str());
  return PositionOf(host_text, g_ended_inside ? g_where_ended.offset : offset, script_path);
}

// Puts "Debug(1)" before the script's first line: single-step mode, which
// every run starts without. The script's lines then count from 2.
HGLOBAL WithStepping(HGLOBAL block) {
  SIZE_T size = GlobalSize(block);
  auto *text = static_cast<const uint8_t *>(GlobalLock(block));
  // UTF-16 text must keep its mark in front, so the mark is written first, the new line follows in
  // two-byte units, and the old mark is skipped. The added head is 10 bytes for ANSI and 2 + 20 =
  // 22 for UTF-16.
  bool wide = size >= 2 && text[0] == 0xFF && text[1] == 0xFE;
  std::string head = wide ? std::string("\xFF\xFE", 2) : std::string();
  const char line[] = "Debug(1)\r\n";
  for (const char *p = line; *p; ++p) head += wide ? std::string(1, *p) + std::string(1, '\0') : std::string(1, *p);
  SIZE_T skip = wide ? 2 : 0;
  HGLOBAL stepped = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size + head.size());
  if (stepped) {
    auto *to = static_cast<uint8_t *>(GlobalLock(stepped));
    memcpy(to, head.data(), head.size());
    memcpy(to + head.size(), text + skip, size - skip);
    GlobalUnlock(stepped);
  }
  GlobalUnlock(block);
  // The old block is freed even when no new one could be made, so the caller must go on with the
  // returned handle alone and check it for null.
  GlobalFree(block);
  return stepped;
}

}  // namespace

// Parses the options, then takes either the menu path or the script path. Exit status 2 is for a
// wrong command line, 1 for a failed start or a script error. On the script path, each return
// after LoadScript has to free the block, and each one after HostStart has to stop the host.
int main(int argc, char **argv) {
  HostOptions options;
  const char *log = nullptr, *script = nullptr;
  bool dump = false, errors_to_stderr = false;
  // Equal to argc as long as there are no parameters.
  int first_parameter = argc;
  std::vector<const char *> extenders;
  const char *trace = nullptr, *menu = nullptr;
  bool stepping = false;
  uint32_t menu_item = 0;
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    uint32_t value = 0;
    if (!strcmp(arg, "-h") || !strcmp(arg, "--help")) {
      Usage(stdout);
      return 0;
    } else if (!strcmp(arg, "-d")) {
      dump = true;
    } else if (!strcmp(arg, "-e")) {
      errors_to_stderr = true;
    } else if (!strcmp(arg, "-x") && i + 1 < argc) {
      extenders.push_back(argv[++i]);
    } else if (!strcmp(arg, "-q") && i + 1 < argc) {
      log = argv[++i];
    } else if (!strcmp(arg, "-t") && i + 1 < argc) {
      trace = argv[++i];
    } else if (!strcmp(arg, "-s")) {
      stepping = true;
    } else if (!strcmp(arg, "-E")) {
      options.engine_object = true;
    } else if (!strcmp(arg, "-M") && i + 1 < argc) {
      menu = argv[++i];
    } else if (!strcmp(arg, "-c") && i + 1 < argc && ParseNumber(argv[i + 1], 1, 65535, value)) {
      menu_item = value;
      ++i;
    } else if (!strcmp(arg, "-v") && i + 1 < argc && ParseNumber(argv[i + 1], 1, 65535, value)) {
      options.var_capacity = value;
      ++i;
    } else if (!strcmp(arg, "-m") && i + 1 < argc && ParseNumber(argv[i + 1], 1, 1024, value)) {
      // Megabytes to bytes: the limit of 1024 gives 1073741824, which still fits in 32 bits.
      options.heap_reserve = value << 20;
      // A small reserve pulls the initial size down with it, so that it never exceeds the reserve.
      if (options.heap_initial > options.heap_reserve) options.heap_initial = options.heap_reserve;
      ++i;
    } else if (arg[0] != '-' && !script) {
      script = arg;
      first_parameter = i + 1;
      // Option parsing stops at the script's name; later words go to the script even when they
      // begin with a dash.
      break;
    } else {
      fprintf(stderr, "zylrun: bad argument '%s'\n", arg);
      Usage(stderr);
      return 2;
    }
  }
  // With -M a script, -x, -t, -s and -e have no effect; the heap and table sizes, -E, -q, -c and
  // -d still count.
  if (menu) {
    char error[300];
    HostInstance host;
    if (!HostStart(host, options, error, sizeof error)) {
      fprintf(stderr, "zylrun: %s\n", error);
      return 1;
    }
    if (log) {
      char full_log[MAX_PATH];
      // A name that cannot be made full is passed on as typed.
      if (!GetFullPathNameA(log, MAX_PATH, full_log, nullptr)) lstrcpynA(full_log, log, MAX_PATH);
      DLLServices(host.bds, SVC_QUIET_MODE, full_log, nullptr, 1, 0);
    }
    int status = RunMenuFile(host, menu, menu_item, dump);
    fflush(stdout);
    HostStop(host);
    return status;
  }
  if (!script) {
    Usage(stderr);
    return 2;
  }

  char error[300];
  // Loaded before the host is started, so an unreadable script ends here with nothing to stop.
  HGLOBAL block = LoadScript(script, error, sizeof error);
  if (!block) {
    fprintf(stderr, "zylrun: %s\n", error);
    return 1;
  }
  HostInstance host;
  if (!HostStart(host, options, error, sizeof error)) {
    fprintf(stderr, "zylrun: %s\n", error);
    GlobalFree(block);
    return 1;
  }
  char full[MAX_PATH];
  if (!GetFullPathNameA(script, MAX_PATH, full, nullptr)) lstrcpynA(full, script, MAX_PATH);
  DLLServices(host.bds, SVC_SCRIPT_PATH, full, nullptr, 0, 0);
  if (log) {
    char full_log[MAX_PATH];
    if (!GetFullPathNameA(log, MAX_PATH, full_log, nullptr)) lstrcpynA(full_log, log, MAX_PATH);
    DLLServices(host.bds, SVC_QUIET_MODE, full_log, nullptr, 1, 0);
  } else if (errors_to_stderr) {
    // Quiet mode without a log: no box waits for a press, the last error
    // stays for the report below.
    DLLServices(host.bds, SVC_QUIET_MODE, nullptr, nullptr, 1, 0);
  }

  for (const char *dll : extenders) {
    char full_dll[MAX_PATH];
    if (!GetFullPathNameA(dll, MAX_PATH, full_dll, nullptr)) lstrcpynA(full_dll, dll, MAX_PATH);
    // Extenders load one by one in command-line order, each through a script line of its own. The
    // first failure ends the runner before the script starts.
    uint32_t failed = RunPreludeLine(host, std::string("AddExtender(\"") + full_dll + "\")");
    if (failed) {
      fprintf(stderr, "zylrun: extender %s was not loaded\n", dll);
      PrintErrorText(failed);
      GlobalFree(block);
      HostStop(host);
      return 1;
    }
  }
  // Without parameters the script sees no param variables at all.
  if (first_parameter < argc) {
    std::string parameters = ParameterText(argc - first_parameter, argv + first_parameter);
    DLLServices(host.bds, SVC_PARSE_DATA, parameters.c_str(), nullptr, 0, 0);
  }
  // The text as the processor will run it, before the run scrambles it.
  std::string prepared;
  if (char *text = static_cast<char *>(GlobalLock(block))) {
    // Takes the whole block with its trailing zeros; the preparation cuts the text at the first
    // zero.
    std::string bytes(text, GlobalSize(block));
    GlobalUnlock(block);
    prepared = PreparedHostScript(bytes, full, true);  // the runner leaves include expansion on
  }
  SetNoticeObserver(FollowRun);
  // Must come before AskForLines, which sends its request to this instance. The run starts with
  // file changes alone; FollowRun adds lines on the first call.
  g_instance = host.bds;
  AskForLines(false);
  // A trace that cannot be started is reported, but the script still runs.
  if (trace && StartTrace(host, trace)) fprintf(stderr, "zylrun: the trace %s could not be started\n", trace);
  // Done after the prepared copy was taken, so that copy does not contain the added line.
  if (stepping) block = WithStepping(block);
  if (!block) {
    fprintf(stderr, "zylrun: no memory for the script\n");
    HostStop(host);
    return 1;
  }
  // Answers 0 when the script was not started, which is reported further down once the host is
  // stopped. The block is still freed here.
  uint32_t ran = ProcessDaBatBuffer(host.window, host.bds, block, RunnerCommandProc,
                                    const_cast<KeywordEntry *>(RunnerKeywordTable()));
  GlobalFree(block);
  uint32_t err = uint32_t(DLLServices(host.bds, SVC_FINAL_ERR, nullptr, nullptr, 0, 0));
  int32_t result = int32_t(DLLServices(host.bds, SVC_FINAL_RESULT, nullptr, nullptr, 0, 0));
  int32_t offset = int32_t(DLLServices(host.bds, SVC_FINAL_OFFSET, nullptr, nullptr, 0, 0));
  ScriptPosition ended = WhereEnded(prepared, full, offset);
  if (dump) {
    fputs(DumpVariables(host).c_str(), stdout);
    // The outcome line keeps to the host script even when the run ended in a called file. A
    // negative offset is printed unchanged, and one beyond the prepared text comes out as -1.
    int32_t plain = offset < 0 ? offset : PositionOf(prepared, offset, full).plain;
    printf("=final err=%u result=%d offset=%d\n", err, result, plain);
  }
  // Pushes the script's output and the dump out before the error messages below.
  fflush(stdout);
  EndLaunchedPrograms();
  HostStop(host);
  if (!ran) {
    fprintf(stderr, "zylrun: the script was not started\n");
    return 1;
  }
  // A run ended with kRunExit counts as a success, like error 0.
  if (err != 0 && err != kRunExit) {
    if (errors_to_stderr) {
      // As a compiler names an error: the file and line, the number and
      // text, then the line itself.
      char text[2051] = "";
      LoadStringA(GetModuleHandleA("zyl.dll"), err, text, sizeof text);
      if (ended.line > 0) fprintf(stderr, "%s(%d): error %u: %s\n    %s\n", ended.file.c_str(), ended.line, err, text,
                                  ended.text.c_str());
      else fprintf(stderr, "%s: error %u: %s\n", full, err, text);
      return 1;
    }
    PrintErrorText(err);
    if (ended.line > 0)
      fprintf(stderr, "zylrun: at %s line %d: %s\n", ended.file.c_str(), ended.line, ended.text.c_str());
    return 1;
  }
  return 0;
}
