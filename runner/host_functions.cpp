// Host functions of the runner.
#include "runner/host_functions.h"
#include "engine/core/host_call.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Serves the functions that the runner adds to the script language, and passes run notifications
// to an observer. The processor finds the functions in the table from RunnerKeywordTable and calls
// RunnerCommandProc with the matching number, which replies through the answer callback. Programs
// started on the way are kept in a list until EndLaunchedPrograms. The observer and that list are
// shared state without a lock.
enum RunnerFunction { FN_ECHO = 0, FN_LAUNCH = 1, FN_INTCONTROL = 2 };

constexpr uint64_t kFiveTexts = 0x11111;  // one text code per argument


// Fields not set here stay zero. The name must fit the entry's name array together with its
// terminator.
KeywordEntry MakeFunction(int id, const char *name, uint64_t argcode, uint8_t required) {
  KeywordEntry e{};
  e.id = id;
  e.kind = KIND_FUNCTION;
  e.argcode = argcode;
  e.counts.required = required;
  e.name_len = uint16_t(strlen(name));
  strcpy(e.name, name);
  return e;
}

// The empty last entry ends the table, so a new function needs a larger array and a place before
// it, as well as a number that RunnerCommandProc handles.
struct Table {
  KeywordEntry entries[4];
  Table()
      : entries{MakeFunction(FN_ECHO, "echo", 1, 1), MakeFunction(FN_LAUNCH, "launch", 0x11, 2),
                MakeFunction(FN_INTCONTROL, "intcontrol", kFiveTexts, 5), KeywordEntry{}} {}
};

NoticeObserver g_observer = nullptr;

typedef int32_t(WINAPI *AnswerProc)(int32_t, int32_t, ExtenderServices *, ExtenderArgRecord *);

// The programs launch() started; those still running when the run is over
// are ended with it.
std::vector<HANDLE> g_launched;

// A program named without a folder is the one beside the runner.
std::string ProgramPath(const char *program) {
  if (strpbrk(program, "\\/:")) return program;
  char own[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, own, sizeof own);
  char *slash = strrchr(own, '\\');
  if (!slash) return program;
  // Cuts the path just after the last backslash: C:\Tools\zylrun.exe and "app.exe" give
  // C:\Tools\app.exe.
  slash[1] = 0;
  return std::string(own) + program;
}

// Starts the program with the arguments: its process id, or 0.
int32_t Launch(const char *program, const char *arguments) {
  std::string path = ProgramPath(program ? program : "");
  // The quotes keep a path with spaces together as the program's first argument.
  std::string line = "\"" + path + "\" " + (arguments ? arguments : "");
  std::vector<char> buffer(line.begin(), line.end());
  buffer.push_back(0);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // As path is also given as the application name, Windows does not look along the search path or
  // add an extension.
  if (!CreateProcessA(path.c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return 0;
  CloseHandle(pi.hThread);
  // The open handle lets EndLaunchedPrograms reach the process later, and keeps its id from being
  // reused meanwhile.
  g_launched.push_back(pi.hProcess);
  return int32_t(pi.dwProcessId);
}

// Sends an integer back through the callback, whose own result becomes the result of the command
// procedure. The record lives only for the length of this call.
int32_t Answer(void *answer, void *services, int32_t value) {
  ExtenderArgRecord record{};
  record.flags = VAL_INT;
  record.integer = value;
  return reinterpret_cast<AnswerProc>(answer)(0, 0, static_cast<ExtenderServices *>(services), &record);
}

}  // namespace

void SetNoticeObserver(NoticeObserver observer) { g_observer = observer; }

const KeywordEntry *RunnerKeywordTable() {
  // Built on the first call and kept until the process ends, so the pointer handed out stays
  // valid.
  static Table table;
  return table.entries;
}

int32_t WINAPI RunnerCommandProc(HWND, HMODULE, uint32_t, int32_t function, void *answer, void *services, void *,
                                 void *records, int32_t count, void *) {
  auto *args = static_cast<ExtenderArgRecord *>(records);
  if (function < 0) {
    if (g_observer && args && count >= 5) {
      const char *texts[5];
      // Missing texts become empty strings, so the observer need not check for null.
      for (int i = 0; i < 5; ++i) texts[i] = args[i].text ? static_cast<const char *>(args[i].text) : "";
      g_observer(function, texts);
    }
    return 0;
  }
  if (function == FN_ECHO && args && count >= 1) {
    const char *text = static_cast<const char *>(args[0].text);
    fputs(text ? text : "", stdout);
    fputc('\n', stdout);
    // Flushing at once keeps the line in order with output from launched programs.
    fflush(stdout);
    return Answer(answer, services, 1);
  }
  if (function == FN_LAUNCH && args && count >= 2)
    return Answer(answer, services,
                  Launch(static_cast<const char *>(args[0].text), static_cast<const char *>(args[1].text)));
  if (function == FN_INTCONTROL && args && count >= 1) {
    // The requests the processor hands on come back as "host:" and their
    // number and texts joined by "|", so a script sees what arrived.
    static char echoed[1100];
    // The texts "5", "a" and three empty ones give "host:5|a|||".
    std::string joined = "host:";
    for (int i = 0; i < count; ++i) {
      if (i) joined += '|';
      joined += args[i].text ? static_cast<const char *>(args[i].text) : "";
    }
    // The buffer is static, so the text outlives this call until the next intcontrol request
    // overwrites it. Longer text is cut to 1099 characters.
    lstrcpynA(echoed, joined.c_str(), sizeof echoed);
    ExtenderArgRecord value{};
    value.flags = VAL_STRING;
    value.text = echoed;
    return reinterpret_cast<AnswerProc>(answer)(0, 0, static_cast<ExtenderServices *>(services), &value);
  }
  // Reached for an unknown function number, missing records or too few arguments.
  return -3;
}

void EndLaunchedPrograms() {
  for (HANDLE process : g_launched) {
    // A wait of zero only asks whether the process has ended; a timeout means it is still running.
    if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) TerminateProcess(process, 1);
    CloseHandle(process);
  }
  g_launched.clear();
}
