// Item lists, each function written once over the ANSI and wide walks.
#include "lib/values/items.h"
#include <windows.h>
#include <algorithm>
#include <cstring>
#include <string>
#include "engine/errors/message_ids.h"
#include "lib/values/dbcs.h"
#include "lib/values/string_compare.h"
#include "lib/values/text_result.h"
#include "lib/values/text_walk.h"
#include "lib/values/wildcard.h"

namespace {


// The delimiter character of a list function, NUL-terminated.
template <class C>
struct Delimiter {
  // Room for two units and a terminator. ReadDelimiter writes just the character's own units and
  // relies on this zero fill for the NUL.
  C ch[3] = {};
  int width = 0;  // units of the character
};

// The delimiter argument's character (TAB when it is missing or empty):
// false with err 1705 when it holds two or more characters.
template <class Walk, class C>
bool ReadDelimiter(BDS *bds, const Walk &walk, const C *argument, Delimiter<C> *out) {
  if (!argument || !*argument) {
    out->ch[0] = '\t';
    out->width = 1;
    return true;
  }
  // A second character is looked for by walking, not by indexing, so a double-byte delimiter
  // passes as one character.
  if (*walk.Next(argument)) {
    bds->error.err = kMsgInvalidDelimiterMustSingleCharacter;
    return false;
  }
  out->width = walk.Width(argument);
  for (int i = 0; i < out->width; ++i) out->ch[i] = argument[i];
  return true;
}

// A list and its delimiter, walked one character at a time.
template <class Walk>
struct List {
  using C = typename Walk::Char;
  // Borrowed, not copied: the exported functions pass a temporary walk that lives until their call
  // ends, so a List must not outlive that call.
  const Walk &walk;
  const C *text;
  Delimiter<C> delim;

  // The terminator is ruled out first, so the end of the list is never taken for a delimiter.
  bool IsDelim(const C *p) const { return *p && SameChar(walk, p, delim.ch); }
  // The delimiter or terminator that ends the item beginning at p.
  const C *ItemEnd(const C *p) const {
    while (*p && !IsDelim(p)) p = walk.Next(p);
    return p;
  }
  // One more than the delimiters, except that an empty list has no items: "a,,b" has 3 and "," has
  // 2, both empty.
  int32_t Count() const {
    if (!*text) return 0;
    int32_t n = 1;
    for (const C *p = text; *p; p = walk.Next(p))
      if (IsDelim(p)) ++n;
    return n;
  }
};

// One item of a list: its characters, the delimiter before it (null for the
// first) and whether a delimiter ends it.
template <class C>
struct ItemSpan {
  // Pointers into the list itself, with end just past the item, on its delimiter or on the
  // terminator. An empty item has begin equal to end.
  const C *begin, *end;
  const C *delim_before;
  bool delimited() const { return *end != 0; }
};

// Item number k (from 1): false when the list has no such item.
template <class Walk, class C = typename Walk::Char>
bool FindItem(const List<Walk> &list, int64_t k, ItemSpan<C> *span) {
  // Callers turn an index of -1 into Count() beforehand, which is 0 for an empty list; 0 and the
  // other negative numbers name no item.
  if (!*list.text || k < 1) return false;
  const C *p = list.text, *before = nullptr;
  // Each round steps over one item and its delimiter. For item 3 of "a,b," the second round leaves
  // before on the last comma and p on the terminator, so the item is found and empty.
  for (int64_t i = 1; i < k; ++i) {
    p = list.ItemEnd(p);
    if (!*p) return false;
    before = p;
    p = list.walk.Next(p);
  }
  *span = {p, list.ItemEnd(p), before};
  return true;
}

// Returns the place after the copied units so that calls can be nested; the terminator is left to
// the caller.
template <class C>
C *Put(C *to, const C *from, size_t units) {
  memcpy(to, from, units * sizeof(C));
  return to + units;
}
template <class C>
C *Put(C *to, const C *from, const C *until) {
  return Put(to, from, size_t(until - from));
}

// The result list joined from first .. first_end, then middle, then rest
// (to the end of the list).
template <class C>
void SetJoined(BDS *bds, ExprCell *result, const C *first, const C *first_end, const C *middle, size_t middle_n,
               const C *rest) {
  // rest must run to the terminator of the list, because its length is measured here rather than
  // passed in.
  size_t rest_n = std::char_traits<C>::length(rest);
  C *to = NewResultText<C>(bds, result, uint64_t(first_end - first) + middle_n + rest_n);
  if (!to) return;
  *Put(Put(Put(to, first, first_end), middle, middle_n), rest, rest_n) = 0;
}

// Runs body(list) once the list and its delimiter are read.
template <class Walk, class C, class Body>
auto WithList(BDS *bds, const Walk &walk, const C *text, const C *delimiter, Body body) -> decltype(body(
    std::declval<const List<Walk> &>())) {
  // A null list becomes an empty one here, so the bodies can read list.text without a check.
  List<Walk> list{walk, OrEmpty(text), {}};
  // With a bad delimiter the body never runs: functions that return a number answer 0, and those
  // that fill a result cell leave it as it was, with err telling the reason.
  if (!ReadDelimiter(bds, walk, delimiter, &list.delim)) return decltype(body(list))();
  return body(list);
}

template <class Walk, class C = typename Walk::Char>
int32_t ItemCountT(BDS *bds, const Walk &walk, const C *text, const C *delimiter) {
  return WithList(bds, walk, text, delimiter, [](const List<Walk> &list) { return list.Count(); });
}

template <class Walk, class C = typename Walk::Char>
void ItemExtractT(BDS *bds, ExprCell *result, const Walk &walk, int32_t index, const C *text, const C *delimiter) {
  WithList(bds, walk, text, delimiter, [&](const List<Walk> &list) {
    ItemSpan<C> span{};
    // An index of -1 asks for the last item, so on "a,b,c" it becomes 3. An item that does not
    // exist gives an empty text and no error.
    if (FindItem(list, index == -1 ? list.Count() : index, &span))
      SetResultText(bds, result, span.begin, uint64_t(span.end - span.begin));
    else
      SetResultText(bds, result, list.text, 0);
  });
}

template <class Walk, class C = typename Walk::Char>
int32_t ItemLocateT(BDS *bds, const Walk &walk, const C *item, const C *text, const C *delimiter) {
  return WithList(bds, walk, text, delimiter, [&](const List<Walk> &list) -> int32_t {
    // An empty list has no items, so even an empty item is not found in it. In "a,,b" an empty
    // item is found as number 2.
    if (!*list.text) return 0;
    item = OrEmpty(item);
    size_t item_n = Walk::Length(item);
    int32_t number = 1;
    for (const C *p = list.text;; ++number) {
      const C *end = list.ItemEnd(p);
      // Comparing the lengths first keeps a mere prefix from matching and keeps memcmp within both
      // texts. The comparison is exact, so case matters.
      if (size_t(end - p) == item_n && !memcmp(p, item, item_n * sizeof(C))) return number;
      if (!*end) return 0;
      p = walk.Next(end);
    }
  });
}

template <class C>
bool IsStarOrEmpty(const C *pattern) {
  // An empty item is matched by these two patterns alone; "**" does not count.
  return !*pattern || (pattern[0] == '*' && !pattern[1]);
}

template <class Walk, class C = typename Walk::Char>
int32_t ItemLocateWildT(BDS *bds, const Walk &walk, const C *pattern, const C *text, const C *delimiter,
                        int32_t start) {
  // This comes before the delimiter is read, so an empty list answers 0 without error 1705 even
  // when the delimiter is invalid.
  if (!text || !*text) return 0;
  return WithList(bds, walk, text, delimiter, [&](const List<Walk> &list) -> int32_t {
    if (start < 1) return 0;
    pattern = OrEmpty(pattern);
    int32_t number = 1;
    for (const C *p = list.text;; ++number) {
      const C *end = list.ItemEnd(p);
      // Items before start are still walked, because the number returned counts from the beginning
      // of the list: a search of "a,b,a" for "a" from 2 answers 3.
      if (number >= start) {
        size_t length = size_t(end - p);
        // The pattern has to cover the whole item. For an empty item the expected length is 0,
        // which by itself does not prove a match, so the pattern is looked at as well.
        if (WildMatchLengthIn(walk, p, length, pattern) == length && (length || IsStarOrEmpty(pattern)))
          return number;
      }
      if (!*end) return 0;
      p = walk.Next(end);
    }
  });
}

template <class Walk, class C = typename Walk::Char>
void ItemInsertT(BDS *bds, ExprCell *result, const Walk &walk, const C *item, int32_t index, const C *text,
                 const C *delimiter) {
  WithList(bds, walk, text, delimiter, [&](const List<Walk> &list) {
    item = OrEmpty(item);
    size_t item_n = Walk::Length(item), list_n = Walk::Length(list.text), delim_n = size_t(list.delim.width);
    // An upper bound: no path below adds more than one delimiter to the list and the item.
    C *to = NewResultText<C>(bds, result, list_n + item_n + 2 * delim_n);
    if (!to) return;
    int64_t passed = 0;  // delimiters copied so far
    bool inserted = false;
    for (const C *p = list.text; *p;) {
      // index is the number of delimiters to pass first, so 0 puts the item in front. For "a,b"
      // and index 1 the test holds at "b" and gives "a,x,b". The inserted flag is needed because
      // passed keeps its value through all the characters of an item.
      if (!inserted && passed == index) {
        to = Put(Put(to, item, item_n), list.delim.ch, delim_n);
        inserted = true;
      }
      if (list.IsDelim(p)) ++passed;
      const C *next = walk.Next(p);
      to = Put(to, p, next);
      p = next;
    }
    // Reached when the loop ended before the place came up. "a," with index 1 becomes "a,x,",
    // while an index the loop never met, -1 included, appends: "a,b" with 5 becomes "a,b,x". An
    // empty list becomes the item alone, without a delimiter.
    if (!inserted && *list.text && passed == index) {
      // The list ends in a delimiter: the empty last item stays last.
      to = Put(Put(to, item, item_n), list.delim.ch, delim_n);
    } else if (!inserted) {
      if (*list.text) to = Put(to, list.delim.ch, delim_n);
      to = Put(to, item, item_n);
    }
    *to = 0;
  });
}

template <class Walk, class C = typename Walk::Char>
void ItemRemoveT(BDS *bds, ExprCell *result, const Walk &walk, int32_t index, const C *text, const C *delimiter) {
  WithList(bds, walk, text, delimiter, [&](const List<Walk> &list) {
    ItemSpan<C> span{};
    const C *end_of_list = list.text + Walk::Length(list.text);
    // An unknown index copies the list unchanged. From "a,b,c", removing item 2 joins "a," and
    // "c", and removing item 3 keeps "a,b"; removing a sole item leaves an empty text.
    if (!FindItem(list, index == -1 ? list.Count() : index, &span))
      SetJoined(bds, result, list.text, end_of_list, list.text, 0, end_of_list);
    else if (span.delimited())
      SetJoined(bds, result, list.text, span.begin, list.text, 0, walk.Next(span.end));
    else  // the last item goes with the delimiter before it
      SetJoined(bds, result, list.text, span.delim_before ? span.delim_before : span.begin, list.text, 0, span.end);
  });
}

template <class Walk, class C = typename Walk::Char>
void ItemReplaceT(BDS *bds, ExprCell *result, const Walk &walk, const C *item, int32_t index, const C *text,
                  const C *delimiter) {
  WithList(bds, walk, text, delimiter, [&](const List<Walk> &list) {
    ItemSpan<C> span{};
    const C *end_of_list = list.text + Walk::Length(list.text);
    item = OrEmpty(item);
    // Both neighbouring delimiters stay, so an empty item can be filled: "a,,c" with "b" at 2
    // becomes "a,b,c". The new text is not searched for delimiters, and one inside it splits it
    // into more items. An unknown index copies the list as it is.
    if (FindItem(list, index == -1 ? list.Count() : index, &span))
      SetJoined(bds, result, list.text, span.begin, item, Walk::Length(item), span.end);
    else
      SetJoined(bds, result, list.text, end_of_list, item, 0, end_of_list);
  });
}

// The sort's comparers, each answering below, equal to or above 0 for two
// items cut at their delimiters.
struct AnsiOrder {
  bool case_sensitive;
  int operator()(const char *a, const char *b) const {
    // Items that differ only in case tie here and are then ordered by the case-sensitive
    // comparison, so "a" and "A" do not depend on their order in the list.
    int order = case_sensitive ? 0 : lstrcmpiA(a, b);
    return order ? order : lstrcmpA(a, b);
  }
};
struct WideOrder {
  // The wide comparers need the BDS, unlike the Windows calls of AnsiOrder, so it is carried
  // along.
  BDS *bds;
  bool case_sensitive;
  int operator()(const wchar_t *a, const wchar_t *b) const {
    int order = case_sensitive ? 0 : CompareStrNoCaseW(bds, a, b);
    return order ? order : CompareStrW(bds, a, b);
  }
};

// A moveable work block, locked while it lives.
class WorkBlock {
 public:
  explicit WorkBlock(size_t bytes)
      : handle_(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes)),
        data_(handle_ ? GlobalLock(handle_) : nullptr) {}
  // The lock can fail after the allocation succeeded, so the two are undone separately.
  ~WorkBlock() {
    if (data_) GlobalUnlock(handle_);
    if (handle_) GlobalFree(handle_);
  }
  // A copy would unlock and free the same handle a second time.
  WorkBlock(const WorkBlock &) = delete;
  WorkBlock &operator=(const WorkBlock &) = delete;
  void *data() const { return data_; }

 private:
  // Must stay declared before data_: members are initialized in declaration order, and locking
  // needs the handle.
  HGLOBAL handle_;
  void *data_;
};

// The items are cut apart in a work copy (their delimiters become NULs) and
// put in order by a stable sort of their addresses: equal items keep their
// list order, as when the smallest remaining item is taken again and again.
template <class Walk, class Order, class C = typename Walk::Char>
void ItemSortT(BDS *bds, ExprCell *result, const Walk &walk, const C *text, const C *delimiter, Order order) {
  WithList(bds, walk, text, delimiter, [&](const List<Walk> &list) {
    size_t list_n = Walk::Length(list.text), delim_n = size_t(list.delim.width);
    int32_t count = list.Count();
    size_t copy_bytes = (list_n + 1) * sizeof(C);
    // The pointer table follows the text copy in the same block, so its offset is rounded up to a
    // multiple of the pointer size. With 4-byte pointers, a 5-character ANSI list takes 6 bytes
    // and the table starts at 8.
    size_t slots_at = (copy_bytes + sizeof(void *) - 1) / sizeof(void *) * sizeof(void *);
    WorkBlock work(slots_at + (size_t(count) + 1) * sizeof(const C *));
    if (!work.data()) {
      bds->error.err = kMsgMemoryAllocationFailureOutMemoryStrings;
      return;
    }
    C *copy = static_cast<C *>(work.data());
    const C **items = reinterpret_cast<const C **>(static_cast<char *>(work.data()) + slots_at);
    // The terminator is not copied; the zero-filled block already supplies it.
    memcpy(copy, list.text, list_n * sizeof(C));
    size_t filled = 0;
    for (C *p = copy;;) {
      C *end = const_cast<C *>(list.ItemEnd(p));
      // Empty items are not stored. Their number is recovered later as count - filled, and with
      // the text's order they need no sorting.
      if (end > p) items[filled++] = p;
      // This has to be tested before the delimiter is overwritten, since afterwards it would look
      // like the end of the list.
      if (!*end) break;
      // The step is taken while the delimiter is still intact; then all its units are cleared,
      // both of them for a double-byte one.
      C *next = const_cast<C *>(walk.Next(end));
      std::fill(end, next, C(0));
      p = next;
    }
    std::stable_sort(items, items + filled, [&](const C *a, const C *b) { return order(a, b) < 0; });
    // The result has the same items and as many delimiters as the list, so list_n units hold it
    // and delim_n is spare.
    C *to = NewResultText<C>(bds, result, list_n + delim_n);
    if (!to) return;
    // The empty items come first: one delimiter each, one fewer when no
    // other item follows them.
    size_t empty = size_t(count) - filled;
    // "b,,a" has 3 items, 2 of them filled, so one delimiter is written first and the result is
    // ",a,b". The list ",," has 3 empty items and gives back its 2 delimiters.
    for (size_t i = filled ? empty : (empty ? empty - 1 : 0); i > 0; --i) to = Put(to, list.delim.ch, delim_n);
    for (size_t i = 0; i < filled; ++i) {
      if (i) to = Put(to, list.delim.ch, delim_n);
      // The length can be measured up to the NUL because each delimiter in the copy was cleared.
      to = Put(to, items[i], Walk::Length(items[i]));
    }
    *to = 0;
  });
}

}  // namespace

int32_t FnItemCount(BDS *bds, const char *list, const char *delimiter) {
  return ItemCountT(bds, AnsiWalk::Of(bds), list, delimiter);
}
int32_t FnItemCountW(BDS *bds, const wchar_t *list, const wchar_t *delimiter) {
  return ItemCountT(bds, WideWalk(), list, delimiter);
}

void FnItemExtract(BDS *bds, ExprCell *result, int32_t index, const char *list, const char *delimiter) {
  ItemExtractT(bds, result, AnsiWalk::Of(bds), index, list, delimiter);
}
void FnItemExtractW(BDS *bds, ExprCell *result, int32_t index, const wchar_t *list, const wchar_t *delimiter) {
  ItemExtractT(bds, result, WideWalk(), index, list, delimiter);
}

int32_t FnItemLocate(BDS *bds, const char *item, const char *list, const char *delimiter) {
  return ItemLocateT(bds, AnsiWalk::Of(bds), item, list, delimiter);
}
int32_t FnItemLocateW(BDS *bds, const wchar_t *item, const wchar_t *list, const wchar_t *delimiter) {
  return ItemLocateT(bds, WideWalk(), item, list, delimiter);
}

// start is an item number from 1; a lower one finds nothing.
int32_t FnItemLocateWild(BDS *bds, const char *pattern, const char *list, const char *delimiter, int32_t start) {
  return ItemLocateWildT(bds, AnsiWalk::Of(bds), pattern, list, delimiter, start);
}
int32_t FnItemLocateWildW(BDS *bds, const wchar_t *pattern, const wchar_t *list, const wchar_t *delimiter,
                          int32_t start) {
  return ItemLocateWildT(bds, WideWalk(), pattern, list, delimiter, start);
}

void FnItemInsert(BDS *bds, ExprCell *result, const char *item, int32_t index, const char *list,
                  const char *delimiter) {
  ItemInsertT(bds, result, AnsiWalk::Of(bds), item, index, list, delimiter);
}
void FnItemInsertW(BDS *bds, ExprCell *result, const wchar_t *item, int32_t index, const wchar_t *list,
                   const wchar_t *delimiter) {
  ItemInsertT(bds, result, WideWalk(), item, index, list, delimiter);
}

void FnItemRemove(BDS *bds, ExprCell *result, int32_t index, const char *list, const char *delimiter) {
  ItemRemoveT(bds, result, AnsiWalk::Of(bds), index, list, delimiter);
}
void FnItemRemoveW(BDS *bds, ExprCell *result, int32_t index, const wchar_t *list, const wchar_t *delimiter) {
  ItemRemoveT(bds, result, WideWalk(), index, list, delimiter);
}

void FnItemReplace(BDS *bds, ExprCell *result, const char *item, int32_t index, const char *list,
                   const char *delimiter) {
  ItemReplaceT(bds, result, AnsiWalk::Of(bds), item, index, list, delimiter);
}
void FnItemReplaceW(BDS *bds, ExprCell *result, const wchar_t *item, int32_t index, const wchar_t *list,
                    const wchar_t *delimiter) {
  ItemReplaceT(bds, result, WideWalk(), item, index, list, delimiter);
}

// Any nonzero case_sensitive skips the comparison that ignores case.
void FnItemSort(BDS *bds, ExprCell *result, const char *list, const char *delimiter, int case_sensitive) {
  ItemSortT(bds, result, AnsiWalk::Of(bds), list, delimiter, AnsiOrder{case_sensitive != 0});
}
void FnItemSortW(BDS *bds, ExprCell *result, const wchar_t *list, const wchar_t *delimiter, int case_sensitive) {
  ItemSortT(bds, result, WideWalk(), list, delimiter, WideOrder{bds, case_sensitive != 0});
}
