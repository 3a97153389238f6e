// Binary buffers to and from files and script text.
#include "lib/values/binary_transfer.h"
#include <cstring>
#include <memory>
#include <new>
#include "engine/core/number_text.h"
#include "engine/core/result_cell.h"
#include "engine/errors/message_ids.h"
#include "lib/files/file_exist.h"
#include "lib/files/file_io.h"
#include "lib/files/global_block.h"
#include "lib/values/binary_match.h"
#include "lib/values/binary_slots.h"
#include "lib/values/text_result.h"
#include "lib/values/text_walk.h"

namespace {

// Moves bytes between binary buffers and files or script text, and keeps eod, the end of the data
// in use, in step with what was stored. The exported functions for char and wide file names hand
// over to one shared template per operation, which checks its arguments, opens a TransferFile and
// then moves the bytes. The text functions work on the buffer directly: pokes are bounded by size
// and may raise eod, peeks stop at eod. A failure puts a message id in bds->error.err and returns
// 0; as 0 can also be a plain result, only err tells the two apart.
constexpr int64_t kMaxTransfer = 2147483647;  // one read or write into a buffer
constexpr int32_t kZeroPiece = 32768;         // the largest piece of zeros written at once

// The file of a transfer, opened by the file library with the instance's
// share mode for its direction and without critical-error boxes; closed
// when it goes.
class TransferFile {
 public:
  // The char and wide constructors differ only in the open functions they call, so the templates
  // below pick one by the type of the name. A failed open sets err here, and the caller only has
  // to test open() and return. The disposition counts for writing alone.
  TransferFile(BDS *bds, const char *name, bool write, DWORD disposition)
      : bds_(bds), handle_(write ? OpenForWriting(bds, OrEmpty(name), disposition) : OpenForReading(bds, OrEmpty(name))) {
    if (!open()) bds->error.err = kMsgFileOpenOpenFailed;
  }
  TransferFile(BDS *bds, const wchar_t *name, bool write, DWORD disposition)
      : bds_(bds),
        handle_(write ? OpenForWritingW(bds, OrEmpty(name), disposition) : OpenForReadingW(bds, OrEmpty(name))) {
    if (!open()) bds->error.err = kMsgFileOpenOpenFailed;
  }
  // Closing here covers every early return of the templates, which never close the file
  // themselves.
  ~TransferFile() {
    if (open()) CloseHandle(handle_);
  }
  // A copy would own the same handle and close it a second time.
  TransferFile(const TransferFile &) = delete;
  TransferFile &operator=(const TransferFile &) = delete;

  bool open() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE handle() const { return handle_; }
  // The file's 64-bit length; the position stays where it was.
  int64_t Length() const {
    // The slot holds the size as an integer or as a real, and huge_number_mode decides which
    // member is read.
    FileSizeSlot size{};
    OpenFileSize(bds_, handle_, &size);
    return bds_->lib.huge_number_mode == 1 ? int64_t(size.exact) : int64_t(size.real);
  }
  bool Seek(int64_t offset) const {
    LARGE_INTEGER to;
    to.QuadPart = offset;
    return SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN) != 0;
  }
  // count bytes at p: the bytes read or written, or -1 on failure.
  int64_t Read(uint8_t *p, int32_t count) const {
    DWORD done = 0;
    // Reaching the end of the file is no failure: ReadFile succeeds with a smaller count, possibly
    // 0, and that count is passed on.
    return ReadFile(handle_, p, DWORD(count), &done, nullptr) ? int64_t(done) : -1;
  }
  int64_t Write(const uint8_t *p, int32_t count) const {
    DWORD done = 0;
    // A partial write comes back as its smaller count, so a caller that needs all bytes on disk
    // must compare it with what it asked for.
    return WriteFile(handle_, p, DWORD(count), &done, nullptr) ? int64_t(done) : -1;
  }

 private:
  BDS *bds_;
  HANDLE handle_;
};

// C is char or wchar_t and matters only for the choice of the TransferFile constructor. Both
// directions start at file position 0, so no seek is needed.
template <class C>
int32_t ReadWriteT(BDS *bds, int32_t handle, int write, const C *name) {
  BinaryBuffer *buf = FindBinaryBuffer(bds, handle);
  if (!buf) return 0;
  // CREATE_ALWAYS empties an existing file at once, so the handle lookup must stay ahead of this
  // line: a bad handle then leaves the file as it was.
  TransferFile file(bds, name, write != 0, write ? CREATE_ALWAYS : OPEN_EXISTING);
  if (!file.open()) return 0;
  if (write) {
    int64_t done = file.Write(buf->data, buf->eod);
    // The comma expression stores the message id and then returns 0; the same form is used for
    // errors throughout.
    if (done != buf->eod) return bds->error.err = kMsgBinaryWriteErrorWritingFile, 0;
    return buf->eod;
  }
  // The length is compared in 64 bits: a file of 2 GiB or more is larger
  // than any buffer, never a read of its low 32 bits.
  int64_t length = file.Length();
  // This test must precede the cast in the read below, which is lossless only because length is
  // now known to be at most the 32-bit size.
  if (length > buf->size) return bds->error.err = kMsgBinaryReadFileSizeLargerThanBinary, 0;
  int64_t done = file.Read(buf->data, int32_t(length));
  if (done < 0) return bds->error.err = kMsgBinaryReadErrorReadingFile, 0;
  // The whole-file read sets eod outright and may lower it: with eod 500, reading a 20-byte file
  // leaves eod 20, while the bytes from 20 on keep their old values.
  buf->eod = int32_t(done);
  return int32_t(done);
}

// A file offset text: a non-negative decimal integer, or -1 (err 1548).
int64_t FileOffset(BDS *bds, const char *text) {
  text = OrEmpty(text);
  int valid = 0;
  // An empty or non-integer text never reaches the conversion, so valid stays 0 and the offset is
  // refused. A negative number turns into a huge unsigned value and fails the INT64_MAX test.
  uint64_t value = *text && IsIntString(text) ? DecimalToInt64(text, &valid) : 0;
  if (!valid || value > uint64_t(INT64_MAX)) {
    bds->error.err = kMsgBinaryFunctionsInvalidOffset;
    return -1;
  }
  return int64_t(value);
}

template <class C>
int32_t ReadExT(BDS *bds, int32_t handle, int32_t offset, const C *name, const char *offset_text, int32_t count) {
  BinaryBuffer *buf = FindBinaryBuffer(bds, handle);
  if (!buf) return 0;
  if (offset < 0) return bds->error.err = kMsgBinaryFunctionsInvalidOffset, 0;
  int64_t foff = FileOffset(bds, offset_text);
  if (foff < 0) return 0;
  // An offset equal to size is refused even if the read would turn out empty.
  if (offset >= buf->size) return bds->error.err = kMsgBinaryFunctionsOffsetSBeyondEnd, 0;
  if (count < -1) return bds->error.err = kMsgBinaryFunctionsInvalidCount, 0;
  TransferFile file(bds, name, false, OPEN_EXISTING);
  if (!file.open()) return 0;
  int64_t length = file.Length();
  int64_t want = count;
  // The count is cut to what the file still has: with length 100, file offset 90 and count 50,
  // want becomes 10.
  if (count == -1 || foff + count > length) want = length - foff;
  if (want > kMaxTransfer) return bds->error.err = kMsgBinaryReadExDataReadCannotExceed2147483647, 0;
  if (EndsBeyond(offset, want, buf->size)) return bds->error.err = kMsgBinaryFunctionsSpecifiedCountExtendsBeyond, 0;
  // With a file offset beyond the end, want is negative (offset 120 in 100 bytes gives -20) and
  // slips through the two upper-limit tests above. This test stops it, so it must stay ahead of
  // the read, where want becomes an unsigned count.
  if (foff > length) return bds->error.err = kMsgBinaryFunctionsOffsetBeyondEndFile, 0;
  if (want == 0) return 0;
  if (!file.Seek(foff)) return bds->error.err = kMsgBinaryFunctionsErrorSeekingOffsetFile, 0;
  int64_t done = file.Read(buf->data + offset, int32_t(want));
  if (done < 0) return bds->error.err = kMsgBinaryReadErrorReadingFile, 0;
  // A partial read only ever raises eod. With eod 100, 30 bytes read to offset 20 leave it at 100,
  // and 30 bytes read to offset 90 make it 120.
  if (offset + done > buf->eod) buf->eod = int32_t(offset + done);
  return int32_t(done);
}

template <class C>
int32_t WriteExT(BDS *bds, int32_t handle, int32_t offset, const C *name, const char *offset_text, int32_t count) {
  // count -1 only sets the file's length: the buffer is not consulted.
  BinaryBuffer *buf = nullptr;
  // From here on a null buf marks the call that only sets the length; the buffer checks below hang
  // on it.
  if (count != -1) {
    buf = FindBinaryBuffer(bds, handle);
    if (!buf) return 0;
    if (offset < 0) return bds->error.err = kMsgBinaryFunctionsInvalidOffset, 0;
  }
  int64_t foff = FileOffset(bds, offset_text);
  if (foff < 0) return 0;
  if (buf) {
    if (count < 0) return bds->error.err = kMsgBinaryFunctionsInvalidCount, 0;
    if (offset >= buf->size) return bds->error.err = kMsgBinaryFunctionsOffsetSBeyondEnd, 0;
    if (offset >= buf->eod) return bds->error.err = kMsgBinaryFunctionsOffsetBeyondBinaryEOD, 0;
    // Running past size and running past eod have separate messages, and size is tested first.
    // With size 100, eod 40 and offset 30, a count of 80 fails here and a count of 20 fails on the
    // next line.
    if (EndsBeyond(offset, count, buf->size)) return bds->error.err = kMsgBinaryFunctionsSpecifiedCountExtendsBeyond, 0;
    if (EndsBeyond(offset, count, buf->eod)) return bds->error.err = kMsgBinaryFunctionsSpecifiedCountExtendsBeyond1551, 0;
  }
  // OPEN_ALWAYS keeps the contents of an existing file and creates a missing one. The argument
  // checks come first, so a call they refuse creates no file.
  TransferFile file(bds, name, true, OPEN_ALWAYS);
  if (!file.open()) return 0;
  int64_t length = file.Length();
  // Only shortening is done here. A count of -1 with an offset beyond the end goes on to the zero
  // fill, which lengthens the file.
  if (count == -1 && foff < length) {
    if (!file.Seek(foff)) return bds->error.err = kMsgBinaryFunctionsErrorSeekingOffsetFile, 0;
    // SetEndOfFile cuts at the current file position, hence the seek just before it.
    if (!SetEndOfFile(file.handle())) return bds->error.err = kMsgBinaryWriteErrorWritingFile, 0;
    return 0;
  }
  // A gap behind the end is filled with zero bytes, written piece by piece
  // from one zeroed block.
  if (foff > length) {
    GlobalBlock zeros;
    if (!zeros.Take(kZeroPiece)) return bds->error.err = kMsgBinaryWriteExUnableAllocateLockMemory, 0;
    memset(zeros.data, 0, kZeroPiece);
    if (!file.Seek(length)) return bds->error.err = kMsgBinaryFunctionsErrorSeekingOffsetFile, 0;
    // A gap of 70000 bytes goes out as pieces of 32768, 32768 and 4464. Each write continues where
    // the last one ended, so the single seek to the old end is enough.
    for (int64_t left = foff - length; left > 0;) {
      int32_t piece = left < kZeroPiece ? int32_t(left) : kZeroPiece;
      if (file.Write(static_cast<const uint8_t *>(zeros.data), piece) != piece)
        return bds->error.err = kMsgBinaryWriteErrorWritingFile, 0;
      left -= piece;
    }
  }
  // Ends the length-only call and also a count of 0, which by now has still created the file or
  // padded it up to the offset.
  if (count <= 0) return 0;
  if (!file.Seek(foff)) return bds->error.err = kMsgBinaryFunctionsErrorSeekingOffsetFile, 0;
  int64_t done = file.Write(buf->data + offset, count);
  if (done < 0) return bds->error.err = kMsgBinaryWriteErrorWritingFile, 0;
  // Unlike the whole-buffer write, a short write is not an error here; the caller gets the smaller
  // count.
  return int32_t(done);
}

}  // namespace

int32_t FnBinaryReadWrite(BDS *bds, int32_t handle, int write, const char *file) {
  return ReadWriteT(bds, handle, write, file);
}
int32_t FnBinaryReadWriteW(BDS *bds, int32_t handle, int write, const wchar_t *file) {
  return ReadWriteT(bds, handle, write, file);
}
int32_t FnBinaryReadEx(BDS *bds, int32_t handle, int32_t offset, const char *file, const char *file_offset,
                       int32_t count) {
  return ReadExT(bds, handle, offset, file, file_offset, count);
}
int32_t FnBinaryReadExW(BDS *bds, int32_t handle, int32_t offset, const wchar_t *file, const char *file_offset,
                        int32_t count) {
  return ReadExT(bds, handle, offset, file, file_offset, count);
}
int32_t FnBinaryWriteEx(BDS *bds, int32_t handle, int32_t offset, const char *file, const char *file_offset,
                        int32_t count) {
  return WriteExT(bds, handle, offset, file, file_offset, count);
}
int32_t FnBinaryWriteExW(BDS *bds, int32_t handle, int32_t offset, const wchar_t *file, const char *file_offset,
                         int32_t count) {
  return WriteExT(bds, handle, offset, file, file_offset, count);
}

// The terminating 0 of the text is not stored. An empty text is accepted even at offset equal to
// size, since the range [size, size) fits.
int32_t FnBinaryPokeStr(BDS *bds, int32_t handle, int32_t offset, const char *text) {
  BinaryBuffer *buf = FindBinaryBuffer(bds, handle);
  if (!buf) return 0;
  text = OrEmpty(text);
  size_t length = strlen(text);
  if (!RangeWithin(offset, int64_t(length), buf->size))
    return bds->error.err = kMsgBinaryPokeStrDataStoreWouldOverrunBinary, 0;
  memcpy(buf->data + offset, text, length);
  if (offset + int64_t(length) > buf->eod) buf->eod = int32_t(offset + length);
  return int32_t(length);
}

int32_t FnBinaryPokeStrW(BDS *bds, int32_t handle, int32_t offset, const wchar_t *text, int32_t big_endian) {
  BinaryBuffer *buf = FindBinaryBuffer(bds, handle);
  if (!buf) return 0;
  text = OrEmpty(text);
  int64_t units = int64_t(wcslen(text)), bytes = 2 * units;
  if (!RangeWithin(offset, bytes, buf->size)) return bds->error.err = kMsgBinaryPokeStrDataStoreWouldOverrunBinary, 0;
  uint8_t *p = buf->data + offset;
  // Each unit is split by shifts, so the result does not depend on the machine's byte order:
  // 0x20AC is stored as AC 20, or as 20 AC with big_endian.
  for (int64_t i = 0; i < units; ++i, p += 2) {
    uint16_t u = uint16_t(text[i]);
    p[big_endian ? 1 : 0] = uint8_t(u);
    p[big_endian ? 0 : 1] = uint8_t(u >> 8);
  }
  if (offset + bytes > buf->eod) buf->eod = int32_t(offset + bytes);
  return int32_t(bytes);
}

namespace {

// The bytes a text peek takes: from offset while fewer than max and below
// eod; -1 with err 2331 when the request lies outside the buffer, 0 for an
// empty request at eod.
int64_t PeekSpan(BDS *bds, const BinaryBuffer &buf, int32_t offset, int32_t max) {
  if (offset < 0 || max < 0) return bds->error.err = kMsgBinaryPeekStrDataRequestExtendsBeyondEnd, -1;
  // Needed ahead of the size test: in a full buffer eod equals size, and an empty request at that
  // offset would otherwise be an error.
  if (offset == buf.eod && max == 0) return 0;
  if (offset >= buf.size) return bds->error.err = kMsgBinaryPeekStrDataRequestExtendsBeyondEnd, -1;
  // Between eod and size the span is 0 without an error. With eod 50 and size 100, offset 60 gives
  // 0, and offset 45 with max 20 gives 5.
  int64_t left = int64_t(buf.eod) - offset;
  return left <= 0 ? 0 : (left < max ? left : max);
}

}  // namespace

int FnBinaryPeekStr(BDS *bds, ExprCell *result, int32_t handle, int32_t offset, int32_t max) {
  BinaryBuffer *buf = FindBinaryBuffer(bds, handle);
  if (!buf) return 0;
  int64_t span = PeekSpan(bds, *buf, offset, max);
  if (span < 0) return 0;
  const char *p = reinterpret_cast<const char *>(buf->data) + (span ? offset : 0);
  // memchr is limited to the span, because the data need not contain a 0 byte; without one the
  // whole span is the text.
  const void *zero = span ? memchr(p, 0, size_t(span)) : nullptr;
  uint32_t length = zero ? uint32_t(static_cast<const char *>(zero) - p) : uint32_t(span);
  return SetTextResult(bds, result, p, length);
}

int FnBinaryPeekStrW(BDS *bds, ExprCell *result, int32_t handle, int32_t offset, int32_t max, int32_t big_endian) {
  BinaryBuffer *buf = FindBinaryBuffer(bds, handle);
  if (!buf) return 0;
  int64_t span = PeekSpan(bds, *buf, offset, max);
  if (span < 0) return 0;
  if (max % 2) return bds->error.err = kMsgBinaryPeekStrWMaxsizeMustEvenNumber, 0;
  // An even max can still give an odd span when eod cuts it: offset 0, max 8 and eod 5 give 5
  // bytes, half a unit at the end.
  if (span % 2) return bds->error.err = kMsgBinaryPeekStrWStringBufferNotEvenNumber, 0;
  int64_t units = span / 2;
  wchar_t *text = NewResultText<wchar_t>(bds, result, uint64_t(units));
  if (!text) return 0;
  const uint8_t *p = buf->data + offset;
  int64_t i = 0;
  for (; i < units; ++i, p += 2) {
    wchar_t u = big_endian ? wchar_t((p[0] << 8) | p[1]) : wchar_t(p[0] | (p[1] << 8));
    // The text ends at the first zero unit, so fewer units than allocated may be filled; i then
    // marks where the terminator goes.
    if (!u) break;
    text[i] = u;
  }
  text[i] = 0;
  return 1;
}

int FnBinaryPeekHex(BDS *bds, ExprCell *result, int32_t handle, int32_t offset, int32_t count) {
  BinaryBuffer *buf = FindBinaryBuffer(bds, handle);
  if (!buf) return 0;
  if (offset < 0) return bds->error.err = kMsgBinaryFunctionsInvalidOffset, 0;
  // Stricter than the text peeks: an offset at or beyond eod is an error even for a count of 0.
  if (offset >= buf->eod) return bds->error.err = kMsgBinaryFunctionsOffsetBeyondBinaryEOD, 0;
  if (count < 0) return bds->error.err = kMsgBinaryFunctionsInvalidCount, 0;
  if (EndsBeyond(offset, count, buf->eod)) return bds->error.err = kMsgBinaryFunctionsSpecifiedCountExtendsBeyond1551, 0;
  // The count is widened before doubling, since twice a large 32-bit count would overflow.
  char *text = NewResultText<char>(bds, result, 2 * uint64_t(count));
  if (!text) return 0;
  static const char kDigits[] = "0123456789ABCDEF";
  const uint8_t *p = buf->data + offset;
  for (int32_t i = 0; i < count; ++i) {
    // High half first: the byte 0xA7 becomes the digits A7.
    text[2 * i] = kDigits[p[i] >> 4];
    text[2 * i + 1] = kDigits[p[i] & 15];
  }
  text[2 * int64_t(count)] = 0;
  return 1;
}

namespace {

// A TAB is not a gap. It counts as a digit in the first pass and is refused by the pair check.
bool IsHexGap(char c) { return c == '\n' || c == '\r' || c == ' '; }

}  // namespace

// Three passes over the text: one counts the digits to size the store, one checks the pairs, one
// stores them.
int32_t FnBinaryPokeHex(BDS *bds, int32_t handle, int32_t offset, const char *text) {
  BinaryBuffer *buf = FindBinaryBuffer(bds, handle);
  if (!buf) return 0;
  if (offset < 0) return bds->error.err = kMsgBinaryFunctionsInvalidOffset, 0;
  if (offset >= buf->size) return bds->error.err = kMsgBinaryFunctionsOffsetSBeyondEnd, 0;
  text = OrEmpty(text);
  int64_t digits = 0;
  // Counts every character that is not a gap, digit or not: "0A 1F" gives 4, hence 2 bytes.
  for (const char *p = text; *p; ++p) digits += !IsHexGap(*p);
  if (digits % 2) return bds->error.err = kMsgBinaryPokeHexInvalidHexString, 0;
  int64_t bytes = digits / 2;
  if (EndsBeyond(offset, bytes, buf->size)) return bds->error.err = kMsgBinaryPokeHexDataStoreWouldOverrunBinary, 0;
  if (offset + bytes > buf->eod) buf->eod = int32_t(offset + bytes);
  // Gaps only between pairs, and nothing but digits in a pair.
  for (const char *p = text; *p;) {
    if (IsHexGap(*p)) {
      ++p;
      continue;
    }
    // p[0] is not the terminator here, so p[1] can be read. "1 2B3" has an even count of four but
    // fails, as its first digit is followed by a space.
    if (HexDigitValue(p[0]) < 0 || HexDigitValue(p[1]) < 0) return bds->error.err = kMsgBinaryPokeHexInvalidHexString, 0;
    p += 2;
  }
  uint8_t *out = buf->data + offset;
  // Walks exactly as the checking pass did, so every pair met here is known to be two digits.
  for (const char *p = text; *p;) {
    if (IsHexGap(*p)) {
      ++p;
      continue;
    }
    *out++ = uint8_t(HexDigitValue(p[0]) << 4 | HexDigitValue(p[1]));
    p += 2;
  }
  return int32_t(bytes);
}
