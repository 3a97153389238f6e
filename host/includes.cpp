// Include expansion and the source-line markers. A marker line is
// ";" VT, the kind character, "@", the number of the line that follows in
// four characters of six bits each (0x40 + bits, most significant first),
// the file name and an LF; it is a comment to the line loop and no line of
// its file. The expansion works on a copy of the text and writes the result
// back into the caller's block once every file has been read.
#include "host/includes.h"
#include "engine/lex/include_directive.h"
#include "lib/files/file_exist.h"
#include <cstring>
#include <new>
#include <string>

namespace {

constexpr int kMaxDepth = 15;           // the 16th nested file is refused
constexpr int kMarkerFixed = 9;         // marker bytes besides the file name
constexpr char kMarkerTag = 0x0B;       // ";" VT: a text that carries markers
constexpr char kEncodedTag = 0x0C;      // ";" FF: a decoded encoded script
constexpr char kEncodedPlain = '@';     // ... whose includes are still to expand

// Writes one marker line at out; answers the bytes written.
size_t WriteMarker(char *out, int kind, int line, const char *file) {
  char *p = out;
  *p++ = ';';
  *p++ = kMarkerTag;
  *p++ = char(0x40 + kind);
  *p++ = '@';
  for (int shift = 18; shift >= 0; shift -= 6) *p++ = char(0x40 + ((line >> shift) & 63));
  size_t n = strlen(file);
  memcpy(p, file, n);
  p += n;
  *p++ = '\n';
  return size_t(p - out);
}

bool IsAbsoluteName(const char *name) {
  return (name[0] && name[1] == ':' && name[2] == '\\') || (name[0] == '\\' && name[1] == '\\');
}

HANDLE OpenForReading(const char *path) {
  return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Opens the named file in the search order; path receives the full name of
// the file that opened (MAX_PATH bytes).
HANDLE OpenIncludedFile(BDS *bds, const char *name, const char *base_dir, char *path) {
  char tried[MAX_PATH * 2];
  HANDLE file = INVALID_HANDLE_VALUE;
  if (!IsAbsoluteName(name) && base_dir && *base_dir) {
    size_t n = strlen(base_dir);
    bool slash = base_dir[n - 1] == '\\' || base_dir[n - 1] == '/';
    if (n + strlen(name) + 2 < sizeof tried) {
      strcpy(tried, base_dir);
      if (!slash) strcat(tried, "\\");
      strcat(tried, name);
      file = OpenForReading(tried);
    }
  }
  if (file == INVALID_HANDLE_VALUE) {
    lstrcpynA(tried, name, sizeof tried);
    file = OpenForReading(tried);
  }
  if (file == INVALID_HANDLE_VALUE && LocateFile(bds, tried, name, MAX_PATH, 0)) file = OpenForReading(tried);
  if (file == INVALID_HANDLE_VALUE) return file;
  DWORD n = GetFullPathNameA(tried, MAX_PATH, path, nullptr);
  if (!n || n >= MAX_PATH) lstrcpynA(path, tried, MAX_PATH);
  return file;
}

// The text of a locked block, up to its terminator.
std::string BlockText(HGLOBAL block) {
  const char *text = static_cast<const char *>(GlobalLock(block));
  if (!text) throw std::bad_alloc();
  std::string copy(text, strnlen(text, GlobalSize(block)));
  GlobalUnlock(block);
  return copy;
}

// The block now holds text and a zero after it; false when memory fails.
bool StoreText(HGLOBAL block, const std::string &text) {
  if (GlobalSize(block) < text.size() + 1 &&
      !GlobalReAlloc(block, text.size() + 1, GMEM_MOVEABLE | GMEM_ZEROINIT))
    return false;
  char *to = static_cast<char *>(GlobalLock(block));
  if (!to) return false;
  memcpy(to, text.data(), text.size());
  to[text.size()] = 0;
  GlobalUnlock(block);
  return true;
}

void Failed(char *failed_name, const char *name) {
  if (failed_name) lstrcpynA(failed_name, name, kScratchSlot);
}

// Replaces every "#include" line of text with its file's expanded text.
int ExpandLines(BDS *bds, std::string &text, const char *base_dir, char *failed_name, int depth) {
  size_t i = 0;
  while (i < text.size()) {
    size_t eol = text.find('\n', i);
    size_t next = eol == std::string::npos ? text.size() : eol + 1;
    if (!IsIncludeLine(text.c_str() + i)) {
      i = next;
      continue;
    }
    char name[kIncludeNameMax + 1];
    int form = ReadIncludeName(text.c_str() + i, name);
    char path[MAX_PATH];
    HANDLE file = form == INCLUDE_NAME_OK ? OpenIncludedFile(bds, name, base_dir, path) : INVALID_HANDLE_VALUE;
    if (file == INVALID_HANDLE_VALUE) {
      Failed(failed_name, name);
      return 0;
    }
    HGLOBAL included = ReadIncludedText(bds, file);
    CloseHandle(file);
    if (!included) {
      Failed(failed_name, name);
      return 0;
    }
    // Its own includes are looked for where the first script's were, not
    // beside it: every file of the expansion names its includes alike.
    int answer = ExpandIncludes(bds, included, path, base_dir, failed_name, depth + 1);
    std::string inserted;
    if (answer >= 1) inserted = BlockText(included);
    GlobalFree(included);
    if (answer < 1) return answer;
    if (inserted.empty() || inserted.back() != '\n') inserted += '\n';
    text.replace(i, next - i, inserted);
    i += inserted.size();
  }
  return 1;
}

}  // namespace

int CountDirectiveLines(const char *text) {
  int count = 0;
  for (const char *p = text; p;) {
    count += IsDirectiveLine(p);
    p = strchr(p, '\n');
    if (p) ++p;
  }
  return count;
}

HGLOBAL AddSourceLineMarkers(const char *text, const char *file_name, int kind, int count) {
  size_t text_length = strlen(text);
  size_t marker = strlen(file_name) + kMarkerFixed;
  size_t size = text_length + 1 + marker * (size_t(count) + 1) + 1;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  char *out = block ? static_cast<char *>(GlobalLock(block)) : nullptr;
  if (!out) {
    if (block) GlobalFree(block);
    return nullptr;
  }
  char *p = out;
  p += WriteMarker(p, kind, 1, file_name);
  int line = 1, added = 0;
  for (const char *s = text; *s;) {
    const char *eol = strchr(s, '\n');
    size_t n = eol ? size_t(eol - s) + 1 : strlen(s);
    bool directive = IsDirectiveLine(s);
    bool is_marker = s[0] == ';' && s[1] == kMarkerTag;
    memcpy(p, s, n);
    p += n;
    s += n;
    if (!eol || is_marker) continue;
    ++line;
    // The counting pass used the same test, so the room is always there.
    if (directive && added < count) {
      p += WriteMarker(p, kind, line, file_name);
      ++added;
    }
  }
  *p = 0;
  GlobalUnlock(block);
  return block;
}

uint32_t ReadFileBytes(HANDLE file, void *buffer, uint32_t count) {
  uint32_t total = 0;
  while (total < count) {
    DWORD got = 0;
    if (!ReadFile(file, static_cast<char *>(buffer) + total, count - total, &got, nullptr) || !got) break;
    total += got;
  }
  return total;
}

void NormalizeLineBreaks(char *text) {
  for (char *p = text; *p; ++p) {
    if (*p == '\r') *p = p[1] == '\n' ? ' ' : '\n';
  }
}

void FolderOfPath(const char *path, char *dir, size_t size) {
  size_t cut = 0;
  for (size_t i = 0; path[i]; ++i) {
    if (IsDBCSLeadByte(uint8_t(path[i])) && path[i + 1]) {
      ++i;
      continue;
    }
    if (path[i] == '\\' || path[i] == '/') cut = i + 1;
  }
  if (cut >= size) cut = size - 1;
  memcpy(dir, path, cut);
  dir[cut] = 0;
}

int ExpandIncludes(BDS *bds, HGLOBAL block, const char *file_name, const char *base_dir, char *failed_name,
                   int depth) {
  if (depth > kMaxDepth) return -2;
  if (depth == 0 && failed_name) failed_name[0] = 0;
  char *text = static_cast<char *>(GlobalLock(block));
  if (!text) return -1;
  const char *head = text[0] == ' ' ? text + 1 : text;
  int kind = 1;
  if (head[0] == ';' && (head[1] == kMarkerTag || (head[1] == kEncodedTag && head[2] != kEncodedPlain))) {
    int length = int(strnlen(text, GlobalSize(block)));
    GlobalUnlock(block);
    return length > 0 ? length : 1;
  }
  if (head[0] == ';' && head[1] == kEncodedTag) kind = 0;
  NormalizeLineBreaks(text);
  HGLOBAL marked = AddSourceLineMarkers(text, file_name ? file_name : "", kind, CountDirectiveLines(text));
  GlobalUnlock(block);
  if (!marked) return -1;
  try {
    std::string work = BlockText(marked);
    GlobalFree(marked);
    marked = nullptr;
    int answer = ExpandLines(bds, work, base_dir, failed_name, depth);
    if (answer < 1) return answer;
    if (!StoreText(block, work)) return -1;
    return work.empty() ? 1 : int(work.size());
  } catch (const std::bad_alloc &) {
    if (marked) GlobalFree(marked);
    return -1;
  }
}
