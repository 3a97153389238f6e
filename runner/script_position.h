// Where a run ended, as the runner reports it: the runner prepares the
// script text the way the processor does (UTF-16 converted, line ends
// normalised, #include lines expanded with source-line markers), so that an
// offset the processor reports can be turned into the file, line and text
// it names.
#pragma once
#include <cstdint>
#include <string>

struct ScriptPosition {
  std::string file;     // the file the line belongs to (included files by their own name)
  int line = 0;         // its line number in that file; 0 when the offset lies beyond the text
  std::string text;     // the line's text
  int32_t plain = -1;   // the offset with the processor's marker lines left out
};

// The text of the host script (the bytes of its file) as the processor runs
// it, for script_path. expand: whether #include lines are expanded at load.
std::string PreparedHostScript(const std::string &bytes, const char *script_path, bool expand);
// The text of a called file as the processor runs it (its own folder
// searched first for its includes); empty when it cannot be read.
std::string PreparedCalledFile(const char *path);

// The position of offset in a prepared text; default_file names the text
// before its first marker.
ScriptPosition PositionOf(const std::string &text, int32_t offset, const char *default_file);
