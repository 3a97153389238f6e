// The settings-file built-ins the dispatchers call directly; file null
// means the system's settings file.
#pragma once
#include <windows.h>
#include <cstdint>
#include "engine/core/bds.h"

int BuiltinIniRead(BDS *bds, ExprCell *result, const char *section, const char *key, const char *fallback,
                   const char *file);
int BuiltinIniWrite(BDS *bds, const char *section, const char *key, const char *value, const char *file);
int BuiltinIniDelete(BDS *bds, const char *section, const char *key, const char *file);
