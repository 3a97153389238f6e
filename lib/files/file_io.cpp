// Line-oriented file I/O over the open-file slots of the instance.
//
// A slot's read buffer holds the bytes (ANSI) or units (UTF-16) of the last
// refill with the NULs left out and a terminator after them; its cursor is
// the next unread character, and a cursor on the terminator means the
// buffer is used up. A UTF-16 refill always reads an even number of bytes,
// and a byte left over by a short read is kept (behind the buffer) for the
// next refill, so no buffer size splits a 16-bit unit.
#include "lib/files/file_io.h"
#include <cstring>
#include "engine/core/process_state.h"
#include "engine/core/result_cell.h"
#include "engine/core/value_cell.h"
#include "engine/errors/error_info.h"
#include "engine/errors/message_ids.h"
#include "engine/exec/message_pump.h"

namespace {

// Mode flags of a slot.
enum : uint32_t {
  // A slot holds either kModeRead or kModeWrite, set by FnFileOpen and cleared by ReleaseSlot; the
  // other flags are added to it while the file is in use.
  kModeRead = 1,
  // Set when a read meets the end of the data or a 0x1A character; from then on the read functions
  // answer "*EOF*" without touching the file or the buffer.
  kModeEndReached = 2,
  kModeWrite = 4,
  // Set once "*EOF*" has been handed out; CheckReadable then fails each further read.
  kModeEofGiven = 8,
  // Set by the first successful write. kModeNeedsMark is not cleared, so it is this flag that
  // keeps U+FEFF out of the second and later lines.
  kModeWritten = 0x10,
  kModeNeedsMark = 0x20,  // UTF-16 file that was empty when opened: the first line gets U+FEFF first
};
enum : uint32_t { kAnsiFile = 0, kUtf16Le = 1, kUtf16Be = 2 };

constexpr int kNameChars = 2050;        // the wide name, at most 2049 characters
constexpr int kUnbufferedLimit = 1280;  // the unbuffered line limit (1279 characters read)
constexpr int kCarryBytes = 4;          // behind a UTF-16 buffer: the carried-byte flag and the byte
constexpr DWORD kRetryDelay = 1000;
constexpr int32_t kShortTimeout = 20;   // below this many seconds, 20 retries share the time
constexpr char kEofText[] = "*EOF*";

// Only the script's word is folded to upper case, so word must be given in capitals. Both must end
// together: "read" matches "READ", but "REA" and "READS" do not.
bool SameMode(const char *mode, const char *word) {
  for (; *mode && *word; ++mode, ++word) {
    char c = *mode >= 'a' && *mode <= 'z' ? char(*mode - 'a' + 'A') : *mode;
    if (c != *word) return false;
  }
  return !*mode && !*word;
}

// Free slots hold a null handle, so a null handle has to be refused first or it would match one of
// them.
OpenFileSlot *FindSlot(BDS *bds, HANDLE handle) {
  if (!handle) return nullptr;
  for (OpenFileSlot &slot : bds->res.open_files)
    if (slot.handle == handle) return &slot;
  return nullptr;
}

// Unlocks the block until its lock count is 0, then frees it. The start pointers must be cleared
// as well, because the read functions take a non-null start as the sign that buffered reading is
// on.
void FreeReadBuffer(OpenFileSlot *slot) {
  if (slot->read_buffer) {
    while (GlobalFlags(slot->read_buffer) & GMEM_LOCKCOUNT) GlobalUnlock(slot->read_buffer);
    GlobalFree(slot->read_buffer);
  }
  slot->read_buffer = nullptr;
  slot->ansi_start = slot->ansi_cursor = nullptr;
  slot->wide_start = slot->wide_cursor = nullptr;
}

// Works on a free slot too, where it changes nothing of effect. The null handle is what makes the
// slot available to FnFileOpen again.
void ReleaseSlot(OpenFileSlot *slot) {
  if (slot->handle) CloseHandle(slot->handle);
  slot->handle = nullptr;
  slot->mode = 0;
  FreeReadBuffer(slot);
}

// The line being read: grows as needed (script thread only), so a line
// costs no allocation of its own.
template <class C>
struct LineBuffer {
  C *text = nullptr;
  size_t capacity = 0;
  size_t length = 0;
  // Makes room for units characters and one more, keeping the text already there. The capacity
  // doubles from 4096, so 5000 units give 8192. When the heap refuses, the old block and its
  // capacity stay valid, because HeapReAlloc leaves the block as it was.
  bool Reserve(size_t units) {
    if (units + 1 <= capacity) return true;
    size_t want = capacity ? capacity : 4096;
    while (want < units + 1) want *= 2;
    void *grown = HeapReAlloc_or_Alloc(text, want * sizeof(C));
    if (!grown) return false;
    text = static_cast<C *>(grown);
    capacity = want;
    return true;
  }
  static void *HeapReAlloc_or_Alloc(void *old, size_t bytes) {
    return old ? HeapReAlloc(GetProcessHeap(), 0, old, bytes) : HeapAlloc(GetProcessHeap(), 0, bytes);
  }
};
// Both buffers are shared by all slots and keep their memory between calls. A reader must
// therefore set length to 0 before it collects a line, and a line is valid only until the next
// read.
LineBuffer<char> g_ansi_line;
LineBuffer<wchar_t> g_wide_line;

// The line (or "*EOF*") as the script's string: wide when asked.
int StoreLine(BDS *bds, ExprCell *result, const char *line, size_t length, bool as_unicode) {
  if (!as_unicode) {
    if (SetTextResult(bds, result, line, uint32_t(length))) return 1;
    bds->error.err = kMsgMemoryAllocationFailureOutMemoryStrings;
    return 0;
  }
  // MultiByteToWideChar fails for a count of 0, so an empty line skips both calls and is stored
  // with 0 units. Otherwise the first call measures and the second converts.
  int units = length ? MultiByteToWideChar(bds->settings.code_page, 0, line, int(length), nullptr, 0) : 0;
  // Reserve runs for 0 units too, so the pointer handed on below is never null.
  if (!g_wide_line.Reserve(size_t(units))) {
    bds->error.err = kMsgMemoryAllocationFailureOutMemoryStrings;
    return 0;
  }
  if (units) MultiByteToWideChar(bds->settings.code_page, 0, line, int(length), g_wide_line.text, units);
  if (SetWideResult(bds, result, g_wide_line.text, uint32_t(units))) return 1;
  bds->error.err = kMsgMemoryAllocationFailureOutMemoryStrings;
  return 0;
}

// The reverse of the function above: a wide line is converted through g_ansi_line. Each version
// converts into the buffer that does not hold the incoming line, so source and target never
// overlap.
int StoreLine(BDS *bds, ExprCell *result, const wchar_t *line, size_t length, bool as_unicode) {
  if (as_unicode) {
    if (SetWideResult(bds, result, line, uint32_t(length))) return 1;
    bds->error.err = kMsgMemoryAllocationFailureOutMemoryStrings;
    return 0;
  }
  int bytes = length ? WideCharToMultiByte(bds->settings.code_page, 0, line, int(length), nullptr, 0, nullptr, nullptr) : 0;
  if (!g_ansi_line.Reserve(size_t(bytes))) {
    bds->error.err = kMsgMemoryAllocationFailureOutMemoryStrings;
    return 0;
  }
  if (bytes) WideCharToMultiByte(bds->settings.code_page, 0, line, int(length), g_ansi_line.text, bytes, nullptr, nullptr);
  if (SetTextResult(bds, result, g_ansi_line.text, uint32_t(bytes))) return 1;
  bds->error.err = kMsgMemoryAllocationFailureOutMemoryStrings;
  return 0;
}

// The flag is set before the text is stored, so the next read fails as past the end even if
// storing ran out of memory.
int GiveEof(BDS *bds, ExprCell *result, OpenFileSlot *slot) {
  slot->mode |= kModeEofGiven;
  return StoreLine(bds, result, kEofText, sizeof kEofText - 1, slot->lines_unicode != 0);
}

// The end of the file met while reading a line: the line, or "*EOF*".
template <class C>
int EndOfFile(BDS *bds, ExprCell *result, OpenFileSlot *slot, LineBuffer<C> &line) {
  slot->mode |= kModeEndReached;
  // A last line without a line end still counts as a line: a file holding "a", a line feed and "b"
  // gives "a", "b", "*EOF*" and then an error. With nothing collected, "*EOF*" comes at once.
  if (!line.length) return GiveEof(bds, result, slot);
  return StoreLine(bds, result, line.text, line.length, slot->lines_unicode != 0);
}

int Fail(BDS *bds, uint16_t number) {
  bds->error.err = number;
  return 0;
}

// A UTF-16 unit of the file in the slot's byte order.
inline wchar_t Unit(const OpenFileSlot *slot, wchar_t u) {
  // Swapping is its own inverse, so the same function serves reading and writing: 0x4100 becomes
  // 0x0041 and the other way round.
  return slot->encoding == kUtf16Be ? wchar_t(((u & 0xFF) << 8) | ((u >> 8) & 0xFF)) : u;
}

// Refills the ANSI buffer: bytes read (NULs left out), 0 at the end, -1 on
// a read failure.
int RefillAnsi(OpenFileSlot *slot) {
  // The block has one byte more than buffer_size, so the terminator fits even after a full read.
  int32_t got = MyReadFile(slot->handle, slot->ansi_start, DWORD(slot->buffer_size));
  if (got <= 0) {
    slot->ansi_start[0] = 0;
    slot->ansi_cursor = slot->ansi_start;
    return got;
  }
  // Closes the gaps in place; write never gets ahead of i, so no byte is overwritten before it is
  // looked at. A NUL left in the buffer would look like its end.
  char *write = slot->ansi_start;
  for (int32_t i = 0; i < got; ++i)
    if (slot->ansi_start[i]) *write++ = slot->ansi_start[i];
  *write = 0;
  slot->ansi_cursor = slot->ansi_start;
  // This is the count before the NULs were dropped. A block of nothing but NULs thus does not pass
  // for the end of the file: the caller finds an empty buffer and refills again.
  return got;
}

// Refills the UTF-16 buffer with an even number of bytes, the byte carried
// from a short read first: units read, 0 at the end, -1 on a read failure.
int RefillWide(OpenFileSlot *slot) {
  uint8_t *raw = reinterpret_cast<uint8_t *>(slot->wide_start);
  // The carry lies just behind the terminator: with a buffer_size of 4096 the units take 8192
  // bytes, the terminator 2, and the flag is at byte 8194.
  uint8_t *carry = raw + size_t(slot->buffer_size) * 2 + 2;
  // buffer_size counts bytes here although the block has room for that many units. It is rounded
  // down to an even number, 4097 to 4096, and is at least 2 so that a whole unit can be read.
  int32_t want = slot->buffer_size & ~1;
  if (want < 2) want = 2;
  int32_t have = 0;
  if (carry[0]) {
    raw[0] = carry[1];
    have = 1;
    carry[0] = 0;
  }
  int32_t got = MyReadFileW(slot->handle, raw + have, DWORD(want - have));
  if (got < 0) return -1;
  have += got;
  // With 5 bytes in hand, 4 make two units and the fifth waits in the carry until the next refill
  // puts it in front.
  if (have & 1) {
    carry[0] = 1;
    carry[1] = raw[have - 1];
    --have;
  }
  wchar_t *units = slot->wide_start, *write = units;
  // Units are decoded in place: each kept unit lands at or before the place it was read from. NUL
  // units are dropped because 0 marks the end of the buffer.
  for (int32_t i = 0; i < have / 2; ++i) {
    wchar_t u;
    memcpy(&u, raw + i * 2, 2);
    u = Unit(slot, u);
    if (u) *write++ = u;
  }
  *write = 0;
  slot->wide_cursor = slot->wide_start;
  // Answers 1 for any progress, even if the read brought only NULs or a single byte that went into
  // the carry; the caller then just refills again. It is 0 only when the file gave no more bytes,
  // and a lone odd byte at the end is then never delivered.
  return have / 2 ? 1 : (got ? 1 : 0);
}

int ReadBufferedAnsi(BDS *bds, ExprCell *result, OpenFileSlot *slot) {
  LineBuffer<char> &line = g_ansi_line;
  line.length = 0;
  // The limit is one more than the longest line: with a buffer of 4096 a line of 4095 characters
  // passes and one of 4096 fails. Reserving limit characters up front lets the copying below go
  // without further checks.
  size_t limit = size_t(slot->buffer_size);
  if (!line.Reserve(limit)) return Fail(bds, kMsgMemoryAllocationFailureOutMemoryStrings);
  while (line.length < limit) {
    const char *p = slot->ansi_cursor;
    // NULs were removed by the refill, so a 0 here can only be the terminator of a used-up buffer.
    // A line may run over several refills, as the text collected so far stays in line.
    if (!*p) {
      int got = RefillAnsi(slot);
      if (got < 0) return Fail(bds, kMsgFileReadAttemptReadPastEndFile);
      if (!got) return EndOfFile(bds, result, slot, line);
      continue;
    }
    // Take a run of ordinary bytes at once.
    const char *run = p;
    size_t room = limit - line.length;
    while (*p && *p != '\n' && *p != '\r' && *p != 0x1A && size_t(p - run) < room) ++p;
    memcpy(line.text + line.length, run, size_t(p - run));
    line.length += size_t(p - run);
    slot->ansi_cursor = const_cast<char *>(p);
    // The cursor already stands behind the characters taken, so after this failure the next read
    // goes on with the rest of the same line.
    if (line.length >= limit) break;
    if (*p == '\n') {
      slot->ansi_cursor = const_cast<char *>(p + 1);
      return StoreLine(bds, result, line.text, line.length, slot->lines_unicode != 0);
    }
    // A carriage return is dropped wherever it stands, not only before a line feed. A 0x1A ends
    // the file; the cursor stays on it, but kModeEndReached keeps later reads away from the
    // buffer.
    if (*p == '\r') slot->ansi_cursor = const_cast<char *>(p + 1);
    else if (*p == 0x1A) return EndOfFile(bds, result, slot, line);
  }
  return Fail(bds, kMsgFileReadLineTooLong);
}

int ReadBufferedWide(BDS *bds, ExprCell *result, OpenFileSlot *slot) {
  LineBuffer<wchar_t> &line = g_wide_line;
  line.length = 0;
  // The length is tested before a character is added, so the limit is one less than in the ANSI
  // reader and the longest line is the same: 4095 characters for a buffer of 4096.
  size_t limit = slot->buffer_size > 1 ? size_t(slot->buffer_size - 1) : 0;
  if (!line.Reserve(limit + 1)) return Fail(bds, kMsgMemoryAllocationFailureOutMemoryStrings);
  for (;;) {
    const wchar_t *p = slot->wide_cursor;
    if (!*p) {
      int got = RefillWide(slot);
      if (got < 0) return Fail(bds, kMsgFileReadAttemptReadPastEndFile);
      if (!got) return EndOfFile(bds, result, slot, line);
      continue;
    }
    if (*p == L'\n') {
      slot->wide_cursor = const_cast<wchar_t *>(p + 1);
      // The line is handed on from its own buffer: StoreLine may reuse the other.
      return StoreLine(bds, result, line.text, line.length, slot->lines_unicode != 0);
    }
    if (*p == 0x1A) return EndOfFile(bds, result, slot, line);
    // The cursor moves on before the unit is judged, so a carriage return is passed over without
    // being stored.
    slot->wide_cursor = const_cast<wchar_t *>(p + 1);
    if (*p == L'\r') continue;
    if (line.length >= limit) return Fail(bds, kMsgFileReadLineTooLong);
    line.text[line.length++] = *p;
  }
}

template <class C>
int ReadUnbuffered(BDS *bds, ExprCell *result, OpenFileSlot *slot, LineBuffer<C> &line) {
  line.length = 0;
  if (!line.Reserve(kUnbufferedLimit)) return Fail(bds, kMsgMemoryAllocationFailureOutMemoryStrings);
  for (;;) {
    C c = 0;
    // One call reads one character, so nothing is read ahead and the file position always stands
    // right behind the last character taken.
    int32_t got = sizeof(C) == 1 ? MyReadFile(slot->handle, &c, 1) : MyReadFileW(slot->handle, &c, sizeof(C));
    if (got < 0) return Fail(bds, kMsgFileReadAttemptReadPastEndFile);
    // For UTF-16 a single byte left at the end is less than a unit and counts as the end of the
    // file.
    if (got < int32_t(sizeof(C))) return EndOfFile(bds, result, slot, line);
    // The byte order has to be put right before the comparisons below, or a big-endian line feed
    // would not be recognised.
    if (sizeof(C) == 2) c = C(Unit(slot, wchar_t(c)));
    if (c == 0x1A) return EndOfFile(bds, result, slot, line);
    if (!c || c == '\r') continue;
    if (c == '\n') return StoreLine(bds, result, line.text, line.length, slot->lines_unicode != 0);
    line.text[line.length++] = c;
    // The test follows the store, so the 1280th character fails the line even if a line end comes
    // next.
    if (line.length >= size_t(kUnbufferedLimit)) return Fail(bds, kMsgFileReadLineTooLong);
  }
}

// Both read functions call this first. A slot opened for writing and a slot that has already given
// "*EOF*" fail with different errors.
int CheckReadable(BDS *bds, OpenFileSlot *slot) {
  if (!(slot->mode & kModeRead)) return Fail(bds, kMsgFileReadFileNotOpenReading);
  if (slot->mode & kModeEofGiven) return Fail(bds, kMsgFileReadAttemptReadPastEndFile);
  return 1;
}

// The line end of IntControl 53.
const char *LineEnd(const BDS *bds) {
  switch (bds->settings.line_terminator) {
    case 1: return "\r\n";
    case 2: return "\n";
    case 3: return "\r";
    case 4: return "\t";
  }
  // Any other setting writes lines with nothing between them.
  return "";
}

int WriteFailed(BDS *bds) {
  SaveLastError(bds, long(GetLastError()), "WriteFile", 1);
  return Fail(bds, kMsgFileWriteWriteFailed);
}

// The name for CreateFile: wide on the NT family, else in the ANSI code page.
HANDLE CreateByName(const wchar_t *name, DWORD access, DWORD share, DWORD disposition) {
  wchar_t wide[kNameChars];
  // A null name becomes an empty one, and lstrcpynW cuts a longer name to 2049 characters and
  // always terminates it.
  lstrcpynW(wide, name ? name : L"", kNameChars);
  if (g_platform.nt) return CreateFileW(wide, access, share, nullptr, disposition, 0, nullptr);
  // Two bytes for each wide character leave room for double-byte code pages. If the conversion
  // fails, the name is made empty so that no uninitialised text is used.
  char ansi[kNameChars * 2];
  if (!WideCharToMultiByte(CP_ACP, 0, wide, -1, ansi, sizeof ansi, nullptr, nullptr)) ansi[0] = 0;
  return CreateFileA(ansi, access, share, nullptr, disposition, 0, nullptr);
}

// The read buffer of a READ slot; none (unbuffered reading) when it cannot be had.
void AllocateReadBuffer(BDS *bds, OpenFileSlot *slot) {
  // A buffer_size of 0 with null start pointers is the unbuffered state, and each early return
  // leaves the slot in it.
  slot->buffer_size = 0;
  if (!bds->settings.read_buffer_size) return;
  // A positive setting is the size itself, and a negative one takes the size from the file's
  // length. The setting 0 was dealt with above.
  int32_t size = bds->settings.read_buffer_size > 0 ? bds->settings.read_buffer_size : ReadBufferSize(bds, slot->handle);
  bool wide = slot->encoding != kAnsiFile;
  // For a size of 4096 this is 8198 bytes for UTF-16 (units, terminator, carry) and 4097 for ANSI.
  // The upper bound on the next line keeps the doubled size within 32 bits.
  SIZE_T bytes = wide ? SIZE_T(size) * 2 + 2 + kCarryBytes : SIZE_T(size) + 1;
  if (size <= 0 || size > 0x3FFFFFFF) return;
  // The zero fill matters: the cursor starts on a terminator, so the first read refills the
  // buffer, and the carry flag starts clear.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  void *at = block ? GlobalLock(block) : nullptr;
  if (!at) {
    if (block) GlobalFree(block);
    return;
  }
  slot->read_buffer = block;
  slot->buffer_size = size;
  if (wide) slot->wide_start = slot->wide_cursor = static_cast<wchar_t *>(at);
  else slot->ansi_start = slot->ansi_cursor = static_cast<char *>(at);
}

uint32_t EncodingOfMark(const uint8_t mark[2]) {
  if (mark[0] == 0xFF && mark[1] == 0xFE) return kUtf16Le;
  if (mark[0] == 0xFE && mark[1] == 0xFF) return kUtf16Be;
  return kAnsiFile;
}

}  // namespace

// At the end of a file ReadFile succeeds with 0 bytes, so callers can tell 0, the end, from -1, a
// failure.
int32_t MyReadFile(HANDLE handle, void *buffer, DWORD bytes) {
  DWORD got = 0;
  return ReadFile(handle, buffer, bytes, &got, nullptr) ? int32_t(got) : -1;
}
int32_t MyReadFileW(HANDLE handle, void *buffer, DWORD bytes) { return MyReadFile(handle, buffer, bytes); }
int32_t MyWriteFile(HANDLE handle, const void *data, DWORD bytes) {
  DWORD put = 0;
  return WriteFile(handle, data, bytes, &put, nullptr) ? int32_t(put) : -1;
}
int32_t MyWriteFileW(HANDLE handle, const wchar_t *data, DWORD units) {
  return MyWriteFile(handle, data, units * 2);
}

namespace {
// The width of C picks the call. The casts are there because both branches must compile for either
// width, though only the matching one runs.
template <class C>
HANDLE OpenWithoutBoxes(const C *name, DWORD access, DWORD share, DWORD disposition) {
  UINT old_mode = SetErrorMode(SEM_FAILCRITICALERRORS);
  HANDLE file = sizeof(C) == 1
                    ? CreateFileA(reinterpret_cast<const char *>(name), access, share, nullptr, disposition, 0, nullptr)
                    : CreateFileW(reinterpret_cast<const wchar_t *>(name), access, share, nullptr, disposition, 0,
                                  nullptr);
  // The error of the open is kept across SetErrorMode, so callers can still ask GetLastError why
  // the open failed.
  DWORD error = GetLastError();
  SetErrorMode(old_mode);
  SetLastError(error);
  return file;
}
}  // namespace

HANDLE OpenForReading(BDS *bds, const char *name) {
  return OpenWithoutBoxes(name, GENERIC_READ, ReadShareMode(bds), OPEN_EXISTING);
}
HANDLE OpenForReadingW(BDS *bds, const wchar_t *name) {
  return OpenWithoutBoxes(name, GENERIC_READ, ReadShareMode(bds), OPEN_EXISTING);
}
HANDLE OpenForWriting(BDS *bds, const char *name, DWORD disposition) {
  return OpenWithoutBoxes(name, GENERIC_WRITE, WriteShareMode(bds), disposition);
}
HANDLE OpenForWritingW(BDS *bds, const wchar_t *name, DWORD disposition) {
  return OpenWithoutBoxes(name, GENERIC_WRITE, WriteShareMode(bds), disposition);
}

// A file of 10000 bytes gives 10000 and one of 100000 gives 32768. A size that cannot be read
// counts as 0 and gives 4096.
int32_t ReadBufferSize(BDS *, HANDLE file) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size)) size.QuadPart = 0;
  if (size.QuadPart < 4096) return 4096;
  if (size.QuadPart > 32768) return 32768;
  return int32_t(size.QuadPart);
}

// Finds a free slot, translates the mode, opens the file with retries and only then fills in the
// slot. A failure on the way therefore leaves the slot free.
int FnFileOpen(BDS *bds, ExprCell *result, const wchar_t *name, const char *mode, int32_t unicode,
               int32_t timeout) {
  OpenFileSlot *slot = nullptr;
  for (OpenFileSlot &candidate : bds->res.open_files)
    if (!candidate.handle) {
      slot = &candidate;
      break;
    }
  if (!slot) return Fail(bds, kMsgFileOpenTooMany128FilesOpen);
  if (!mode) mode = "";
  DWORD access, disposition, share;
  uint32_t flag;
  bool append = false;
  if (SameMode(mode, "READ")) {
    access = GENERIC_READ, disposition = OPEN_EXISTING, share = ReadShareMode(bds), flag = kModeRead;
  } else if (SameMode(mode, "WRITE")) {
    access = GENERIC_WRITE, disposition = CREATE_ALWAYS, share = WriteShareMode(bds), flag = kModeWrite;
  } else if (SameMode(mode, "APPEND")) {
    access = GENERIC_WRITE, disposition = OPEN_ALWAYS, share = WriteShareMode(bds), flag = kModeWrite;
    append = true;
  } else {
    return Fail(bds, kMsgFileOpenREADWRITENotProperlySpecified);
  }

  // -1 retries until the script is stopped. A time-out of 0, or any other negative value, gives a
  // single attempt.
  bool endless = timeout == -1;
  int32_t retries = 0;
  DWORD delay = kRetryDelay;
  // A short time-out is cut into 20 equal waits: 5 seconds become 20 waits of 250 ms. From 20
  // seconds on there is one wait of 1000 ms for each second.
  if (timeout > 0 && timeout < kShortTimeout) {
    retries = kShortTimeout;
    delay = DWORD(timeout) * 1000 / kShortTimeout;
  } else if (timeout >= kShortTimeout) {
    retries = timeout;
  }

  // Critical-error boxes stay away while the file is opened; the process's
  // own error mode is put back afterwards.
  UINT old_mode = SetErrorMode(SEM_FAILCRITICALERRORS);
  uint8_t mark[2] = {0, 0};
  // The handle opened for appending has write access only, so the first two bytes are read through
  // a handle of their own. It is closed before the real open so that the two cannot collide over
  // sharing. If it cannot be opened, mark stays zero.
  if (append) {
    HANDLE probe = CreateByName(name, GENERIC_READ, ReadShareMode(bds), OPEN_EXISTING);
    if (probe != INVALID_HANDLE_VALUE) {
      MyReadFile(probe, mark, 2);
      CloseHandle(probe);
    }
  }
  HANDLE file = CreateByName(name, access, share, disposition);
  DWORD error = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  // Only a sharing violation is worth waiting for; any other error ends the loop at once.
  while (file == INVALID_HANDLE_VALUE && error == ERROR_SHARING_VIOLATION && (endless || retries > 0) &&
         !bds->error.cancel_flag) {
    DelayWithMessages(bds, delay);
    if (bds->error.cancel_flag) break;
    if (!endless) --retries;
    file = CreateByName(name, access, share, disposition);
    error = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  }
  SetErrorMode(old_mode);
  // The stop may come after an attempt has succeeded, so a file already open is closed here. No
  // error number is set.
  if (bds->error.cancel_flag) {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return 0;
  }
  if (file == INVALID_HANDLE_VALUE) {
    SaveLastError(bds, long(error), "CreateFile", 1);
    return Fail(bds, kMsgFileOpenOpenFailed);
  }

  // From here the slot counts as taken. All its fields are set anew because ReleaseSlot leaves the
  // encoding, the line type and the buffer size as they were.
  slot->handle = file;
  slot->mode = flag;
  slot->read_buffer = nullptr;
  slot->ansi_start = slot->ansi_cursor = nullptr;
  slot->wide_start = slot->wide_cursor = nullptr;
  slot->buffer_size = 0;
  slot->lines_unicode = 0;
  slot->encoding = kAnsiFile;
  // Windows handles have only 32 significant bits, so the integer loses nothing. FnFileClose
  // widens it again with its sign and gets the same handle back.
  result->v.integer = int32_t(reinterpret_cast<intptr_t>(file));
  result->v.flags = VAL_INT | VAL_FILE;

  if (flag == kModeRead) {
    uint8_t head[2];
    // After a UTF-16 mark the position stays behind it, so the mark never shows up in the first
    // line. Otherwise the file is rewound and these bytes are read again as text.
    if (MyReadFile(file, head, 2) == 2) slot->encoding = EncodingOfMark(head);
    if (slot->encoding == kAnsiFile) SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    // This decides only the kind of string the script receives; how the file is decoded depends on
    // encoding.
    slot->lines_unicode = unicode ? 1 : 0;
    // Has to come after the encoding is known, since the block size and the pointers set depend on
    // it.
    AllocateReadBuffer(bds, slot);
  } else if (append) {
    LONG high = 0;
    DWORD end = SetFilePointer(file, 0, &high, FILE_END);
    // Both halves are needed: a file of exactly 4 GiB has a low half of 0 as well.
    bool empty = end == 0 && high == 0;
    // What the file begins with outranks the unicode flag: a file that starts with "ab" is
    // continued as ANSI even if the flag is set. The flag decides only if both bytes are zero, as
    // for a new or empty file.
    if (mark[0] || mark[1]) slot->encoding = EncodingOfMark(mark);
    else slot->encoding = unicode ? kUtf16Le : kAnsiFile;
    if (empty && slot->encoding != kAnsiFile) slot->mode |= kModeNeedsMark;
  } else {
    slot->encoding = unicode ? kUtf16Le : kAnsiFile;
    if (unicode) slot->mode |= kModeNeedsMark;
  }
  return 1;
}

int FnFileRead(BDS *bds, ExprCell *result, int32_t, OpenFileSlot *slot) {
  if (!CheckReadable(bds, slot)) return 0;
  if (slot->mode & kModeEndReached) return GiveEof(bds, result, slot);
  if (slot->ansi_start) return ReadBufferedAnsi(bds, result, slot);
  return ReadUnbuffered(bds, result, slot, g_ansi_line);
}

// Neither read function looks at the slot's encoding, so the caller must choose the one that fits
// it.
int FnFileReadW(BDS *bds, ExprCell *result, int32_t, OpenFileSlot *slot) {
  if (!CheckReadable(bds, slot)) return 0;
  if (slot->mode & kModeEndReached) return GiveEof(bds, result, slot);
  if (slot->wide_start) return ReadBufferedWide(bds, result, slot);
  return ReadUnbuffered(bds, result, slot, g_wide_line);
}

int FnFileWrite(BDS *bds, int32_t, OpenFileSlot *slot, const char *text) {
  if (!(slot->mode & kModeWrite)) return Fail(bds, kMsgFileWriteFileNotOpenWriting);
  if (!text) text = "";
  size_t length = strlen(text);
  const char *end = LineEnd(bds);
  size_t end_length = strlen(end);
  // A short line goes out with its line end in one write.
  char joined[4096];
  // One write call keeps a line and its end together. The limit of 4096 bytes includes the line
  // end.
  if (length + end_length <= sizeof joined) {
    memcpy(joined, text, length);
    memcpy(joined + length, end, end_length);
    if (MyWriteFile(slot->handle, joined, DWORD(length + end_length)) < 0) return WriteFailed(bds);
    slot->mode |= kModeWritten;
    return 1;
  }
  if (MyWriteFile(slot->handle, text, DWORD(length)) < 0) return WriteFailed(bds);
  slot->mode |= kModeWritten;
  MyWriteFile(slot->handle, end, DWORD(end_length));
  return 1;
}

// Puts the mark, the text and the line end into one block, brings it into the file's byte order
// and writes it in one call. Up to 2048 units fit the local array; longer lines take a heap block.
int FnFileWriteW(BDS *bds, int32_t, OpenFileSlot *slot, const wchar_t *text) {
  if (!(slot->mode & kModeWrite)) return Fail(bds, kMsgFileWriteFileNotOpenWriting);
  if (!text) text = L"";
  size_t length = wcslen(text);
  const char *end = LineEnd(bds);
  size_t end_length = strlen(end);
  bool mark = (slot->mode & kModeNeedsMark) && !(slot->mode & kModeWritten);
  size_t units = (mark ? 1 : 0) + length + end_length;
  wchar_t local[2048];
  wchar_t *out = local;
  if (units > sizeof local / sizeof *local) {
    out = static_cast<wchar_t *>(HeapAlloc(GetProcessHeap(), 0, units * sizeof(wchar_t)));
    if (!out) return Fail(bds, kMsgMemoryAllocationFailureOutMemoryStrings);
  }
  size_t k = 0;
  if (mark) out[k++] = 0xFEFF;
  for (size_t i = 0; i < length; ++i) out[k++] = text[i];
  for (size_t i = 0; i < end_length; ++i) out[k++] = wchar_t(end[i]);
  // In a big-endian file "A", 0x0041, thus goes out as the bytes 00 41.
  for (size_t i = 0; i < k; ++i) out[i] = Unit(slot, out[i]);
  int32_t put = MyWriteFileW(slot->handle, out, DWORD(k));
  if (out != local) HeapFree(GetProcessHeap(), 0, out);
  if (put < 0) return WriteFailed(bds);
  slot->mode |= kModeWritten;
  return 1;
}

// Anything but a handle held by one of the slots is refused, so a script cannot close an arbitrary
// handle by its number.
int FnFileClose(BDS *bds, ExprCell *handle) {
  OpenFileSlot *slot = nullptr;
  if (handle && CellToInt(bds, &handle->v, 0))
    slot = FindSlot(bds, reinterpret_cast<HANDLE>(intptr_t(handle->v.integer)));
  if (!slot) return Fail(bds, kMsgFileCloseFileNotCurrentlyOpen);
  ReleaseSlot(slot);
  return 1;
}

void CloseAllOpenFiles(BDS *bds) {
  for (OpenFileSlot &slot : bds->res.open_files) ReleaseSlot(&slot);
}
