// The pieces the launching functions share: the startup record, the start
// sound, the wait for a started program, shortcut starts and the logon
// that lets a start run as another user.
#pragma once
#include <windows.h>
#include <cstdint>
#include "engine/core/bds.h"

// STARTF_USESHOWWINDOW | STARTF_FORCEONFEEDBACK, the show command, sizes 100.
void FillStartup(STARTUPINFOW *startup, int show);
// "StartProgram" when sounds are on and the start is not hidden.
void PlayStartSound(BDS *bds, int show);
// Waits for the process, serving messages; a stop request ends the wait.
// The exit code goes into the last run's exit code.
void WaitForProgram(BDS *bds, HANDLE process);

// Starts a command line in directory (empty: the current one) with the
// show command, the instance's creation flags and no inheritance, waits
// until the program is ready for input (IntControl 74's time-out) and,
// when asked, until it ends (its exit code then goes into the last run's
// exit code). 0 started, else the system error.
int LaunchProcessW(BDS *bds, const wchar_t *command_line, const wchar_t *directory, int show, int wait, DWORD *pid);
int LaunchProcess(BDS *bds, const char *command_line, const char *directory, int show, int wait, DWORD *pid);

// Starts the target of a shortcut (its own arguments, else `parameters`;
// its working folder, else `directory`; its show command), waiting when
// asked. 0 started, -1 the shortcut cannot be read, else the system error.
int StartShortcutTargetW(BDS *bds, const wchar_t *shortcut, const wchar_t *parameters, const wchar_t *directory,
                         int wait, DWORD *pid, wchar_t *command_out, int capacity);
int StartShortcutTarget(BDS *bds, const char *shortcut, const char *parameters, const char *directory, int wait,
                        DWORD *pid, char *command_out, int capacity);

// Logs a user on and impersonates it, recording the token as the
// instance's logon (flags: 1 access to the interactive desktop, 2 the
// user's profile loaded); an empty user reverts and closes the recorded
// token. 1 on success, 0 with the last error set.
int LogonAndImpersonate(BDS *bds, const wchar_t *domain, const wchar_t *user, const wchar_t *password,
                        DWORD logon_type, int flags);
