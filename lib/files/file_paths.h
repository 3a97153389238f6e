// Path functions: splitting a name into drive, directory, base name and
// extension; the full form of a relative, rooted, drive-relative or network
// name (with "." and ".." removed); the current directory of the process and
// of one drive; mapping a source name onto a target mask; and the script
// functions FileFullName and FileMapName. Every ANSI function walks text
// character by character, so a double-byte trail byte is never taken for
// "\", "/", ":" or ".". None of the path helpers sets an error.
#pragma once
#include <cstdint>
#include "engine/core/bds.h"

// Sizes of the parts SplitPath writes (each part is cut to 255 characters).
constexpr int kSplitDriveChars = 3;
constexpr int kSplitPartChars = 256;

// Splits a path: the drive (two characters, or empty), the directory (with
// its trailing separator, or empty), the base name and the extension (without
// its dot). Any output may be null; the drive buffer holds kSplitDriveChars,
// the others kSplitPartChars.
void SplitPath(const char *path, char *drive, char *directory, char *base, char *extension);
void SplitPathW(const wchar_t *path, wchar_t *drive, wchar_t *directory, wchar_t *base, wchar_t *extension);

// The full form of a name into out (size characters with the terminator):
// a name that cannot be made full (an unknown drive, ".." above the root,
// a drive without a current directory) comes back unchanged; network names
// are passed through. Answers 1.
int FullPathName(BDS *bds, const char *name, char *out, int size);
int FullPathNameW(BDS *bds, const wchar_t *name, wchar_t *out, int size);

// The target name of a copy, move or rename: the source's base name and
// extension mapped onto the mask ("*" takes the rest of the part, "?" one
// character, any other character replaces one), in the mask's directory, or
// the current one. A mask naming a directory (or ending in "\" or ":") takes
// every name. Answers 1, or 0 when the mapped name had to be cut to fit out
// (the cut name stands in out), so that a copy never writes to a cut name.
int MapFileNameToMask(BDS *bds, const char *source, const char *mask, char *out, int size);
int MapFileNameToMaskW(BDS *bds, const wchar_t *source, const wchar_t *mask, wchar_t *out, int size);

// FileFullName and FileMapName: the name as a new heap string in the result
// (ANSI or wide as the routine), err 3096 when the heap is full.
int FnFileFullName(BDS *bds, ExprCell *result, const char *name);
int FnFileFullNameW(BDS *bds, ExprCell *result, const wchar_t *name);
int FnFileMapName(BDS *bds, ExprCell *result, const char *name, const char *mask);
int FnFileMapNameW(BDS *bds, ExprCell *result, const wchar_t *name, const wchar_t *mask);
