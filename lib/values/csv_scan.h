// The one CSV scanner of the item functions and the array files: the
// delimiter and blank rules, the walk over the fields of one line by the
// quoting rules, and the text of a field without its quotes.
#pragma once
#include <cstddef>
#include <cstdint>

// The delimiter and the blanks of one CSV list.
template <class C>
struct CsvRules {
  C delimiter;
  bool IsBlank(C c) const { return c == ' ' || (c == '\t' && delimiter != '\t'); }
};

enum class CsvWalk { kDone, kStopped, kInvalid };

// Walks the fields of the list by the quoting rules, calling
// on_field(number, begin, end) as each field ends; on_field answers false to
// stop the walk there.
template <class Walk, class C, class OnField>
CsvWalk WalkCsv(const Walk &walk, const C *list, const CsvRules<C> &rules, OnField on_field) {
  bool quoted = false, closed = false, other = false;
  int32_t number = 1;
  const C *begin = list;
  for (const C *p = list; *p; p = walk.Next(p)) {
    C c = *p;
    if (quoted) {
      if (c != '"') continue;
      if (p[1] == '"') {
        ++p;  // a doubled quote stays inside
        continue;
      }
      quoted = false;
      closed = true;
    } else if (c == '"') {
      if (other) return CsvWalk::kInvalid;
      quoted = true;
    } else if (c == rules.delimiter) {
      if (!on_field(number, begin, p)) return CsvWalk::kStopped;
      ++number;
      begin = p + 1;
      quoted = closed = other = false;
    } else if (!rules.IsBlank(c)) {
      if (closed) return CsvWalk::kInvalid;
      other = true;
    }
  }
  if (quoted) return CsvWalk::kInvalid;
  const C *end = begin + Walk::Length(begin);
  on_field(number, begin, end);
  return CsvWalk::kDone;
}

// The field [begin, end) without its quotes into to (room for end - begin
// units and the terminator): from the first double quote on (what stood
// before it is dropped), a doubled quote is one quote and a single one ends
// the text. Without keep_blanks the blanks around it are removed. Answers
// the length.
template <class Walk, class C>
size_t UnquoteCsvField(const Walk &walk, const C *begin, const C *end, bool keep_blanks, const CsvRules<C> &rules,
                       C *to) {
  if (!keep_blanks)
    while (begin < end && rules.IsBlank(*begin)) ++begin;
  size_t k = 0;
  bool opened = false;
  for (const C *p = begin; p < end;) {
    if (*p == '"') {
      if (!opened) {
        opened = true;
        k = 0;
        ++p;
        continue;
      }
      to[k++] = '"';
      if (p + 1 < end && p[1] == '"') {
        p += 2;
        continue;
      }
      break;  // the closing quote, removed below
    }
    for (int w = walk.Width(p); w > 0; --w) to[k++] = *p++;
  }
  if (!keep_blanks)
    while (k && rules.IsBlank(to[k - 1])) --k;
  if (k && to[k - 1] == '"') --k;
  to[k] = 0;
  return k;
}
