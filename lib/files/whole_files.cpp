// Whole-file transfer, ports, the ellipsis fit and YmdHms file times.
#include "lib/files/whole_files.h"
#include <cstdio>
#include <cstring>
#include "engine/core/heap.h"
#include "engine/core/result_cell.h"
#include "engine/errors/error_info.h"
#include "engine/errors/message_ids.h"
#include "lib/files/file_io.h"
#include "lib/files/fs_text.h"
#include "lib/files/global_block.h"

namespace {

using fs::Len;

constexpr DWORD kBlockBytes = 32768;     // FileGet's transfer block
constexpr DWORD kPortBlockBytes = 28672; // CopyFileToPort's largest block
constexpr DWORD kFallbackBytes = 1281;

// Owns one handle and closes it on every way out of the function. Copying is deleted because two
// holders would close the same handle twice.
struct FileHandle {
  HANDLE h;
  explicit FileHandle(HANDLE handle) : h(handle) {}
  ~FileHandle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  bool ok() const { return h != INVALID_HANDLE_VALUE; }
  FileHandle(const FileHandle &) = delete;
  FileHandle &operator=(const FileHandle &) = delete;
};

// Points into name just after its last slash: "\\.\COM1" gives "COM1", a name without a slash
// gives itself, and one ending in a slash gives the empty string.
template <class C>
const C *LastComponent(const C *name) {
  const C *last = name;
  for (const C *p = name; *p; p = fs::Next(p))
    if (fs::IsSlash(*p)) last = p + 1;
  return last;
}

// Reads p[0] to p[2] without looking at the length, so the caller must first know that the text
// has at least three units. upper must be in capitals, since only p is converted.
template <class C>
bool SameLetters(const C *p, const char *upper) {
  for (int i = 0; i < 3; ++i)
    if (fs::UpperLetter(p[i]) != C(upper[i])) return false;
  return true;
}

// Accepts COM or LPT with one digit from 1 to 9, or USB with exactly three digits, after any
// leading path and in either case. "\\.\com3" and "USB001" pass; "COM0" fails on its digit and
// "COM10" on its length of five.
template <class C>
int IsPortNameT(BDS *bds, const C *name, C *port) {
  if (!name || !*name) return 0;
  const C *last = LastComponent(name);
  size_t n = Len(last);
  bool yes = false;
  if (n == 4) yes = (SameLetters(last, "COM") || SameLetters(last, "LPT")) && last[3] >= '1' && last[3] <= '9';
  else if (n == 6) {
    yes = SameLetters(last, "USB");
    for (int i = 3; i < 6 && yes; ++i) yes = last[i] >= '0' && last[i] <= '9';
  }
  // port may be null when only the answer is wanted; otherwise it needs room for 7 units, six
  // characters and the end. The name is copied without its path and in the case it was given.
  if (yes && port) fs::Copy(bds, port, last, 7);
  return yes ? 1 : 0;
}

inline HANDLE OpenRead(BDS *bds, const char *n) { return fs::Create(n, GENERIC_READ, ReadShareMode(bds), OPEN_EXISTING); }
inline HANDLE OpenRead(BDS *bds, const wchar_t *n) {
  return fs::Create(n, GENERIC_READ, ReadShareMode(bds), OPEN_EXISTING);
}

// Sends the file to the port in blocks until a read returns nothing. Failures of the system calls
// are stored twice, as the system error with the name of the call through SaveLastError and as the
// script's error number, so the saved error is cleared first to leave nothing from an earlier
// call.
template <class C>
int CopyFileToPortT(BDS *bds, const C *source, const C *port) {
  SaveLastError(bds, 0, "", 0);
  if (!source || !*source) return bds->error.err = kMsgFileCopyPortErrorAccessingFile, 0;
  if (!port || !*port) return bds->error.err = kMsgFileCopyPortErrorAccessingPort, 0;
  FileHandle in(OpenRead(bds, source));
  if (!in.ok()) {
    SaveLastError(bds, long(GetLastError()), "CreateFile (1)", 0);
    return bds->error.err = kMsgFileCopyPortErrorAccessingFile, 0;
  }
  // Share mode 0 keeps others from opening the port during the copy, and OPEN_EXISTING makes a
  // wrong port name fail where a file of that name might otherwise be created.
  FileHandle out(fs::Create(port, GENERIC_WRITE, 0, OPEN_EXISTING));
  if (!out.ok()) {
    SaveLastError(bds, long(GetLastError()), "CreateFile (2)", 0);
    return bds->error.err = kMsgFileCopyPortErrorAccessingPort, 0;
  }
  DWORD size = SetFilePointer(in.h, 0, nullptr, FILE_END);
  // The seek to the end only served to learn the size; without this one the first read would find
  // no data.
  SetFilePointer(in.h, 0, nullptr, FILE_BEGIN);
  // An empty file has nothing to send: that is a finished copy.
  if (size == 0 || size == INVALID_SET_FILE_POINTER) return 1;
  // A small file gets a block of just its own size: 1000 bytes are moved in one read, and the next
  // read returns 0 and ends the loop.
  DWORD bytes = size < kPortBlockBytes ? size : kPortBlockBytes;
  GlobalBlock block(bytes);
  static char fallback[kFallbackBytes];
  char *buffer = block.data ? static_cast<char *>(block.data) : fallback;
  // Without the block the copy still goes on, in steps that fit the static buffer. bytes has to
  // change along with buffer, since it is the size given to ReadFile.
  if (!block.data) bytes = kFallbackBytes;
  for (;;) {
    DWORD got = 0, put = 0;
    if (!ReadFile(in.h, buffer, bytes, &got, nullptr)) {
      SaveLastError(bds, long(GetLastError()), "ReadFile", 0);
      return bds->error.err = kMsgFileCopyPortErrorReadingFile, 0;
    }
    if (!got) return 1;
    // A short write is a failure too: the loop would go on with the next block and the unsent rest
    // would be lost.
    if (!WriteFile(out.h, buffer, got, &put, nullptr) || put != got) {
      SaveLastError(bds, long(GetLastError()), "WriteFile", 0);
      return bds->error.err = kMsgFileCopyPortErrorWritingPort, 0;
    }
  }
}

inline BOOL Extent(HDC dc, const char *t, int n, SIZE *s) { return GetTextExtentPoint32A(dc, t, n, s); }
inline BOOL Extent(HDC dc, const wchar_t *t, int n, SIZE *s) { return GetTextExtentPoint32W(dc, t, n, s); }
// The unit index of the character before position i (walking from the start).
inline int CharBefore(const char *text, int i) {
  // In double-byte text a byte alone does not tell whether it is a lead or a trail byte, so the
  // walk cannot go backwards. It starts at 0 and remembers the last start of a character below i.
  int last = 0;
  for (int p = 0; p < i; p = int(fs::Next(text + p) - text)) last = p;
  return last;
}
inline int CharBefore(const wchar_t *, int i) { return i - 1; }
inline int CharAfter(const char *text, int i) { return int(fs::Next(text + i) - text); }
inline int CharAfter(const wchar_t *, int i) { return i + 1; }

// Returns 1 when the text fits the window's client width as it is or after its middle was replaced
// by "..."; only the second case changes the text. 0 means there was nothing to measure with, no
// shortening fitted or the result was too long for the buffer, and the text is left as it was.
template <class C>
int FitTextWithEllipsisT(BDS *bds, HWND window, C *text, int size) {
  RECT box;
  if (!window || !GetClientRect(window, &box)) return 0;
  HDC dc = GetDC(window);
  if (!dc) return 0;
  // A fresh device context has the system font selected, so the window's own font must go in first
  // or the widths would not match what the window draws. The former font is kept to be put back.
  HGDIOBJ old_font = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(window, WM_GETFONT, 0, 0)));
  int width = box.right - box.left;
  int n = int(Len(text));
  SIZE s;
  int answer = 0, left = 0, right = 0;
  if (Extent(dc, text, n, &s)) {
    if (s.cx <= width) {
      answer = 1;
    } else {
      // Split at the middle character; each round drops a character from the
      // left part and, while still too wide, one from the right part.
      int chars = 0;
      for (const C *p = text; *p; p = fs::Next(p)) ++chars;
      // An odd count gives the extra character to the left part: 7 characters split after the
      // fourth.
      int half = (chars + 1) / 2, split = 0;
      for (int i = 0; i < half; ++i) split = CharAfter(text, split);
      left = split, right = split;
      SIZE e, l, r;
      if (Extent(dc, FS_TEXT(C, "..."), 3, &e)) {
        // Starting with the full text's width, which is known to be too wide, makes the first
        // round drop a character on the right as well and measure the right part properly.
        int rw = s.cx;
        bool fits = false;
        // With characters and dots each 10 wide, "ABCDEFGHIJ" in a width of 90 starts split at 5.
        // Round one leaves "ABCD" and "GHIJ", 40 + 30 + 40 = 110, too wide. Round two takes the
        // left to "ABC", 100, still too wide, then the right to "HIJ", 90, which fits:
        // "ABC...HIJ". When either side runs out first, the answer is 0.
        while (left > 0 && right < n) {
          left = CharBefore(text, left);
          if (!Extent(dc, text, left, &l)) break;
          if (l.cx + e.cx + rw > width) {
            right = CharAfter(text, right);
            if (!Extent(dc, text + right, n - right, &r)) break;
            rw = r.cx;
            if (l.cx + e.cx + rw > width) continue;
          }
          fits = true;
          break;
        }
        answer = fits ? 2 : 0;
      }
    }
  }
  // The window's font must be out of the device context before it is released. The measuring loop
  // leaves only by break for this reason, so that each path comes through here.
  SelectObject(dc, old_font);
  ReleaseDC(window, dc);
  if (answer != 2) return answer;
  // The shortened form can be longer than the text itself: it is built in a
  // buffer of its own and copied back only when the caller's buffer holds it.
  C built[fs::kWorkChars];
  // left and right are unit positions, so the kept parts are text[0, left) and text[right, n). A
  // length equal to size is refused below because the terminator needs a place too.
  int length = left + 3 + (n - right);
  if (length >= fs::kWorkChars || length >= size) return 0;
  memcpy(built, text, left * sizeof(C));
  for (int i = 0; i < 3; ++i) built[left + i] = '.';
  memcpy(built + left + 3, text + right, (n - right) * sizeof(C));
  built[length] = 0;
  memcpy(text, built, (length + 1) * sizeof(C));
  (void)bds;
  return 1;
}

// The bytes of a block that form whole characters of the code page; the
// rest (a lead byte or an unfinished UTF-8 sequence) waits for the next block.
DWORD WholeBytes(UINT cp, const unsigned char *p, DWORD n) {
  if (cp == CP_UTF8) {
    // Steps back over continuation bytes to the lead byte and compares the length it promises with
    // what is there. If 10 bytes end in E2 82, back is 1 and the lead asks for 3 bytes but has 2,
    // so 8 is returned and two bytes wait.
    DWORD i = n, back = 0;
    while (i > 0 && back < 4 && (p[i - 1] & 0xC0) == 0x80) --i, ++back;
    // A block of nothing but continuation bytes is passed on whole. So is a longer run of them, as
    // its would-be lead asks for only one byte; malformed text thus cannot hold back more than
    // three bytes.
    if (i == 0) return n;
    unsigned char lead = p[i - 1];
    DWORD need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return need > back + 1 ? i - 1 : n;
  }
  CPINFO info;
  if (!GetCPInfo(cp, &info) || info.MaxCharSize < 2) return n;
  DWORD i = 0;
  while (i < n) {
    // Double-byte text has to be walked from the start of the block, which works because each
    // block begins at a character. Only a lead byte in the very last place is held back.
    if (IsDBCSLeadByteEx(cp, p[i])) {
      if (i + 1 >= n) return i;
      i += 2;
    } else {
      ++i;
    }
  }
  return n;
}
// The units of a block that form whole characters: a high surrogate at its
// end waits for its partner in the next block.
inline DWORD WholeUnits(const wchar_t *p, DWORD n) {
  return n && p[n - 1] >= 0xD800 && p[n - 1] <= 0xDBFF ? n - 1 : n;
}
// Exchanges the two bytes of each unit in place: 0x4100 becomes 0x0041.
inline void SwapUnits(wchar_t *p, DWORD n) {
  for (DWORD i = 0; i < n; ++i) p[i] = wchar_t(((p[i] & 0xFF) << 8) | ((p[i] >> 8) & 0xFF));
}

// Reads the rest of the file block by block, handing each block's whole
// characters to take(data, count) with the incomplete tail carried over.
// unit 2 for UTF-16 (swap for big-endian); 1 for code-page text. false on a
// failed read (1801) or a failed take.
template <class Take>
bool ReadBlocks(BDS *bds, HANDLE file, char *block, UINT cp, int unit, bool swap, Take take) {
  // carry counts the bytes held over at the front of block. Each read lands behind them, so block
  // must have room for kBlockBytes and the longest tail, which is what kWorkBytes provides.
  DWORD carry = 0;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, block + carry, kBlockBytes, &got, nullptr)) return bds->error.err = kMsgErrorReadingFile, false;
    DWORD have = carry + got;
    // Reading nothing marks the end. There is no next block to complete the tail then, so what was
    // carried is handed over as it is.
    bool end = got == 0;
    DWORD whole;
    if (unit == 2) {
      DWORD units = have / 2;
      // Carried units were swapped in the round that read them, so only the newly read bytes are
      // swapped; doing the whole block would turn the carried ones back.
      if (swap && carry % 2 == 0) SwapUnits(reinterpret_cast<wchar_t *>(block + carry), got / 2);
      whole = end ? units : WholeUnits(reinterpret_cast<wchar_t *>(block), units);
      whole *= 2;
      if (end) have = whole;  // an odd last byte is no unit
    } else {
      whole = end ? have : WholeBytes(cp, reinterpret_cast<unsigned char *>(block), have);
    }
    if (whole && !take(block, whole)) return false;
    if (end) return true;
    carry = have - whole;
    // With 32768 bytes in hand and an unfinished lead byte last, whole is 32767 and one byte moves
    // to the front; the next read starts at offset 1. This must come after take, which reads the
    // same memory.
    memmove(block, block + whole, carry);
  }
}

// The NUL rule: a NUL becomes the replacement, or is dropped.
template <class C>
void CopyWithNulRule(const C *from, DWORD n, C *to, DWORD &at, DWORD cap, C replacement) {
  // at is a reference that runs on from block to block, and cap keeps the writing within the
  // allocated text. "A", NUL, "B" becomes "AB" with a replacement of 0 and "A.B" with a dot.
  for (DWORD i = 0; i < n && at < cap; ++i) {
    if (from[i]) to[at++] = from[i];
    else if (replacement) to[at++] = replacement;
  }
}

// The file opened for FileGet(W): 0 with the handle, size and kind, or the
// error stored.
struct WholeFile {
  // Starts invalid so that the destructor has nothing to close when the opening failed.
  HANDLE file = INVALID_HANDLE_VALUE;
  DWORD size = 0;
  bool utf16 = false, big_endian = false;
  ~WholeFile() {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
};

// Tells UTF-16 from code-page text by the first two bytes and leaves the file at the first
// character: behind the mark, or back at 0 if those bytes were text. ReadBlocks reads on from
// there. f.size still includes the mark.
bool OpenWhole(BDS *bds, const wchar_t *name, WholeFile &f) {
  f.file = OpenForReadingW(bds, name);
  if (f.file == INVALID_HANDLE_VALUE) return bds->error.err = kMsgErrorOpeningFile, false;
  f.size = GetFileSize(f.file, nullptr);
  if (f.size == INVALID_FILE_SIZE) f.size = 0;
  unsigned char mark[2];
  DWORD got = 0;
  if (ReadFile(f.file, mark, 2, &got, nullptr) && got == 2 &&
      ((mark[0] == 0xFF && mark[1] == 0xFE) || (mark[0] == 0xFE && mark[1] == 0xFF))) {
    f.utf16 = true;
    f.big_endian = mark[0] == 0xFE;
  } else {
    SetFilePointer(f.file, 0, nullptr, FILE_BEGIN);
  }
  return true;
}

// The working block: room for a carried tail beside a full read.
constexpr DWORD kWorkBytes = kBlockBytes + 8;

// The result of a read: the heap text ended at `at`, or freed after a
// failure (whose error stands).
inline void StoreText(ExprCell *result, uint32_t offset, char *) { result->v.text = offset, result->v.flags = VAL_STRING; }
// The two overloads store the heap offset in the field of their width and set the matching flag,
// chosen by the pointer type alone.
inline void StoreText(ExprCell *result, uint32_t offset, wchar_t *) {
  result->v.wide = offset, result->v.flags = VAL_UNICODE;
}
template <class C>
int FinishText(BDS *bds, ExprCell *result, bool ok, uint32_t offset, C *text, DWORD at) {
  if (!ok) {
    VFree(bds, offset);
    return 0;
  }
  // at cannot pass the length the text was allocated for, and both readers allocate one unit more,
  // so the terminator fits.
  text[at] = 0;
  StoreText(result, offset, text);
  return 1;
}

// The checks and the opening both readers share: the replacement of NUL
// characters (at most one), the file and its working block.
template <class C>
bool StartWhole(BDS *bds, const wchar_t *name, const C *null_char, C *replacement, WholeFile &f, GlobalBlock &block) {
  // Null and an empty string both give the replacement 0, which makes CopyWithNulRule drop the
  // NULs.
  if (null_char && Len(null_char) > 1) return bds->error.err = kMsgInvalidNullChar, false;
  *replacement = null_char ? null_char[0] : 0;
  if (!OpenWhole(bds, name, f)) return false;
  if (!block.Take(kWorkBytes)) return bds->error.err = kMsgUnableAllocateLockMemory, false;
  return true;
}

// Reads a file of either kind into heap text of the current code page. Code-page text needs one
// pass, since its size bounds the result. UTF-16 needs two, because the byte count after
// conversion is not known beforehand: the first only adds up lengths, the second converts into the
// text allocated from that sum.
int FnFileGetT(BDS *bds, ExprCell *result, const wchar_t *name, const char *null_char) {
  char replacement;
  WholeFile f;
  GlobalBlock block;
  if (!StartWhole(bds, name, null_char, &replacement, f, block)) return 0;
  char *data = block.bytes();
  UINT cp = bds->settings.code_page;
  DWORD length = f.size;
  if (f.utf16) {
    length = 0;
    bool ok = ReadBlocks(bds, f.file, data, cp, 2, f.big_endian, [&](const char *p, DWORD n) {
      if (!n) return true;
      int bytes = WideCharToMultiByte(cp, 0, reinterpret_cast<const wchar_t *>(p), int(n / 2), nullptr, 0, nullptr,
                                      nullptr);
      if (bytes <= 0) return bds->error.err = kMsgErrorConvertingUnicodeData, false;
      length += DWORD(bytes);
      return true;
    });
    if (!ok) return 0;
    // Back to the first character for the second pass; position 2 skips the byte-order mark, which
    // the first pass did not count either.
    SetFilePointer(f.file, 2, nullptr, FILE_BEGIN);
  }
  // length is an upper bound: dropped NULs leave the text shorter, and FinishText ends it at the
  // units actually written.
  uint32_t offset = VMalloc(bds, length + 1);
  if (!offset) return bds->error.err = kMsgMemoryAllocationFailureOutMemoryStrings, 0;
  char *text = reinterpret_cast<char *>(HeapPtr(bds, offset));
  DWORD at = 0;
  bool ok;
  if (f.utf16) {
    // A block of 16385 units converts to at most four bytes a unit.
    GlobalBlock converted(4 * (kWorkBytes / 2) + 4);
    // The file and the blocks release themselves, but the heap text has no holder yet and must be
    // freed by hand on this way out.
    if (!converted.data) {
      VFree(bds, offset);
      return bds->error.err = kMsgUnableAllocateLockMemory, 0;
    }
    char *out = static_cast<char *>(converted.data);
    ok = ReadBlocks(bds, f.file, data, cp, 2, f.big_endian, [&](const char *p, DWORD n) {
      int bytes = WideCharToMultiByte(cp, 0, reinterpret_cast<const wchar_t *>(p), int(n / 2), out,
                                      int(4 * (kWorkBytes / 2)), nullptr, nullptr);
      if (bytes <= 0) return bds->error.err = kMsgErrorConvertingUnicodeData, false;
      CopyWithNulRule(out, DWORD(bytes), text, at, length, replacement);
      return true;
    });
  } else {
    ok = ReadBlocks(bds, f.file, data, cp, 1, false, [&](const char *p, DWORD n) {
      CopyWithNulRule(p, n, text, at, length, replacement);
      return true;
    });
  }
  return FinishText(bds, result, ok, offset, text, at);
}

// The mirror of FnFileGetT: here UTF-16 is copied in one pass, and code-page text is measured
// first and converted in a second.
int FnFileGetWT(BDS *bds, ExprCell *result, const wchar_t *name, const wchar_t *null_char) {
  wchar_t replacement;
  WholeFile f;
  GlobalBlock block;
  if (!StartWhole(bds, name, null_char, &replacement, f, block)) return 0;
  char *data = block.bytes();
  UINT cp = bds->settings.code_page;
  // The size includes the two-byte mark, so this is one unit more than needed: a 10-byte file
  // gives 5 but holds 4 units of text.
  DWORD length = f.size / 2;
  if (!f.utf16) {
    length = 0;
    bool ok = ReadBlocks(bds, f.file, data, cp, 1, false, [&](const char *p, DWORD n) {
      int units = MultiByteToWideChar(cp, 0, p, int(n), nullptr, 0);
      if (units <= 0) return bds->error.err = kMsgErrorConvertingUnicodeData, false;
      length += DWORD(units);
      return true;
    });
    if (!ok) return 0;
    // The second pass starts at 0, as only the UTF-16 marks are recognised and skipped; a UTF-8
    // mark is converted like any other text.
    SetFilePointer(f.file, 0, nullptr, FILE_BEGIN);
  }
  // The allocation is in bytes: two for each unit and two for the terminator.
  uint32_t offset = VMalloc(bds, 2 * length + 2);
  if (!offset) return bds->error.err = kMsgMemoryAllocationFailureOutMemoryStrings, 0;
  wchar_t *text = reinterpret_cast<wchar_t *>(HeapPtr(bds, offset));
  DWORD at = 0;
  bool ok;
  if (f.utf16) {
    ok = ReadBlocks(bds, f.file, data, cp, 2, f.big_endian, [&](const char *p, DWORD n) {
      CopyWithNulRule(reinterpret_cast<const wchar_t *>(p), n / 2, text, at, length, replacement);
      return true;
    });
  } else {
    GlobalBlock converted(2 * kWorkBytes + 4);
    if (!converted.data) {
      VFree(bds, offset);
      return bds->error.err = kMsgUnableAllocateLockMemory, 0;
    }
    wchar_t *out = static_cast<wchar_t *>(converted.data);
    ok = ReadBlocks(bds, f.file, data, cp, 1, false, [&](const char *p, DWORD n) {
      int units = MultiByteToWideChar(cp, 0, p, int(n), out, int(kWorkBytes));
      if (units <= 0) return bds->error.err = kMsgErrorConvertingUnicodeData, false;
      CopyWithNulRule(out, DWORD(units), text, at, length, replacement);
      return true;
    });
  }
  return FinishText(bds, result, ok, offset, text, at);
}

// Replaces the file with the optional mark and the data, and returns the bytes written, the mark
// included. 0 can also mean success, when there was neither mark nor data, so a failure is told by
// bds->error.err.
int PutBytes(BDS *bds, const wchar_t *name, const void *mark, DWORD mark_bytes, const void *data, DWORD bytes) {
  HANDLE file = OpenForWritingW(bds, name, CREATE_ALWAYS);
  if (file == INVALID_HANDLE_VALUE) return bds->error.err = kMsgErrorOpeningFile, 0;
  DWORD written = 0, total = 0;
  if (mark_bytes && WriteFile(file, mark, mark_bytes, &written, nullptr)) total += written;
  // With no bytes to write the call is skipped, which lets data be null and leaves an empty file
  // or one with just the mark.
  bool ok = !bytes || (WriteFile(file, data, bytes, &written, nullptr) && written == bytes);
  if (ok) total += bytes;
  CloseHandle(file);
  if (!ok) return bds->error.err = kMsgErrorWritingFile, 0;
  return int(total);
}

}  // namespace

int IsPortName(BDS *bds, const char *name, char *port) { return IsPortNameT(bds, name, port); }
int IsPortNameW(BDS *bds, const wchar_t *name, wchar_t *port) { return IsPortNameT(bds, name, port); }
int CopyFileToPort(BDS *bds, const char *source, const char *port) { return CopyFileToPortT(bds, source, port); }
int CopyFileToPortW(BDS *bds, const wchar_t *source, const wchar_t *port) {
  return CopyFileToPortT(bds, source, port);
}
int FitTextWithEllipsis(BDS *bds, HWND window, char *text, int size) {
  return FitTextWithEllipsisT(bds, window, text, size);
}
int FitTextWithEllipsisW(BDS *bds, HWND window, wchar_t *text, int size) {
  return FitTextWithEllipsisT(bds, window, text, size);
}

int FormatFileTimeYmdHms(BDS *bds, const FILETIME *time, char *out, int size) {
  if (size <= 0) return 0;
  FILETIME local;
  // 33 is the first day a DOS date can express: year bits 0 for 1980, month 1 (32) and day 1. A
  // time that cannot be converted at all is therefore shown as 1980:01:01:00:00:00.
  WORD date = 33, clock = 0;
  SYSTEMTIME t{};
  bool have_local = FileTimeToLocalFileTime(time, &local) != 0;
  if (!have_local || !FileTimeToDosDateTime(&local, &date, &clock)) date = 33, clock = 0;
  // A year of 0 tells FormatYmdHmsText to use the DOS words instead.
  if (!have_local || !FileTimeToSystemTime(&local, &t)) t.wYear = 0;
  FormatYmdHmsText(bds, t, date, clock, out, size);
  return 1;
}

void FormatYmdHmsText(BDS *bds, const SYSTEMTIME &t, WORD date, WORD clock, char *out, int size) {
  int y, mo, d, h, mi, s;
  if (t.wYear) {
    y = t.wYear, mo = t.wMonth, d = t.wDay, h = t.wHour, mi = t.wMinute, s = t.wSecond;
  } else {
    // The DOS words pack the fields into bits, seconds in steps of two: date 0x5821 is 44 + 1980,
    // month 1, day 1, and clock 0x63C5 is 12:30 with 5 * 2 seconds, giving 2024:01:01:12:30:10.
    y = (date >> 9) + 1980, mo = (date >> 5) & 15, d = date & 31;
    h = clock >> 11, mi = (clock >> 5) & 63, s = (clock & 31) * 2;
  }
  if (size <= 0) return;
  // The script's setting decides the width of the year: 2024 is written as "2024" or, by the
  // remainder of 100, as "24". snprintf cuts the text to size and ends it.
  if (bds->settings.four_digit_year) snprintf(out, size_t(size), "%04d:%02d:%02d:%02d:%02d:%02d", y, mo, d, h, mi, s);
  else snprintf(out, size_t(size), "%02d:%02d:%02d:%02d:%02d:%02d", y % 100, mo, d, h, mi, s);
}

int FnFileGet(BDS *bds, ExprCell *result, const wchar_t *name, const char *null_char) {
  return FnFileGetT(bds, result, name, null_char);
}
int FnFileGetW(BDS *bds, ExprCell *result, const wchar_t *name, const wchar_t *null_char) {
  return FnFileGetWT(bds, result, name, null_char);
}
// The text goes out byte for byte without a mark. A null text counts as empty, so the file is
// still created or emptied.
int FnFilePut(BDS *bds, const wchar_t *name, const char *text) {
  return PutBytes(bds, name, nullptr, 0, text, DWORD(text ? Len(text) : 0));
}
// The mark FF FE goes first so that OpenWhole recognises the file as little-endian UTF-16 when it
// is read back. "Hi" returns 6, two bytes of mark and four of text; a null text returns 2.
int FnFilePutW(BDS *bds, const wchar_t *name, const wchar_t *text) {
  static const unsigned char mark[2] = {0xFF, 0xFE};
  return PutBytes(bds, name, mark, 2, text, DWORD(text ? 2 * Len(text) : 0));
}
