// The window fixture as a child process of a test.
#include "tests/support/fixture_process.h"
#include <cstdio>
#include <vector>

namespace {

constexpr DWORD kPollMs = 20;

// Cuts the program's own path after the last backslash: "C:\t\a.exe" keeps "C:\t\" and adds the
// name. Without a backslash the bare name is returned.
std::string BesideMe(const char *name) {
  char own[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, own, sizeof own);
  std::string path(own);
  size_t slash = path.find_last_of('\\');
  return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + name;
}

}  // namespace

// Does nothing unless a process was created. TerminateProcess returns before the process is gone,
// so the second wait lets it close the report file, which could otherwise block the deletion.
FixtureProcess::~FixtureProcess() {
  if (!pi_.hProcess) return;
  if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi_.hProcess, 1);
  WaitForSingleObject(pi_.hProcess, 5000);
  CloseHandle(pi_.hProcess);
  CloseHandle(pi_.hThread);
  DeleteFileA(report_.c_str());
}

bool FixtureProcess::Start(const std::string &directives, DWORD timeout_ms) {
  char dir[MAX_PATH], file[MAX_PATH];
  GetTempPathA(sizeof dir, dir);
  // With 0 as the number, the call picks an unused name and creates the empty file, so Report can
  // open it before the child has written anything.
  GetTempFileNameA(dir, "wfx", 0, file);
  report_ = file;
  std::string exe = BesideMe("winfixture.exe");
  std::string line = "\"" + exe + "\" --report \"" + report_ + "\" --life 60 " + directives;
  // CreateProcessA takes a non-const command line, hence the writable, zero-terminated copy.
  std::vector<char> buffer(line.begin(), line.end());
  buffer.push_back(0);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  if (!CreateProcessA(exe.c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_))
    return false;
  // A false answer from here leaves the child running; the destructor ends it.
  return WaitForLine("ready " + std::to_string(pi_.dwProcessId), timeout_ms);
}

std::string FixtureProcess::Report() const {
  std::string text;
  FILE *f = fopen(report_.c_str(), "rb");
  if (!f) return text;
  char chunk[512];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
  fclose(f);
  return text;
}

bool FixtureProcess::WaitForLine(const std::string &line, DWORD timeout_ms) const {
  DWORD start = GetTickCount();
  do {
    // The added line break lets the first line match like the others. Whole lines are compared:
    // "ready 12" isn't found in "ready 123", nor in a last line whose line break is still to be
    // written.
    if (("\r\n" + Report()).find("\r\n" + line + "\r\n") != std::string::npos) return true;
    Sleep(kPollMs);
  } while (GetTickCount() - start < timeout_ms);
  return false;
}

// Also answers -1 when no process was started. An exit code of 0xFFFFFFFF looks the same, as long
// has 32 bits on Windows.
long FixtureProcess::WaitExit(DWORD timeout_ms) {
  if (!pi_.hProcess || WaitForSingleObject(pi_.hProcess, timeout_ms) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  GetExitCodeProcess(pi_.hProcess, &code);
  return long(code);
}

// The title is looked up before the clock is checked, so a timeout of 0 still makes one attempt.
HWND WaitForWindow(const char *title, DWORD timeout_ms) {
  DWORD start = GetTickCount();
  do {
    if (HWND w = FindWindowA(nullptr, title)) return w;
    Sleep(kPollMs);
  } while (GetTickCount() - start < timeout_ms);
  return nullptr;
}
