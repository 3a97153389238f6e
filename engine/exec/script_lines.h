// Turning an offset in a scrambled script buffer back into the line it
// lies on: its number, its text and the file it came from (read from the
// source-line markers of included files).
#pragma once
#include <windows.h>
#include <cstdint>
#include "engine/core/bds.h"

struct ScriptLine {
  int number;            // 1-based; 0 when the offset lies beyond the text
  int in_function;       // line within the function whose body holds it, 0 when not known
  int kind;              // marker kind of the text (1 plain, 0 decoded encoded), -1 without a marker
  char file[261];        // file name: the last marker's, else script_path
  char text[256];        // the line from the offset on
};

// Looks the offset up in buffer. udf and udf_buffer say whether the buffer
// is the body copy of user-defined function udf (its text is unscrambled
// from the body's start position on).
int LookupScriptLine(BDS *bds, HGLOBAL buffer, uint32_t offset, int udf, int udf_buffer, ScriptLine *line);
