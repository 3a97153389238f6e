// Structure-stack frames as text.
#include "engine/errors/call_stack.h"
#include "engine/lex/keyword_table.h"
#include "engine/exec/script_lines.h"
#include "engine/core/value_cell.h"
#include <cstdio>
#include <cstring>

namespace {

// "<dlg_callback>", the longest of the bracketed names, is exactly 14 characters, so those names
// fit whole while a longer keyword is cut to the column.
constexpr int kKindColumn = 14;
constexpr int kLineColumn = 32;
constexpr int kFileColumn = 20;

// A resolved GoTo or GoSub keeps a marker byte and four offset characters in
// place of its first five bytes: the reader sees the word again.
void ShowResolvedJumps(char *text) {
  for (char *p = text; *p; ++p) {
    const char *word = uint8_t(*p) == 0x9F ? "goto " : uint8_t(*p) == 0x9E ? "gosub" : nullptr;
    if (!word) continue;
    // Near the end of the text fewer than five bytes may be left. The word is then cut to that
    // room, so the terminator stays in place: with three bytes left, a 0x9F marker gives "got".
    size_t room = strlen(p);
    size_t n = room < 5 ? room : 5;
    memcpy(p, word, n);
    p += n - 1;
  }
}

const char *CallKindName(uint32_t kind) {
  switch (kind) {
    case 0: return "<udf>";
    case 1: return "<dlg_callback>";
    case 2: return "<err_handler>";
    case 3: return "<com_event>";
    default: return "<callback>";
  }
}

}  // namespace

const char *FrameKindName(const StructFrame *frame, char *buffer, int size) {
  const char *name = "<unknown>";
  int id = frame->id;
  // Ids 0 to 999 are indexes into the keyword table. One at or past the table's count keeps
  // "<unknown>" instead of reading beyond the table.
  if (id >= 0 && id <= 999) {
    if (id < kBuiltinKeywordCount) name = g_builtin_keywords[id].name;
  } else if (id == kFrameIf) {
    name = "if";
  } else if (id == kFrameElse) {
    name = "else";
  } else if (id == kFrameGosub || id == kFrameGosub + 1 || id == kFrameGosub + 3) {
    name = "gosub";
  } else if (id == kFrameUdf) {
    // In a function's frame, resume is read as the kind of call.
    name = CallKindName(frame->resume);
  }
  snprintf(buffer, size, "%.*s", kKindColumn, name);
  return buffer;
}

void FitLineColumn(const char *text, char *out, int size) {
  // A text of 32 characters is kept whole; one of 33 becomes its first 29 and "...", again 32
  // wide.
  if (strlen(text) <= size_t(kLineColumn)) snprintf(out, size, "%s", text);
  else snprintf(out, size, "%.*s...", kLineColumn - 3, text);
}

void FileBaseAndExtension(const char *path, char *out, int size) {
  const char *base = path;
  for (const char *p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
  snprintf(out, size, "%.*s", kFileColumn, base);
}

void FormatCallStackFrame(BDS *bds, int number, const StructFrame *frame, char *out, int size, int fixed_width) {
  if (!out || size <= 0) return;
  char kind[kKindColumn + 1];
  FrameKindName(frame, kind, sizeof kind);
  ScriptLine line;
  long line_number = 0;
  if (frame->buffer) {
    line_number = LookupScriptLine(bds, reinterpret_cast<HGLOBAL>(uintptr_t(frame->buffer)), frame->line_offset,
                                   frame->udf, frame->udf_buffer, &line);
    ShowResolvedJumps(line.text);
  } else {
    line.text[0] = line.file[0] = 0;
  }
  // Line number 0 means the place was not found: text and file are emptied so that the row shows 0
  // and nothing left over from the lookup.
  if (!line_number) line.text[0] = line.file[0] = 0;
  if (!fixed_width) {
    snprintf(out, size, "%d\t%s\t%ld\t%s\t%s", number + 1, kind, line_number, line.text, line.file);
    return;
  }
  char text[kLineColumn + 1], file[kFileColumn + 1];
  FitLineColumn(line.text, text, sizeof text);
  FileBaseAndExtension(line.file, file, sizeof file);
  snprintf(out, size, "%3d %-14s %6ld %-32s %s", number + 1, kind, line_number, text, file);
}

std::string CallStackText(BDS *bds, int fixed_width, int crlf) {
  std::string text;
  int depth = bds->stack.struct_depth;
  if (depth < 0) depth = 0;
  // The depth is held within the array's bounds, so a damaged counter cannot lead the loop outside
  // struct_stack.
  if (depth > kMaxStructFrames) depth = kMaxStructFrames;
  char row[1281];
  for (int i = 0; i < depth; ++i) {
    FormatCallStackFrame(bds, i, &bds->stack.struct_stack[i], row, sizeof row, fixed_width);
    // The separator goes before each row but the first, so the text does not end in a line break.
    if (i) text += crlf ? "\r\n" : "\n";
    text += row;
  }
  return text;
}
