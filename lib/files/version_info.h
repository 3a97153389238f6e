// Version resources and version-aware installation: the script functions
// FileVerInfo (the fixed part and the string tables of a file's version
// resource) and InstallFile (through the platform's version installer).
#pragma once
#include <cstdint>
#include "engine/core/bds.h"

// FileVerInfo: the value of key ("#FileVersion" and the other "#" keys of
// the fixed part, else a string-table name) in the table of language (eight
// hexadecimal digits, or empty for the usual tables in turn); with neither
// the list of translations. "NONE" when the file has no version resource,
// "" when the value is missing; 1496 when the file is not found.
int FnFileVerInfo(BDS *bds, ExprCell *result, const char *file, const char *language, const char *key);
int FnFileVerInfoW(BDS *bds, ExprCell *result, const wchar_t *file, const wchar_t *language, const wchar_t *key);

// InstallFile: installs source as target_name (empty: the source's name) in
// target_dir; flags 1 shared file, 2 force; delete_old 0 keeps an older
// copy elsewhere. The installer's result flags, "|" and the name of any
// temporary file it left.
int FnInstallFile(BDS *bds, ExprCell *result, const char *source, const char *target_name, const char *target_dir,
                  int32_t delete_old, int32_t flags);
