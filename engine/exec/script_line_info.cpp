// Line information of buffer offsets, in the form the handlers read it.
#include "engine/exec/script_line_info.h"
#include "engine/exec/script_lines.h"

// Does one lookup into a local ScriptLine, then copies out the parts the caller gave a non-null
// pointer for.
int GetScriptLineInfo(BDS *bds, HGLOBAL buffer, uint32_t offset, char *file, int file_size, char *text,
                      int text_size, int *line_in_function, int *marker_kind, int udf, int udf_buffer) {
  ScriptLine line;
  int number = LookupScriptLine(bds, buffer, offset, udf, udf_buffer, &line);
  // The size counts the ending null, so 5 keeps at most four characters.
  if (file && file_size > 0) lstrcpynA(file, line.file, file_size);
  if (text && text_size > 0) lstrcpynA(text, line.text, text_size);
  if (line_in_function) *line_in_function = line.in_function;
  if (marker_kind) *marker_kind = line.kind;
  // With 0 the requested outputs are still written, the text as an empty string.
  return number;
}
