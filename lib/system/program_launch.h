// Starting other programs: the Run family, RunShell, RunEnviron,
// RunWithLogon and Print (RunProgram), ShellExecute, ExeTypeInfo, the one
// process-creation service StartProcess, and the host's start service
// RunByAssociation (DLLServices request 16).
#pragma once
#include <windows.h>
#include <cstdint>
#include <string>
#include "engine/core/bds.h"

// Wait flags and display modes as the script writes them.
constexpr int32_t kNoWait = 33, kWait = 34, kGetProcId = 35, kGetExitCode = 36;
constexpr int32_t kShowIcon = 1, kShowNormal = 2, kShowZoomed = 3, kShowHidden = -1;
constexpr int32_t kNoLogon = -1;  // the logon flags of a start without credentials
constexpr uint32_t kExitCodeUnknown = 99999;

// Run, RunWait, RunHide, ... by keyword id; the result cell gets the integer.
int FnRunFamily(BDS *bds, int id, ExprCell *result, ArgFrame *args);
int FnRunFamilyW(BDS *bds, int id, ExprCell *result, ArgFrame *args);

// One start by the command-line road (the shell road for Print). caller is
// the keyword id of the calling function; user, domain and password are
// used when logon_flags is not kNoLogon. 1, the process id or the exit code
// as the wait flag says; 0 with the error set. The ANSI form converts its
// texts with the system code page and runs the wide one.
int RunProgram(BDS *bds, const char *program, const char *parameters, const char *directory, int32_t display,
               int32_t wait, int caller, const char *user, const char *domain, const char *password,
               int32_t logon_flags);
int RunProgramW(BDS *bds, const wchar_t *program, const wchar_t *parameters, const wchar_t *directory,
                int32_t display, int32_t wait, int caller, const wchar_t *user, const wchar_t *domain,
                const wchar_t *password, int32_t logon_flags);

// CreateProcess, under the recorded logon token when there is one, or under
// the credentials given (logon_flags not kNoLogon). Non-zero when the
// process was created; else 0 with the thread's last error set.
BOOL StartProcessW(BDS *bds, const wchar_t *application, wchar_t *command_line, SECURITY_ATTRIBUTES *process_sa,
                   SECURITY_ATTRIBUTES *thread_sa, BOOL inherit, DWORD flags, void *environment,
                   const wchar_t *directory, STARTUPINFOW *startup, PROCESS_INFORMATION *info, const wchar_t *user,
                   const wchar_t *domain, const wchar_t *password, int32_t logon_flags);

// An ANSI text in UTF-16 (the system's ANSI code page); null gives "".
std::wstring WidenAnsi(const char *text);

// Starts a command line (show command, wait 0/1): 100 when started, 0 with 1932.
int StartProcessWait(BDS *bds, const wchar_t *command_line, int show, int wait);
// The host's start service: a program, or a data file through the WIN.INI
// association of its extension. 1 started, 0 with 1932 or 1933.
int RunByAssociation(BDS *bds, int show, const char *command_line, int default_exe, int wait);

// The App Paths entry of a program: which 0 its path, 1 its "Path" value.
// Characters with the terminator (the room needed when out is null), 0 none.
int AppPathsLookupW(BDS *bds, const wchar_t *program, wchar_t *out, int capacity, int which);
// 1 and the registered open command of an extension (with its dot).
int AssocOpenCommandW(BDS *bds, const wchar_t *extension, wchar_t *out, int capacity);
// The arguments of an open command: %1 the file, %2..%9 the parameter
// words, %* the words after the last numbered one, %% kept.
void ExpandOpenCommandW(const wchar_t *pattern, const wchar_t *file, const wchar_t *parameters, wchar_t *out,
                        int capacity);

int ShellExecuteFile(BDS *bds, const char *file, const char *parameters, const char *directory, int32_t display,
                     const char *operation);
// 0 not a program, 1 DOS, 2 LE, 3 NE, 10 PE, 20 64-bit PE, 99 unknown.
int FnExeTypeInfo(BDS *bds, const char *file);
