// The shell's special folders: ShortcutDir and the three sources it asks
// in turn (known folders, the folder-path function, the Shell Folders key).
#pragma once
#include <cstdint>
#include "engine/core/bds.h"

// The CSIDL of a folder name of the table (or of integer text), or -1;
// common tells whether the folder is kept for all users.
int LookupShellFolderName(const char *name, bool *common);
// The folder of a known-folder GUID text (with or without braces).
int GetKnownFolderPathDyn(BDS *bds, const char *name, char *out, int capacity);
// The folder through SHGetFolderPathA; out holds MAX_PATH characters.
int GetFolderPathDyn(const char *name, char *out);
// The folder as the Shell Folders key records it; out holds MAX_PATH characters.
int ShellFoldersRead(const char *name, char *out);

// ShortcutDir(name, ignored, trailing-backslash flag).
int FnShortcutDir(BDS *bds, ExprCell *result, const char *name, int32_t ignored, int32_t backslash);
