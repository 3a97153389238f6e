// Walking script text one character at a time: ANSI text by the lead bytes
// of a code page (a cursor only ever stands on a character's first byte),
// wide text by UTF-16 units; both walks offer the same operations so that
// each string function is written once for the two widths.
#pragma once
#include <windows.h>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include "engine/core/bds.h"

// ANSI text of one code page. The lead bytes are taken once per walk from
// the code page's ranges, so the loops make no system call per character;
// the steps are those of CharNextA (a lead byte followed by the NUL is a
// character of its own) and never pass the terminator.
class AnsiWalk {
 public:
  using Char = char;
  // code_page 0 is the system's ANSI code page; an unknown one has no lead
  // bytes (the text is walked byte by byte).
  explicit AnsiWalk(UINT code_page);
  // The walk of the system's ANSI code page, as CharNextA steps.
  static const AnsiWalk &System();
  // The walk of the instance's script code page.
  static AnsiWalk Of(const BDS *bds) { return bds->settings.code_page ? AnsiWalk(bds->settings.code_page) : System(); }

  bool IsLead(char c) const { return (lead_[uint8_t(c) >> 5] >> (uint8_t(c) & 31)) & 1; }
  // Bytes of the character at p: 0 at the terminator.
  int Width(const char *p) const { return !*p ? 0 : (IsLead(*p) && p[1]) ? 2 : 1; }
  const char *Next(const char *p) const { return p + Width(p); }
  // The character n steps on (stops at the terminator).
  const char *Advance(const char *p, int64_t n) const {
    while (n-- > 0 && *p) p = Next(p);
    return p;
  }
  // Characters in the text.
  int Count(const char *p) const {
    int n = 0;
    for (; *p; p = Next(p)) ++n;
    return n;
  }
  // Characters in the first `bytes` bytes (a character that starts there counts).
  int CountIn(const char *p, size_t bytes) const {
    int n = 0;
    for (const char *end = p + bytes; p < end && *p; p = Next(p)) ++n;
    return n;
  }
  // Equal characters: the first bytes, and for a lead byte the second too.
  bool Same(const char *a, const char *b) const { return a[0] == b[0] && (!IsLead(a[0]) || a[1] == b[1]); }
  // The same with each byte upper-cased on its own (the ANSI code page's CharUpperA).
  bool SameNoCase(const char *a, const char *b) const {
    return Upper(a[0]) == Upper(b[0]) && (!IsLead(a[0]) || Upper(a[1]) == Upper(b[1]));
  }
  static char Upper(char c) { return char(UpperTable()[uint8_t(c)]); }
  static size_t Length(const char *p) { return strlen(p); }

 private:
  AnsiWalk() = default;
  static const uint8_t *UpperTable();
  uint32_t lead_[8] = {};  // bit per byte value
};

// Wide text: every UTF-16 unit is a character.
class WideWalk {
 public:
  using Char = wchar_t;
  static WideWalk Of(const BDS *) { return WideWalk(); }
  bool IsLead(wchar_t) const { return false; }
  int Width(const wchar_t *p) const { return *p ? 1 : 0; }
  const wchar_t *Next(const wchar_t *p) const { return p + Width(p); }
  const wchar_t *Advance(const wchar_t *p, int64_t n) const {
    while (n-- > 0 && *p) ++p;
    return p;
  }
  int Count(const wchar_t *p) const { return int(wcslen(p)); }
  int CountIn(const wchar_t *p, size_t units) const {
    size_t n = 0;
    while (n < units && p[n]) ++n;
    return int(n);
  }
  bool Same(const wchar_t *a, const wchar_t *b) const { return *a == *b; }
  bool SameNoCase(const wchar_t *a, const wchar_t *b) const { return Upper(*a) == Upper(*b); }
  // CharUpperW of one unit; ASCII is answered without the system call.
  static wchar_t Upper(wchar_t c) {
    if (c < 0x80) return c >= 'a' && c <= 'z' ? wchar_t(c - 'a' + 'A') : c;
    return wchar_t(reinterpret_cast<uintptr_t>(CharUpperW(reinterpret_cast<LPWSTR>(uintptr_t(c)))));
  }
  static size_t Length(const wchar_t *p) { return wcslen(p); }
};

// The text of an argument or value cell in the width of a walk; null when
// the cell has none.
inline const char *CellText(const BDS *bds, const ExprCell &cell, const AnsiWalk &) {
  return cell.v.text ? reinterpret_cast<const char *>(bds->heap.heap_base + cell.v.text) : nullptr;
}
inline const wchar_t *CellText(const BDS *bds, const ExprCell &cell, const WideWalk &) {
  return cell.v.wide ? reinterpret_cast<const wchar_t *>(bds->heap.heap_base + cell.v.wide) : nullptr;
}

// A missing text counts as the empty text.
inline const char *OrEmpty(const char *text) { return text ? text : ""; }
inline const wchar_t *OrEmpty(const wchar_t *text) { return text ? text : L""; }
// A missing or empty fill or pad counts as one space.
inline const char *OrSpace(const char *text) { return text && *text ? text : " "; }
inline const wchar_t *OrSpace(const wchar_t *text) { return text && *text ? text : L" "; }

// The pattern's units follow at text, exactly (the text may be longer).
template <class C>
bool UnitsFollow(const C *text, const C *pattern) {
  for (; *pattern; ++text, ++pattern)
    if (*text != *pattern) return false;
  return true;
}
