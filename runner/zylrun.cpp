// zylrun: the host runner. It sets up an instance of the processor the way
// a host program does, runs a script file through it and reports the
// outcome.
#include "host/dll_services.h"
#include "host/exports.h"
#include "runner/host_functions.h"
#include "runner/host_records.h"
#include "runner/var_dump.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Usage(FILE *to) {
  fprintf(to,
          "usage: zylrun [options] SCRIPT\n"
          "  -q LOGFILE  quiet mode: errors go to LOGFILE instead of a box, and end the run\n"
          "  -e          errors go to standard error instead of a box (file, line, number,\n"
          "              text and the failing line), and end the run; for a display no one sees\n"
          "  -d          after the run, print every variable (NAME, KIND, VALUE) and the outcome\n"
          "  -v N        capacity of the variable table (default 4096, at most 65535)\n"
          "  -m MB       megabytes reserved for the string heap (default 256)\n"
          "  -h          this text\n"
          "Scripts can print with the runner's function echo(text), which writes the\n"
          "text and a line end to standard output.\n"
          "The exit status is 0 when the script ended without an error, else 1.\n");
}

bool ParseNumber(const char *text, uint32_t low, uint32_t high, uint32_t &out) {
  char *end = nullptr;
  unsigned long v = strtoul(text, &end, 10);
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
  HGLOBAL block = bytes != INVALID_FILE_SIZE ? GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, SIZE_T(bytes) + 2) : nullptr;
  char *text = block ? static_cast<char *>(GlobalLock(block)) : nullptr;
  DWORD got = 0;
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
  LoadStringA(dll, err, text, sizeof text);
  fprintf(stderr, "zylrun: error %u: %s\n", err, text);
}

// The line number of a byte offset in the script file, or 0 when the file
// does not show it: the processor's offsets are those of the file for a
// plain ANSI text (line ends keep their width), but not behind an #include
// or for UTF-16 and encoded scripts. The line found must read as the line
// the error box would have shown.
int LineOfOffset(const char *path, int32_t offset, const char *line_text) {
  char error[300];
  HGLOBAL block = offset >= 0 && line_text[0] ? LoadScript(path, error, sizeof error) : nullptr;
  if (!block) return 0;
  std::string text;
  if (const char *data = static_cast<const char *>(GlobalLock(block))) {
    text.assign(data, GlobalSize(block) - 2);
    GlobalUnlock(block);
  }
  GlobalFree(block);
  if (uint32_t(offset) >= text.size() || uint8_t(text[0]) == 0xFF || uint8_t(text[0]) == 0xFE) return 0;
  int line = 1;
  for (int32_t i = 0; i < offset; ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && text[i + 1] != '\n')) ++line;
  }
  size_t end = text.find_first_of("\r\n", size_t(offset));
  std::string found = text.substr(size_t(offset), end == std::string::npos ? std::string::npos : end - offset);
  return found.compare(0, strlen(line_text), line_text) == 0 ? line : 0;
}

// An error as quiet mode keeps it, on standard error: "FILE(LINE): error N:
// TEXT" and the failing line, the line number left out where it cannot be
// known.
void ReportToStderr(HGLOBAL bds, const char *path, uint32_t err, int32_t offset) {
  char line[2051] = "", caption[2051] = "";
  DLLServices(bds, SVC_MESSAGE_TEXTS, line, caption, sizeof line, 0);
  char text[2051] = "";
  LoadStringA(GetModuleHandleA("zyl.dll"), err, text, sizeof text);
  int number = LineOfOffset(path, offset, line);
  if (number) fprintf(stderr, "%s(%d): error %u: %s\n", path, number, err, text);
  else fprintf(stderr, "%s: error %u: %s\n", path, err, text);
  if (line[0]) fprintf(stderr, "    %s\n", line);
}

}  // namespace

int main(int argc, char **argv) {
  HostOptions options;
  const char *log = nullptr, *script = nullptr;
  bool dump = false, errors_to_stderr = false;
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
    } else if (!strcmp(arg, "-q") && i + 1 < argc) {
      log = argv[++i];
    } else if (!strcmp(arg, "-v") && i + 1 < argc && ParseNumber(argv[i + 1], 1, 65535, value)) {
      options.var_capacity = value;
      ++i;
    } else if (!strcmp(arg, "-m") && i + 1 < argc && ParseNumber(argv[i + 1], 1, 1024, value)) {
      options.heap_reserve = value << 20;
      if (options.heap_initial > options.heap_reserve) options.heap_initial = options.heap_reserve;
      ++i;
    } else if (arg[0] != '-' && !script) {
      script = arg;
    } else {
      fprintf(stderr, "zylrun: bad argument '%s'\n", arg);
      Usage(stderr);
      return 2;
    }
  }
  if (!script) {
    Usage(stderr);
    return 2;
  }

  char error[300];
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

  uint32_t ran = ProcessDaBatBuffer(host.window, host.bds, block, RunnerCommandProc,
                                    const_cast<KeywordEntry *>(RunnerKeywordTable()));
  GlobalFree(block);
  uint32_t err = uint32_t(DLLServices(host.bds, SVC_FINAL_ERR, nullptr, nullptr, 0, 0));
  int32_t result = int32_t(DLLServices(host.bds, SVC_FINAL_RESULT, nullptr, nullptr, 0, 0));
  int32_t offset = int32_t(DLLServices(host.bds, SVC_FINAL_OFFSET, nullptr, nullptr, 0, 0));
  bool failed = err != 0 && err != 9000;
  if (failed && errors_to_stderr) ReportToStderr(host.bds, full, err, offset);
  if (dump) {
    fputs(DumpVariables(host).c_str(), stdout);
    printf("=final err=%u result=%d offset=%d\n", err, result, offset);
  }
  fflush(stdout);
  HostStop(host);
  if (!ran) {
    fprintf(stderr, "zylrun: the script was not started\n");
    return 1;
  }
  if (failed) {
    if (!errors_to_stderr) PrintErrorText(err);
    return 1;
  }
  return 0;
}
