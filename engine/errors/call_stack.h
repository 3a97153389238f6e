// The structure stack as text: one line per frame, for the traceback of the
// error box and for the reports of the interpreter's state.
#pragma once
#include <string>
#include "engine/core/bds.h"

// Writes the line of frame `number` (from 0, the bottom) into out, cut to
// its size: in the fixed-width form "%3d %-14s %6ld %-32s %s" (number + 1,
// kind, line number, line text, file base name), else the same fields
// separated by TABs, with the full text and file.
void FormatCallStackFrame(BDS *bds, int number, const StructFrame *frame, char *out, int size, int fixed_width);

// The name of a frame's kind: the structure keyword, "if", "gosub", "<udf>"...
const char *FrameKindName(const StructFrame *frame, char *buffer, int size);

// A line text for a fixed-width column of 32: kept when it fits, else its
// first 29 characters and "...".
void FitLineColumn(const char *text, char *out, int size);

// The base name and, when there is one, "." and the extension of a path,
// at most 20 characters.
void FileBaseAndExtension(const char *path, char *out, int size);

// The text of the whole structure stack from its bottom frame, one frame a
// line (in the form FormatCallStackFrame gives), the lines joined by LF, or
// CR LF with crlf; "" when no structure is open.
std::string CallStackText(BDS *bds, int fixed_width, int crlf);
