// Path functions, each written once over the ANSI and wide widths.
#include "lib/files/file_paths.h"
#include <windows.h>
#include "engine/core/result_cell.h"
#include "lib/files/directories.h"
#include "lib/files/disks.h"
#include "lib/files/fs_text.h"

namespace {

using fs::IsSlash;
using fs::Len;
using fs::Next;

// Splits path text, builds full path names and maps source names onto target masks, with one
// template for each job and thin ANSI and wide entry points at the end. Results go into caller
// buffers of a stated size; outside input is the process's current directory, the drives and the
// per-drive environment variables. A full name joins a drive, that drive's current directory and
// the given text in a work buffer, then drops the dot components. Mask mapping splits both names,
// picks a drive and directory, and lets a bounded writer assemble the result and remember whether
// anything was cut.
constexpr int kCurDirChars = 259;      // the current-directory buffers
// Two units less than the buffer it is read into, so a separator can still be added: 257
// characters, a backslash and the terminator take 259 of the 260 units.
constexpr int kUncCurDirChars = 258;   // the current directory read for a network name

// Takes a counted stretch, because the parts of a path are not terminated where they end. A
// stretch of 300 units is cut to 255, with the terminator at index 255; a null output means the
// caller does not want the part.
template <class C>
void CopyPart(const C *from, size_t units, C *out) {
  if (!out) return;
  if (units > size_t(kSplitPartChars - 1)) units = kSplitPartChars - 1;
  for (size_t i = 0; i < units; ++i) out[i] = from[i];
  out[units] = 0;
}

// One pass finds where the last component starts and where the last dot is; the parts are then cut
// out around these two. "C:\a.b\c.tar.gz" gives "C:", "\a.b\", "c.tar" and "gz".
template <class C>
void SplitPathT(const C *path, C *drive, C *directory, C *base, C *extension) {
  if (!path) path = FS_TEXT(C, "");
  const C *rest = path;
  if (drive) drive[0] = 0;
  if (fs::HasDrive(path)) {
    if (drive) { drive[0] = path[0]; drive[1] = ':'; drive[2] = 0; }
    rest = path + 2;
  }
  const C *file = rest, *dot = nullptr;
  for (const C *p = rest; *p; p = Next(p)) {
    if (IsSlash(*p)) file = p + 1;
    else if (*p == '.') dot = p;
  }
  CopyPart(rest, size_t(file - rest), directory);
  // The last dot may belong to a folder, as in "\a.b\c", where it lies before file; such a name
  // has no extension.
  if (dot && dot >= file) {
    CopyPart(file, size_t(dot - file), base);
    CopyPart(dot + 1, Len(dot + 1), extension);
  } else {
    CopyPart(file, Len(file), base);
    CopyPart(file + Len(file), 0, extension);
  }
}

// The process's current directory into buffer (empty when it cannot be had,
// or does not fit); answers the buffer.
template <class C>
C *GetCurDirT(C *buffer, int size) {
  DWORD n = fs::CurDir(DWORD(size), buffer);
  // When the buffer is too small, Windows answers the size it needs instead of the length, so an
  // answer of size or more means that buffer holds no usable path.
  if (!n || n >= DWORD(size)) buffer[0] = 0;
  return buffer;
}

// The current directory of one drive: the process's own when it is on that
// drive, else the command shell's "=X:" variable, else the letter and ":".
// Answers out.
template <class C>
C *GetDriveCurDirT(BDS *bds, C letter, C *out, int size) {
  out[0] = 0;
  C current[MAX_PATH + 2];
  GetCurDirT(current, MAX_PATH + 2);
  // A current directory on a network share starts with a backslash and so belongs to no drive
  // letter; the letters are compared without regard to case.
  if (current[0] && current[0] != '\\' && fs::UpperLetter(current[0]) == fs::UpperLetter(letter))
    fs::Copy(bds, out, current, size);
  if (!out[0]) {
    C name[4] = {'=', fs::UpperLetter(letter), ':', 0};
    DWORD n = fs::GetEnv(name, out, DWORD(size));
    // As with the current directory, a count of size or more means the variable did not fit, and
    // the letter fallback below takes over.
    if (n >= DWORD(size)) out[0] = 0;
  }
  if (!out[0] && size >= 3) {
    out[0] = letter; out[1] = ':'; out[2] = 0;
  }
  return out;
}

// Removes "." and ".." components in place; false when a ".." would climb
// above the first component (the "X:" part).
template <class C>
bool RemoveDotComponents(C *text) {
  // The first component runs to the first separator; each later one is
  // kept with the separator in front of it. `kept` holds where each kept
  // later component starts, so that ".." never steps back over text.
  constexpr int kMaxPieces = 1024;
  // Every kept component uses at least one unit for its separator, so the 522-unit buffer of
  // FullPathNameT cannot fill these 1024 entries.
  C *kept[kMaxPieces];
  int count = 0;
  // Writing in place works because write never gets ahead of p. "C:\a\..\b" keeps "\a" at index 2,
  // the ".." moves write back to 2, and "\b" lands there, giving "C:\b".
  C *write = text;
  const C *p = text;
  while (*p && !IsSlash(*p)) {
    const C *n = Next(p);
    while (p < n) *write++ = *p++;
  }
  while (*p) {
    C *piece = write;
    *write++ = *p++;  // the separator
    const C *start = p;
    while (*p && !IsSlash(*p)) {
      const C *n = Next(p);
      while (p < n) *write++ = *p++;
    }
    size_t length = size_t(p - start);
    if (length == 1 && start[0] == '.') {
      write = piece;
    } else if (length == 2 && start[0] == '.' && start[1] == '.') {
      // The text may already be partly rewritten and is not terminated at write here, so after
      // false the caller must use its original name.
      if (!count) return false;
      write = kept[--count];
    } else if (count < kMaxPieces) {
      kept[count++] = piece;
    }
  }
  *write = 0;
  return true;
}

// The unused parameter only picks the overload: templates call CurrentDrive(C()) to get the call
// of their own width.
inline char CurrentDrive(char) { return GetCurrentDrive(); }
inline wchar_t CurrentDrive(wchar_t) { return GetCurrentDriveW(); }
inline int IsDirectory(BDS *bds, const char *path) { return FnDirExist(bds, path); }
inline int IsDirectory(BDS *bds, const wchar_t *path) { return FnDirExistW(bds, path); }

template <class C>
int Unchanged(BDS *bds, const C *name, C *out, int size) {
  fs::Copy(bds, out, name, size);
  return 1;
}

// Network names leave first, then names relative to a network current directory; what remains is
// built on a drive letter. Failures after the early checks hand back the name as given, so the
// answer 1 does not tell whether the name was made full.
template <class C>
int FullPathNameT(BDS *bds, const C *name, C *out, int size) {
  if (size < 1) return 1;
  out[0] = 0;
  if (!name || !*name) return 1;
  if (name[0] == '\\' && name[1] == '\\') return Unchanged(bds, name, out, size);
  bool has_drive = fs::HasDrive(name);
  if (!has_drive) {
    C current[kUncCurDirChars + 2];
    GetCurDirT(current, kUncCurDirChars);
    if (Len(current) >= 3 && current[0] == '\\' && current[1] == '\\') {
      if (!fs::EndsWithSlash(current)) fs::Append(bds, current, FS_TEXT(C, "\\"), kUncCurDirChars + 2);
      const C *rest = name;
      // A rooted name starts at the share, not at the current folder: with "\\srv\share\dir\"
      // current, "\x" becomes "\\srv\share\x", while "x" becomes "\\srv\share\dir\x".
      if (name[0] == '\\') {
        // The '\\server\share\' part: up to the backslash after the share name.
        int slashes = 0;
        C *p = current + 2;
        for (; *p; p = Next(p))
          if (*p == '\\' && ++slashes == 2) break;
        if (*p) p[1] = 0;
        ++rest;
      }
      fs::Copy(bds, out, current, size);
      if (!out[0]) return Unchanged(bds, name, out, size);
      fs::Append(bds, out, rest, size);
      return 1;
    }
  }
  C letter;
  const C *rest;
  if (has_drive) {
    C root[4];
    // DRIVE_UNKNOWN and DRIVE_NO_ROOT_DIR are the two lowest drive types, so this one comparison
    // catches both.
    if (fs::DriveType(fs::RootOf(fs::UpperLetter(name[0]), root)) <= DRIVE_NO_ROOT_DIR)
      return Unchanged(bds, name, out, size);
    letter = name[0];
    rest = name + 2;
  } else {
    letter = CurrentDrive(C());
    rest = name;
  }
  C work[kCurDirChars * 2 + 4];
  constexpr int kWork = kCurDirChars * 2 + 4;
  work[0] = letter; work[1] = ':'; work[2] = 0;
  if (rest[0] == '\\') {
    fs::Append(bds, work, rest, kWork);
  } else {
    C drive_dir[kCurDirChars + 1];
    GetDriveCurDirT(bds, letter, drive_dir, kCurDirChars);
    if (!drive_dir[0] || drive_dir[1] != ':') return Unchanged(bds, name, out, size);
    fs::Append(bds, work, drive_dir + 2, kWork);
    // A drive root such as "C:\" has length 3 and already ends in a separator; "C:\dir" needs one
    // before the rest. An empty rest adds none, so "C:" alone gives the directory without a
    // trailing backslash.
    if (*rest && Len(drive_dir) > 3) fs::Append(bds, work, FS_TEXT(C, "\\"), kWork);
    fs::Append(bds, work, rest, kWork);
  }
  if (!RemoveDotComponents(work)) return Unchanged(bds, name, out, size);
  // When ".." has removed every folder, as in "C:\a\..", just "C:" is left, which would mean the
  // drive's current directory rather than its root.
  if (Len(work) == 2) fs::Append(bds, work, FS_TEXT(C, "\\"), kWork);
  fs::Copy(bds, out, work, size);
  return 1;
}

// Writes units to out while room remains; false once something was cut.
template <class C>
struct Output {
  // The next unit to write; Put leaves a terminator here after each call, so the text is complete
  // at every stage.
  C *at;
  C *end;  // the last unit (kept for the terminator)
  bool cut = false;
  void Put(const C *from, size_t units) {
    for (size_t i = 0; i < units; ++i) {
      if (at >= end) { cut = true; break; }
      *at++ = from[i];
    }
    *at = 0;
  }
  void Put(C c) { Put(&c, 1); }
};

// Walks mask and source side by side. Source "report" under "ab*" gives "abport": a and b each use
// up one source character and "*" copies the rest. A nonzero dot_pending holds back the
// extension's dot until something follows it, so "*" or "?" on an empty extension leaves no bare
// dot, while a literal writes the dot even then.
template <class C>
void ApplyMaskPart(const C *source, const C *mask, Output<C> &out, int dot_pending) {
  for (const C *m = mask; *m; m = Next(m)) {
    if (*m == '*') {
      if (dot_pending && !*source) continue;
      if (dot_pending) out.Put(C('.'));
      dot_pending = 0;
      out.Put(source, Len(source));
      source += Len(source);
    } else if (*m == '?') {
      if (dot_pending && *source) {
        out.Put(C('.'));
        dot_pending = 0;
      }
      if (*source) {
        const C *n = Next(source);
        out.Put(source, size_t(n - source));
        source = n;
      }
    } else {
      if (dot_pending) out.Put(C('.'));
      dot_pending = 0;
      out.Put(m, size_t(Next(m) - m));
      if (*source) source = Next(source);
    }
  }
}

// The source gives its base name and extension, the mask the rest: "D:\a\x.txt" under
// "C:\bak\*.old" becomes "C:\bak\x.old".
template <class C>
int MapFileNameToMaskT(BDS *bds, const C *source, const C *mask_text, C *out, int size) {
  if (size < 1) return 0;
  out[0] = 0;
  // The 8 spare units leave room for the "\*.*" added below to a mask that fills its copy.
  C mask[fs::kPathChars + 8];
  fs::Copy(bds, mask, mask_text, fs::kPathChars);
  if (!fs::HasWildcard(mask)) {
    const C *last = fs::LastChar(mask);
    if (*last == '\\' || *last == ':') fs::Append(bds, mask, FS_TEXT(C, "*.*"), fs::kPathChars + 8);
    else if (*mask && IsDirectory(bds, mask)) fs::Append(bds, mask, FS_TEXT(C, "\\*.*"), fs::kPathChars + 8);
  }
  C sbase[kSplitPartChars], sext[kSplitPartChars];
  C mdrive[kSplitDriveChars], mdir[kSplitPartChars], mbase[kSplitPartChars], mext[kSplitPartChars];
  SplitPathT(source, static_cast<C *>(nullptr), static_cast<C *>(nullptr), sbase, sext);
  SplitPathT(static_cast<const C *>(mask), mdrive, mdir, mbase, mext);
  C current[kCurDirChars + 2];
  GetCurDirT(current, kCurDirChars);
  if (!fs::EndsWithSlash(current)) fs::Append(bds, current, FS_TEXT(C, "\\"), kCurDirChars + 2);
  C cdrive[kSplitDriveChars], cdir[kSplitPartChars];
  SplitPathT(static_cast<const C *>(current), cdrive, cdir, static_cast<C *>(nullptr), static_cast<C *>(nullptr));

  Output<C> o{out, out + size - 1};
  // A network directory carries its server and share in mdir, so no drive may be put in front.
  if (mdir[0] == '\\' && mdir[1] == '\\') {
    o.Put(mdir, Len(mdir));
  } else {
    const C *drive = mdrive[0] ? mdrive : cdrive;
    o.Put(drive, Len(drive));
    // A mask such as "D:*.*" has a drive but no directory, so that drive's own current directory
    // replaces the process's. If only the letter's case differs, the lookup still finds the same
    // directory. With a network current directory and no mask drive both sides are zero, and cdir
    // stays the network path.
    if (!mdir[0] && out[0] != cdrive[0]) {
      GetDriveCurDirT(bds, out[0], current, kCurDirChars);
      if (!fs::EndsWithSlash(current)) fs::Append(bds, current, FS_TEXT(C, "\\"), kCurDirChars + 2);
      SplitPathT(static_cast<const C *>(current), static_cast<C *>(nullptr), cdir, static_cast<C *>(nullptr),
                 static_cast<C *>(nullptr));
    }
    const C *dir = mdir[0] ? mdir : cdir;
    o.Put(dir, Len(dir));
  }
  // The base must come first: both calls append to the same writer, and the extension part adds
  // its own dot.
  ApplyMaskPart<C>(sbase, mbase, o, 0);
  ApplyMaskPart<C>(sext, mext, o, 1);
  return o.cut ? 0 : 1;
}

inline int SetNameResult(BDS *bds, ExprCell *result, const char *text) { return SetTextResult(bds, result, text); }
inline int SetNameResult(BDS *bds, ExprCell *result, const wchar_t *text) {
  return SetWideResult(bds, result, text, uint32_t(Len(text)));
}

// The name is built in a local buffer and then handed to the result routine of the matching width.
template <class C>
int FnFileFullNameT(BDS *bds, ExprCell *result, const C *name) {
  C full[fs::kPathChars];
  FullPathNameT(bds, name, full, fs::kPathChars);
  return SetNameResult(bds, result, full);
}

template <class C>
int FnFileMapNameT(BDS *bds, ExprCell *result, const C *name, const C *mask) {
  C mapped[fs::kPathChars];
  MapFileNameToMaskT(bds, name, mask, mapped, fs::kPathChars);
  return SetNameResult(bds, result, mapped);
}

}  // namespace

// The pointer type selects the template's width here and in the pairs that follow.
void SplitPath(const char *path, char *drive, char *directory, char *base, char *extension) {
  SplitPathT(path, drive, directory, base, extension);
}
void SplitPathW(const wchar_t *path, wchar_t *drive, wchar_t *directory, wchar_t *base, wchar_t *extension) {
  SplitPathT(path, drive, directory, base, extension);
}
int FullPathName(BDS *bds, const char *name, char *out, int size) { return FullPathNameT(bds, name, out, size); }
int FullPathNameW(BDS *bds, const wchar_t *name, wchar_t *out, int size) {
  return FullPathNameT(bds, name, out, size);
}
int MapFileNameToMask(BDS *bds, const char *source, const char *mask, char *out, int size) {
  return MapFileNameToMaskT(bds, source, mask, out, size);
}
int MapFileNameToMaskW(BDS *bds, const wchar_t *source, const wchar_t *mask, wchar_t *out, int size) {
  return MapFileNameToMaskT(bds, source, mask, out, size);
}
int FnFileFullName(BDS *bds, ExprCell *result, const char *name) { return FnFileFullNameT(bds, result, name); }
int FnFileFullNameW(BDS *bds, ExprCell *result, const wchar_t *name) { return FnFileFullNameT(bds, result, name); }
int FnFileMapName(BDS *bds, ExprCell *result, const char *name, const char *mask) {
  return FnFileMapNameT(bds, result, name, mask);
}
int FnFileMapNameW(BDS *bds, ExprCell *result, const wchar_t *name, const wchar_t *mask) {
  return FnFileMapNameT(bds, result, name, mask);
}
