// Binary buffers and the clipboard. The clipboard is opened for one call at
// a time (see clipboard_open.h).
#include "lib/values/binary_clipboard.h"
#include <cstring>
#include "engine/errors/message_ids.h"
#include "lib/values/clipboard_open.h"
#include "lib/values/binary_slots.h"

namespace {

// Moves bytes between a buffer slot and the Windows clipboard. Both directions look up the buffer
// before they open the clipboard, so a bad handle leaves the clipboard alone. Reading locks the
// clipboard's block, measures it by format and copies it only if the whole length fits. Writing
// fills a fresh global block and then hands its ownership to the clipboard.
bool IsNarrowText(int32_t format) { return format == CF_TEXT || format == CF_OEMTEXT; }

// The length of clipboard data of format: text up to its terminator (within
// the block), else the whole block.
SIZE_T DataLength(const uint8_t *data, SIZE_T block, int32_t format) {
  if (IsNarrowText(format)) {
    const void *zero = memchr(data, 0, block);
    return zero ? SIZE_T(static_cast<const uint8_t *>(zero) - data) : block;
  }
  if (format == CF_UNICODETEXT) {
    SIZE_T n = 0;
    while (n + 1 < block && (data[n] || data[n + 1])) n += 2;
    // Without a 16-bit terminator the block is rounded down to whole characters: 7 bytes give 6.
    return n + 1 < block ? n : block & ~SIZE_T(1);
  }
  return block;
}

}  // namespace

int32_t FnBinaryClipGet(BDS *bds, int32_t handle, int32_t format) {
  BinaryBuffer *buf = nullptr;
  if (handle) {
    buf = FindBinaryBuffer(bds, handle);
    if (!buf) return 0;
  }
  OpenedClipboard clipboard(bds, kMsgBinaryClipUnableOpenClipboard);
  if (!clipboard.open()) return 0;
  if (!IsClipboardFormatAvailable(UINT(format))) {
    // A clipboard with no formats at all counts as empty data: the buffer's eod becomes 0 and no
    // error is set here.
    if (CountClipboardFormats()) return bds->error.err = kMsgBinaryClipSpecifiedClipboardFormatNotAvailable, 0;
    if (buf) buf->eod = 0;
    return 0;
  }
  HANDLE data = GetClipboardData(UINT(format));
  if (!data) return bds->error.err = kMsgBinaryClipErrorRetrievingClipboardData, 0;
  const uint8_t *p = static_cast<const uint8_t *>(GlobalLock(data));
  if (!p) return bds->error.err = kMsgBinaryClipErrorAccessingClipboardDataMaybe, 0;
  SIZE_T length = DataLength(p, GlobalSize(data), format);
  int32_t answer = length > SIZE_T(INT32_MAX) ? INT32_MAX : int32_t(length);
  if (buf) {
    // Refused before the copy, so the buffer's data and eod stay as they were.
    if (SIZE_T(buf->size) < length) {
      GlobalUnlock(data);
      return bds->error.err = kMsgBinaryClipInsufficientSpaceBinaryBuffer, 0;
    }
    memcpy(buf->data, p, length);
    buf->eod = answer;
  }
  GlobalUnlock(data);
  return answer;
}

int FnBinaryClipPut(BDS *bds, int32_t handle, int32_t format) {
  BinaryBuffer *buf = FindBinaryBuffer(bds, handle);
  if (!buf) return 0;
  OpenedClipboard clipboard(bds, kMsgBinaryClipUnableOpenClipboard);
  if (!clipboard.open()) return 0;
  if (!buf->eod) {
    EmptyClipboard();
    return 1;
  }
  // The extra bytes stay zero and end the text: 5 bytes of CF_TEXT take 6, 10 bytes of
  // CF_UNICODETEXT take 12.
  SIZE_T room = SIZE_T(buf->eod) + (IsNarrowText(format) ? 1 : format == CF_UNICODETEXT ? 2 : 0);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, room);
  void *p = block ? GlobalLock(block) : nullptr;
  if (!p) {
    if (block) GlobalFree(block);
    return bds->error.err = kMsgBinaryClipUnableAllocateLockMemory, 0;
  }
  memcpy(p, buf->data, size_t(buf->eod));
  GlobalUnlock(block);
  // Emptied only once the new block is filled, so a failed allocation keeps the old contents. When
  // SetClipboardData succeeds the system owns the block, and it must not be freed here.
  EmptyClipboard();
  if (!SetClipboardData(UINT(format), block)) {
    GlobalFree(block);  // the clipboard did not take it
    return bds->error.err = kMsgBinaryClipErrorStoringDataClipboard, 0;
  }
  return 1;
}
