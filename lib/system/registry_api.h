// The registry calls in their ANSI and wide forms under one name each, so
// that every registry function is written once for both character types.
#pragma once
#include <windows.h>
#include <cstring>
#include <cwchar>

// Maps one set of names onto the ANSI and wide Windows calls, so that template code picks the
// right form by its character type at compile time. The primary template has no body, so a third
// character type does not compile. The registry calls hand back the Windows code unchanged and set
// no engine error, which is left to the callers. The two classes at the end own a heap block and a
// key handle and release them when they leave scope, early returns included.
template <class Ch>
struct RegApi;

// Lets template code name an empty string without choosing between "" and L""; the array is
// static, so the pointer stays valid after the call.
template <class Ch>
const Ch *EmptyText() {
  static const Ch empty[1] = {};
  return empty;
}

template <>
struct RegApi<char> {
  static size_t Len(const char *s) { return strlen(s); }
  static LONG Open(HKEY k, const char *s, REGSAM sam, HKEY *out) { return RegOpenKeyExA(k, s, 0, sam, out); }
  static LONG OpenPlain(HKEY k, const char *s, HKEY *out) { return RegOpenKeyA(k, s, out); }
  static LONG Create(HKEY k, const char *s, REGSAM sam, HKEY *out) {
    return RegCreateKeyExA(k, s, 0, nullptr, REG_OPTION_NON_VOLATILE, sam, nullptr, out, nullptr);
  }
  static LONG CreatePlain(HKEY k, const char *s, HKEY *out) { return RegCreateKeyA(k, s, out); }
  static LONG DeleteKey(HKEY k, const char *s) { return RegDeleteKeyA(k, s); }
  // The size counts bytes in both forms: the capacity of data going in, the size of the value
  // coming out.
  static LONG Query(HKEY k, const char *v, DWORD *type, void *data, DWORD *size) {
    return RegQueryValueExA(k, v, nullptr, type, static_cast<BYTE *>(data), size);
  }
  static LONG Set(HKEY k, const char *v, DWORD type, const void *data, DWORD size) {
    return RegSetValueExA(k, v, 0, type, static_cast<const BYTE *>(data), size);
  }
  static LONG DeleteValue(HKEY k, const char *v) { return RegDeleteValueA(k, v); }
  // Here the size counts characters: the buffer with its terminator going in, the name without it
  // coming out, so 2050 becomes 3 for "Run".
  static LONG EnumKey(HKEY k, DWORD i, char *name, DWORD *size) {
    return RegEnumKeyExA(k, i, name, size, nullptr, nullptr, nullptr, nullptr);
  }
  static LONG Load(HKEY k, const char *s, const char *f) { return RegLoadKeyA(k, s, f); }
  static LONG Unload(HKEY k, const char *s) { return RegUnLoadKeyA(k, s); }
  // Returns the characters needed with the terminator, so a result above size means the text did
  // not fit.
  static DWORD Expand(const char *s, char *out, DWORD size) { return ExpandEnvironmentStringsA(s, out, size); }
};

template <>
struct RegApi<wchar_t> {
  static size_t Len(const wchar_t *s) { return wcslen(s); }
  static LONG Open(HKEY k, const wchar_t *s, REGSAM sam, HKEY *out) { return RegOpenKeyExW(k, s, 0, sam, out); }
  static LONG OpenPlain(HKEY k, const wchar_t *s, HKEY *out) { return RegOpenKeyW(k, s, out); }
  static LONG Create(HKEY k, const wchar_t *s, REGSAM sam, HKEY *out) {
    return RegCreateKeyExW(k, s, 0, nullptr, REG_OPTION_NON_VOLATILE, sam, nullptr, out, nullptr);
  }
  static LONG CreatePlain(HKEY k, const wchar_t *s, HKEY *out) { return RegCreateKeyW(k, s, out); }
  static LONG DeleteKey(HKEY k, const wchar_t *s) { return RegDeleteKeyW(k, s); }
  static LONG Query(HKEY k, const wchar_t *v, DWORD *type, void *data, DWORD *size) {
    return RegQueryValueExW(k, v, nullptr, type, static_cast<BYTE *>(data), size);
  }
  static LONG Set(HKEY k, const wchar_t *v, DWORD type, const void *data, DWORD size) {
    return RegSetValueExW(k, v, 0, type, static_cast<const BYTE *>(data), size);
  }
  static LONG DeleteValue(HKEY k, const wchar_t *v) { return RegDeleteValueW(k, v); }
  static LONG EnumKey(HKEY k, DWORD i, wchar_t *name, DWORD *size) {
    return RegEnumKeyExW(k, i, name, size, nullptr, nullptr, nullptr, nullptr);
  }
  static LONG Load(HKEY k, const wchar_t *s, const wchar_t *f) { return RegLoadKeyW(k, s, f); }
  static LONG Unload(HKEY k, const wchar_t *s) { return RegUnLoadKeyW(k, s); }
  static DWORD Expand(const wchar_t *s, wchar_t *out, DWORD size) {
    return ExpandEnvironmentStringsW(s, out, size);
  }
};

// A zero-filled block for data whose size only the registry knows; null
// when it cannot be had (the callers answer 1455).
class RegBlock {
 public:
  // A request for zero bytes still allocates one, so that a null block means failure and not an
  // empty value.
  explicit RegBlock(size_t bytes) : data_(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes ? bytes : 1)) {}
  ~RegBlock() {
    if (data_) HeapFree(GetProcessHeap(), 0, data_);
  }
  RegBlock(const RegBlock &) = delete;
  RegBlock &operator=(const RegBlock &) = delete;
  template <class T>
  T *As() const { return static_cast<T *>(data_); }
  explicit operator bool() const { return data_ != nullptr; }

 private:
  void *data_;
};

// Closes a subkey the function opened for itself, on every path.
class OpenedKey {
 public:
  OpenedKey() = default;
  ~OpenedKey() {
    if (key_) RegCloseKey(key_);
  }
  OpenedKey(const OpenedKey &) = delete;
  OpenedKey &operator=(const OpenedKey &) = delete;
  // Meant for one open call per object: a second handle written here would replace the first,
  // which would then stay open.
  HKEY *Out() { return &key_; }
  // Lends the handle; the object still closes it.
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};
