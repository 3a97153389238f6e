// CSV item lists, written once over the ANSI and wide walks.
#include "lib/values/items_csv.h"
#include "engine/errors/message_ids.h"
#include "lib/values/csv_scan.h"
#include "lib/values/text_result.h"
#include "lib/values/text_walk.h"

namespace {


// The delimiter argument must be exactly one byte (unit) and none of the
// characters that quoting and line breaks use.
template <class C>
bool ReadCsvDelimiter(BDS *bds, const C *argument, uint16_t error, CsvRules<C> *rules) {
  // The tests run left to right, so a null or empty argument fails before its second unit is read.
  // "," passes; ",," fails on its second unit.
  bool ok = argument && argument[0] && !argument[1] && argument[0] != ' ' && argument[0] != '"' &&
            argument[0] != '\n' && argument[0] != '\r';
  if (!ok) {
    // The caller supplies the error number, so counting and extracting each report a bad delimiter
    // under their own message.
    bds->error.err = error;
    return false;
  }
  rules->delimiter = argument[0];
  return true;
}

template <class Walk, class C = typename Walk::Char>
int32_t ItemCountCsvT(BDS *bds, const Walk &walk, const C *list, const C *delimiter) {
  CsvRules<C> rules;
  if (!ReadCsvDelimiter(bds, delimiter, kMsgItemCountCsvInvalidDelimiter, &rules)) return 0;
  // A null list counts as an empty one from here on.
  list = OrEmpty(list);
  int32_t fields = 0;
  // The callback keeps the number of the latest field and returns true to go on, so after a full
  // walk fields holds the last number, which is the count: "a,b,c" with a comma leaves 3.
  CsvWalk outcome = WalkCsv(walk, list, rules, [&](int32_t number, const C *, const C *) {
    fields = number;
    return true;
  });
  if (outcome == CsvWalk::kInvalid) {
    bds->error.err = kMsgItemCountCsvInvalidLine;
    return 0;
  }
  // An empty list is answered from its text and not from the walk, so it has 0 fields whatever the
  // callback was given.
  return *list ? fields : 0;
}

// The field's text without its quotes as the result.
template <class Walk, class C>
void SetUnquoted(BDS *bds, ExprCell *result, const Walk &walk, const C *begin, const C *end, bool keep_blanks,
                 const CsvRules<C> &rules) {
  // Unquoting only drops quotes and blanks, so the raw width is always room enough: a field
  // written as "a""b" takes 6 units and needs 3.
  C *to = NewResultText<C>(bds, result, uint64_t(end - begin));
  if (!to) return;
  UnquoteCsvField(walk, begin, end, keep_blanks, rules, to);
}

template <class Walk, class C = typename Walk::Char>
void ItemExtractCsvT(BDS *bds, ExprCell *result, const Walk &walk, int32_t index, const C *list, int32_t flags,
                     const C *delimiter) {
  CsvRules<C> rules;
  if (!ReadCsvDelimiter(bds, delimiter, kMsgItemExtractCsvInvalidDelimiter, &rules)) return;
  list = OrEmpty(list);
  // The last field is found by counting first, which costs a second walk. An empty list turns -1
  // into 0 and so ends with the empty text.
  if (index == -1) {
    index = ItemCountCsvT(bds, walk, list, delimiter);
    // The count has already set its error, and going on would search for field 0.
    if (bds->error.err) return;
  }
  const C *begin = nullptr, *end = nullptr;
  CsvWalk outcome = WalkCsv(walk, list, rules, [&](int32_t number, const C *b, const C *e) {
    // Returning false at the wanted field stops the walk with its bounds in begin and end.
    if (number != index) return true;
    begin = b;
    end = e;
    return false;
  });
  if (outcome == CsvWalk::kInvalid) {
    bds->error.err = kMsgItemExtractCsvInvalidLine;
    return;
  }
  // No field had that number, so zero units of the list are copied, which gives an empty string.
  if (!begin) SetResultText(bds, result, list, 0);
  else SetUnquoted(bds, result, walk, begin, end, flags & 1, rules);
}

}  // namespace

int32_t FnItemCountCsv(BDS *bds, const char *list, int32_t, const char *delimiter) {
  return ItemCountCsvT(bds, AnsiWalk::Of(bds), list, delimiter);
}
int32_t FnItemCountCsvW(BDS *bds, const wchar_t *list, int32_t, const wchar_t *delimiter) {
  return ItemCountCsvT(bds, WideWalk(), list, delimiter);
}

void FnItemExtractCsv(BDS *bds, ExprCell *result, int32_t index, const char *list, int32_t flags,
                      const char *delimiter) {
  ItemExtractCsvT(bds, result, AnsiWalk::Of(bds), index, list, flags, delimiter);
}
void FnItemExtractCsvW(BDS *bds, ExprCell *result, int32_t index, const wchar_t *list, int32_t flags,
                       const wchar_t *delimiter) {
  ItemExtractCsvT(bds, result, WideWalk(), index, list, flags, delimiter);
}
