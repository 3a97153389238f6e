// Name parts, listings and information arrays, each written once over the
// ANSI and wide widths.
#include "lib/files/file_listings.h"
#include <cstring>
#include "engine/core/host_call.h"
#include "engine/core/number_text.h"
#include "engine/core/result_cell.h"
#include "engine/core/value_cell.h"
#include "engine/errors/message_ids.h"
#include "engine/lex/keyword_ids.h"
#include "engine/lex/keyword_table.h"
#include "engine/lex/tokenizer.h"
#include "lib/files/file_lists.h"
#include "lib/files/file_paths.h"
#include "lib/files/fs_text.h"
#include "lib/files/whole_files.h"
#include "engine/core/arrays.h"

namespace {

using fs::Len;

// Copying with this size cuts a longer list, possibly in the middle of a mask.
constexpr int kMaskListChars = 280;      // the listings take 279 characters of the list
constexpr int kArrayMaskChars = 2050;    // the arrays take pieces of 2049
constexpr uint32_t kTextStart = 32768;   // listing text capacity to begin with
// The text block is always reserved this much larger than the capacity the listing counts with, so
// the final terminator fits too.
constexpr uint32_t kTextSlack = 300;     // one name and prefix always fit beyond it
constexpr uint32_t kBigStep = 1048576;
constexpr uint32_t kEntriesStart = 100;
constexpr uint32_t kEntriesBigStep = 32000;

// These overloads let the templates below call one name and have the width chosen by the argument
// type.
inline void Split(const char *p, char *d, char *dir, char *b, char *e) { SplitPath(p, d, dir, b, e); }
inline void Split(const wchar_t *p, wchar_t *d, wchar_t *dir, wchar_t *b, wchar_t *e) { SplitPathW(p, d, dir, b, e); }
inline int NameResult(BDS *bds, ExprCell *r, const char *t) { return SetTextResult(bds, r, t); }
inline int NameResult(BDS *bds, ExprCell *r, const wchar_t *t) { return SetWideResult(bds, r, t, uint32_t(Len(t))); }

template <class C>
int FnFileNamePartsT(BDS *bds, ExprCell *result, const C *name, int keyword, int32_t dot) {
  C drive[kSplitDriveChars], dir[kSplitPartChars], base[kSplitPartChars], ext[kSplitPartChars];
  Split(name ? name : FS_TEXT(C, ""), drive, dir, base, ext);
  C out[2 * kSplitPartChars + 8];
  out[0] = 0;
  if (keyword == KW_FILEBASENAME) {
    fs::Copy(bds, out, base, 2 * kSplitPartChars + 8);
    // The extension comes without its dot, so the dot is put back here: "a" and "txt" give
    // "a.txt". Without an extension "readme" stays as it is, or becomes "readme." when dot is not
    // 0.
    if (*ext || dot) fs::Append(bds, out, FS_TEXT(C, "."), 2 * kSplitPartChars + 8);
    fs::Append(bds, out, ext, 2 * kSplitPartChars + 8);
  } else if (keyword == KW_FILEEXTENSION) {
    fs::Copy(bds, out, ext, 2 * kSplitPartChars + 8);
  } else if (keyword == KW_FILEPATH) {
    fs::Copy(bds, out, drive, 2 * kSplitPartChars + 8);
    fs::Append(bds, out, dir, 2 * kSplitPartChars + 8);
  } else {
    // Every other keyword gives the name without its extension.
    fs::Copy(bds, out, base, 2 * kSplitPartChars + 8);
  }
  return NameResult(bds, result, out);
}

// A movable global block of T, grown on demand; every failure is 3397.
template <class T>
struct GrowingBlock {
  HGLOBAL handle = nullptr;
  T *data = nullptr;
  uint32_t capacity = 0;
  ~GrowingBlock() { Release(); }
  // Can be called on an empty block. The destructor relies on it, so each early return in the
  // functions below frees its blocks.
  void Release() {
    if (data) GlobalUnlock(handle);
    if (handle) GlobalFree(handle);
    handle = nullptr, data = nullptr, capacity = 0;
  }
  // Grows to exactly count elements; the callers choose the steps. The block may move, so a
  // pointer taken from data before the call must not be used after it.
  bool Reserve(uint32_t count) {
    if (count <= capacity) return true;
    if (data) GlobalUnlock(handle), data = nullptr;
    HGLOBAL grown = handle ? GlobalReAlloc(handle, SIZE_T(count) * sizeof(T), GMEM_MOVEABLE)
                           : GlobalAlloc(GMEM_MOVEABLE, SIZE_T(count) * sizeof(T));
    // When GlobalReAlloc fails, the old block still exists. Its handle is kept and locked again,
    // so the contents survive and Release can free it.
    if (grown) handle = grown;
    if (handle) data = static_cast<T *>(GlobalLock(handle));
    if (!grown || !data) return false;
    capacity = count;
    return true;
  }
  GrowingBlock() = default;
  // A copy would free the same handle a second time.
  GrowingBlock(const GrowingBlock &) = delete;
  GrowingBlock &operator=(const GrowingBlock &) = delete;
};

// Whether a piece of a mask list ends here.
template <class C>
bool IsMaskDelimiter(BDS *bds, C c) {
  // Tab and "|" always separate masks; the script's own delimiter is added to them when it is not
  // 0.
  C own = sizeof(C) == 1 ? C(bds->settings.file_delim) : C(bds->settings.file_delim_w);
  return c == '\t' || c == '|' || (own && c == own);
}

// Calls fn(mask) for each non-empty piece of the list (at most size - 1
// units each); stops when it answers false.
template <class C, class Fn>
bool ForEachMask(BDS *bds, const C *list, int size, Fn fn) {
  // The size passed in must not be more than kArrayMaskChars, the room in this array.
  C mask[kArrayMaskChars];
  const C *p = list;
  while (*p) {
    int n = 0;
    while (*p && !IsMaskDelimiter(bds, *p)) {
      // Moves by whole characters and copies all their units, so the second byte of a double-byte
      // character is not mistaken for a delimiter. Units beyond size - 1 are dropped while the
      // scan goes on to the next delimiter.
      const C *next = fs::Next(p);
      for (; p < next; ++p)
        if (n < size - 1) mask[n++] = *p;
    }
    mask[n] = 0;
    if (*p) ++p;
    // Empty pieces are passed over, so "*.txt||*.doc" calls fn twice.
    if (n && !fn(static_cast<const C *>(mask))) return false;
  }
  return true;
}

// The prefix of full names of a mask's entries: the full form of its
// directory part (or the current directory) with a final "\"; empty when
// none can be had.
template <class C>
void MaskPrefix(BDS *bds, const C *mask, C *prefix) {
  C dir[fs::kPathChars];
  // cut ends up just behind the last slash or the drive's colon: 7 for "C:\dir\*.txt", which
  // leaves "C:\dir\", and 2 for "C:*.txt". A colon counts only as the second character.
  int cut = 0, i = 0;
  for (const C *p = mask; *p; p = fs::Next(p)) {
    i = int(p - mask);
    if (fs::IsSlash(*p) || (*p == ':' && i == 1)) cut = int(fs::Next(p) - mask);
  }
  prefix[0] = 0;
  if (cut && cut < fs::kPathChars) {
    memcpy(dir, mask, cut * sizeof(C));
    dir[cut] = 0;
    if (sizeof(C) == 1) FullPathName(bds, reinterpret_cast<const char *>(dir), reinterpret_cast<char *>(prefix), 260);
    else FullPathNameW(bds, reinterpret_cast<const wchar_t *>(dir), reinterpret_cast<wchar_t *>(prefix), 260);
  } else {
    fs::CurDir(260, prefix);
  }
  // A root such as "C:\" already ends in a slash and must not get another. An empty prefix stays
  // empty, which tells the caller that there is none.
  if (prefix[0] && !fs::EndsWithSlash(prefix)) fs::Append(bds, prefix, FS_TEXT(C, "\\"), fs::kPathChars);
}

inline int MatchAllOf(BDS *bds, const char *m) { return IsMatchAllMask(bds, m); }
inline int MatchAllOf(BDS *bds, const wchar_t *m) { return IsMatchAllMaskW(bds, m); }
inline int Passes(BDS *bds, const char *n, const char *m) { return MatchFileMask(bds, n, m); }
inline int Passes(BDS *bds, const wchar_t *n, const wchar_t *m) { return MatchFileMaskW(bds, n, m); }

template <class C>
bool IsDotEntry(const C *n) {
  // Only "." and ".." match; a name such as ".git" is an ordinary entry.
  return n[0] == '.' && (!n[1] || (n[1] == '.' && !n[2]));
}

// Calls keep(entry) for every entry of the mask's directory search that the
// listing rules keep: the kind asked for, hidden and system entries only
// when IntControl 5 shows them, and the mask test unless it takes all.
template <class C, class Keep>
bool ForEachKeptEntry(BDS *bds, const C *mask, int directories, Keep keep) {
  // The system's search can also match short 8.3 names, so "*.htm" may bring up "page.html". The
  // mask test therefore looks at the long name again, unless the mask takes everything or the mode
  // turns the test off.
  bool all = MatchAllOf(bds, mask) || bds->settings.mask_match_mode == 1;
  fs::FindData<C> entry;
  HANDLE search = fs::FindFirst(mask, &entry);
  // A mask that finds nothing is no failure; the caller goes on with the next one.
  if (search == INVALID_HANDLE_VALUE) return true;
  bool go_on = true;
  do {
    bool dir = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // In this do loop continue jumps to the condition, so a skipped entry still moves the search
    // on.
    if (directories ? (!dir || IsDotEntry(entry.cFileName)) : dir) continue;
    if (!bds->settings.show_hidden_files && (entry.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)))
      continue;
    if (!all && !Passes(bds, entry.cFileName, mask)) continue;
    // A refusal by keep ends the loop but not the function, so the search handle is closed on this
    // way too.
    if (!keep(entry)) go_on = false;
  } while (go_on && fs::FindNext(search, &entry));
  FindClose(search);
  return go_on;
}

// The host's answer to an empty list: its function "itemizenull" (or
// "itemizenull2" for full names). 1 when the host has one (the result is
// then its answer as wide text), 0 when it has none.
int AskHost(BDS *bds, ExprCell *result, int directories, int with_path) {
  const char *want = with_path ? "itemizenull2" : "itemizenull";
  auto *entry = static_cast<const KeywordEntry *>(bds->host.host_keyword_table);
  // The position in the table is also the number by which the function is called. An entry with a
  // name length of 0 ends the table.
  int k = 0;
  for (; entry && entry[k].name_len; ++k)
    if (!strncmp(entry[k].name, want, sizeof entry[k].name)) break;
  if (!entry || !entry[k].name_len) return 0;
  ArgFrame frame{};
  // A failure answers 1 as well, meaning that the matter is settled; the caller then looks at the
  // error number to tell it from success.
  if (!SetTextResult(bds, &frame.arg[1], directories ? "1" : "0")) return 1;
  CallHostFunctionByNumber(bds, k, result, &frame, 1);
  if (bds->error.err) return 1;
  if (result->v.flags & VAL_UNICODE) return 1;
  if (result->v.flags & VAL_STRING) {
    // The error number is 0 at this point, so putting it back drops any error the conversion may
    // set.
    uint16_t saved = bds->error.err;
    CellToUnicode(bds, &result->v);
    bds->error.err = saved;
    result->v.flags = VAL_UNICODE;
    return 1;
  }
  // Any other answer is no selection: an empty wide text.
  SetWideResult(bds, result, L"", 0);
  return 1;
}

// Converts the listing text to the wide result.
inline int ListingResult(BDS *bds, ExprCell *result, const wchar_t *text, uint32_t n) {
  return SetWideResult(bds, result, text, n);
}
int ListingResult(BDS *bds, ExprCell *result, const char *text, uint32_t n) {
  // MultiByteToWideChar fails for a count of 0, so an empty listing is stored directly.
  if (!n) return SetWideResult(bds, result, L"", 0);
  int units = MultiByteToWideChar(bds->settings.code_page, 0, text, int(n), nullptr, 0);
  GrowingBlock<wchar_t> wide;
  if (units <= 0 || !wide.Reserve(uint32_t(units) + 1)) return bds->error.err = kMsgListItemizationCouldNotAllocateGlobal, 0;
  MultiByteToWideChar(bds->settings.code_page, 0, text, int(n), wide.data, units);
  return SetWideResult(bds, result, wide.data, uint32_t(units));
}

template <class C>
int FnFileItemizeT(BDS *bds, ExprCell *result, int directories, const C *masks, int with_path) {
  C list[kMaskListChars];
  fs::Copy(bds, list, masks, kMaskListChars);
  // If the host has no such function, the work goes on with an empty list: no mask is tried and
  // the result is an empty text.
  if (!list[0] && AskHost(bds, result, directories, with_path)) return bds->error.err ? 0 : 1;
  GrowingBlock<C> text;
  uint32_t capacity = kTextStart, n = 0;
  if (!text.Reserve(capacity + kTextSlack)) return bds->error.err = kMsgListItemizationCouldNotAllocateGlobal, 0;
  C delim = sizeof(C) == 1 ? C(bds->settings.file_delim) : C(bds->settings.file_delim_w);
  if (!delim) delim = '\t';
  bool full = with_path != 0, failed = false;
  ForEachMask(bds, static_cast<const C *>(list), kMaskListChars, [&](const C *mask) {
    C prefix[fs::kPathChars];
    prefix[0] = 0;
    // Once no prefix can be had for a mask, full is switched off and the rest of the list gives
    // bare names.
    if (full) {
      MaskPrefix(bds, mask, prefix);
      if (!prefix[0]) full = false;
    }
    return ForEachKeptEntry(bds, mask, directories, [&](const fs::FindData<C> &entry) {
      // The 1 is for the delimiter that follows each name. The capacity doubles from 32768 up to
      // 1048576 and then grows by 1048576 at a time.
      uint32_t add = uint32_t(Len(prefix) + Len(entry.cFileName) + 1);
      if (n + add > capacity) {
        while (n + add > capacity) capacity = capacity >= kBigStep ? capacity + kBigStep : capacity * 2;
        // The false travels through ForEachKeptEntry and ForEachMask and stops both; failed then
        // tells this stop from a normal end.
        if (!text.Reserve(capacity + kTextSlack)) return failed = true, false;
      }
      memcpy(text.data + n, prefix, Len(prefix) * sizeof(C));
      n += uint32_t(Len(prefix));
      memcpy(text.data + n, entry.cFileName, Len(entry.cFileName) * sizeof(C));
      n += uint32_t(Len(entry.cFileName));
      text.data[n++] = delim;
      return true;
    });
  });
  if (failed) return bds->error.err = kMsgListItemizationCouldNotAllocateGlobal, 0;
  if (n) --n;  // no delimiter after the last name
  text.data[n] = 0;
  return ListingResult(bds, result, text.data, n);
}

// One kept entry of an information array and the mask it came from.
template <class C>
struct InfoEntry {
  // Only the number of the mask is kept with an entry; its prefix is worked out when the rows are
  // filled.
  fs::FindData<C> data;
  uint32_t mask;
};

inline uint32_t WideCopy(BDS *bds, const wchar_t *t) { return HeapStringCopyW(bds, t, uint32_t(Len(t))); }
uint32_t WideCopy(BDS *bds, const char *t) {
  wchar_t wide[2 * fs::kPathChars];
  // The count of -1 converts the terminator too. If the conversion fails, the name becomes empty.
  if (MultiByteToWideChar(bds->settings.code_page, 0, t, -1, wide, 2 * fs::kPathChars) <= 0) wide[0] = 0;
  return HeapStringCopyW(bds, wide, uint32_t(Len(wide)));
}

// A size as the arrays give it: an integer below 2^31, else decimal text
// (flag 1) or a float. false with 3096.
bool StoreSize(BDS *bds, ValueCell *cell, uint64_t size, double real, int32_t flags) {
  // 2147483647 is the largest size stored as an integer; 2147483648 would turn negative in a
  // signed 32-bit cell. real is used only for the float form, so the caller must pass the same
  // size in both.
  if (size < 0x80000000ull) {
    cell->integer = int32_t(size);
    cell->flags = VAL_INT;
  } else if (flags & 1) {
    char text[32];
    Int64ToDecimal(uint32_t(size), uint32_t(size >> 32), text, sizeof text);
    uint32_t offset = HeapStringCopy(bds, text, uint32_t(strlen(text)));
    if (!offset) return false;
    cell->text = offset;
    cell->flags = VAL_STRING;
  } else {
    cell->real = real;
    cell->flags = VAL_FLOAT;
  }
  return true;
}

}  // namespace

// The flags are set only after the copy has succeeded, so a full heap leaves the cell as it was.
bool StoreText(BDS *bds, ValueCell *cell, const char *text) {
  uint32_t offset = HeapStringCopy(bds, text, uint32_t(strlen(text)));
  if (!offset) return false;
  cell->text = offset;
  cell->flags = VAL_STRING;
  return true;
}

namespace {

// Works in two passes: the searches first collect all entries, because the array needs its row
// count when it is made, and then the rows are filled. A null or empty list gives an array with
// just the summary row.
template <class C>
int FnFileInfoToArrayT(BDS *bds, ExprCell *result, int directories, const C *masks, int32_t flags) {
  // The entry block holds find records of this width, sized by that record.
  GrowingBlock<InfoEntry<C>> entries;
  if (!entries.Reserve(kEntriesStart)) return bds->error.err = kMsgListItemizationCouldNotAllocateGlobal, 0;
  uint32_t n = 0, mask_number = 0;
  uint64_t total = 0;
  double total_real = 0;
  bool failed = false;
  GrowingBlock<C> mask_texts;  // the masks, one kArrayMaskChars slot each, for the prefixes
  ForEachMask(bds, masks ? masks : FS_TEXT(C, ""), kArrayMaskChars, [&](const C *mask) {
    if (flags & 2) {
      // Mask number k starts at k * kArrayMaskChars. The texts are kept only when full names are
      // wanted, as nothing else needs them.
      if (!mask_texts.Reserve((mask_number + 1) * kArrayMaskChars)) return failed = true, false;
      fs::Copy(bds, mask_texts.data + mask_number * kArrayMaskChars, mask, kArrayMaskChars);
    }
    bool go_on = ForEachKeptEntry(bds, mask, directories, [&](const fs::FindData<C> &entry) {
      if (n == entries.capacity) {
        // The room goes from 100 to 200 and so on up to 51200, and from there by 32000 to 83200.
        uint32_t grown = n >= kEntriesBigStep ? n + kEntriesBigStep : n * 2;
        if (!entries.Reserve(grown)) return failed = true, false;
      }
      entries.data[n].data = entry;
      entries.data[n].mask = mask_number;
      ++n;
      uint64_t size = (uint64_t(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
      total += size;
      total_real += double(size);
      return true;
    });
    // Counts masks without a match too, so the numbers stay in step with the slots of mask_texts.
    ++mask_number;
    return go_on;
  });
  if (failed) return bds->error.err = kMsgListItemizationCouldNotAllocateGlobal, 0;
  // Row 0 is the summary and the entries follow from row 1, seven columns each.
  if (CreateMyArray(bds, &result->v, int32_t(n + 1), 7, 0, 0, 0, 0, 2) < 0) return 0;
  MyArray *array = LiveArray(result->v.text);
  if (!array || !array->cells) return bds->error.err = kMsgErrorAccessingArrayData, 0;
  auto at = [&](uint32_t row, uint32_t column) -> ValueCell * {
    // The subscripts behind the first two are set to 0 by the initialiser.
    uint32_t subs[kMaxArrayDims] = {row, column};
    return &array->cells[ArrayElementIndex(bds, array, subs)];
  };
  // The summary row holds the number of entries, then their total size, and 0 in the other five
  // columns.
  at(0, 0)->integer = int32_t(n), at(0, 0)->flags = VAL_INT;
  if (!StoreSize(bds, at(0, 1), total, total_real, flags)) return 0;
  for (uint32_t c = 2; c < 7; ++c) at(0, c)->integer = 0, at(0, c)->flags = VAL_INT;
  C prefix[fs::kPathChars];
  // No mask has this number, so the first entry always builds its prefix. Entries lie in the order
  // of their masks, so each prefix is worked out once and serves all rows of that mask.
  uint32_t prefix_mask = UINT32_MAX;
  prefix[0] = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const fs::FindData<C> &e = entries.data[i].data;
    C name[2 * fs::kPathChars];
    name[0] = 0;
    if (flags & 2) {
      if (entries.data[i].mask != prefix_mask) {
        prefix_mask = entries.data[i].mask;
        MaskPrefix(bds, static_cast<const C *>(mask_texts.data + prefix_mask * kArrayMaskChars), prefix);
      }
      fs::Copy(bds, name, prefix, 2 * fs::kPathChars);
    }
    fs::Append(bds, name, e.cFileName, 2 * fs::kPathChars);
    auto row = [&](uint32_t column) { return at(i + 1, column); };
    uint32_t offset = WideCopy(bds, name);
    if (!offset) return 0;
    row(0)->wide = offset, row(0)->flags = VAL_UNICODE;
    uint64_t size = (uint64_t(e.nFileSizeHigh) << 32) | e.nFileSizeLow;
    if (!StoreSize(bds, row(1), size, double(size), flags)) return 0;
    // This order fixes the columns: 2 is the last write, 3 the last access and 4 the creation.
    const FILETIME *times[3] = {&e.ftLastWriteTime, &e.ftLastAccessTime, &e.ftCreationTime};
    for (int t = 0; t < 3; ++t) {
      char text[40];
      FormatFileTimeYmdHms(bds, times[t], text, sizeof text);
      if (!StoreText(bds, row(2 + t), text)) return 0;
    }
    DWORD a = e.dwFileAttributes;
    // Each letter has its own place and a dash stands for a missing attribute: a read-only hidden
    // file gives "R--H".
    char letters[5] = "----";
    if (a & FILE_ATTRIBUTE_READONLY) letters[0] = 'R';
    if (a & FILE_ATTRIBUTE_ARCHIVE) letters[1] = 'A';
    if (a & FILE_ATTRIBUTE_SYSTEM) letters[2] = 'S';
    if (a & FILE_ATTRIBUTE_HIDDEN) letters[3] = 'H';
    if (!StoreText(bds, row(5), letters)) return 0;
    // The raw attribute bits follow in the last column, including those that have no letter.
    row(6)->integer = int32_t(a), row(6)->flags = VAL_INT;
  }
  return 1;
}

}  // namespace

int FnFileNameParts(BDS *bds, ExprCell *result, const char *name, int keyword, int32_t dot) {
  return FnFileNamePartsT(bds, result, name, keyword, dot);
}
int FnFileNamePartsW(BDS *bds, ExprCell *result, const wchar_t *name, int keyword, int32_t dot) {
  return FnFileNamePartsT(bds, result, name, keyword, dot);
}
int FnFileItemize(BDS *bds, ExprCell *result, int directories, const char *masks, int with_path) {
  return FnFileItemizeT(bds, result, directories, masks, with_path);
}
int FnFileItemizeW(BDS *bds, ExprCell *result, int directories, const wchar_t *masks, int with_path) {
  return FnFileItemizeT(bds, result, directories, masks, with_path);
}
int FnFileInfoToArray(BDS *bds, ExprCell *result, int directories, const char *masks, int32_t flags) {
  return FnFileInfoToArrayT(bds, result, directories, masks, flags);
}
int FnFileInfoToArrayW(BDS *bds, ExprCell *result, int directories, const wchar_t *masks, int32_t flags) {
  return FnFileInfoToArrayT(bds, result, directories, masks, flags);
}
