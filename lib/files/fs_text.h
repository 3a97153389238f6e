// The file library's text and platform calls by character width: bounded
// copies, the character step and the file-system calls as overloads for
// char and wchar_t, so that each file function is written once as a template
// and its ANSI and wide entry points stay thin.
#pragma once
#include <windows.h>
#include <cstring>
#include <cwchar>
#include "engine/core/bds.h"
#include "engine/lex/tokenizer.h"
#include "lib/values/text_walk.h"

namespace fs {

constexpr int kPathChars = 280;     // a file name buffer: 279 characters and the terminator
constexpr int kWorkChars = 2050;    // working copies of the directory functions' arguments

inline size_t Len(const char *s) { return strlen(s); }
inline size_t Len(const wchar_t *s) { return wcslen(s); }

// Bounded copy and append (at most size - 1 characters; a double-byte
// character that does not fit whole is left out). A null source copies "".
inline void Copy(BDS *bds, char *to, const char *from, int size) { xstrncpy(bds, to, from ? from : "", size); }
inline void Copy(BDS *bds, wchar_t *to, const wchar_t *from, int size) { xstrncpyW(bds, to, from ? from : L"", size); }
inline void Append(BDS *bds, char *to, const char *from, int size) { xstrncat(bds, to, from, size); }
inline void Append(BDS *bds, wchar_t *to, const wchar_t *from, int size) { xstrncatW(bds, to, from, size); }

// The next character (CharNextA for ANSI text, one unit for wide text).
inline const char *Next(const char *p) { return AnsiWalk::System().Next(p); }
inline const wchar_t *Next(const wchar_t *p) { return *p ? p + 1 : p; }
inline char *Next(char *p) { return const_cast<char *>(Next(static_cast<const char *>(p))); }
inline wchar_t *Next(wchar_t *p) { return *p ? p + 1 : p; }

inline bool IsSlash(int c) { return c == '\\' || c == '/'; }
// The text holds "*" or "?" (stepping by character).
template <class C>
bool HasWildcard(const C *p) {
  for (; *p; p = Next(p))
    if (*p == '*' || *p == '?') return true;
  return false;
}
// The last character's first unit, or the text itself when empty.
template <class C>
const C *LastChar(const C *p) {
  const C *last = p;
  for (; *p; p = Next(p)) last = p;
  return last;
}
template <class C>
bool EndsWithSlash(const C *p) {
  return *p && IsSlash(*LastChar(p));
}
// Removes one trailing "\" or "/" when the text is longer than `keep` units.
template <class C>
void DropTrailingSlash(C *p, size_t keep) {
  size_t n = Len(p);
  if (n > keep && IsSlash(*LastChar(p))) p[n - 1] = 0;
}
// An ASCII letter upper-cased (the drive letters).
template <class C>
C UpperLetter(C c) {
  return c >= 'a' && c <= 'z' ? C(c - 'a' + 'A') : c;
}
// "X:\" for a letter, in a caller's four-unit buffer.
template <class C>
C *RootOf(C letter, C *out) {
  out[0] = letter; out[1] = ':'; out[2] = '\\'; out[3] = 0;
  return out;
}
template <class C>
bool HasDrive(const C *p) {
  return p[0] && p[1] == ':';
}

// The platform's calls by width.
inline DWORD CurDir(DWORD n, char *b) { return GetCurrentDirectoryA(n, b); }
inline DWORD CurDir(DWORD n, wchar_t *b) { return GetCurrentDirectoryW(n, b); }
inline BOOL SetCurDir(const char *p) { return SetCurrentDirectoryA(p); }
inline BOOL SetCurDir(const wchar_t *p) { return SetCurrentDirectoryW(p); }
inline UINT DriveType(const char *root) { return GetDriveTypeA(root); }
inline UINT DriveType(const wchar_t *root) { return GetDriveTypeW(root); }
inline DWORD Attributes(const char *p) { return GetFileAttributesA(p); }
inline DWORD Attributes(const wchar_t *p) { return GetFileAttributesW(p); }
inline DWORD GetEnv(const char *name, char *b, DWORD n) { return GetEnvironmentVariableA(name, b, n); }
inline DWORD GetEnv(const wchar_t *name, wchar_t *b, DWORD n) { return GetEnvironmentVariableW(name, b, n); }
inline BOOL SetEnv(const char *name, const char *v) { return SetEnvironmentVariableA(name, v); }
inline BOOL SetEnv(const wchar_t *name, const wchar_t *v) { return SetEnvironmentVariableW(name, v); }
inline HANDLE Create(const char *p, DWORD access, DWORD share, DWORD disposition) {
  return CreateFileA(p, access, share, nullptr, disposition, 0, nullptr);
}
inline HANDLE Create(const wchar_t *p, DWORD access, DWORD share, DWORD disposition) {
  return CreateFileW(p, access, share, nullptr, disposition, 0, nullptr);
}
inline BOOL Delete(const char *p) { return DeleteFileA(p); }
inline BOOL Delete(const wchar_t *p) { return DeleteFileW(p); }
inline BOOL MakeDir(const char *p) { return CreateDirectoryA(p, nullptr); }
inline BOOL MakeDir(const wchar_t *p) { return CreateDirectoryW(p, nullptr); }
inline BOOL RemoveDir(const char *p) { return RemoveDirectoryA(p); }
inline BOOL RemoveDir(const wchar_t *p) { return RemoveDirectoryW(p); }
inline BOOL Move(const char *a, const char *b) { return MoveFileA(a, b); }
inline BOOL Move(const wchar_t *a, const wchar_t *b) { return MoveFileW(a, b); }
inline BOOL FreeSpace(const char *root, DWORD *spc, DWORD *bps, DWORD *fc, DWORD *tc) {
  return GetDiskFreeSpaceA(root, spc, bps, fc, tc);
}
inline BOOL FreeSpace(const wchar_t *root, DWORD *spc, DWORD *bps, DWORD *fc, DWORD *tc) {
  return GetDiskFreeSpaceW(root, spc, bps, fc, tc);
}
inline DWORD Search(const char *name, char *out, DWORD n) { return SearchPathA(nullptr, name, nullptr, n, out, nullptr); }
inline DWORD Search(const wchar_t *name, wchar_t *out, DWORD n) {
  return SearchPathW(nullptr, name, nullptr, n, out, nullptr);
}
inline DWORD ModuleName(HMODULE m, char *b, DWORD n) { return GetModuleFileNameA(m, b, n); }
inline DWORD ModuleName(HMODULE m, wchar_t *b, DWORD n) { return GetModuleFileNameW(m, b, n); }

// The find-data record of a width.
template <class C> struct FindDataOf;
template <> struct FindDataOf<char> { using Type = WIN32_FIND_DATAA; };
template <> struct FindDataOf<wchar_t> { using Type = WIN32_FIND_DATAW; };
template <class C> using FindData = typename FindDataOf<C>::Type;
inline HANDLE FindFirst(const char *p, WIN32_FIND_DATAA *d) { return FindFirstFileA(p, d); }
inline HANDLE FindFirst(const wchar_t *p, WIN32_FIND_DATAW *d) { return FindFirstFileW(p, d); }
inline BOOL FindNext(HANDLE h, WIN32_FIND_DATAA *d) { return FindNextFileA(h, d); }
inline BOOL FindNext(HANDLE h, WIN32_FIND_DATAW *d) { return FindNextFileW(h, d); }

// Literal texts in either width: L_("*.*") gives the pair, Lit<C>() picks one.
template <class C> struct Lit;
template <> struct Lit<char> {
  static const char *Pick(const char *a, const wchar_t *) { return a; }
};
template <> struct Lit<wchar_t> {
  static const wchar_t *Pick(const char *, const wchar_t *w) { return w; }
};
#define FS_TEXT(C, s) ::fs::Lit<C>::Pick(s, L"" s)

}  // namespace fs
