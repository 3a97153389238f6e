// Where an offset of a script buffer lies, for the error handlers, the
// error box and the traceback: its line number, text, file and the number
// within the user-defined function whose body holds it.
#pragma once
#include <windows.h>
#include <cstdint>
#include "engine/core/bds.h"

// Looks up offset in buffer (the body copy of function udf when udf_buffer
// is set): the file name from the source-line markers (else script_path)
// and the line's text, each cut to its size; the line number within the
// function (0 when not known) and the kind of the marker before the line
// (1 plain text, 0 decoded encoded script, -1 none). Answers the 1-based
// line number, 0 when the offset lies beyond the text.
int GetScriptLineInfo(BDS *bds, HGLOBAL buffer, uint32_t offset, char *file, int file_size, char *text,
                      int text_size, int *line_in_function, int *marker_kind, int udf, int udf_buffer);
