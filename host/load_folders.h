// Where the host looks for a DLL a script names by its bare name (an
// extender or a DLL to call): the script's folder, the host's folder and the
// system folder, never the current folder.
#pragma once
#include <string>
#include "engine/core/bds.h"

// True when the path names an existing file (not a folder).
bool FileIsThere(const char *path);

// The folder part of a path, with its last backslash; "" when there is none.
std::string FolderOf(const char *path);

// The first of the load folders holding the bare name (".dll" added when it
// has no extension, as the loader adds it): its full path, or false.
bool FindInLoadFolders(BDS *bds, const char *name, std::string *path);
