// Starts the window fixture program (winfixture.exe, beside the test
// program) the way a user's program would run, reads its report file, and
// ends it when the test is over. Every wait has a deadline.
#pragma once
#include <windows.h>
#include <string>

class FixtureProcess {
 public:
  FixtureProcess() = default;
  ~FixtureProcess();
  FixtureProcess(const FixtureProcess &) = delete;
  FixtureProcess &operator=(const FixtureProcess &) = delete;

  // Starts the fixture with its report file and the directives, and waits
  // until it reports that every directive is done.
  bool Start(const std::string &directives, DWORD timeout_ms = 15000);
  // The report so far.
  std::string Report() const;
  // Waits until a report line equals `line`.
  bool WaitForLine(const std::string &line, DWORD timeout_ms = 5000) const;
  // Waits for the program's end: its exit code, or -1 when it still runs.
  long WaitExit(DWORD timeout_ms = 5000);
  DWORD pid() const { return pi_.dwProcessId; }

 private:
  PROCESS_INFORMATION pi_{};
  std::string report_;
};

// The first top-level window with exactly this title, polled until the
// deadline; null when none appears.
HWND WaitForWindow(const char *title, DWORD timeout_ms = 10000);
