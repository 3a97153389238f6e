// Array files: the buffered line reader, the two-pass readers and the
// writers. Fields are split by the CSV scanner of the item functions, so
// the counting pass and the filling pass always agree on quoting.
#include "lib/values/array_files.h"
#include <windows.h>
#include <cstdio>
#include <cstring>
#include "engine/core/heap.h"
#include "engine/core/value_cell.h"
#include "engine/errors/error_info.h"
#include "engine/errors/message_ids.h"
#include "engine/errors/messages.h"
#include "lib/files/file_io.h"
#include "lib/files/global_block.h"
#include "engine/core/arrays.h"
#include "lib/values/csv_scan.h"
#include "lib/values/text_walk.h"

namespace {

// Loads text files into arrays, one element per line or one row per CSV line, and writes arrays
// back out. Loading reads the file twice: CountPass finds the dimensions, the array is created at
// its final size, and a second reader fills it. Both passes use the same reader settings, so they
// count lines alike as long as the file does not change between them. Writing goes through
// WriterArray, which checks the array and opens the file, and Writer, whose byte total becomes the
// result. Errors travel in bds->error.err, which the loops and the final returns test.
constexpr int32_t kMaxDimension = 2147483647;

// One pass over a file by lines (LF ends a line, CR is dropped). A line
// must stay shorter than the buffer size B.
struct ArrayFileReader {
  // INVALID_HANDLE_VALUE marks a reader without a file, which lets CloseArrayFileReader run on a
  // fresh or already closed one.
  HANDLE file = INVALID_HANDLE_VALUE;
  // raw holds the block last read from the file, line the text assembled from it. They are
  // separate because a line may span several blocks.
  GlobalBlock raw, line;
  // size is the capacity, have the number of bytes in raw, and at the next unread byte.
  DWORD size = 0, have = 0, at = 0;
  // Stands in for NUL bytes when they are allowed; 0 drops them instead.
  char replacement = 0;
  bool nul_allowed = false;
  DWORD length = 0;  // of the line read last
};

void CloseArrayFileReader(ArrayFileReader *r) {
  r->raw.Free();
  r->line.Free();
  if (r->file != INVALID_HANDLE_VALUE) CloseHandle(r->file);
  r->file = INVALID_HANDLE_VALUE;
}

// Starts by closing any earlier use, so a reader can be opened again without leaking. After a
// failure nothing stays open or allocated. The returns use the comma operator: the error is set
// first, then 0 is the result.
int OpenArrayFileReader(BDS *bds, ArrayFileReader *r, const char *name, char replacement, bool nul_allowed) {
  CloseArrayFileReader(r);
  r->have = r->at = r->length = 0;
  r->file = OpenForReading(bds, name);
  if (r->file == INVALID_HANDLE_VALUE) return bds->error.err = kMsgErrorOpeningFile, 0;
  r->size = DWORD(bds->settings.read_buffer_size > 0 ? bds->settings.read_buffer_size : ReadBufferSize(bds, r->file));
  r->replacement = replacement;
  r->nul_allowed = nul_allowed;
  if (!r->raw.Take(r->size + 1) || !r->line.Take(r->size + 1)) {
    CloseArrayFileReader(r);
    return bds->error.err = kMsgUnableAllocateLockMemory, 0;
  }
  return 1;
}

// 1 a line is in r->line, 0 the end of the file, -1 an error (err set).
int ReadArrayFileLine(BDS *bds, ArrayFileReader *r) {
  DWORD n = 0;
  char *line = r->line.bytes();
  // With a size of 4, "abc" is accepted but "abcd" fills the buffer, ends the loop and is refused
  // below, even if LF comes next. Dropped CR and NUL bytes do not count.
  while (n < r->size) {
    if (r->at == r->have) {
      DWORD got = 0;
      if (!ReadFile(r->file, r->raw.bytes(), r->size, &got, nullptr)) return bds->error.err = kMsgErrorReadingFile, -1;
      // End of file with text already gathered still yields a last line without LF. "a\nb" gives
      // two lines, while "a\n" gives one, not an extra empty one.
      if (!got) {
        if (!n) return 0;
        break;
      }
      r->have = got, r->at = 0;
    }
    char c = r->raw.bytes()[r->at++];
    if (c == '\n') break;
    // CR is dropped anywhere, so a file with CR alone as its line end reads as one line.
    if (c == '\r') continue;
    if (!c) {
      if (!r->nul_allowed) return bds->error.err = kMsgFileContainsNULLCharacterS, -1;
      if (!r->replacement) continue;
      c = r->replacement;
    }
    line[n++] = c;
  }
  if (n >= r->size) return bds->error.err = kMsgFileReadLineTooLong, -1;
  line[n] = 0;
  r->length = n;
  return 1;
}

// Exactly one byte, and none that already has a meaning in the format: blank, quote or line end.
bool ValidDelimiter(const char *d) {
  return d && d[0] && !d[1] && d[0] != ' ' && d[0] != '"' && d[0] != '\n' && d[0] != '\r';
}

// Overwrites the cell without releasing what it held, so it is meant for cells of a newly created
// array.
bool StoreLine(BDS *bds, ValueCell *cell, const char *text, uint32_t length) {
  uint32_t offset = HeapStringCopy(bds, text, length);
  if (!offset) return false;
  cell->text = offset;
  cell->flags = VAL_STRING;
  return true;
}

// Fields of one line by the item functions' rules: 0 for an empty line,
// -1 for an invalid one.
int32_t CountCsvFields(const char *line, const CsvRules<char> &rules) {
  int32_t fields = 0;
  CsvWalk outcome = WalkCsv(AnsiWalk::System(), line, rules, [&](int32_t number, const char *, const char *) {
    fields = number;
    return true;
  });
  if (outcome == CsvWalk::kInvalid) return -1;
  // An empty line counts as 0 fields whatever the scanner reported, so blank lines alone do not
  // create a column.
  return *line ? fields : 0;
}

// Runs the pass that counts lines (and fields): false with the error and
// its line reported.
template <class PerLine>
bool CountPass(BDS *bds, const char *file, char replacement, bool nul_allowed, int32_t *lines, PerLine per_line) {
  ArrayFileReader r;
  if (!OpenArrayFileReader(bds, &r, file, replacement, nul_allowed)) return false;
  int got;
  *lines = 0;
  while ((got = ReadArrayFileLine(bds, &r)) == 1) {
    // Tested before the increment, so the 32-bit count cannot overflow.
    if (*lines == kMaxDimension) {
      CloseArrayFileReader(&r);
      return bds->error.err = kMsgArrayDimensionWouldLargerThan2147483647, false;
    }
    ++*lines;
    // per_line must set the error itself before it answers false. The line is already counted, so
    // *lines is its number starting from 1.
    if (!per_line(r.line.bytes())) {
      CloseArrayFileReader(&r);
      ReportCsvDataError(bds, *lines);
      return false;
    }
  }
  CloseArrayFileReader(&r);
  if (got < 0) {
    // The line that was too long has not been counted yet, hence + 1. Other read errors are
    // reported without a line number.
    if (bds->error.err == kMsgFileReadLineTooLong) ReportCsvDataError(bds, *lines + 1);
    return false;
  }
  return true;
}

MyArray *ArrayOf(ExprCell *cell) {
  if (!cell || !(cell->v.flags & VAL_ARRAY)) return nullptr;
  return LiveArray(cell->v.text);
}

const char *LineEnd(BDS *bds) {
  switch (bds->settings.line_terminator) {
    case 1: return "\r\n";
    case 2: return "\n";
    case 3: return "\r";
    case 4: return "\t";
    // Any other setting writes no separator, so the elements or rows run together.
    default: return "";
  }
}

// Writes bytes and counts them: false with 1802.
struct Writer {
  BDS *bds;
  HANDLE file;
  int32_t total = 0;
  bool Put(const char *data, size_t n) {
    DWORD written = 0;
    // A short write counts as a failure too. Empty data skips WriteFile altogether, and total
    // grows only after success.
    if (n && (!WriteFile(file, data, DWORD(n), &written, nullptr) || written != n))
      return bds->error.err = kMsgErrorWritingFile, false;
    total += int32_t(n);
    return true;
  }
  bool Put(const char *text) { return Put(text, strlen(text)); }
};

// The text of an element: an ANSI string as it is, anything else converted
// on a copy (the copy's new text is released by the caller through *made).
// null with 3056.
const char *ElementText(BDS *bds, const ValueCell &cell, uint32_t *made) {
  *made = 0;
  // Offset 0 stands for an empty string. *made stays 0 on this path, so the caller does not free
  // text that belongs to the array.
  if (cell.flags & VAL_STRING) return cell.text ? reinterpret_cast<const char *>(bds->heap.heap_base + cell.text) : "";
  ValueCell copy = cell;
  if (!CellToString(bds, &copy) || !(copy.flags & VAL_STRING)) {
    bds->error.err = kMsgVariableCouldNotConvertedString;
    return nullptr;
  }
  *made = copy.text;
  return copy.text ? reinterpret_cast<const char *>(bds->heap.heap_base + copy.text) : "";
}

// Opens the target of a writer after the array checks: null with the error.
MyArray *WriterArray(BDS *bds, ExprCell *cell, uint32_t dims, HANDLE *file, const char *name) {
  MyArray *array = ArrayOf(cell);
  if (!array) return bds->error.err = kMsgErrorAccessingArrayData, nullptr;
  // Checked before the file is opened, because CREATE_ALWAYS empties an existing file. An array
  // with 0 dimensions is accepted and produces an empty file.
  if (array->ndims != 0 && array->ndims != dims) return bds->error.err = kMsgArrayHasInvalidNumberDimensions, nullptr;
  *file = OpenForWriting(bds, name, CREATE_ALWAYS);
  if (*file == INVALID_HANDLE_VALUE) return bds->error.err = kMsgErrorOpeningFile, nullptr;
  if (array->ndims && !array->cells) {
    // The caller returns on null without touching the handle, so it has to be closed here.
    CloseHandle(*file);
    return bds->error.err = kMsgErrorAccessingArrayData, nullptr;
  }
  return array;
}

}  // namespace

void ReportCsvDataError(BDS *bds, int32_t line) {
  char format[256], text[300];
  // The loaded message is used as a format string and must therefore contain exactly one integer
  // conversion for the line number.
  if (!LoadMyString(bds, nullptr, kMsgInvalidDataFoundNearLineD, format, sizeof format))
    snprintf(format, sizeof format, "%s", "Invalid data found at or near line %d");
  snprintf(text, sizeof text, format, int(line));
  StoreErrorInfo(bds, text);
}

int FnArrayFileGet(BDS *bds, ExprCell *result, const char *file, const char *null_char, int32_t extra) {
  if (null_char && strlen(null_char) > 1) return bds->error.err = kMsgInvalidNullChar, 0;
  // A null or empty null_char both give 0, which makes the reader drop NUL bytes.
  char replacement = null_char ? null_char[0] : 0;
  if (extra < 0) extra = 0;
  int32_t lines = 0;
  if (!CountPass(bds, file, replacement, true, &lines, [](const char *) { return true; })) return 0;
  // Added in 64 bits, because lines + extra could overflow int32_t.
  if (int64_t(lines) + extra > kMaxDimension) return bds->error.err = kMsgArrayDimensionWouldLargerThan2147483647, 0;
  if (CreateMyArray(bds, &result->v, lines + extra, 0, 0, 0, 0, 0, 1) < 0) return 0;
  if (!lines) return 1;
  MyArray *array = LiveArray(result->v.text);
  if (!array || !array->cells) return bds->error.err = kMsgErrorAccessingArrayData, 0;
  ArrayFileReader r;
  if (!OpenArrayFileReader(bds, &r, file, replacement, true)) return 0;
  // Bounded by the counted lines, so a file that has grown since the first pass cannot write past
  // the array. One that has shrunk leaves the remaining elements as created.
  for (int32_t i = 0; i < lines; ++i) {
    int got = ReadArrayFileLine(bds, &r);
    if (got == 0) break;
    if (got < 0) {
      CloseArrayFileReader(&r);
      if (bds->error.err == kMsgFileReadLineTooLong) ReportCsvDataError(bds, i + 1);
      return 0;
    }
    if (!StoreLine(bds, &array->cells[i], r.line.bytes(), r.length)) break;
  }
  CloseArrayFileReader(&r);
  return bds->error.err ? 0 : 1;
}

int FnArrayFileGetCsv(BDS *bds, ExprCell *result, const char *file, int32_t options, const char *delimiter,
                      int32_t extra_rows, int32_t extra_columns) {
  if (!ValidDelimiter(delimiter)) return bds->error.err = kMsgInvalidDelimiter, 0;
  CsvRules<char> rules{delimiter[0]};
  if (extra_rows < 0) extra_rows = 0;
  if (extra_columns < 0) extra_columns = 0;
  int32_t rows = 0, columns = 0;
  bool ok = CountPass(bds, file, 0, false, &rows, [&](const char *line) {
    int32_t fields = CountCsvFields(line, rules);
    if (fields < 0) return bds->error.err = kMsgFileContainsInvalidCSVLineS, false;
    // The widest line sets the number of columns for all rows.
    if (fields > columns) columns = fields;
    return true;
  });
  if (!ok) return 0;
  if (int64_t(rows) + extra_rows > kMaxDimension || int64_t(columns) + extra_columns > kMaxDimension)
    return bds->error.err = kMsgArrayDimensionWouldLargerThan2147483647, 0;
  int32_t d1 = rows + extra_rows, d2 = columns + extra_columns;
  // Three blank lines and no extra columns give 3 rows by 0 columns; such a result becomes an
  // empty array of one dimension.
  if (!d1 || !d2) {
    if (CreateMyArray(bds, &result->v, 0, 0, 0, 0, 0, 0, 1) < 0) return 0;
    return 1;
  }
  if (CreateMyArray(bds, &result->v, d1, d2, 0, 0, 0, 0, 2) < 0) return 0;
  if (!rows) return 1;
  MyArray *array = LiveArray(result->v.text);
  if (!array || !array->cells) return bds->error.err = kMsgErrorAccessingArrayData, 0;
  ArrayFileReader r;
  if (!OpenArrayFileReader(bds, &r, file, 0, false)) return 0;
  GlobalBlock field;
  // A field is part of one line, and a line has fewer than r.size bytes.
  if (!field.Take(r.size + 1)) {
    CloseArrayFileReader(&r);
    return bds->error.err = kMsgUnableAllocateLockMemory, 0;
  }
  bool keep_blanks = (options & 1) != 0;
  int32_t row = 0;
  for (; row < rows && !bds->error.err; ++row) {
    int got = ReadArrayFileLine(bds, &r);
    if (got == 0) break;
    if (got < 0) {
      if (bds->error.err == kMsgFileReadLineTooLong) ReportCsvDataError(bds, row + 1);
      break;
    }
    // Rows lie one after another, each d2 cells wide with the extra columns included. With 3 data
    // columns and 2 extra, row 2 starts at cell 10.
    ValueCell *cells = array->cells + size_t(row) * uint32_t(d2);
    int32_t filled = 0;
    CsvWalk outcome = WalkCsv(AnsiWalk::System(), r.line.bytes(), rules, [&](int32_t number, const char *b, const char *e) {
      // Field numbers start at 1. More fields than counted can only come from a file changed since
      // the first pass; stopping keeps the write inside the row.
      if (number > columns) return false;
      size_t n = UnquoteCsvField(AnsiWalk::System(), b, e, keep_blanks, rules, field.bytes());
      if (!StoreLine(bds, &cells[number - 1], field.bytes(), uint32_t(n))) return false;
      filled = number;
      return true;
    });
    if (outcome == CsvWalk::kInvalid) {
      bds->error.err = kMsgFileContainsInvalidCSVLineS;
      ReportCsvDataError(bds, row + 1);
      break;
    }
    // A short row is padded with empty strings up to the counted width: with 4 columns, "a,b"
    // fills cells 2 and 3. Extra columns are left as created.
    for (int32_t c = filled; c < columns && !bds->error.err; ++c) StoreLine(bds, &cells[c], "", 0);
  }
  // The loop leaves by break rather than return so that the buffer and the reader are released on
  // errors too.
  field.Free();
  CloseArrayFileReader(&r);
  return bds->error.err ? 0 : 1;
}

int FnArrayFilePut(BDS *bds, const char *file, ExprCell *cell, int32_t write_empty) {
  HANDLE handle;
  MyArray *array = WriterArray(bds, cell, 1, &handle, file);
  if (!array) return 0;
  Writer out{bds, handle};
  const char *end = LineEnd(bds);
  for (uint32_t i = 0; array->ndims && i < array->count; ++i) {
    const ValueCell &element = array->cells[i];
    // Flags of 0 mark an element without a value. With write_empty it still produces its line end.
    if (!element.flags && !write_empty) continue;
    if (element.flags) {
      uint32_t made;
      const char *text = ElementText(bds, element, &made);
      if (!text) break;
      bool ok = out.Put(text);
      // Released before ok is tested, so a failed write does not leak the converted text.
      if (made) VFree(bds, made);
      if (!ok) break;
    }
    if (!out.Put(end)) break;
  }
  CloseHandle(handle);
  // The byte count includes line ends. An empty output also returns 0, so only the error field
  // tells it from a failure.
  return bds->error.err ? 0 : out.total;
}

int FnArrayFilePutCsv(BDS *bds, const char *file, ExprCell *cell, const char *delimiter, int32_t write_empty_rows,
                      int32_t options) {
  if (!ValidDelimiter(delimiter)) return bds->error.err = kMsgInvalidDelimiter, 0;
  HANDLE handle;
  MyArray *array = WriterArray(bds, cell, 2, &handle, file);
  if (!array) return 0;
  Writer out{bds, handle};
  bool quoting = !(options & 2);
  // With quoting, a separator closes one field and opens the next; the row's outer quotes are
  // written separately. Cells a and b with a comma go out as ", a, ",", b, " and form "a","b".
  // Without quoting, only the middle byte is used.
  char separator[4] = {'"', delimiter[0], '"', 0};
  const char *sep = quoting ? separator : separator + 1;
  size_t sep_n = quoting ? 3 : 1;
  const char *end = LineEnd(bds);
  uint32_t rows = array->ndims ? array->dims[0] : 0, columns = array->ndims ? array->dims[1] : 0;
  for (uint32_t row = 0; row < rows && !bds->error.err; ++row) {
    const ValueCell *cells = array->cells + size_t(row) * columns;
    bool all_empty = true;
    for (uint32_t c = 0; c < columns && all_empty; ++c) all_empty = cells[c].flags == 0;
    if (all_empty && !write_empty_rows) continue;
    if (quoting && !out.Put("\"", 1)) break;
    for (uint32_t c = 0; c < columns && !bds->error.err; ++c) {
      if (cells[c].flags) {
        uint32_t made;
        const char *text = ElementText(bds, cells[c], &made);
        if (!text) break;
        bool ok = true;
        if (quoting) {
          // Each double quote of the text is written twice.
          for (const char *p = text; *p && ok;) {
            // Writes up to and including the quote found, then one more quote. The text a"b goes
            // out as a", then ", then b, which gives a""b.
            const char *q = strchr(p, '"');
            size_t n = q ? size_t(q - p) + 1 : strlen(p);
            ok = out.Put(p, n) && (!q || out.Put("\"", 1));
            p += n;
          }
        } else {
          ok = out.Put(text);
        }
        if (made) VFree(bds, made);
        if (!ok) break;
      }
      // Written after empty cells as well, so later cells keep their column.
      if (c + 1 < columns && !out.Put(sep, sep_n)) break;
    }
    // The breaks above leave only the column loop; this one stops the rows before a closing quote
    // is added to a failed row.
    if (bds->error.err) break;
    if (quoting && !out.Put("\"", 1)) break;
    // The result is not tested here because a failure sets the error that the row loop checks.
    out.Put(end);
  }
  CloseHandle(handle);
  return bds->error.err ? 0 : out.total;
}
