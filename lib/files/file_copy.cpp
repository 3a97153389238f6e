// Copy, move, append, rename and compare, each written once over the ANSI
// and wide widths, and the overwrite confirmation with its dialog.
#include "lib/files/file_copy.h"
#include <cstdio>
#include <cstring>
#include "engine/core/process_state.h"
#include "engine/core/result_cell.h"
#include "engine/errors/dialog_helpers.h"
#include "engine/errors/error_info.h"
#include "engine/errors/messages.h"
#include "engine/errors/message_ids.h"
#include "engine/exec/message_pump.h"
#include "engine/lex/keyword_ids.h"
#include "lib/files/file_exist.h"
#include "lib/files/file_lists.h"
#include "lib/files/file_paths.h"
#include "lib/files/file_times.h"
#include "lib/files/fs_text.h"
#include "lib/files/whole_files.h"
#include "lib/system/system_services.h"

namespace {

using fs::Len;

// 0x7000 is 28,672 bytes, allocated once for a whole FileAppend call. The smaller static buffer
// serves when that allocation fails.
constexpr DWORD kAppendBlockBytes = 0x7000;
constexpr DWORD kAppendFallbackBytes = 1281;
constexpr int kCompareBlock = 1024;

// Answers of the overwrite decision.
enum Answer : int32_t {
  // Values up to 4 settle one file. Those above 100 stay in force for the rest of the list,
  // because ConfirmOverwriteT tests for them before it asks.
  kAsk = 0, kOverwrite = 1, kUseNewer = 2, kUseOlder = 3, kSkip = 4,
  kOverwriteAll = 101, kUseNewerAll = 102, kUseOlderAll = 103, kCancelAll = 104,
};

// FILEWARN's control ids.
enum : int {
  // These ids are not the Answer values: 102 is "use older" here but "use newer, all" there, so
  // OverwriteProcT translates them. 1 and 2 equal IDOK and IDCANCEL, so Esc arrives as a cancel.
  kIdOverwrite = 1, kIdCancel = 2, kIdOverwriteAll = 101, kIdUseOlder = 102, kIdSkip = 103, kIdUseNewer = 104,
  kIdUseOlderAll = 105, kIdUseNewerAll = 106, kIdTargetName = 107, kIdTargetInfo = 108, kIdWithFile = 109,
  kIdReplaceFile = 110, kIdSourceName = 111, kIdSourceInfo = 112,
};

// The dialog's four texts: source name, source information, target name,
// target information.
template <class C>
struct WarnTexts {
  // ConfirmOverwriteT fills the slots before it opens the dialog, and OverwriteProcT reads them
  // when the dialog starts. Each character width has its own set, shared by all calls, so one
  // question must end before the next is prepared.
  static C slot[4][kScratchSlot];
};
template <class C>
C WarnTexts<C>::slot[4][kScratchSlot];

// The append copy buffer of one FileAppend call.
struct AppendBuffer {
  char *data = nullptr;
  DWORD size = 0;
};
// Set by FnFileCopyMoveT for the duration of one list walk and read by AppendFileItemT. Null data
// means the static fallback buffer is used.
AppendBuffer g_append;

// From here on come pairs of overloads, one for each character width, so that the templates below
// can call one name and let the argument type choose the ANSI or wide routine.
inline int Exists(BDS *bds, const char *n) { return FnFileExist(bds, n, 0); }
inline int Exists(BDS *bds, const wchar_t *n) { return FnFileExistW(bds, n, 0); }
inline int Query(BDS *bds, const char *n) { return QueryFileTime(bds, n); }
inline int Query(BDS *bds, const wchar_t *n) { return QueryFileTimeW(bds, n); }
inline int32_t SizeOf(BDS *bds, const char *n, FileSizeSlot *s) { return FileSizeByOpen(bds, n, s); }
inline int32_t SizeOf(BDS *bds, const wchar_t *n, FileSizeSlot *s) { return FileSizeByOpenW(bds, n, s); }
// The capacity passed on is fixed, so o must have room for fs::kPathChars characters. The same
// holds for Full.
inline int Map(BDS *bds, const char *s, const char *m, char *o) { return MapFileNameToMask(bds, s, m, o, fs::kPathChars); }
inline int Map(BDS *bds, const wchar_t *s, const wchar_t *m, wchar_t *o) {
  return MapFileNameToMaskW(bds, s, m, o, fs::kPathChars);
}
inline void MatchAll(BDS *bds, const char *p, char *o) { AddMatchAllMask(bds, p, o); }
inline void MatchAll(BDS *bds, const wchar_t *p, wchar_t *o) { AddMatchAllMaskW(bds, p, o); }
inline int Full(BDS *bds, const char *n, char *o) { return FullPathName(bds, n, o, fs::kPathChars); }
inline int Full(BDS *bds, const wchar_t *n, wchar_t *o) { return FullPathNameW(bds, n, o, fs::kPathChars); }
inline int Port(BDS *bds, const char *n, char *p) { return IsPortName(bds, n, p); }
inline int Port(BDS *bds, const wchar_t *n, wchar_t *p) { return IsPortNameW(bds, n, p); }
inline int ToPort(BDS *bds, const char *s, const char *p) { return CopyFileToPort(bds, s, p); }
inline int ToPort(BDS *bds, const wchar_t *s, const wchar_t *p) { return CopyFileToPortW(bds, s, p); }
// FALSE lets the platform replace an existing target. Whether it may be replaced has been decided
// by PrepareWrite before this call.
inline BOOL PlatformCopy(const char *a, const char *b) { return CopyFileA(a, b, FALSE); }
inline BOOL PlatformCopy(const wchar_t *a, const wchar_t *b) { return CopyFileW(a, b, FALSE); }
inline BOOL ReplaceMove(const char *a, const char *b) {
  // MOVEFILE_COPY_ALLOWED is needed for a move to another volume, which the platform carries out
  // as a copy and a delete.
  return MoveFileExA(a, b, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED);
}
inline BOOL ReplaceMove(const wchar_t *a, const wchar_t *b) {
  return MoveFileExW(a, b, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED);
}
inline int SpaceOk(const char *root, uint64_t n) { return HasDiskSpace(root, n); }
inline int SpaceOk(const wchar_t *root, uint64_t n) { return HasDiskSpaceW(root, n); }

// A file's size as a 64-bit count (0 when it cannot be opened).
template <class C>
uint64_t FileBytes(BDS *bds, const C *name) {
  int32_t saved = bds->lib.huge_number_mode;
  // The mode is raised just for this call, because the count is read from slot.exact whatever mode
  // the script has set, and is put back right after.
  bds->lib.huge_number_mode = 1;
  FileSizeSlot slot{};
  SizeOf(bds, name, &slot);
  bds->lib.huge_number_mode = saved;
  return slot.exact;
}

// Whether two names reach the same file: the volume and the file index of
// both open handles agree. This catches a name in another case, an 8.3
// alias, a link and a relative name as well as the name itself.
template <class C>
bool SameFile(const C *a, const C *b) {
  // No access rights and full sharing let the open succeed while another program uses the file.
  // The backup flag is what allows a directory to be opened. The casts only make the branch for
  // the other width compile.
  auto open = [](const C *name) {
    return sizeof(C) == 1
               ? CreateFileA(reinterpret_cast<const char *>(name), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)
               : CreateFileW(reinterpret_cast<const wchar_t *>(name), 0,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  };
  HANDLE ha = open(a);
  // A name that cannot be opened, such as a target that does not exist yet, counts as a different
  // file.
  if (ha == INVALID_HANDLE_VALUE) return false;
  HANDLE hb = open(b);
  if (hb == INVALID_HANDLE_VALUE) return CloseHandle(ha), false;
  BY_HANDLE_FILE_INFORMATION ia, ib;
  bool same = GetFileInformationByHandle(ha, &ia) && GetFileInformationByHandle(hb, &ib) &&
              ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
              ia.nFileIndexLow == ib.nFileIndexLow;
  CloseHandle(ha);
  CloseHandle(hb);
  return same;
}

// Answers 1 when the source is newer or has the same time, 0 when it is older, -1 when the source
// cannot be queried and -2 when the target cannot. Callers depend on a tie giving 1: "use newer"
// then overwrites.
template <class C>
int CompareFileDatesT(BDS *bds, const C *source, const C *target) {
  if (!Query(bds, source)) return -1;
  // With the date in the upper 16 bits and the time in the lower, a plain integer comparison puts
  // the two moments in order.
  uint32_t s_dos = (uint32_t(bds->lib.file_dos_date) << 16) | bds->lib.file_dos_time;
  // This must be a copy: the query of the target below overwrites the same fields in bds->lib.
  SYSTEMTIME s_time = bds->lib.file_local_time;
  if (!Query(bds, target)) return -2;
  uint32_t t_dos = (uint32_t(bds->lib.file_dos_date) << 16) | bds->lib.file_dos_time;
  const SYSTEMTIME &t_time = bds->lib.file_local_time;
  if (s_dos != t_dos) return s_dos > t_dos ? 1 : 0;
  // DOS times count in steps of two seconds, so equal values are told apart by the seconds and
  // milliseconds of the local time. A year of 0 is taken as no local time, and the files then
  // count as equal.
  if (s_time.wYear && t_time.wYear) {
    if (s_time.wSecond != t_time.wSecond) return s_time.wSecond > t_time.wSecond ? 1 : 0;
    if (s_time.wMilliseconds != t_time.wMilliseconds) return s_time.wMilliseconds > t_time.wMilliseconds ? 1 : 0;
  }
  return 1;
}

// The date and time text from the DOS form with the [intl] profile settings.
void ProfileDateTime(BDS *bds, char *out, int size) {
  int idate = GetProfileIntA("intl", "iDate", 0), itime = GetProfileIntA("intl", "iTime", 0);
  char sdate[8], stime[8], am[8], pm[8], shortdate[80];
  GetProfileStringA("intl", "sDate", "/", sdate, sizeof sdate);
  GetProfileStringA("intl", "sTime", ":", stime, sizeof stime);
  // The limit of 5 keeps the morning and evening marks to four characters, though the buffers are
  // larger.
  GetProfileStringA("intl", "s1159", "AM", am, 5);
  GetProfileStringA("intl", "s2359", "PM", pm, 5);
  GetProfileStringA("intl", "sShortDate", "M/d/yy", shortdate, sizeof shortdate);
  unsigned date = bds->lib.file_dos_date, time = bds->lib.file_dos_time;
  // The date word holds years since 1980 above bit 9, the month in bits 5 to 8 and the day in bits
  // 0 to 4. For example 22691 gives 44, 5 and 3, which is 3 May 2024.
  int year = int(date >> 9) + 1980, month = (date >> 5) & 15, day = date & 31;
  int hour = time >> 11, minute = (time >> 5) & 63;
  char ytext[8], dtext[40], ttext[40];
  // Three y's in a row in the short date pattern ask for the full year, 2024. Otherwise the last
  // two digits, 24, are used.
  if (strstr(shortdate, "yyy")) snprintf(ytext, sizeof ytext, "%04d", year);
  else snprintf(ytext, sizeof ytext, "%02d", year % 100);
  char ds = sdate[0] ? sdate[0] : '/', ts = stime[0] ? stime[0] : ':';
  // With '/' and a full year, 3 May 2024 reads " 5/03/2024" for order 0, " 3/05/2024" for order 1
  // and "2024/05/03" for any other.
  if (idate == 0) snprintf(dtext, sizeof dtext, "%2d%c%02d%c%s", month, ds, day, ds, ytext);
  else if (idate == 1) snprintf(dtext, sizeof dtext, "%2d%c%02d%c%s", day, ds, month, ds, ytext);
  else snprintf(dtext, sizeof dtext, "%s%c%02d%c%02d", ytext, ds, month, ds, day);
  if (itime == 0) {
    // Hours 0 and 12 both show as 12, so half past midnight reads "12:30AM" and 13:30 reads "
    // 1:30PM".
    int h12 = hour % 12 == 0 ? 12 : hour % 12;
    snprintf(ttext, sizeof ttext, "%2d%c%02d", h12, ts, minute);
    snprintf(out, size, "%s  %s%s", dtext, ttext, hour < 12 ? am : pm);
  } else {
    snprintf(ttext, sizeof ttext, "%2d%c%02d", hour, ts, minute);
    snprintf(out, size, "%s  %s", dtext, ttext);
  }
}

// The text is ANSI for both widths of name. out must hold kFileInfoTextChars bytes; when the file
// cannot be queried it is left empty and an error is stored.
template <class C>
int FormatFileInfoTextT(BDS *bds, const C *name, char *out, int with_size) {
  out[0] = 0;
  if (!Query(bds, name)) return bds->error.err = kMsgFileTimeGetFileNotFound, 0;
  char date[40], time[40];
  const SYSTEMTIME &t = bds->lib.file_local_time;
  // The user's locale format is preferred. Without a local time, or when either format call fails,
  // the text is built from the DOS values.
  if (t.wYear && GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &t, nullptr, date, 40) &&
      GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &t, nullptr, time, 40))
    snprintf(out, kFileInfoTextChars, "%s  %s", date, time);
  else
    ProfileDateTime(bds, out, kFileInfoTextChars);
  if (with_size) {
    size_t n = strlen(out);
    // The size goes behind the text already written, limited to the room that is left.
    snprintf(out + n, kFileInfoTextChars - n, "   %llu bytes", static_cast<unsigned long long>(FileBytes(bds, name)));
  }
  return 1;
}

// An append needs room for the whole source, while an overwrite needs only the growth. A source of
// 10,000 bytes over a target of 6,000 asks for 4,000, and a target at least as large as the source
// passes without asking the drive.
template <class C>
int CheckTargetSpaceT(BDS *bds, const C *source, const C *target, int appending) {
  uint64_t s = FileBytes(bds, source), needed = s;
  if (!appending && Exists(bds, target)) {
    uint64_t t = FileBytes(bds, target);
    if (t >= s) return 1;
    needed = s - t;
  }
  C root[fs::kPathChars];
  // A network target is cut after its last slash, so "\\srv\share\dir\f.txt" is asked about as
  // "\\srv\share\dir\". Any other target must begin with its drive letter, because only that first
  // character is used.
  if (fs::IsSlash(target[0]) && fs::IsSlash(target[1])) {
    fs::Copy(bds, root, target, 260);
    C *cut = nullptr;
    // Steps by whole characters, so the second byte of a double-byte character is not taken for a
    // slash.
    for (C *p = root; *p; p = fs::Next(p))
      if (fs::IsSlash(*p)) cut = p;
    if (cut) cut[1] = 0;
  } else {
    fs::RootOf(fs::UpperLetter(target[0]), root);
  }
  return SpaceOk(root, needed);
}

// Takes the parent of the owner window when there is one, else the owner itself, which may be
// null.
inline HWND MainWindow(BDS *bds) {
  HWND parent = bds->host.hwnd_owner ? GetParent(bds->host.hwnd_owner) : nullptr;
  return parent ? parent : bds->host.hwnd_owner;
}

inline void CopyName(BDS *bds, char *to, const char *from) { fs::Copy(bds, to, from, kScratchSlot); }
inline void CopyName(BDS *bds, wchar_t *to, const wchar_t *from) { fs::Copy(bds, to, from, kScratchSlot); }
inline void PutInfo(BDS *, char *to, const char *info) { snprintf(to, kScratchSlot, "%s", info); }
inline void PutInfo(BDS *bds, wchar_t *to, const char *info) {
  // A failed conversion empties the slot, so the dialog cannot show the information of an earlier
  // file.
  if (MultiByteToWideChar(bds->settings.code_page, 0, info, -1, to, kScratchSlot) <= 0) to[0] = 0;
}
// The unnamed string only selects the width. The last parameter hands bds to the dialog
// procedure's WM_INITDIALOG.
inline INT_PTR ShowWarn(BDS *bds, const char *) {
  return DialogBoxParamA(ModuleInstance(), "FILEWARN", bds->host.hwnd_owner, OverwriteProc, reinterpret_cast<LPARAM>(bds));
}
inline INT_PTR ShowWarn(BDS *bds, const wchar_t *) {
  return DialogBoxParamW(ModuleInstance(), L"FILEWARN", bds->host.hwnd_owner, OverwriteProcW,
                         reinterpret_cast<LPARAM>(bds));
}

// c is the result of CompareFileDatesT, here 1 or 0. A skip and any unknown answer leave the
// target alone, and only the cancel answer gives -1.
int Decide(int32_t answer, int c) {
  switch (answer) {
    case kOverwrite: case kOverwriteAll: return 1;
    case kCancelAll: return -1;
    case kUseNewer: case kUseNewerAll: return c == 1 ? 1 : 0;
    case kUseOlder: case kUseOlderAll: return c == 0 ? 1 : 0;
    default: return 0;
  }
}

// 1 overwrite the target, 0 leave it, -1 cancel, -2 the source does not
// exist, -3 a question that quiet mode forbids (3473 stored).
template <class C>
int ConfirmOverwriteT(BDS *bds, const C *source, const C *target) {
  int32_t a = bds->lib.overwrite_answer;
  // "Overwrite all" returns before any file is queried, so in this mode neither a missing source
  // nor a missing target is noticed here.
  if (a == kOverwriteAll) return 1;
  if (a == kCancelAll) return -1;
  int c = CompareFileDatesT(bds, source, target);
  if (c == -1) return -2;
  // Without a target there is nothing to ask about.
  if (c == -2) return 1;
  if (a == kUseNewerAll) return c == 1 ? 1 : 0;
  if (a == kUseOlderAll) return c == 0 ? 1 : 0;
  // An unattended run cannot answer a question.
  if (bds->quiet.quiet_mode) return bds->error.err = kMsgFileCopyMoveCannotSpecifyWarningTRUE, -3;
  C(*slot)[kScratchSlot] = WarnTexts<C>::slot;
  char info[kFileInfoTextChars];
  CopyName(bds, slot[0], source);
  FormatFileInfoTextT(bds, source, info, 1);
  PutInfo(bds, slot[1], info);
  CopyName(bds, slot[2], target);
  FormatFileInfoTextT(bds, target, info, 1);
  PutInfo(bds, slot[3], info);
  // The previous input blocking state is kept and restored after the dialog. A negative value is
  // not put back.
  int kept = SetInputBlocking(bds, 1);
  ForceForeground(bds, MainWindow(bds), 0);
  // When the dialog cannot be created nobody can answer, so the rest of the list is treated as
  // cancelled.
  if (ShowWarn(bds, source) == -1) bds->lib.overwrite_answer = kCancelAll;
  if (kept >= 0) SetInputBlocking(bds, kept);
  PumpMessages(bds);
  if (bds->ui.cur_cursor) SetCursor(bds->ui.cur_cursor);
  // A single answer such as "skip" stays stored, but the tests at the top do not match it, so the
  // next file asks again.
  return Decide(bds->lib.overwrite_answer, c);
}

inline int Confirm(BDS *bds, const char *s, const char *t) { return ConfirmOverwriteT(bds, s, t); }
inline int Confirm(BDS *bds, const wchar_t *s, const wchar_t *t) { return ConfirmOverwriteT(bds, s, t); }

// The steps copy and move share before they write: 1 go on and write, 0
// leave the target (a success), -1 an error is stored.
template <class C>
int PrepareWrite(BDS *bds, const C *source, const C *target, uint16_t missing, uint16_t no_space) {
  if (!Exists(bds, source)) return bds->error.err = missing, -1;
  int d = Confirm(bds, source, target);
  if (d == -3) return -1;
  if (d == -1) return bds->error.err = kMsgUserRequestedCancel, -1;
  // Reached when the source passes the existence test but its times cannot be queried.
  if (d == -2) return bds->error.err = missing, -1;
  if (!CheckTargetSpaceT(bds, source, target, 0)) return bds->error.err = no_space, -1;
  return d;
}

template <class C>
int CopyFileItemT(BDS *bds, const C *source, const C *target) {
  int d = PrepareWrite(bds, source, target, kMsgFileCopyFileOpenFailed, kMsgFileCopyInsufficientFreeSpaceTargetDrive);
  // Turns the decision into a result: 0, the target left alone, becomes 1 for success, and -1, an
  // error stored, becomes 0.
  if (d <= 0) return d + 1;
  C port[8];
  // A target that names a port is handed to the port routine and never reaches the file copy
  // below.
  if (Port(bds, target, port)) return ToPort(bds, source, static_cast<const C *>(port));
  // A copy onto the source itself would truncate it: refused as the
  // platform refuses a copy over an open file.
  if (SameFile(source, target)) {
    SaveLastError(bds, ERROR_SHARING_VIOLATION, "CopyFile", 0);
    return bds->error.err = kMsgFileCopyFailed, 0;
  }
  if (PlatformCopy(source, target)) return 1;
  SaveLastError(bds, long(GetLastError()), "CopyFile", 0);
  return bds->error.err = kMsgFileCopyFailed, 0;
}

template <class C>
int MoveFileItemT(BDS *bds, const C *source, const C *target) {
  int d = PrepareWrite(bds, source, target, kMsgFileMoveFileOpenFailed, kMsgFileMoveInsufficientFreeSpaceTargetDrive);
  if (d <= 0) return d + 1;
  // The target may be the source under another name (another case, an 8.3
  // alias, the same name): nothing may be deleted then. Only a change of the
  // spelling is a rename; the file itself stays where it is.
  if (SameFile(source, target)) {
    C a[fs::kPathChars], b[fs::kPathChars];
    Full(bds, source, a);
    Full(bds, target, b);
    // The terminator is compared too, so a name that is only the beginning of the other does not
    // count as equal. Identical full paths need no work, while "a.txt" and "A.TXT" differ here and
    // go on to the rename.
    if (!memcmp(a, b, (Len(a) + 1) * sizeof(C))) return 1;
    if (fs::Move(source, target)) return 1;
    return bds->error.err = kMsgFileMoveFailed, 0;
  }
  // A different file: replaced in one call, so a failure leaves both. A
  // read-only target is never replaced.
  DWORD attributes = fs::Attributes(target);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    return bds->error.err = kMsgFileMoveFailed, 0;
  if (ReplaceMove(source, target)) return 1;
  return bds->error.err = kMsgFileMoveFailed, 0;
}

// Adds the source to the end of the target and creates the target when it is missing. No overwrite
// question is asked, because nothing that exists is replaced.
template <class C>
int AppendFileItemT(BDS *bds, const C *source, const C *target) {
  if (!Exists(bds, source)) return bds->error.err = kMsgFileAppendFileOpenFailed, 0;
  if (!CheckTargetSpaceT(bds, source, target, 1)) return bds->error.err = kMsgFileAppendInsufficientFreeSpaceTargetDrive, 0;
  HANDLE in = fs::Create(source, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  if (in == INVALID_HANDLE_VALUE) return bds->error.err = kMsgFileAppendFileOpenFailed, 0;
  // The target is opened without sharing, so no other program can open it while the blocks are
  // written.
  HANDLE out = fs::Create(target, GENERIC_WRITE, 0, OPEN_ALWAYS);
  if (out == INVALID_HANDLE_VALUE) {
    CloseHandle(in);
    return bds->error.err = kMsgFileAppendFileOpenFailed1013, 0;
  }
  // OPEN_ALWAYS leaves the file pointer at the start, so without this step the source would
  // overwrite the beginning of the target.
  SetFilePointer(out, 0, nullptr, FILE_END);
  static char fallback[kAppendFallbackBytes];
  char *buffer = g_append.data ? g_append.data : fallback;
  DWORD size = g_append.data ? g_append.size : kAppendFallbackBytes;
  bool ok = true;
  for (;;) {
    DWORD got = 0, put = 0;
    if (!ReadFile(in, buffer, size, &got, nullptr)) { ok = false; break; }
    // A successful read of 0 bytes is the end of the source. With the large buffer, 60,000 bytes
    // arrive as 28,672, 28,672 and 2,656, and the fourth read gives 0.
    if (!got) break;
    // A write that takes fewer bytes than were read counts as an error, as on a full disk.
    if (!WriteFile(out, buffer, got, &put, nullptr) || put != got) { ok = false; break; }
  }
  CloseHandle(in);
  CloseHandle(out);
  if (!ok) return bds->error.err = kMsgFileAppendIOError, 0;
  return 1;
}

inline int AttrSet(BDS *bds, const char *name, ExprCell *cell) {
  return AttrSetItem(bds, name, bds->lib.copy_attr_text, cell, KW_FILEATTRSET, 0);
}
// The wide width converts the attribute letters first, because bds keeps them as ANSI text.
inline int AttrSet(BDS *bds, const wchar_t *name, ExprCell *cell) {
  wchar_t letters[16];
  MultiByteToWideChar(CP_ACP, 0, bds->lib.copy_attr_text, -1, letters, 16);
  return AttrSetItemW(bds, name, letters, cell, KW_FILEATTRSET, 0);
}

uint16_t FailedMessage(int keyword) {
  return keyword == KW_FILEAPPEND ? kMsgFileAppendIOError
         : keyword == KW_FILEMOVE || keyword == KW_FILEMOVEATTR ? kMsgFileMoveFailed
                                                                : kMsgFileCopyFailed;
}

// The list walk calls this for each file. mask is the target pattern from FnFileCopyMoveT, and Map
// turns name and mask into the target of this file. The cell carries the result of the whole list:
// it starts at 1, and a failed file sets it to 0.
template <class C>
int CopyMoveItemT(BDS *bds, const C *name, const C *mask, ExprCell *cell, int keyword, int) {
  C target[fs::kPathChars];
  // A target name that had to be cut is never written to.
  if (!Map(bds, name, mask, target)) return bds->error.err = FailedMessage(keyword), cell->v.integer = 0, 0;
  int ok;
  if (keyword == KW_FILEAPPEND) ok = AppendFileItemT(bds, name, static_cast<const C *>(target));
  else if (keyword == KW_FILECOPY || keyword == KW_FILECOPYATTR) ok = CopyFileItemT(bds, name, static_cast<const C *>(target));
  else ok = MoveFileItemT(bds, name, static_cast<const C *>(target));
  if (!ok) {
    cell->v.integer = 0;
    return 0;
  }
  // Attributes are applied only after the copy or move succeeded and only when some were given.
  if ((keyword == KW_FILECOPYATTR || keyword == KW_FILEMOVEATTR) && !bds->error.err && bds->lib.copy_attr_text[0]) {
    ExprCell scratch{};
    AttrSet(bds, static_cast<const C *>(target), &scratch);
    // A failure to set attributes does not turn a finished copy into an error; the scratch cell
    // likewise keeps it out of the list's result.
    bds->error.err = 0;
  }
  return 1;
}

inline int Walk(BDS *bds, const char *list, const char *extra, ExprCell *cell, int keyword, FileListCallback cb) {
  return ForEachFileInList(bds, list, extra, cell, keyword, 0, cb, 0);
}
inline int Walk(BDS *bds, const wchar_t *list, const wchar_t *extra, ExprCell *cell, int keyword,
                FileListCallbackW cb) {
  return ForEachFileInListW(bds, list, extra, cell, keyword, 0, cb, 0);
}
// The unnamed argument only selects the width: FnFileCopyMoveT passes C() and gets the callback of
// its own type.
inline FileListCallback CopyMoveItemOf(char) { return CopyMoveItemT<char>; }
inline FileListCallbackW CopyMoveItemOf(wchar_t) { return CopyMoveItemT<wchar_t>; }

template <class C>
int FnFileCopyMoveT(BDS *bds, int keyword, const C *list, const C *target, int32_t warning) {
  // Refused before the walk starts, so quiet mode does not stop halfway through a list at its
  // first question.
  if (warning && bds->quiet.quiet_mode) return bds->error.err = kMsgFileCopyMoveCannotSpecifyWarningTRUE, 0;
  C mask[fs::kPathChars];
  MatchAll(bds, target, mask);
  ExprCell cell{};
  SetIntResult(&cell, 1);
  // Without a warning the run starts as if "overwrite all" had been chosen, so no question comes
  // up. With one it starts at kAsk, which also forgets an answer from an earlier call.
  bds->lib.overwrite_answer = warning ? kAsk : kOverwriteAll;
  HGLOBAL block = nullptr;
  if (keyword == KW_FILEAPPEND) {
    block = GlobalAlloc(GMEM_MOVEABLE, kAppendBlockBytes);
    // Movable memory has no address until it is locked. If the lock fails, data stays null and
    // AppendFileItemT uses its fallback buffer.
    g_append.data = block ? static_cast<char *>(GlobalLock(block)) : nullptr;
    g_append.size = g_append.data ? kAppendBlockBytes : 0;
  }
  Walk(bds, list, static_cast<const C *>(mask), &cell, keyword, CopyMoveItemOf(C()));
  if (block) {
    if (g_append.data) GlobalUnlock(block);
    GlobalFree(block);
  }
  // Cleared once the block is freed, so a later append cannot write through the old pointer.
  g_append = AppendBuffer{};
  return cell.v.integer;
}

// Shares the mask mapping with copy and move, but asks no question and checks no space. A target
// that cannot be built and a failed rename store the same error.
template <class C>
int RenameFileItemT(BDS *bds, const C *name, const C *mask, ExprCell *cell, int, int) {
  C target[fs::kPathChars];
  if (Map(bds, name, mask, target) && fs::Move(name, static_cast<const C *>(target))) return 1;
  cell->v.integer = 0;
  return bds->error.err = kMsgFileRenameFailed, 0;
}
inline FileListCallback RenameItemOf(char) { return RenameFileItemT<char>; }
inline FileListCallbackW RenameItemOf(wchar_t) { return RenameFileItemT<wchar_t>; }

template <class C>
int FnFileRenameT(BDS *bds, const C *list, const C *target) {
  C mask[fs::kPathChars];
  MatchAll(bds, target, mask);
  ExprCell cell{};
  SetIntResult(&cell, 1);
  Walk(bds, list, static_cast<const C *>(mask), &cell, KW_FILERENAME, RenameItemOf(C()));
  return cell.v.integer;
}

// Answers 0 for equal contents, 1 for different contents, 2 for different sizes, 3 when the second
// file is missing, -3 when the first is, and 4 when both are. For 1 and 2 the sign tells the age:
// minus when the first file is older, plus when it is newer or of the same time.
template <class C>
int FnFileCompareT(BDS *bds, const C *first, const C *second) {
  bool a = Exists(bds, first), b = Exists(bds, second);
  if (!a && !b) return 4;
  if (!a) return -3;
  if (!b) return 3;
  uint64_t sa = FileBytes(bds, first), sb = FileBytes(bds, second);
  int d = CompareFileDatesT(bds, first, second);
  // Files of different size cannot be equal, so neither is opened for reading.
  if (sa != sb) return d != 0 ? 2 : -2;
  HANDLE ha = fs::Create(first, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  if (ha == INVALID_HANDLE_VALUE) return bds->error.err = kMsgFileCompareFileOpenFailureFirstFile, 0;
  HANDLE hb = fs::Create(second, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  if (hb == INVALID_HANDLE_VALUE) {
    CloseHandle(ha);
    return bds->error.err = kMsgFileCompareFileOpenFailureSecondFile, 0;
  }
  bool equal = true;
  for (;;) {
    char ba[kCompareBlock], bb[kCompareBlock];
    DWORD na = 0, nb = 0;
    BOOL ra = ReadFile(ha, ba, kCompareBlock, &na, nullptr), rb = ReadFile(hb, bb, kCompareBlock, &nb, nullptr);
    // A failed read counts as a difference and stores no error.
    if (!ra || !rb || na != nb || memcmp(ba, bb, na)) {
      equal = false;
      break;
    }
    // An equal block shorter than 1,024 bytes is the last one. Files of exactly 2,048 bytes take a
    // third read, where both give 0 bytes and the loop ends here.
    if (na < DWORD(kCompareBlock)) break;
  }
  CloseHandle(ha);
  CloseHandle(hb);
  if (equal) return 0;
  return d != 0 ? 1 : -1;
}

// Shows each name the list expands to and touches no file, so a script can test its wildcards.
int Eval1Item(BDS *bds, const char *name, const char *, ExprCell *, int, int) {
  ShowOrLogMessage(bds, bds->host.hwnd_owner, name, "FileNameEval1", MB_OK | MB_SETFOREGROUND);
  return 1;
}

// Makes the same overwrite decision as a copy, with the same dialog, but only reports the outcome
// for the mapped target and writes nothing. A target that does not exist is reported as
// overwritten, because the decision for it is 1 too.
int Eval2Item(BDS *bds, const char *name, const char *mask, ExprCell *, int, int) {
  char target[fs::kPathChars];
  Map(bds, name, mask, target);
  int d = ConfirmOverwriteT(bds, name, static_cast<const char *>(target));
  if (d == -3) return 0;  // quiet mode: the question is refused with 3473
  const char *caption = d == 1    ? "FileNameEval2 File OverWritten"
                        : d == -2 ? "FileNameEval2 Source does not exist"
                        : d == -1 ? "FileNameEval2 User Selected Cancel"
                                  : "FileNameEval2 File Untouched";
  ShowOrLogMessage(bds, bds->host.hwnd_owner, target, caption, MB_OK | MB_SETFOREGROUND);
  return 1;
}

template <class C>
void SetText(HWND dialog, int id, const C *text) {
  if (sizeof(C) == 1) SetDlgItemTextA(dialog, id, reinterpret_cast<const char *>(text));
  else SetDlgItemTextW(dialog, id, reinterpret_cast<const wchar_t *>(text));
}
// Shortens the text in place, so what is cut here is also what the slot holds afterwards.
inline int Fit(BDS *bds, HWND w, char *t) { return FitTextWithEllipsis(bds, w, t, kScratchSlot); }
inline int Fit(BDS *bds, HWND w, wchar_t *t) { return FitTextWithEllipsisW(bds, w, t, kScratchSlot); }
// Loads a message text and puts it on the control. Id 0 stands for the dialog's own title, and the
// last parameter only selects the width.
inline void Caption(BDS *bds, HWND dialog, int id, int number, char) {
  char text[128];
  LoadMyString(bds, nullptr, number, text, sizeof text);
  if (id) SetDlgItemTextA(dialog, id, text);
  else SetWindowTextA(dialog, text);
}
inline void Caption(BDS *bds, HWND dialog, int id, int number, wchar_t) {
  wchar_t text[128];
  LoadMyStringW(bds, nullptr, number, text, 128);
  if (id) SetDlgItemTextW(dialog, id, text);
  else SetWindowTextW(dialog, text);
}

// Fills the dialog from the shared slots when it starts, then turns the button pressed into an
// Answer in bds->lib.overwrite_answer. ConfirmOverwriteT reads that field; of the dialog's return
// value it uses only -1.
template <class C>
INT_PTR OverwriteProcT(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      auto *bds = reinterpret_cast<BDS *>(lparam);
      if (!bds) return EndDialog(dialog, kIdCancel), TRUE;
      // Keeps bds with the dialog, because WM_COMMAND does not carry it. DlgPointLookup gets it as
      // well and serves as the second source there.
      SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(bds));
      DlgPointLookup(dialog, reinterpret_cast<uintptr_t>(bds));
      CenterWindow(dialog);
      C(*slot)[kScratchSlot] = WarnTexts<C>::slot;
      // The names must be fitted before they are set below, since SetText copies the slot as it is
      // at that moment.
      Fit(bds, GetDlgItem(dialog, kIdSourceName), slot[0]);
      Fit(bds, GetDlgItem(dialog, kIdTargetName), slot[2]);
      SetText(dialog, kIdSourceName, slot[0]);
      SetText(dialog, kIdSourceInfo, slot[1]);
      SetText(dialog, kIdTargetName, slot[2]);
      SetText(dialog, kIdTargetInfo, slot[3]);
      // Each pair is a control id and the message number of its text, so the captions come from
      // the message table and not from the dialog template.
      static const int kCaptions[][2] = {
          {0, kMsgConfirmFileReplace}, {kIdReplaceFile, kMsgReplaceFile}, {kIdWithFile, kMsgFile},
          {kIdOverwrite, kMsgOVerwrite}, {kIdOverwriteAll, kMsgOverwriteAll}, {kIdUseNewer, kMsgUseNewer},
          {kIdUseNewerAll, kMsgUseNeWerAll}, {kIdUseOlder, kMsgUseOLder}, {kIdUseOlderAll, kMsgUseOlDerAll},
          {kIdSkip, kMsgSkip}, {kIdCancel, kMsgCancel}};
      for (const auto &c : kCaptions) Caption(bds, dialog, c[0], c[1], C());
      if (bds->settings.sounds_on) PlaySoundEvent(bds, "SystemExclamation", 99);
      if (bds->settings.dialog_foreground > 0) ForceForeground(bds, dialog, 0);
      return TRUE;
    }
    case WM_COMMAND: {
      int32_t answer;
      switch (LOWORD(wparam)) {
        case kIdOverwrite: answer = kOverwrite; break;
        case kIdOverwriteAll: answer = kOverwriteAll; break;
        case kIdUseNewer: answer = kUseNewer; break;
        case kIdUseNewerAll: answer = kUseNewerAll; break;
        case kIdUseOlder: answer = kUseOlder; break;
        case kIdUseOlderAll: answer = kUseOlderAll; break;
        case kIdSkip: answer = kSkip; break;
        case kIdCancel: answer = kCancelAll; break;
        // Other controls and notifications are left to the dialog manager, and the dialog stays
        // open.
        default: return FALSE;
      }
      auto *bds = reinterpret_cast<BDS *>(GetWindowLongPtrA(dialog, DWLP_USER));
      if (!bds) bds = DlgPointLookup(dialog, 2);
      // Stored before the dialog ends, so the answer is in place when the modal call returns to
      // ConfirmOverwriteT.
      if (bds) bds->lib.overwrite_answer = answer;
      EndDialog(dialog, LOWORD(wparam));
      return TRUE;
    }
  }
  return FALSE;
}

}  // namespace

int FnFileCopyMove(BDS *bds, int keyword, const char *list, const char *target, int32_t warning) {
  return FnFileCopyMoveT(bds, keyword, list, target, warning);
}
int FnFileCopyMoveW(BDS *bds, int keyword, const wchar_t *list, const wchar_t *target, int32_t warning) {
  return FnFileCopyMoveT(bds, keyword, list, target, warning);
}
int FnFileRename(BDS *bds, const char *list, const char *target) { return FnFileRenameT(bds, list, target); }
int FnFileRenameW(BDS *bds, const wchar_t *list, const wchar_t *target) { return FnFileRenameT(bds, list, target); }
int FnFileCompare(BDS *bds, const char *first, const char *second) { return FnFileCompareT(bds, first, second); }
int FnFileCompareW(BDS *bds, const wchar_t *first, const wchar_t *second) {
  return FnFileCompareT(bds, first, second);
}
int FnFileNameEval1(BDS *bds, const char *list) {
  ExprCell cell{};
  ForEachFileInList(bds, list, "", &cell, KW_FILENAMEEVAL1, 0, Eval1Item, 0);
  return 1;
}
int FnFileNameEval2(BDS *bds, const char *list, const char *target) {
  char mask[fs::kPathChars];
  AddMatchAllMask(bds, target, mask);
  // Starts without a standing answer. An "all" answer given during this walk then holds for the
  // files after it, as in a real copy.
  bds->lib.overwrite_answer = kAsk;
  ExprCell cell{};
  ForEachFileInList(bds, list, mask, &cell, KW_FILENAMEEVAL2, 0, Eval2Item, 0);
  return 1;
}
int CompareFileDates(BDS *bds, const char *source, const char *target) {
  return CompareFileDatesT(bds, source, target);
}
int FormatFileInfoText(BDS *bds, const char *name, char *out, int with_size) {
  return FormatFileInfoTextT(bds, name, out, with_size);
}
int FormatFileInfoTextW(BDS *bds, const wchar_t *name, char *out, int with_size) {
  return FormatFileInfoTextT(bds, name, out, with_size);
}
int CheckTargetSpace(BDS *bds, const char *source, const char *target, int appending) {
  return CheckTargetSpaceT(bds, source, target, appending);
}
extern "C" INT_PTR CALLBACK OverwriteProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  return OverwriteProcT<char>(dialog, message, wparam, lparam);
}
extern "C" INT_PTR CALLBACK OverwriteProcW(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  return OverwriteProcT<wchar_t>(dialog, message, wparam, lparam);
}
