// Text on the clipboard: put, append and get in the ANSI, OEM and Unicode
// text formats (converted between them with the script's code page, or the
// OEM code page where OEM text takes part and the script set none), and the
// test for a format. Each put leaves exactly one format of its own.
#include <cstring>
#include <vector>
#include "engine/core/result_cell.h"
#include "engine/errors/message_ids.h"
#include "lib/system/input_functions.h"
#include "lib/values/clipboard_open.h"
#include "lib/values/text_result.h"

namespace {

// Puts, reads and tests clipboard text, each operation under an OpenedClipboard held until its
// function returns. FnClipboardText sends a put or append to Put and a read to Get. In between,
// text travels as a Text: ReadFormat and ArgumentText produce one, ToWide and ToAnsi change its
// width, and BlockOf or SetResultText consumes it. Put reads the old text and builds the new block
// before emptying the clipboard, and that order must stay.
bool IsText(UINT format) { return format == CF_TEXT || format == CF_OEMTEXT || format == CF_UNICODETEXT; }

// The code page of a conversion in which `format`'s text takes part.
UINT PageFor(BDS *bds, UINT format) {
  if (bds->settings.code_page) return bds->settings.code_page;
  return format == CF_OEMTEXT ? CP_OEMCP : CP_ACP;
}

// The first available of the wanted formats, in the clipboard's order; 0 none.
UINT FirstOf(std::initializer_list<UINT> wanted) {
  // Enumeration yields formats in the order they were placed, with those Windows synthesizes after
  // them, so the first match is what the owner supplied. It needs the clipboard open.
  for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f))
    for (UINT w : wanted)
      if (f == w) return f;
  return 0;
}

// A text in either width, as the clipboard or a conversion gives it.
struct Text {
  // is_wide selects the one vector in use; neither holds a terminating NUL.
  std::vector<char> ansi;
  std::vector<wchar_t> wide;
  bool is_wide = false;
  size_t Units() const { return is_wide ? wide.size() : ansi.size(); }
};

Text ToWide(const char *text, size_t length, UINT page) {
  Text out;
  out.is_wide = true;
  // The API treats a length of 0 as an error, so empty text skips both calls. With an explicit
  // length, n counts no terminator; a failed conversion gives 0 and thus empty text.
  int n = length ? MultiByteToWideChar(page, 0, text, int(length), nullptr, 0) : 0;
  out.wide.resize(size_t(n));
  if (n) MultiByteToWideChar(page, 0, text, int(length), out.wide.data(), n);
  return out;
}

Text ToAnsi(const wchar_t *text, size_t length, UINT page) {
  Text out;
  // Measured first, since the size can grow: one U+00E9 under code page 65001 gives n = 2.
  int n = length ? WideCharToMultiByte(page, 0, text, int(length), nullptr, 0, nullptr, nullptr) : 0;
  out.ansi.resize(size_t(n));
  if (n) WideCharToMultiByte(page, 0, text, int(length), out.ansi.data(), n, nullptr, nullptr);
  return out;
}

// The clipboard's text of one format (bounded by its block), as it is.
Text ReadFormat(UINT format) {
  Text out;
  out.is_wide = format == CF_UNICODETEXT;
  // The handle stays the clipboard's property, so it is locked and unlocked here but not freed.
  HANDLE data = GetClipboardData(format);
  const void *p = data ? GlobalLock(data) : nullptr;
  if (!p) return out;
  SIZE_T block = GlobalSize(data);
  if (out.is_wide) {
    const wchar_t *w = static_cast<const wchar_t *>(p);
    // The block's size bounds the search in case no NUL is present; a block of 7 bytes gives room
    // for 3 units.
    size_t n = 0, room = block / sizeof(wchar_t);
    while (n < room && w[n]) ++n;
    out.wide.assign(w, w + n);
  } else {
    const char *a = static_cast<const char *>(p);
    size_t n = 0;
    while (n < block && a[n]) ++n;
    out.ansi.assign(a, a + n);
  }
  GlobalUnlock(data);
  return out;
}

// The text argument in the width of `format`.
Text ArgumentText(BDS *bds, ExprCell *cell, UINT format) {
  ValueCell &v = cell->v;
  if (!(v.flags & (VAL_STRING | VAL_UNICODE))) CellToString(bds, &v);
  Text out;
  // The flags are read again because CellToString may just have set one. If both are set, the wide
  // text wins.
  if (v.flags & VAL_UNICODE) {
    const wchar_t *w = reinterpret_cast<const wchar_t *>(bds->heap.heap_base + v.wide);
    size_t n = wcslen(w);
    if (format == CF_UNICODETEXT) {
      out.is_wide = true;
      out.wide.assign(w, w + n);
      return out;
    }
    return ToAnsi(w, n, PageFor(bds, format));
  }
  const char *a = v.flags & VAL_STRING ? reinterpret_cast<const char *>(bds->heap.heap_base + v.text) : "";
  size_t n = strlen(a);
  if (format == CF_UNICODETEXT) return ToWide(a, n, PageFor(bds, CF_TEXT));
  out.ansi.assign(a, a + n);
  return out;
}

HGLOBAL BlockOf(const Text &text, size_t extra_units) {
  size_t unit = text.is_wide ? sizeof(wchar_t) : 1;
  // One unit is added for the terminator: wide "abc" without extra units takes (3 + 0 + 1) * 2 = 8
  // bytes. SetClipboardData needs movable memory. The caller owns the returned block.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.Units() + extra_units + 1) * unit);
  if (!block) return nullptr;
  void *p = GlobalLock(block);
  if (!p) {
    GlobalFree(block);
    return nullptr;
  }
  if (text.is_wide) {
    memcpy(p, text.wide.data(), text.wide.size() * unit);
    static_cast<wchar_t *>(p)[text.wide.size()] = 0;
  } else {
    memcpy(p, text.ansi.data(), text.ansi.size());
    static_cast<char *>(p)[text.ansi.size()] = 0;
  }
  GlobalUnlock(block);
  return block;
}

int Put(BDS *bds, int append, ExprCell *argument, UINT format) {
  OpenedClipboard clipboard(bds, kMsgClipboardOwnedAnotherAppCannotOpen);
  if (!clipboard.open()) return 0;
  Text old;  // the text appended to (empty for a put)
  // Set even when nothing is read, because this flag decides below which vector receives the added
  // text.
  old.is_wide = format == CF_UNICODETEXT;
  // Appending to an empty clipboard acts as a plain put.
  if (append && CountClipboardFormats()) {
    UINT target = format;
    if (!IsClipboardFormatAvailable(format)) {
      target = format == CF_UNICODETEXT ? FirstOf({CF_TEXT, CF_OEMTEXT})
               : IsClipboardFormatAvailable(CF_UNICODETEXT) ? CF_UNICODETEXT : 0;
      if (!target) return bds->error.err = kMsgClipboardDoesNotContainTextAppropriate, 0;
    } else if (format == CF_TEXT && FirstOf({CF_TEXT, CF_OEMTEXT, CF_UNICODETEXT}) == CF_UNICODETEXT) {
      target = CF_UNICODETEXT;
    }
    // The argument must be converted to the format of the old text, or the two would end up in
    // different vectors.
    format = target;
    old = ReadFormat(format);
  }
  Text added = ArgumentText(bds, argument, format);
  if (old.is_wide)
    old.wide.insert(old.wide.end(), added.wide.begin(), added.wide.end());
  else
    old.ansi.insert(old.ansi.end(), added.ansi.begin(), added.ansi.end());
  // Allocated before EmptyClipboard, so running out of memory leaves the previous contents in
  // place.
  HGLOBAL block = BlockOf(old, 0);
  if (!block) return bds->error.err = kMsgUnableGetMemoryClipboardCloseSome, 0;
  EmptyClipboard();
  // On success the system owns the block and it must not be freed here; only a refused block is
  // still ours.
  if (!SetClipboardData(format, block)) {
    GlobalFree(block);
    return bds->error.err = kMsgUnableGetMemoryClipboardCloseSome, 0;
  }
  return 1;
}

int Get(BDS *bds, ExprCell *result, UINT format) {
  OpenedClipboard clipboard(bds, kMsgClipboardOwnedAnotherAppCannotOpen);
  if (!clipboard.open()) return 0;
  // Format 0 takes whichever of the two was placed first, and stays 0 when neither is there, which
  // ends in the error below unless the clipboard is empty.
  if (!format) format = FirstOf({CF_TEXT, CF_UNICODETEXT});
  // An empty clipboard is a success with empty text, unlike one that holds only other formats.
  if (!CountClipboardFormats()) {
    return format == CF_UNICODETEXT ? SetResultText(bds, result, L"", 0) : SetResultText(bds, result, "", 0);
  }
  Text text;
  if (format && IsClipboardFormatAvailable(format)) {
    text = ReadFormat(format);
  } else if (format == CF_UNICODETEXT) {
    UINT source = FirstOf({CF_TEXT, CF_OEMTEXT});
    if (!source) return bds->error.err = kMsgClipboardDoesNotContainTextAppropriate, 0;
    Text ansi = ReadFormat(source);
    // The page follows the source format, so OEM bytes are decoded with the OEM page unless the
    // script set its own.
    text = ToWide(ansi.ansi.data(), ansi.ansi.size(), PageFor(bds, source));
  } else if (format && IsClipboardFormatAvailable(CF_UNICODETEXT)) {
    Text wide = ReadFormat(CF_UNICODETEXT);
    text = ToAnsi(wide.wide.data(), wide.wide.size(), PageFor(bds, format));
  } else {
    return bds->error.err = kMsgClipboardDoesNotContainTextAppropriate, 0;
  }
  return text.is_wide ? SetResultText(bds, result, text.wide.data(), text.wide.size())
                      : SetResultText(bds, result, text.ansi.data(), text.ansi.size());
}

}  // namespace

int FnClipboardText(BDS *bds, int put, int append, ExprCell *result, ExprCell *text, int format) {
  if (put) {
    int ok = Put(bds, append, text, UINT(format));
    SetIntResult(result, ok);
    return ok;
  }
  // 0 passes this test because Get then chooses the format itself.
  if (format && !IsText(UINT(format))) return bds->error.err = kMsgClipGetExInvalidFormat, 0;
  return Get(bds, result, UINT(format));
}

int FnClipHasFormat(BDS *bds, int32_t format) {
  OpenedClipboard clipboard(bds, kMsgClipboardOwnedAnotherAppCannotOpen);
  // 0 thus means either that the format is absent or that the clipboard could not be opened.
  if (!clipboard.open()) return 0;
  return IsClipboardFormatAvailable(UINT(format)) ? 1 : 0;
}
