// Line numbers, texts and file names of offsets in scrambled script buffers.
#include "engine/exec/script_lines.h"
#include "engine/lex/scramble.h"
#include "engine/core/udf_entry.h"
#include <cstring>

namespace {

// ";" VT kind "@" and four number characters, then the file name up to LF.
constexpr int kMarkerHead = 8;

// A buffer locked for reading, unscrambled byte by byte; unlocked on exit.
class ScrambledText {
 public:
  ScrambledText(HGLOBAL block, uint32_t key)
      : block_(block), data_(block ? static_cast<const uint8_t *>(GlobalLock(block)) : nullptr),
        size_(data_ ? uint32_t(GlobalSize(block)) : 0), key_(key) {}
  ~ScrambledText() {
    if (data_) GlobalUnlock(block_);
  }
  bool ok() const { return data_ != nullptr; }
  uint32_t size() const { return size_; }
  uint8_t at(uint32_t i) const { return i < size_ ? UnscrambleByte(data_[i], key_ + i) : 0; }

 private:
  HGLOBAL block_;
  const uint8_t *data_;
  uint32_t size_;
  uint32_t key_;
};

bool IsMarkerAt(const ScrambledText &t, uint32_t i) {
  return t.at(i) == ';' && t.at(i + 1) == 0x0B && t.at(i + 3) == '@';
}

// Reads the marker at i into line; answers the marker's number, and moves i
// past the marker line's LF.
int ReadMarker(const ScrambledText &t, uint32_t *i, ScriptLine *line) {
  uint32_t p = *i;
  line->kind = t.at(p + 2) & 63;
  int number = 0;
  for (int k = 4; k < kMarkerHead; ++k) number = (number << 6) | (t.at(p + k) & 63);
  size_t n = 0;
  p += kMarkerHead;
  for (uint8_t c; (c = t.at(p)) != 0 && c != '\n'; ++p)
    if (n + 1 < sizeof line->file) line->file[n++] = char(c);
  line->file[n] = 0;
  *i = t.at(p) == '\n' ? p + 1 : p;
  return number;
}

void CopyLineText(const ScrambledText &t, uint32_t from, ScriptLine *line) {
  size_t n = 0;
  for (uint8_t c; n + 1 < sizeof line->text && (c = t.at(from)) != 0 && c != '\n'; ++from) line->text[n++] = char(c);
  if (n && line->text[n - 1] == '\r') --n;
  line->text[n] = 0;
}

uint32_t BodyStartKey(BDS *bds, int udf, int udf_buffer) {
  if (!udf_buffer || udf < 0 || udf >= kUdfMax || !bds->funcs.udf_ptrs[udf]) return 0;
  return static_cast<const UdfEntry *>(bds->funcs.udf_ptrs[udf])->body_start;
}

}  // namespace

int LookupScriptLine(BDS *bds, HGLOBAL buffer, uint32_t offset, int udf, int udf_buffer, ScriptLine *line) {
  memset(line, 0, sizeof *line);
  line->kind = -1;
  lstrcpynA(line->file, bds->run.script_path, sizeof line->file);
  ScrambledText t(buffer, BodyStartKey(bds, udf, udf_buffer));
  if (!t.ok() || offset >= t.size()) return 0;
  int number = 1, base_line = -1;
  uint32_t i = 0;
  while (i < offset) {
    if ((i == 0 || t.at(i - 1) == '\n') && IsMarkerAt(t, i)) {
      number = ReadMarker(t, &i, line);
      // Only a function's body copy counts lines within the function.
      if (udf_buffer && udf >= 0 && base_line < 0) base_line = number - 1;
      continue;
    }
    uint8_t c = t.at(i);
    if (c == 0 || c == 0x1A) return 0;
    if (c == '\n') ++number;
    ++i;
  }
  CopyLineText(t, offset, line);
  line->number = number;
  line->in_function = base_line >= 0 ? number - base_line : 0;
  return number;
}
