// The array functions of scripts; see array_functions.h.
#include "lib/values/array_functions.h"
#include <cstring>
#include <cwchar>
#include "engine/core/heap.h"
#include "engine/errors/message_ids.h"
#include "engine/lex/keyword_ids.h"
#include "engine/core/number_text.h"
#include "engine/eval/operators.h"
#include "engine/core/value_cell.h"

namespace {


constexpr size_t kTextGrowth = 32768;  // characters the joined text grows by at least

void Raise(BDS *bds, uint16_t err) { bds->error.err = err; }

template <typename T>
T Fail(BDS *bds, uint16_t err, T answer) {
  bds->error.err = err;
  return answer;
}

// Character stepping of the two text widths: ANSI text moves a whole
// (possibly double-byte) character at a time, so that a trail byte is never
// taken for a delimiter; UTF-16 text moves one unit.
struct AnsiText {
  using Char = char;
  static constexpr uint32_t kFlag = VAL_STRING;
  static const char *Next(const char *p) { return CharNextA(p); }
  static uint32_t Copy(BDS *bds, const char *p, uint32_t n) { return HeapStringCopy(bds, p, n); }
  static void Store(ValueCell *cell, uint32_t offset) { cell->text = offset; }
};
struct WideText {
  using Char = wchar_t;
  static constexpr uint32_t kFlag = VAL_UNICODE;
  static const wchar_t *Next(const wchar_t *p) { return *p ? p + 1 : p; }
  static uint32_t Copy(BDS *bds, const wchar_t *p, uint32_t n) { return HeapStringCopyW(bds, p, n); }
  static void Store(ValueCell *cell, uint32_t offset) { cell->wide = offset; }
};

template <typename Text>
uint32_t CharCount(const typename Text::Char *p) {
  uint32_t n = 0;
  for (; *p; p = Text::Next(p)) ++n;
  return n;
}

// Where the next delimiter (one character of delim_length units) starts,
// or the end of the text.
template <typename Text>
const typename Text::Char *FindDelimiter(const typename Text::Char *p, const typename Text::Char *delim,
                                         size_t delim_length) {
  for (; *p; p = Text::Next(p))
    if (size_t(Text::Next(p) - p) == delim_length && memcmp(p, delim, delim_length * sizeof *p) == 0) return p;
  return p;
}

// The array in result is given up after a failure while it is filled.
void DiscardResultArray(BDS *bds, ExprCell *result) {
  uint16_t err = bds->error.err;
  FreeMyArray(bds, &result->v.text, 1);
  InitValueCell(bds, &result->v, CELL_RAW | INIT_KEEP_VT, 0);
  bds->error.err = err;
}

// Makes a one-dimension array of n elements in result: its header, or null
// (err set, or an array without dimensions for n = 0).
MyArray *NewRowInResult(BDS *bds, ExprCell *result, uint32_t n) {
  if (CreateMyArray(bds, &result->v, int32_t(n), 0, 0, 0, 0, 0, 1) <= 0) return nullptr;
  return LiveArray(result->v.text);
}

// Stores units [from, to) as the text of element cell: false with err 3096.
template <typename Text>
bool StoreItem(BDS *bds, ValueCell *cell, const typename Text::Char *from, const typename Text::Char *to) {
  uint32_t offset = Text::Copy(bds, from, uint32_t(to - from));
  if (!offset) return false;
  Text::Store(cell, offset);
  cell->flags = Text::kFlag;
  return true;
}

template <typename Text>
void Arrayize(BDS *bds, ExprCell *result, const typename Text::Char *text, const typename Text::Char *delim) {
  using Char = typename Text::Char;
  static const Char kEmpty[1] = {0};
  static const Char kTab[2] = {'\t', 0};
  if (!text) text = kEmpty;
  if (!delim || !*delim) delim = kTab;
  if (CharCount<Text>(delim) >= 2) return Raise(bds, kMsgInvalidDelimiterMustSingleCharacter);
  size_t delim_length = size_t(Text::Next(delim) - delim);

  // An empty text has no items; any other has one more than delimiters.
  uint32_t n = 0;
  if (*text) {
    for (const Char *p = text;; ++n) {
      p = FindDelimiter<Text>(p, delim, delim_length);
      if (!*p) break;
      p += delim_length;
    }
    ++n;
  }
  MyArray *array = NewRowInResult(bds, result, n);
  if (!array) return;
  const Char *p = text;
  for (uint32_t i = 0; i < n; ++i) {
    const Char *end = FindDelimiter<Text>(p, delim, delim_length);
    if (!StoreItem<Text>(bds, &array->cells[i], p, end)) return DiscardResultArray(bds, result);
    p = *end ? end + delim_length : end;
  }
}

template <typename Text>
void ArrayFromStr(BDS *bds, ExprCell *result, const typename Text::Char *text) {
  static const typename Text::Char kEmpty[1] = {0};
  if (!text) text = kEmpty;
  MyArray *array = NewRowInResult(bds, result, CharCount<Text>(text));
  if (!array) return;
  uint32_t i = 0;
  for (const auto *p = text; *p; p = Text::Next(p))
    if (!StoreItem<Text>(bds, &array->cells[i++], p, Text::Next(p))) return DiscardResultArray(bds, result);
}

// The text of every element joined, grown in large steps.
template <typename Char>
class JoinedText {
 public:
  JoinedText() = default;
  JoinedText(const JoinedText &) = delete;
  JoinedText &operator=(const JoinedText &) = delete;
  ~JoinedText() {
    if (data_) HeapFree(GetProcessHeap(), 0, data_);
  }
  bool Append(const Char *text, size_t n) {
    if (size_ + n > capacity_) {
      size_t capacity = size_ + (n > kTextGrowth ? n : kTextGrowth);
      void *grown = data_ ? HeapReAlloc(GetProcessHeap(), 0, data_, capacity * sizeof(Char))
                          : HeapAlloc(GetProcessHeap(), 0, capacity * sizeof(Char));
      if (!grown) return false;
      data_ = static_cast<Char *>(grown);
      capacity_ = capacity;
    }
    if (n) memcpy(data_ + size_, text, n * sizeof(Char));
    size_ += n;
    return true;
  }
  const Char *data() const { return data_; }
  size_t size() const { return size_; }

 private:
  Char *data_ = nullptr;
  size_t size_ = 0, capacity_ = 0;
};

inline size_t TextLength(const char *p) { return strlen(p); }
inline size_t TextLength(const wchar_t *p) { return wcslen(p); }

// Appends an element's own text of the width, or the text a conversion of
// a copy gives (the strings that conversion made are freed again).
template <typename Char>
bool AppendElement(BDS *bds, JoinedText<Char> *joined, const ValueCell &cell) {
  constexpr bool kAnsi = sizeof(Char) == 1;
  constexpr uint32_t kFlag = kAnsi ? VAL_STRING : VAL_UNICODE;
  ValueCell temp = cell;
  if (!(cell.flags & kFlag) && !(kAnsi ? CellToString(bds, &temp) : CellToUnicode(bds, &temp)))
    return Fail(bds, kMsgVariableCouldNotConvertedString, false);
  const Char *text = reinterpret_cast<const Char *>(HeapPtr(bds, kAnsi ? temp.text : temp.wide));
  if (!text) text = kAnsi ? reinterpret_cast<const Char *>("") : reinterpret_cast<const Char *>(L"");
  bool appended = joined->Append(text, TextLength(text));
  if ((temp.flags & VAL_STRING) && temp.text && temp.text != cell.text) VFree(bds, temp.text);
  if ((temp.flags & VAL_UNICODE) && temp.wide && temp.wide != cell.wide) VFree(bds, temp.wide);
  return appended ? true : Fail(bds, kMsgUnableAllocateLockMemory, false);
}

template <typename Char>
void JoinElements(BDS *bds, ExprCell *result, const MyArray *array) {
  JoinedText<Char> joined;
  for (uint32_t i = 0; i < array->count; ++i)
    if (array->cells[i].flags && !AppendElement(bds, &joined, array->cells[i])) return;
  uint32_t offset;
  if constexpr (sizeof(Char) == 1) offset = HeapStringCopy(bds, joined.data(), uint32_t(joined.size()));
  else offset = HeapStringCopyW(bds, joined.data(), uint32_t(joined.size()));
  if (!offset) return;
  if constexpr (sizeof(Char) == 1) result->v.text = offset;
  else result->v.wide = offset;
  result->v.flags = sizeof(Char) == 1 ? VAL_STRING : VAL_UNICODE;
}

// The array an argument holds, as the finding and sorting functions check
// it: null with err 1641 (not an array), 1637 (no live array) or 1710 (no
// dimensions).
MyArray *ArrayWithDimensions(BDS *bds, const ValueCell &cell) {
  if (!(cell.flags & VAL_ARRAY)) return Fail(bds, kMsgArrayFunctionsParameterNotArray, nullptr);
  MyArray *array = LiveArray(cell.text);
  if (!array) return Fail(bds, kMsgErrorAccessingArrayData, nullptr);
  if (!array->ndims) return Fail(bds, kMsgArrayEmpty, nullptr);
  return array;
}

// Frees the strings a comparison added to a copy of cell.
void FreeAddedStrings(BDS *bds, const ValueCell &cell, const ValueCell &copy) {
  if (copy.text && copy.text != cell.text && !(cell.flags & VAL_ARRAY)) VFree(bds, copy.text);
  if (copy.wide && copy.wide != cell.wide) VFree(bds, copy.wide);
}

// The sign of left against right as the script compares them (0 with err
// on failure); *truth is the answer of operator op.
int CompareSign(BDS *bds, int op, const ValueCell &left, const ValueCell &right, int ignore_case, int *truth) {
  ExprCell a, b;
  CopyValueCell(bds, &left, &a.v, 0, CELL_RAW | COPY_TO_EXPR);
  CopyValueCell(bds, &right, &b.v, 0, CELL_RAW | COPY_TO_EXPR);
  int sign = ApplyCompareOp(bds, op, &a, &b, 0, ignore_case);
  *truth = bds->error.err ? 0 : a.v.integer;
  FreeAddedStrings(bds, left, a.v);
  FreeAddedStrings(bds, right, b.v);
  if (bds->error.err && (!left.flags || !right.flags)) bds->error.err = kMsgUninitializedArrayElement;
  return bds->error.err ? 0 : sign;
}

// The element of a one- or two-dimension array at row and column.
inline ValueCell &Element(const MyArray *array, int32_t row, int32_t column) {
  uint32_t columns = array->ndims == 2 ? array->dims[1] : 1;
  return array->cells[uint32_t(row) * columns + uint32_t(column)];
}

void SwapCells(ValueCell *a, ValueCell *b) {
  ValueCell t = *a;
  *a = *b;
  *b = t;
}

void SwapRows(MyArray *array, int32_t a, int32_t b, uint32_t columns) {
  if (a == b) return;
  ValueCell *row_a = array->cells + uint32_t(a) * columns, *row_b = array->cells + uint32_t(b) * columns;
  for (uint32_t c = 0; c < columns; ++c) SwapCells(row_a + c, row_b + c);
}

// What a sort orders: a range of rows by the key in one column.
struct SortRun {
  MyArray *array;
  int32_t column;
  uint32_t columns;
  bool ascending;
};

// Whether the key may stay on the pivot's left ("<=" ascending, ">="
// descending) or, with right set, on its right (the other of the two). One
// comparison gives the sign both tests are read from.
bool StaysOnSide(BDS *bds, const SortRun &run, const ValueCell &key, const ValueCell &pivot, bool right) {
  int truth;
  int sign = CompareSign(bds, KW_OP_LE, key, pivot, 0, &truth);
  if (bds->error.err) return false;
  if (!run.ascending) sign = -sign;
  return right ? sign >= 0 : sign <= 0;
}

// Whether two keys hold one value in one form: an integer, a float, an
// ANSI or a UTF-16 text alone, the same bits or characters. A comparison
// reads nothing else of them, so any two such pairs compare alike.
bool SameKey(const BDS *bds, const ValueCell &a, const ValueCell &b) {
  if (a.flags != b.flags) return false;
  const uint8_t *heap = bds->heap.heap_base;
  switch (a.flags) {
    case VAL_INT: return a.integer == b.integer;
    case VAL_FLOAT: return memcmp(&a.real, &b.real, sizeof a.real) == 0;
    case VAL_STRING:
      return strcmp(reinterpret_cast<const char *>(heap + a.text), reinterpret_cast<const char *>(heap + b.text)) == 0;
    case VAL_UNICODE:
      return wcscmp(reinterpret_cast<const wchar_t *>(heap + a.wide), reinterpret_cast<const wchar_t *>(heap + b.wide)) ==
             0;
    default: return false;
  }
}

// Moves the middle row to hi as the pivot and gathers the rows whose keys
// may stand left of it below, the others above; keys equal to the pivot
// may land on either side, so equal rows end in the order this scheme
// gives. Answers the pivot's final row, -1 on a comparison error.
// *same_keys tells that every key of lo..hi is the pivot's own value
// (SameKey) and may stay on its left: then every later partition of the
// range compares alike, and the caller may finish it without comparing.
int32_t PartitionArrayRows(BDS *bds, const SortRun &run, int32_t lo, int32_t hi, bool *same_keys) {
  SwapRows(run.array, lo + (hi - lo) / 2, hi, run.columns);
  // A copy of the pivot's words: rows move bit for bit, so the texts it
  // names stay where they are.
  const ValueCell pivot = Element(run.array, hi, run.column);
  int32_t a = lo, j = hi;
  *same_keys = false;
  int32_t row = lo;
  while (row < hi && SameKey(bds, Element(run.array, row, run.column), pivot)) ++row;
  if (row == hi && lo < hi) {
    // The first comparison of the scan below, made for real: its answer
    // (and any error) is that of every comparison left in the range.
    bool left = StaysOnSide(bds, run, Element(run.array, lo, run.column), pivot, false);
    if (bds->error.err) return -1;
    if (left) {
      *same_keys = true;
      return hi;
    }
  }
  while (j > a) {
    while (a < j && StaysOnSide(bds, run, Element(run.array, a, run.column), pivot, false)) ++a;
    if (bds->error.err) return -1;
    while (j > a && StaysOnSide(bds, run, Element(run.array, j, run.column), pivot, true)) --j;
    if (bds->error.err) return -1;
    if (j <= a) break;
    SwapRows(run.array, a, j, run.columns);
    ++a;
  }
  if (a != hi) SwapRows(run.array, a, hi, run.columns);
  return a;
}

// The two parts left of and right of each pivot are sorted apart, so which
// is sorted first does not change the outcome: recursing into the smaller
// one and looping on the other keeps the depth below log2 of the rows even
// where many equal keys leave one part nearly empty.
void QuickSortArrayRows(BDS *bds, const SortRun &run, int32_t lo, int32_t hi) {
  while (lo < hi && !bds->error.err) {
    bool same_keys;
    int32_t p = PartitionArrayRows(bds, run, lo, hi, &same_keys);
    if (p < 0) return;
    if (same_keys) {
      // Rows of one key: each partition of lo..h only moves its middle row
      // to h, where it stays, and leaves lo..h-1 to the next one.
      for (int32_t h = hi - 1; h > lo; --h) SwapRows(run.array, lo + (h - lo) / 2, h, run.columns);
      return;
    }
    if (p - lo < hi - p) {
      QuickSortArrayRows(bds, run, lo, p - 1);
      lo = p + 1;
    } else {
      QuickSortArrayRows(bds, run, p + 1, hi);
      hi = p - 1;
    }
  }
}

// The row range of ArraySearch and ArraySort: negative bounds mean the
// first and the last row. false when the range lies outside the rows.
bool RowRange(const MyArray *array, int32_t *start, int32_t *end) {
  int32_t rows = int32_t(array->dims[0]);
  if (*start < 0) *start = 0;
  if (*end < 0) *end = rows - 1;
  return *start < rows && *end < rows && *end >= *start;
}

// A column that a one-dimension array (column 0 only) or a two-dimension
// array has; a negative column means 0.
bool ColumnInRange(const MyArray *array, int32_t *column) {
  if (*column < 0) *column = 0;
  return array->ndims == 1 ? *column == 0 : uint32_t(*column) < array->dims[1];
}

int SearchRows(BDS *bds, const MyArray *array, const ValueCell &value, int32_t options, int32_t column,
               int32_t start, int32_t end) {
  int ignore_case = (options & kSearchIgnoreCase) ? 1 : 0;
  int truth;
  if (!(options & kSearchBinary)) {
    for (int32_t row = start; row <= end; ++row) {
      const ValueCell &cell = Element(array, row, column);
      if (!cell.flags) continue;
      CompareSign(bds, KW_OP_EQ, cell, value, ignore_case, &truth);
      if (bds->error.err) return -1;
      if (truth) return row;
    }
    return -1;
  }
  // The rows are taken to be in ascending order in the column; empty
  // elements are compared too, and fail.
  while (start <= end) {
    int32_t mid = int32_t((int64_t(start) + end) / 2);
    int sign = CompareSign(bds, KW_OP_GT, value, Element(array, mid, column), ignore_case, &truth);
    if (bds->error.err) return -1;
    if (sign > 0) start = mid + 1;
    else if (sign < 0) end = mid - 1;
    else return mid;
  }
  return -1;
}

// Subscripts of a linear element number.
void SubscriptsOf(const MyArray *array, uint32_t index, uint32_t subs[kMaxArrayDims]) {
  for (int i = array->ndims - 1; i >= 0; --i) {
    subs[i] = index % array->dims[i];
    index /= array->dims[i];
  }
}

// A start just past the last element: every subscript at its last value but
// the last, which equals its dimension's size.
bool IsJustPastEnd(const MyArray *array, const uint32_t subs[kMaxArrayDims]) {
  int last = array->ndims - 1;
  for (int i = 0; i < last; ++i)
    if (subs[i] != array->dims[i] - 1) return false;
  return subs[last] == array->dims[last];
}

// The linear number of the first element from `from` on that equals value,
// count when there is none, or -1 after a comparison error.
int64_t LocateFrom(BDS *bds, const MyArray *array, uint32_t from, const ValueCell &value) {
  for (uint32_t i = from; i < array->count; ++i) {
    const ValueCell &cell = array->cells[i];
    if (!cell.flags) continue;
    int truth;
    CompareSign(bds, KW_OP_EQ, cell, value, 0, &truth);
    if (bds->error.err) return -1;
    if (truth) return i;
  }
  return array->count;
}

}  // namespace

void FnArrayize(BDS *bds, ExprCell *result, const char *text, const char *delimiter) {
  Arrayize<AnsiText>(bds, result, text, delimiter);
}
void FnArrayizeW(BDS *bds, ExprCell *result, const wchar_t *text, const wchar_t *delimiter) {
  Arrayize<WideText>(bds, result, text, delimiter);
}
void FnArrayFromStr(BDS *bds, ExprCell *result, const char *text) { ArrayFromStr<AnsiText>(bds, result, text); }
void FnArrayFromStrW(BDS *bds, ExprCell *result, const wchar_t *text) {
  ArrayFromStr<WideText>(bds, result, text);
}

void FnArrayToStr(BDS *bds, ExprCell *result, ExprCell *arg) {
  const ValueCell &cell = arg->v;
  if (!(cell.flags & VAL_ARRAY)) return Raise(bds, kMsgArrayFunctionsParameterNotArray);
  MyArray *array = LiveArray(cell.text);
  if (!array) return Raise(bds, kMsgErrorAccessingArrayData);
  if (!array->ndims) return Raise(bds, kMsgArrayEmpty);
  if (array->ndims > 1) return Raise(bds, kMsgArrayHasInvalidNumberDimensions);
  // The first element chooses the width of the whole text.
  if (array->cells[0].flags & VAL_STRING) JoinElements<char>(bds, result, array);
  else JoinElements<wchar_t>(bds, result, array);
}

int SwapArrayCells(BDS *bds, MyArray *array, const uint32_t first[kMaxArrayDims],
                   const uint32_t second[kMaxArrayDims]) {
  if (!array) return Fail(bds, kMsgErrorAccessingArrayData, 0);
  if (!array->ndims) return Fail(bds, kMsgArrayEmpty, 0);
  // Only the linear numbers must fall inside: single subscripts may pass
  // their dimension's size.
  uint32_t a = ArrayElementIndex(bds, array, first), b = ArrayElementIndex(bds, array, second);
  if (a >= array->count || b >= array->count) return Fail(bds, kMsgArraySubscriptOutBounds, 0);
  SwapCells(&array->cells[a], &array->cells[b]);
  return 1;
}

int FnArraySwapElements(BDS *bds, ExprCell *arg, int32_t s1, int32_t s2, int32_t s3, int32_t s4, int32_t s5,
                        int32_t t1, int32_t t2, int32_t t3, int32_t t4, int32_t t5) {
  if (!(arg->v.flags & VAL_ARRAY) || !arg->v.text) return Fail(bds, kMsgArrayEmpty, 0);
  const uint32_t first[kMaxArrayDims] = {uint32_t(s1), uint32_t(s2), uint32_t(s3), uint32_t(s4), uint32_t(s5)};
  const uint32_t second[kMaxArrayDims] = {uint32_t(t1), uint32_t(t2), uint32_t(t3), uint32_t(t4), uint32_t(t5)};
  if (!SwapArrayCells(bds, LiveArray(arg->v.text), first, second)) return 0;
  return UpdateVarOfChangedArray(bds, arg);
}

int CompareArrayCells(BDS *bds, int op, const ValueCell *left, const ValueCell *right, int ignore_case) {
  int truth;
  CompareSign(bds, op, *left, *right, ignore_case, &truth);
  return bds->error.err ? 0 : truth;
}

void FnArrayLocate(BDS *bds, ExprCell *result, ExprCell *arg, ExprCell *value, int32_t s1, int32_t s2,
                   int32_t s3, int32_t s4, int32_t s5, int given) {
  uint16_t pending = bds->error.err;
  bds->error.err = 0;
  MyArray *array = ArrayWithDimensions(bds, arg->v);
  if (!array) return;
  int nsubs = given - 2;
  if (nsubs > array->ndims) return Raise(bds, kMsgArrayHasInvalidNumberDimensions);
  if (value->v.flags & VAL_ARRAY) return Raise(bds, kMsgArrayVariableMustIncludeDimensions);
  const int32_t given_subs[kMaxArrayDims] = {s1, s2, s3, s4, s5};
  uint32_t subs[kMaxArrayDims] = {};
  for (int k = 0; k < nsubs; ++k) subs[k] = uint32_t(given_subs[k]);
  uint32_t from = ArrayElementIndex(bds, array, subs);
  if (from >= array->count && !IsJustPastEnd(array, subs)) return Raise(bds, kMsgArraySubscriptOutBounds);

  int64_t match = LocateFrom(bds, array, from, value->v);
  if (match < 0) return;
  int ndims = array->ndims;
  uint32_t found[kMaxArrayDims] = {};
  if (match < array->count) SubscriptsOf(array, uint32_t(match), found);
  // The answer is made after the search: it cannot be the array searched.
  if (CreateMyArray(bds, &result->v, ndims, 0, 0, 0, 0, 0, 1) < 0) return;
  MyArray *answer = LiveArray(result->v.text);
  for (int k = 0; k < ndims; ++k) {
    answer->cells[k].integer = match < array->count ? int32_t(found[k]) : -1;
    answer->cells[k].flags = VAL_INT;
  }
  bds->error.err = pending;
}

int FnArraySearch(BDS *bds, ExprCell *arg, ExprCell *value, int32_t options, int32_t column, int32_t start,
                  int32_t end) {
  uint16_t pending = bds->error.err;
  bds->error.err = 0;
  MyArray *array = ArrayWithDimensions(bds, arg->v);
  if (!array) return -1;
  if (array->ndims > 2) return Fail(bds, kMsgArrayHasInvalidNumberDimensions, -1);
  if (value->v.flags & VAL_ARRAY) return Fail(bds, kMsgArrayVariableMustIncludeDimensions, -1);
  if (options & ~(kSearchBinary | kSearchIgnoreCase)) return Fail(bds, kMsgArraySearchInvalidSearchOption, -1);
  if (!ColumnInRange(array, &column)) return Fail(bds, kMsgArraySearchSearchColumnOutRange, -1);
  if (!RowRange(array, &start, &end)) return Fail(bds, kMsgArraySearchInvalidSearchSubscriptRange, -1);
  const ValueCell sought = value->v;
  int row = SearchRows(bds, array, sought, options, column, start, end);
  if (!bds->error.err) bds->error.err = pending;
  return row;
}

int FnArraySort(BDS *bds, ExprCell *arg, int32_t order, int32_t column, int32_t start, int32_t end) {
  uint16_t pending = bds->error.err;
  bds->error.err = 0;
  MyArray *array = ArrayWithDimensions(bds, arg->v);
  if (!array) return 0;
  if (array->ndims > 2) return Fail(bds, kMsgArrayHasInvalidNumberDimensions, 0);
  if (order != kSortAscending && order != kSortDescending) return Fail(bds, kMsgArraySortInvalidSortOption, 0);
  if (!ColumnInRange(array, &column)) return Fail(bds, kMsgArraySortSortColumnOutRange, 0);
  if (!RowRange(array, &start, &end)) return Fail(bds, kMsgArraySortInvalidSortSubscriptRange, 0);
  SortRun run{array, column, array->ndims == 2 ? array->dims[1] : 1, order == kSortAscending};
  QuickSortArrayRows(bds, run, start, end);
  if (bds->error.err || !UpdateVarOfChangedArray(bds, arg)) return 0;
  bds->error.err = pending;
  return 1;
}
