// What zylrun does as a host that traces, steps and shows menus: a trace
// turned on before the script runs, single-step mode, and a menu file
// loaded into the runner's window, listed, and one of its items run.
#pragma once
#include <windows.h>
#include <cstdint>
#include <string>
#include "runner/host_records.h"

// Runs a one-line script on the instance before the script itself (as its
// line 0 would); answers the run's error.
uint32_t RunPreludeLine(HostInstance &host, const std::string &line);

// Turns the trace on into file for the runs that follow; answers the error.
uint32_t StartTrace(HostInstance &host, const char *file);

// Loads the menu file into the runner's window and prints its tree, one
// entry a line ("  &Open [101]", popups without an id); with run_id not 0
// runs that item's code. Answers the process exit status.
int RunMenuFile(HostInstance &host, const char *file, uint32_t run_id, bool dump);
