// Where a file is found, until the file library's own search is merged in:
// the same call as the library's LocateFile, served here by a small
// private version (current directory, PATH and the system's search order
// for a bare name; any other name made full and tested).
#pragma once
#include <windows.h>
#include "engine/core/bds.h"

// 0 not found, 1 found (its full name in out, size characters), 2 found but
// in use (open_test: a test open for reading met a sharing violation).
int LocateFile(BDS *bds, char *out, const char *name, int size, int open_test);
