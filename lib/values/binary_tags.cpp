// Tag functions in binary buffers.
#include "lib/values/binary_tags.h"
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>
#include "engine/core/result_cell.h"
#include "engine/errors/message_ids.h"
#include "lib/values/binary_match.h"
#include "lib/values/binary_slots.h"
#include "lib/values/text_walk.h"

namespace {

// The state text: eight hexadecimal fields, then the two tags each followed
// by a space.
//   0 total length (38 + both tag lengths)   4 slot   8 offset of the match's start tag
//  16 code (I, F or R)   20 start-tag length   24 end-tag length   28 data length   36 the tags
constexpr size_t kStateHead = 36;
constexpr int kStateFixed = 38;
enum StateCode : int32_t { kCodeFound = 'F', kCodeInit = 'I', kCodeReplaced = 'R' };

struct TagState {
  int32_t slot = 0;
  int32_t offset = 0;       // of the current match's start tag
  int32_t code = kCodeInit;
  int32_t data_length = 0;  // between the tags of the current match
  std::string start, end;   // the tags

  int64_t Stretch() const { return int64_t(start.size()) + data_length + int64_t(end.size()); }
};

std::string FormatTagState(const TagState &s) {
  size_t total = kStateFixed + s.start.size() + s.end.size();
  std::string text(total + 64, '\0');
  int n = snprintf(&text[0], text.size(), "%04lX%04lX%08lX%04lX%04lX%04lX%08lX%s %s ", (unsigned long)total,
                   (unsigned long)s.slot, (unsigned long)s.offset, (unsigned long)s.code,
                   (unsigned long)s.start.size(), (unsigned long)s.end.size(), (unsigned long)s.data_length,
                   s.start.c_str(), s.end.c_str());
  text.resize(n > 0 ? size_t(n) : 0);
  return text;
}

// A field of width hex digits (either case) at p: its value, or -1.
int64_t HexField(const char *p, int width) {
  int64_t v = 0;
  for (int i = 0; i < width; ++i) {
    int d = HexDigitValue(p[i]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// The fields of a state text; false with err 1581 when it is not one. A
// field read as a 32-bit number must not be negative, and the lengths must
// agree with the text, so that a forged state names no bytes outside it.
bool ParseTagState(BDS *bds, const char *text, TagState &s) {
  text = OrEmpty(text);
  size_t length = strlen(text);
  auto invalid = [bds]() {
    bds->err = kMsgBinaryTagInvalidBinaryTagStructure;
    return false;
  };
  if (length < kStateHead) return invalid();
  static const int kWidths[] = {4, 4, 8, 4, 4, 4, 8};
  int64_t f[7];
  const char *p = text;
  for (int i = 0; i < 7; p += kWidths[i], ++i) {
    f[i] = HexField(p, kWidths[i]);
    if (f[i] < 0 || f[i] > INT32_MAX) return invalid();
  }
  int64_t total = f[0], start = f[4], end = f[5];
  if (total != int64_t(length)) return invalid();
  if (f[3] != kCodeFound && f[3] != kCodeInit && f[3] != kCodeReplaced) return invalid();
  if (start <= 0 || end <= 0 || kStateFixed + start + end != total) return invalid();
  s.slot = int32_t(f[1]);
  s.offset = int32_t(f[2]);
  s.code = int32_t(f[3]);
  s.data_length = int32_t(f[6]);
  s.start.assign(text + kStateHead, size_t(start));
  s.end.assign(text + kStateHead + start + 1, size_t(end));
  return true;
}

// The buffer of a state, or null with err 3023.
BinaryBuffer *StateBuffer(BDS *bds, const TagState &s) {
  return FindBinaryBuffer(bds, s.slot + kBinaryHandleBase);  // the slot field has four digits
}

// The first case-insensitive occurrence of tag at or after start that ends
// within eod, or -1.
int64_t FindTagNoCase(const BinaryBuffer &buf, int64_t start, const std::string &tag) {
  int64_t n = int64_t(tag.size());
  if (start < 0 || start >= buf.size || n == 0 || start + n > buf.eod) return -1;
  return ByteMatcher(false).Forward(buf.data, start, buf.eod - n, reinterpret_cast<const uint8_t *>(tag.data()), n);
}

int SetState(BDS *bds, ExprCell *result, const TagState &s) {
  std::string text = FormatTagState(s);
  return SetTextResult(bds, result, text.data(), uint32_t(text.size()));
}

bool IsBreak(char c) { return c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

int FnBinaryTagInit(BDS *bds, ExprCell *result, int32_t handle, const char *start_tag, const char *end_tag) {
  int slot = BinaryHandleToSlot(bds, handle);
  if (slot < 0) return 0;
  TagState s;
  s.start = OrEmpty(start_tag);
  s.end = OrEmpty(end_tag);
  if (s.start.empty() || s.end.empty()) return bds->err = kMsgBinaryTagInitBlankTagSpecified, 0;
  s.slot = slot;
  return SetState(bds, result, s);
}

int FnBinaryTagFind(BDS *bds, ExprCell *result, const char *state) {
  TagState s;
  if (!ParseTagState(bds, state, s)) return 0;
  BinaryBuffer *buf = StateBuffer(bds, s);
  if (!buf) return 0;
  int64_t from = s.code == kCodeFound ? s.offset + s.Stretch() : s.offset;
  int64_t at = FindTagNoCase(*buf, from, s.start);
  int64_t end = at < 0 ? -1 : FindTagNoCase(*buf, at + int64_t(s.start.size()), s.end);
  if (end < 0) return SetTextResult(bds, result, "", 0);
  s.offset = int32_t(at);
  s.code = kCodeFound;
  s.data_length = int32_t(end - at - int64_t(s.start.size()));
  return SetState(bds, result, s);
}

int FnBinaryTagExtr(BDS *bds, ExprCell *result, const char *state, int32_t flags) {
  TagState s;
  if (!ParseTagState(bds, state, s)) return 0;
  BinaryBuffer *buf = StateBuffer(bds, s);
  if (!buf) return 0;
  int64_t data = int64_t(s.offset) + int64_t(s.start.size());
  if (data + s.data_length > buf->eod) return bds->err = kMsgBinaryTagInvalidBinaryTagStructure, 0;
  const char *p = reinterpret_cast<const char *>(buf->data) + data;
  const void *zero = memchr(p, 0, size_t(s.data_length));
  size_t n = zero ? size_t(static_cast<const char *>(zero) - p) : size_t(s.data_length);
  if (!(flags & 1)) return SetTextResult(bds, result, p, uint32_t(n));
  // A break next to a space goes; any other becomes one space.
  std::string out;
  try {
    out.reserve(n);
  } catch (const std::bad_alloc &) {
    return bds->err = kMsgBinaryTagUnableAllocateLockMemory, 0;
  }
  for (size_t i = 0; i < n; ++i) {
    char c = p[i];
    if (!IsBreak(c)) {
      out += c;
    } else if (!(!out.empty() && out.back() == ' ') && !(i + 1 < n && p[i + 1] == ' ')) {
      out += ' ';
    }
  }
  return SetTextResult(bds, result, out.data(), uint32_t(out.size()));
}

int FnBinaryTagRepl(BDS *bds, ExprCell *result, const char *state, const char *text) {
  TagState s;
  if (!ParseTagState(bds, state, s)) return 0;
  BinaryBuffer *buf = StateBuffer(bds, s);
  if (!buf) return 0;
  text = OrEmpty(text);
  int64_t n = int64_t(strlen(text)), stretch = s.Stretch();
  if (s.offset + stretch > buf->eod) return bds->err = kMsgBinaryTagInvalidBinaryTagStructure, 0;
  int64_t new_eod = buf->eod - stretch + n;
  if (new_eod > buf->size) {
    s.offset = int32_t(s.offset + stretch);  // no room: the stretch is passed over
  } else {
    std::vector<uint8_t> work;
    try {
      work.assign(size_t(buf->size), 0);
    } catch (const std::bad_alloc &) {
      return bds->err = kMsgBinaryTagUnableAllocateLockMemory, 0;
    }
    uint8_t *w = work.data();
    memcpy(w, buf->data, size_t(s.offset));
    memcpy(w + s.offset, text, size_t(n));
    memcpy(w + s.offset + n, buf->data + s.offset + stretch, size_t(buf->eod - s.offset - stretch));
    memcpy(buf->data, w, work.size());
    buf->eod = int32_t(new_eod);
    s.offset = int32_t(s.offset + n);
  }
  s.code = kCodeReplaced;
  s.data_length = 0;
  return SetState(bds, result, s);
}

int32_t FnBinaryTagIndex(BDS *bds, const char *state, int32_t mode) {
  TagState s;
  if (!ParseTagState(bds, state, s)) return 0;
  if (mode == 0) return int32_t(s.offset + int64_t(s.start.size()));
  if (mode == 1) return s.offset;
  return bds->err = kMsgBinaryTagInvalidMode, 0;
}

int32_t FnBinaryTagLen(BDS *bds, const char *state, int32_t mode) {
  TagState s;
  if (!ParseTagState(bds, state, s)) return 0;
  if (mode == 0) return s.data_length;
  if (mode == 1) return int32_t(s.Stretch());
  return bds->err = kMsgBinaryTagInvalidMode, 0;
}
