// Include expansion: every "#include" line of a script is replaced by the
// text of the file it names, with source-line markers.
#pragma once
#include <windows.h>
#include "engine/core/bds.h"

// New length of the text in the block (at least 1); 0 when a file was not
// opened or read (its name in failed_name), -1 on a memory failure, -2 when
// the nesting is too deep.
int ExpandIncludes(BDS *bds, HGLOBAL block, const char *file_name, const char *base_dir, char *failed_name,
                   int depth);
