// Include expansion: every "#include" line of a script is replaced by the
// text of the file it names, and source-line markers let an offset of the
// expanded text be traced back to its file and line.
#pragma once
#include <windows.h>
#include <cstdint>
#include "engine/core/bds.h"

// New length of the text in the block (at least 1); 0 when a file was not
// opened or read (its name in failed_name, kScratchSlot bytes), -1 on a
// memory failure, -2 when the nesting is too deep. Names that are not
// absolute are tried in base_dir (when given), then in the current
// directory, then by the file search; the files an included file names are
// looked for the same way, in the same base_dir (not in its own folder).
int ExpandIncludes(BDS *bds, HGLOBAL block, const char *file_name, const char *base_dir, char *failed_name,
                   int depth);

// A new moveable block with the text and its markers: the file marker
// (line 1) at the top and one after every directive line; kind 1 for plain
// text, 0 for a decoded encoded script. count is CountDirectiveLines(text).
// Null when memory fails.
HGLOBAL AddSourceLineMarkers(const char *text, const char *file_name, int kind, int count);

// The number of lines that begin (after blanks and tabs) with "#include",
// "#DefineFunction" or "#DefineSubroutine", any case.
int CountDirectiveLines(const char *text);

// Reads up to count bytes of the open file into buffer: the bytes read.
uint32_t ReadFileBytes(HANDLE file, void *buffer, uint32_t count);

// CR LF becomes blank LF, a lone CR becomes LF: every line then ends with LF.
void NormalizeLineBreaks(char *text);

// The whole text of an included file (open for reading) in a new zero-filled
// moveable block, ready for expansion; null when it cannot be read. The
// processor's version decodes encoded scripts and converts UTF-16 as the
// loader does for a script file.
HGLOBAL ReadIncludedText(BDS *bds, HANDLE file);

// The folder part of a path, up to and including its last (back)slash; a
// double-byte trail byte is never taken for one. Empty for a bare name.
void FolderOfPath(const char *path, char *dir, size_t size);
