// Attributes, times and temporary files, each written once over the ANSI
// and wide widths; letters and time texts are ANSI in both.
#include "lib/files/file_times.h"
#include <cstdio>
#include "engine/core/result_cell.h"
#include "engine/errors/message_ids.h"
#include "engine/lex/keyword_ids.h"
#include "lib/files/file_copy.h"
#include "lib/files/file_lists.h"
#include "lib/files/fs_text.h"
#include "lib/files/whole_files.h"
#include "lib/values/time_date.h"

namespace {

using fs::Len;

// Sets and reads file attributes and times, and creates temporary files. The setters turn their
// arguments into a short text, start a result cell at 1 and let the list walker call an item
// callback per name; a callback that fails stores the error, puts 0 in the cell and answers 0 to
// stop the walk. The getters look at one name directly. Which of the three file times is meant
// travels in bds->settings.file_time_field, so it must be set before a walk or query starts; the
// last queried time stays in bds->lib for the formatting code.
inline BOOL SetAttributes(const char *p, DWORD a) { return SetFileAttributesA(p, a); }
inline BOOL SetAttributes(const wchar_t *p, DWORD a) { return SetFileAttributesW(p, a); }

// Overloads on the list's width, so that the setters can be written once; the callback must have
// the same width as the list.
inline int Walk(BDS *bds, const char *list, const char *extra, ExprCell *cell, int keyword, FileListCallback cb) {
  return ForEachFileInList(bds, list, extra, cell, keyword, 0, cb, 0);
}
inline int Walk(BDS *bds, const wchar_t *list, const wchar_t *extra, ExprCell *cell, int keyword,
                FileListCallbackW cb) {
  return ForEachFileInListW(bds, list, extra, cell, keyword, 0, cb, 0);
}

// The attributes of a name that must be a directory (dir) or a file; on a
// mismatch the error is stored and INVALID_FILE_ATTRIBUTES answered.
template <class C>
DWORD KindAttributes(BDS *bds, const C *name, bool dir, uint16_t error) {
  DWORD a = fs::Attributes(name);
  // A missing name and one of the wrong kind get the same error, so FileAttrSet on a directory
  // fails just as on a name that does not exist.
  if (a == INVALID_FILE_ATTRIBUTES || bool(a & FILE_ATTRIBUTE_DIRECTORY) != dir) {
    bds->error.err = error;
    return INVALID_FILE_ATTRIBUTES;
  }
  return a;
}

// Upper case sets a bit and lower case clears it, from left to right, so the later letter wins:
// "Rr" ends with read-only clear. Starting from archive alone (0x20), "Ra" gives 0x01. Other
// characters are skipped, and null letters leave the value as it was.
DWORD ApplyLetters(DWORD value, const char *letters) {
  for (const char *p = letters ? letters : ""; *p; ++p) {
    switch (*p) {
      case 'R': value |= FILE_ATTRIBUTE_READONLY; break;
      case 'r': value &= ~DWORD(FILE_ATTRIBUTE_READONLY); break;
      case 'A': value |= FILE_ATTRIBUTE_ARCHIVE; break;
      case 'a': value &= ~DWORD(FILE_ATTRIBUTE_ARCHIVE); break;
      case 'S': value |= FILE_ATTRIBUTE_SYSTEM; break;
      case 's': value &= ~DWORD(FILE_ATTRIBUTE_SYSTEM); break;
      case 'H': value |= FILE_ATTRIBUTE_HIDDEN; break;
      case 'h': value &= ~DWORD(FILE_ATTRIBUTE_HIDDEN); break;
      default: break;
    }
  }
  return value;
}

// Sets the attributes or stops the walk with the kind's error.
template <class C>
int StoreAttributes(BDS *bds, const C *name, DWORD value, ExprCell *cell, uint16_t error) {
  // The cell is the setter's answer, so it must be zeroed along with storing the error; the 0
  // returned only ends the walk.
  if (SetAttributes(name, value)) return 1;
  bds->error.err = error;
  cell->v.integer = 0;
  return 0;
}

// The letters reach the wide callback as wide text of the walk; they are
// ASCII, so they narrow unit by unit.
void NarrowLetters(const wchar_t *from, char *to, int size) {
  int i = 0;
  // Stops one unit short of size to keep room for the terminator. Null gives an empty text, and a
  // unit beyond ASCII becomes "?", which ApplyLetters skips.
  for (; from && from[i] && i < size - 1; ++i) to[i] = from[i] < 0x80 ? char(from[i]) : '?';
  to[i] = 0;
}
// ANSI text is handed back as it is and the buffer stays untouched; only the wide overload fills
// it, so there the result lives no longer than the caller's buffer.
inline const char *LettersOf(const char *extra, char *, int) { return extra; }
inline const char *LettersOf(const wchar_t *extra, char *buffer, int size) {
  NarrowLetters(extra, buffer, size);
  return buffer;
}

// The keyword decides both which kind of name is accepted and which error is reported, so one
// callback serves the file and the directory function.
template <class C>
int AttrSetItemT(BDS *bds, const C *name, const C *extra, ExprCell *cell, int keyword, int) {
  bool dir = keyword == KW_DIRATTRSET;
  uint16_t error = dir ? kMsgDirAttrSetDirectoryNotFoundCannotAccessed : kMsgFileAttrSetFileNotFoundCannotAccessed;
  DWORD a = KindAttributes(bds, name, dir, error);
  // The comma expression clears the setter's answer and then returns 0 to stop the walk;
  // KindAttributes has already stored the error.
  if (a == INVALID_FILE_ATTRIBUTES) return cell->v.integer = 0, 0;
  char letters[64];
  // The directory bit describes the entry and cannot be set through SetFileAttributes, so it is
  // taken out first. Other bits that have no letter are passed on as they were read.
  DWORD value = ApplyLetters(a & ~DWORD(FILE_ATTRIBUTE_DIRECTORY), LettersOf(extra, letters, sizeof letters));
  return StoreAttributes(bds, name, value, cell, error);
}

// AttrSetEx's mask and mode travel in the extra text as "mask mode".
template <class C>
int AttrSetExItemT(BDS *bds, const C *name, const C *extra, ExprCell *cell, int keyword, int) {
  bool dir = keyword == KW_DIRATTRSETEX;
  uint16_t error = dir ? kMsgDirAttrSetDirectoryNotFoundCannotAccessed : kMsgFileAttrSetFileNotFoundCannotAccessed;
  DWORD a = KindAttributes(bds, name, dir, error);
  if (a == INVALID_FILE_ATTRIBUTES) return cell->v.integer = 0, 0;
  char text[64];
  long mask = 0, mode = 0;
  // Reads back the two numbers FnFileAttrSetExT printed; mask and mode start at 0 and keep that
  // value if a number is not found.
  sscanf(LettersOf(extra, text, sizeof text), "%ld %ld", &mask, &mode);
  DWORD current = a & ~DWORD(FILE_ATTRIBUTE_DIRECTORY);
  // Mode 1 adds the mask's bits, -1 removes them and 0 replaces the whole set. With current 0x21
  // and mask 0x01 the results are 0x21, 0x20 and 0x01.
  DWORD value = mode == 1 ? (DWORD(mask) | current) : mode == -1 ? (current & ~DWORD(mask)) : DWORD(mask);
  return StoreAttributes(bds, name, value, cell, error);
}

// The argument is a dummy whose type picks the callback of the right width.
inline FileListCallback AttrItemOf(char) { return AttrSetItem; }
inline FileListCallbackW AttrItemOf(wchar_t) { return AttrSetItemW; }

int Widen(const char *from, wchar_t *to, int size) {
  // The length -1 converts up to and including the terminator. The call fails when the text does
  // not fit, and the output is then made empty rather than left unterminated.
  int n = MultiByteToWideChar(CP_ACP, 0, from, -1, to, size);
  if (n <= 0) to[0] = 0;
  return n;
}
// Brings the ANSI argument to the width of the walk. Text too long for out is cut in the ANSI
// overload, but becomes empty in the wide one through Widen.
inline void ExtraText(const char *text, char *out, int size) { snprintf(out, size, "%s", text ? text : ""); }
inline void ExtraText(const char *text, wchar_t *out, int size) { Widen(text ? text : "", out, size); }

// The cell starts at 1 and a failing item turns it to 0. Names handled before the failure keep
// their new attributes, as nothing is rolled back.
template <class C>
int FnFileAttrSetT(BDS *bds, const C *list, const char *letters, int keyword) {
  ExprCell cell{};
  SetIntResult(&cell, 1);
  C extra[64];
  ExtraText(letters, extra, 64);
  Walk(bds, list, extra, &cell, keyword, AttrItemOf(C()));
  return cell.v.integer;
}

inline FileListCallback AttrExItemOf(char) { return AttrSetExItemT<char>; }
inline FileListCallbackW AttrExItemOf(wchar_t) { return AttrSetExItemT<wchar_t>; }

template <class C>
int FnFileAttrSetExT(BDS *bds, const C *list, int32_t mask, int32_t mode, int keyword) {
  // Checked before the walk, so a bad mode changes no file; the callback relies on this and treats
  // whatever is neither 1 nor -1 as replace.
  if (mode < -1 || mode > 1) return bds->error.err = kMsgInvalidMode, 0;
  ExprCell cell{};
  SetIntResult(&cell, 1);
  char text[64];
  // Two 32-bit numbers always fit: the longest text, "-2147483648 -1", has 14 characters.
  snprintf(text, sizeof text, "%ld %ld", long(mask), long(mode));
  C extra[64];
  ExtraText(text, extra, 64);
  Walk(bds, list, extra, &cell, keyword, AttrExItemOf(C()));
  return cell.v.integer;
}

// Shared by both attribute getters: each directory keyword has its own getter, and every other
// keyword means a file.
template <class C>
DWORD GetterAttributes(BDS *bds, const C *name, int keyword) {
  bool dir = keyword == KW_DIRATTRGET || keyword == KW_DIRATTRGETEX;
  return KindAttributes(bds, name, dir, dir ? kMsgDirAttrGetDirectoryNotFound : kMsgFileAttrGetFileNotFound);
}

template <class C>
int FnFileAttrGetT(BDS *bds, ExprCell *result, const C *name, int keyword) {
  DWORD a = GetterAttributes(bds, name, keyword);
  if (a == INVALID_FILE_ATTRIBUTES) return 0;
  // Each letter has a fixed place and a clear bit turns it into "-", so read-only plus archive
  // reads "RA--".
  char text[5] = "RASH";
  if (!(a & FILE_ATTRIBUTE_READONLY)) text[0] = '-';
  if (!(a & FILE_ATTRIBUTE_ARCHIVE)) text[1] = '-';
  if (!(a & FILE_ATTRIBUTE_SYSTEM)) text[2] = '-';
  if (!(a & FILE_ATTRIBUTE_HIDDEN)) text[3] = '-';
  return SetTextResult(bds, result, text);
}

template <class C>
int FnFileAttrGetExT(BDS *bds, const C *name, int keyword) {
  DWORD a = GetterAttributes(bds, name, keyword);
  // The value is passed on unfiltered, so a directory's answer includes the directory bit. Since 0
  // also stands for failure, the stored error tells what went wrong.
  return a == INVALID_FILE_ATTRIBUTES ? 0 : int(a);
}

// Any field other than 1 or 3 means the last write time, so a setting of 0 acts like 2.
const FILETIME &FieldTime(const WIN32_FIND_DATAA &d, int field) {
  return field == 1 ? d.ftCreationTime : field == 3 ? d.ftLastAccessTime : d.ftLastWriteTime;
}
const FILETIME &FieldTime(const WIN32_FIND_DATAW &d, int field) {
  return field == 1 ? d.ftCreationTime : field == 3 ? d.ftLastAccessTime : d.ftLastWriteTime;
}

// Leaves its results in bds->lib: the local time as a SYSTEMTIME and as a DOS date and time. A
// name that is not found answers 0 before these fields are touched, so they still hold the
// previous query's values.
template <class C>
int QueryFileTimeT(BDS *bds, const C *name) {
  fs::FindData<C> entry;
  HANDLE search = fs::FindFirst(name, &entry);
  if (search == INVALID_HANDLE_VALUE) return 0;
  // The entry has already been copied into the local structure, so the search handle can go at
  // once.
  FindClose(search);
  FILETIME local;
  WORD date = 0, time = 0;
  bds->lib.file_local_time = SYSTEMTIME{};
  // The DOS form covers the years from 1980 to 2107, so a valid file time outside that range makes
  // ok false too.
  bool ok = FileTimeToLocalFileTime(&FieldTime(entry, int(bds->settings.file_time_field)), &local) &&
            FileTimeToDosDateTime(&local, &date, &time);
  if (ok && !FileTimeToSystemTime(&local, &bds->lib.file_local_time)) bds->lib.file_local_time = SYSTEMTIME{};
  if (!ok) date = 33, time = 0, bds->lib.file_local_time = SYSTEMTIME{};
  bds->lib.file_dos_date = date;
  bds->lib.file_dos_time = time;
  return 1;
}

inline int InfoText(BDS *bds, const char *name, char *out) { return FormatFileInfoText(bds, name, out, 0); }
inline int InfoText(BDS *bds, const wchar_t *name, char *out) { return FormatFileInfoTextW(bds, name, out, 0); }

// Kind 0 gives the file info text and goes round QueryFileTimeT; kind 2 gives the packed number
// and other kinds the YmdHms text.
template <class C>
int FnFileTimeGetT(BDS *bds, ExprCell *result, const C *name, int kind) {
  char text[kFileInfoTextChars];
  text[0] = 0;
  if (kind == 0) {
    InfoText(bds, name, text);
    return SetTextResult(bds, result, text);
  }
  if (!QueryFileTimeT(bds, name)) return bds->error.err = kMsgFileTimeGetFileNotFound, 0;
  if (kind == 2) {
    // The date goes in the high half and the time in the low half, so noon on 1 January 2024
    // (0x5821 and 0x6000) gives 0x58216000. The unsigned type keeps the shift from running into
    // the sign bit.
    SetIntResult(result, int32_t((uint32_t(bds->lib.file_dos_date) << 16) | bds->lib.file_dos_time));
    return 1;
  }
  FormatYmdHmsText(bds, bds->lib.file_local_time, bds->lib.file_dos_date, bds->lib.file_dos_time, text, sizeof text);
  return SetTextResult(bds, result, text);
}

// Takes the field as an argument and reads neither file_time_field nor the bds->lib time fields,
// so a call does not disturb the last queried time.
template <class C>
int FnFileTimeGetExT(BDS *bds, ExprCell *result, const C *name, int32_t field) {
  // The lookup is a directory search, so a wildcard would quietly answer for whichever entry
  // matched first.
  if (!name || !*name || fs::HasWildcard(name)) return bds->error.err = kMsgFileTimeGetFileNotFound, 0;
  if (field < 1 || field > 3) return bds->error.err = kMsgFileTimeGetSetExInvalidTimeField, 0;
  C copy[fs::kPathChars];
  fs::Copy(bds, copy, name, fs::kPathChars);
  // A search fails on a name with a trailing separator, so it is dropped; in "C:\" it is kept, as
  // "C:" alone would mean the drive's current directory.
  bool root = Len(copy) == 3 && copy[1] == ':' && fs::IsSlash(copy[2]);
  if (!root) fs::DropTrailingSlash(copy, 0);
  fs::FindData<C> entry;
  HANDLE search = fs::FindFirst(static_cast<const C *>(copy), &entry);
  if (search == INVALID_HANDLE_VALUE) return bds->error.err = kMsgFileTimeGetFileNotFound, 0;
  FindClose(search);
  char text[40];
  FormatFileTimeYmdHms(bds, &FieldTime(entry, field), text, sizeof text);
  return SetTextResult(bds, result, text);
}

// TimeSetItem: the extra text is the YmdHms time.
template <class C>
int TimeSetItemT(BDS *bds, const C *name, const C *extra, ExprCell *cell, int, int) {
  char buffer[64];
  const char *time = LettersOf(extra, buffer, sizeof buffer);
  int32_t f[kYmdFields];
  FILETIME local, utc;
  // One exit for all failures: it stores the error, clears the setter's answer and returns the 0
  // that stops the walk.
  auto fail = [&](uint16_t error) {
    bds->error.err = error;
    cell->v.integer = 0;
    return 0;
  };
  if (!ParseYMDHMS(time, f, kYmdPointInTime, 1)) return fail(kMsgTimeDiffTimeParameterErrorBadValue);
  // Zeroing the structure sets the milliseconds, which the text does not supply, to 0.
  SYSTEMTIME st{};
  st.wYear = WORD(f[kYear]), st.wMonth = WORD(f[kMonth]), st.wDay = WORD(f[kDay]);
  st.wHour = WORD(f[kHour]), st.wMinute = WORD(f[kMinute]), st.wSecond = WORD(f[kSecond]);
  // The text is local time while files store UTC, hence the two steps; a date that does not exist,
  // such as 30 February, is refused by the first.
  if (!SystemTimeToFileTime(&st, &local) || !LocalFileTimeToFileTime(&local, &utc))
    return fail(kMsgFileTimeSetInvalidDatetime);
  // OPEN_EXISTING keeps a mistyped name from creating a new file.
  HANDLE file = fs::Create(name, GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE) return fail(kMsgFileTimeTouchFileNotFoundCannotAccessed);
  int field = int(bds->settings.file_time_field);
  // Exactly one of the three pointers is set; a null pointer tells Windows to leave that time
  // alone.
  BOOL ok = SetFileTime(file, field == 1 ? &utc : nullptr, field == 3 ? &utc : nullptr,
                        field == 1 || field == 3 ? nullptr : &utc);
  // Closed before the result is looked at, so the failing path does not leak the handle.
  CloseHandle(file);
  if (!ok) return fail(kMsgFileTimeTouchFileNotFoundCannotAccessed);
  return 1;
}

inline FileListCallback TimeItemOf(char) { return TimeSetItemT<char>; }
inline FileListCallbackW TimeItemOf(wchar_t) { return TimeSetItemT<wchar_t>; }

// The time stays text until the callback, which parses it anew for each name; a bad time is
// therefore reported from the first item reached.
template <class C>
int FnFileTimeSetT(BDS *bds, const C *list, const char *time) {
  ExprCell cell{};
  SetIntResult(&cell, 1);
  C extra[64];
  ExtraText(time, extra, 64);
  Walk(bds, list, extra, &cell, KW_FILETIMESET, TimeItemOf(C()));
  return cell.v.integer;
}

template <class C>
int FnFileTimeSetExT(BDS *bds, const C *list, const char *time, int32_t field) {
  if (field < 1 || field > 3) return bds->error.err = kMsgFileTimeGetSetExInvalidTimeField, 0;
  // The callback has no parameter for the field, so it goes through the settings for the length of
  // the walk. The reset to 0 makes later queries and FileTimeSet calls use the last write time
  // again.
  bds->settings.file_time_field = uint32_t(field);
  int answer = FnFileTimeSetT(bds, list, time);
  bds->settings.file_time_field = 0;
  return answer;
}

template <class C>
int FnFileTimeTouchT(BDS *bds, const C *list) {
  SYSTEMTIME now;
  // Read once before the walk, so all files in the list get the same time. Local time is needed
  // because TimeSetItemT converts from local to UTC.
  GetLocalTime(&now);
  char text[40];
  // Zero-padded to fixed widths, as in "2024:03:05:09:07:00"; milliseconds are dropped.
  snprintf(text, sizeof text, "%04d:%02d:%02d:%02d:%02d:%02d", now.wYear, now.wMonth, now.wDay, now.wHour,
           now.wMinute, now.wSecond);
  return FnFileTimeSetT(bds, list, text);
}

inline DWORD TempPath(DWORD n, char *b) { return GetTempPathA(n, b); }
inline DWORD TempPath(DWORD n, wchar_t *b) { return GetTempPathW(n, b); }
// With 0 as the unique number, Windows picks an unused name and creates the file, so it exists,
// empty, when the call returns.
inline UINT TempName(const char *path, const char *prefix, char *out) { return GetTempFileNameA(path, prefix, 0, out); }
inline UINT TempName(const wchar_t *path, const wchar_t *prefix, wchar_t *out) {
  return GetTempFileNameW(path, prefix, 0, out);
}
inline int NameResult(BDS *bds, ExprCell *result, const char *text) { return SetTextResult(bds, result, text); }
inline int NameResult(BDS *bds, ExprCell *result, const wchar_t *text) {
  return SetWideResult(bds, result, text, uint32_t(Len(text)));
}

template <class C>
int FnFileCreateTempT(BDS *bds, ExprCell *result, const C *prefix) {
  C path[fs::kWorkChars], name[MAX_PATH + 16];
  DWORD n = TempPath(fs::kWorkChars, path);
  // As usual for such Windows calls, an answer of 0 means failure, and one at or above the size
  // means the path did not fit.
  if (!n || n >= DWORD(fs::kWorkChars)) return bds->error.err = kMsgFileCreateTempUnableGetTemporaryPath, 0;
  if (!TempName(path, prefix ? prefix : FS_TEXT(C, ""), name))
    return bds->error.err = kMsgFileCreateTempUnableCreateTemporaryFile, 0;
  return NameResult(bds, result, name);
}

}  // namespace

int QueryFileTime(BDS *bds, const char *name) { return QueryFileTimeT(bds, name); }
int QueryFileTimeW(BDS *bds, const wchar_t *name) { return QueryFileTimeT(bds, name); }
// Has a name outside this unit, unlike the other item callbacks, which are template instances
// passed directly to the walk.
int AttrSetItem(BDS *bds, const char *name, const char *extra, ExprCell *cell, int keyword, int flags) {
  return AttrSetItemT(bds, name, extra, cell, keyword, flags);
}
int AttrSetItemW(BDS *bds, const wchar_t *name, const wchar_t *extra, ExprCell *cell, int keyword, int flags) {
  return AttrSetItemT(bds, name, extra, cell, keyword, flags);
}
// Only the list changes width in the setter pairs; letters and times stay ANSI and are widened
// inside for the walk.
int FnFileAttrSet(BDS *bds, const char *list, const char *letters, int keyword) {
  return FnFileAttrSetT(bds, list, letters, keyword);
}
int FnFileAttrSetW(BDS *bds, const wchar_t *list, const char *letters, int keyword) {
  return FnFileAttrSetT(bds, list, letters, keyword);
}
int FnFileAttrSetEx(BDS *bds, const char *list, int32_t mask, int32_t mode, int keyword) {
  return FnFileAttrSetExT(bds, list, mask, mode, keyword);
}
int FnFileAttrSetExW(BDS *bds, const wchar_t *list, int32_t mask, int32_t mode, int keyword) {
  return FnFileAttrSetExT(bds, list, mask, mode, keyword);
}
int FnFileAttrGet(BDS *bds, ExprCell *result, const char *name, int keyword) {
  return FnFileAttrGetT(bds, result, name, keyword);
}
int FnFileAttrGetW(BDS *bds, ExprCell *result, const wchar_t *name, int keyword) {
  return FnFileAttrGetT(bds, result, name, keyword);
}
int FnFileAttrGetEx(BDS *bds, const char *name, int keyword) { return FnFileAttrGetExT(bds, name, keyword); }
int FnFileAttrGetExW(BDS *bds, const wchar_t *name, int keyword) { return FnFileAttrGetExT(bds, name, keyword); }
int FnFileTimeGet(BDS *bds, ExprCell *result, const char *name, int kind) {
  return FnFileTimeGetT(bds, result, name, kind);
}
int FnFileTimeGetW(BDS *bds, ExprCell *result, const wchar_t *name, int kind) {
  return FnFileTimeGetT(bds, result, name, kind);
}
int FnFileTimeGetEx(BDS *bds, ExprCell *result, const char *name, int32_t field) {
  return FnFileTimeGetExT(bds, result, name, field);
}
int FnFileTimeGetExW(BDS *bds, ExprCell *result, const wchar_t *name, int32_t field) {
  return FnFileTimeGetExT(bds, result, name, field);
}
int FnFileTimeSet(BDS *bds, const char *list, const char *time) { return FnFileTimeSetT(bds, list, time); }
int FnFileTimeSetW(BDS *bds, const wchar_t *list, const char *time) { return FnFileTimeSetT(bds, list, time); }
int FnFileTimeSetEx(BDS *bds, const char *list, const char *time, int32_t field) {
  return FnFileTimeSetExT(bds, list, time, field);
}
int FnFileTimeSetExW(BDS *bds, const wchar_t *list, const char *time, int32_t field) {
  return FnFileTimeSetExT(bds, list, time, field);
}
int FnFileTimeTouch(BDS *bds, const char *list) { return FnFileTimeTouchT(bds, list); }
int FnFileTimeTouchW(BDS *bds, const wchar_t *list) { return FnFileTimeTouchT(bds, list); }
// The prefix follows the width of the routine, as does the name put in the result.
int FnFileCreateTemp(BDS *bds, ExprCell *result, const char *prefix) { return FnFileCreateTempT(bds, result, prefix); }
int FnFileCreateTempW(BDS *bds, ExprCell *result, const wchar_t *prefix) {
  return FnFileCreateTempT(bds, result, prefix);
}
