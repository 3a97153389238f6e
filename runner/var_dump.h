// Reads a host's variable table after a run and writes it as text, one
// variable a line: NAME<TAB>KIND<TAB>VALUE, in table order, sorted by name.
#pragma once
#include <cstdio>
#include <string>
#include "runner/host_records.h"

// The dump of every variable of the host's table (entry 0 is reserved and
// left out; so are entries that were dropped).
std::string DumpVariables(const HostInstance &host);

