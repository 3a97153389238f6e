// The runner's copy of the processor's script preparation and the reading
// of source-line markers (";" VT, kind, "@", four six-bit number characters,
// the file name, LF) in plain text.
#include "runner/script_position.h"
#include "engine/core/bds.h"
#include "host/includes.h"
#include <windows.h>
#include <cstring>

namespace {

// Prepares script text in the form a run works on, and turns an offset in it back into a file,
// line and line text. Bytes pass through AnsiOf, then Normalize, then Expanded, whose markers
// PositionOf later reads. An offset has meaning only against text that went through the same
// steps, because each of them can move bytes. The eight bytes counted here are those in front of
// the marker's file name.
constexpr int kMarkerHead = 8;

// The include expansion asks for an instance record; the runner's
// preparation uses one that holds only defaults.
BDS *QuietRecord() {
  static BdsBlock block{};
  return &block.bds;
}

// UTF-16 text (after a byte-order mark) in the active code page.
std::string AnsiOf(const std::string &bytes) {
  if (bytes.size() < 2) return bytes;
  // Read low byte first: the bytes FF FE give 0xFEFF, units already in this machine's order, while
  // FE FF give 0xFFFE and need the swap below.
  uint16_t mark = uint16_t(uint8_t(bytes[0]) | uint8_t(bytes[1]) << 8);
  if (mark != 0xFEFF && mark != 0xFFFE) return bytes;
  // An odd last byte is dropped: 7 bytes hold the mark and (7 - 2) / 2 = 2 units.
  std::wstring wide((bytes.size() - 2) / 2, L'\0');
  memcpy(&wide[0], bytes.data() + 2, wide.size() * 2);
  if (mark == 0xFFFE)
    for (auto &c : wide) c = wchar_t(uint16_t(c) << 8 | uint16_t(c) >> 8);
  // Cut at the first zero unit, since the conversion is given a length and would carry zeros
  // along.
  wide.resize(wcsnlen(wide.c_str(), wide.size()));
  int need = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), int(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string ansi(size_t(need > 0 ? need : 0), '\0');
  if (need > 0) WideCharToMultiByte(CP_ACP, 0, wide.c_str(), int(wide.size()), &ansi[0], need, nullptr, nullptr);
  return ansi;
}

// A new zero-filled moveable block holding text and two zero bytes, or null.
HGLOBAL TextBlock(const std::string &text) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, text.size() + 2);
  char *to = block ? static_cast<char *>(GlobalLock(block)) : nullptr;
  if (!to) {
    if (block) GlobalFree(block);
    return nullptr;
  }
  memcpy(to, text.data(), text.size());
  GlobalUnlock(block);
  return block;
}

std::string Expanded(std::string text, const char *file, const char *base) {
  HGLOBAL block = TextBlock(text);
  if (!block) return text;
  char *to = nullptr;
  char failed[kScratchSlot];
  int length = ExpandIncludes(QuietRecord(), block, file, base, failed, 0);
  if (length > 0 && (to = static_cast<char *>(GlobalLock(block))) != nullptr) {
    // Bounded by length and cut at the first zero. When the expansion answers 0 or less, text is
    // returned unexpanded.
    text.assign(to, strnlen(to, size_t(length)));
    GlobalUnlock(block);
  }
  GlobalFree(block);
  return text;
}

void Normalize(std::string &text) {
  text.resize(strnlen(text.c_str(), text.size()));
  if (!text.empty()) NormalizeLineBreaks(&text[0]);
}

}  // namespace

// The runner reads included files as they are, converting UTF-16.
HGLOBAL ReadIncludedText(BDS *, HANDLE file) {
  DWORD high = 0, size = GetFileSize(file, &high);
  if (size == INVALID_FILE_SIZE || high) return nullptr;
  std::string bytes(size, '\0');
  if (size && ReadFileBytes(file, &bytes[0], size) != size) return nullptr;
  return TextBlock(AnsiOf(bytes));
}

std::string PreparedHostScript(const std::string &bytes, const char *script_path, bool expand) {
  std::string text = AnsiOf(bytes);
  Normalize(text);
  return expand && !text.empty() ? Expanded(text, script_path, nullptr) : text;
}

std::string PreparedCalledFile(const char *path) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::string();
  HGLOBAL block = ReadIncludedText(nullptr, file);
  CloseHandle(file);
  if (!block) return std::string();
  std::string text(static_cast<const char *>(GlobalLock(block)));
  GlobalUnlock(block);
  GlobalFree(block);
  Normalize(text);
  char folder[MAX_PATH];
  FolderOfPath(path, folder, sizeof folder);
  return text.empty() ? text : Expanded(text, path, folder);
}

ScriptPosition PositionOf(const std::string &text, int32_t offset, const char *default_file) {
  ScriptPosition at;
  at.file = default_file;
  if (offset < 0 || size_t(offset) >= text.size()) return at;
  int line = 1;
  int32_t marker_bytes = 0;
  size_t i = 0;
  while (i < size_t(offset)) {
    bool line_start = i == 0 || text[i - 1] == '\n';
    if (line_start && text.compare(i, 2, ";\x0B") == 0 && i + kMarkerHead <= text.size()) {
      line = 0;
      // Six bits a character, highest first: low bits 0, 0, 1, 5 give 1 * 64 + 5 = 69. The
      // marker's own LF is not counted, so the line after it has this number.
      for (int k = 4; k < kMarkerHead; ++k) line = (line << 6) | (uint8_t(text[i + k]) & 63);
      size_t end = text.find('\n', i);
      if (end == std::string::npos) end = text.size();
      at.file = text.substr(i + kMarkerHead, end - i - kMarkerHead);
      size_t next = end < text.size() ? end + 1 : end;
      // With a.zyl as its name a marker takes 8 + 5 + 1 = 14 bytes, so offset 20 behind it becomes
      // plain 6.
      marker_bytes += int32_t(next - i);
      i = next;
      continue;
    }
    if (text[i] == '\n') ++line;
    ++i;
  }
  size_t end = text.find('\n', size_t(offset));
  // Starts at offset, not at the line's start, so an offset within a line yields just the rest of
  // it.
  at.text = text.substr(size_t(offset), (end == std::string::npos ? text.size() : end) - size_t(offset));
  while (!at.text.empty() && (at.text.back() == '\r' || at.text.back() == ' ')) at.text.pop_back();
  at.line = line;
  at.plain = offset - marker_bytes;
  return at;
}
