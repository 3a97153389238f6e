// Registry keys: the key-and-value text, the view resolution, opening,
// creating, deleting and closing keys, hives, remote computers, and the
// table of keys opened on remote computers.
#include "lib/system/registry.h"
#include "lib/system/registry_api.h"
#include "engine/core/number_text.h"
#include "engine/core/process_state.h"
#include "engine/errors/error_info.h"
#include "engine/errors/message_ids.h"
#include "engine/lex/keyword_ids.h"
#include "lib/system/trust.h"
#include <cstring>
#include <cwchar>

namespace {

// Carries out the key functions for both character types through shared templates. A call looks up
// the parent handle in the instance's table of remote keys, turns the requested view and that kind
// into access flags, and then makes the Windows call. Keys opened below a recorded key are
// recorded with the same kind, and closing a key drops its entry. Failures return 0, mostly with
// an error number in bds. The table pointer and the default view live in the BDS instance, so they
// last from one script call to the next.
constexpr REGSAM kViewFlags32 = KEY_WOW64_32KEY;
constexpr REGSAM kViewFlags64 = KEY_WOW64_64KEY;
constexpr REGSAM kOpenCreateAccess = KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE;  // 0x2001F
// Asking for DELETE at the open makes a key that may not be deleted fail before its subkeys are
// touched.
constexpr REGSAM kDeleteTreeAccess = DELETE | KEY_ENUMERATE_SUB_KEYS;
constexpr uint32_t kTableStep = 128;  // entries added at a time
// Windows limits a key name to 255 characters, so with the terminator this holds the longest one.
constexpr int kSubkeyNameMax = 256;   // a subkey name of the tree walk, with its terminator

// Returning 0 lets a caller set the error and leave in one statement.
int Fail(BDS *bds, uint16_t number) {
  bds->err = number;
  return 0;
}

template <class Ch>
Ch Upper(Ch c) {
  return (c >= 'a' && c <= 'z') ? Ch(c - 'a' + 'A') : c;
}

// Whether text contains wanted (upper-case ASCII), compared without regard to case.
template <class Ch>
bool ContainsNoCase(const Ch *text, const char *wanted) {
  size_t n = strlen(wanted);
  for (; *text; ++text) {
    size_t i = 0;
    while (i < n && text[i] && Upper(text[i]) == Ch(wanted[i])) ++i;
    if (i == n) return true;
  }
  return false;
}

// cap counts characters with the terminator and must be at least 1. Longer text is cut without an
// error: with cap 2050, at most 2049 characters are copied.
template <class Ch>
void CopyCapped(Ch *to, const Ch *from, size_t length, int cap) {
  if (length > size_t(cap - 1)) length = size_t(cap - 1);
  memcpy(to, from, length * sizeof(Ch));
  to[length] = 0;
}

// The position of the first "[", stepping double-byte characters whole in
// the ANSI form; -1 when there is none.
int FindBracket(const char *text) {
  // In some double-byte code pages the second byte of a character can have the value of "[", which
  // a plain byte search would take for the bracket.
  for (const char *p = text; *p; p = CharNextA(p))
    if (*p == '[') return int(p - text);
  return -1;
}
int FindBracket(const wchar_t *text) {
  const wchar_t *p = wcschr(text, L'[');
  return p ? int(p - text) : -1;
}

// The value name between "[" and the closing "]" at the end.
template <class Ch>
int TakeValueName(BDS *bds, const Ch *from, Ch *value, int value_cap) {
  // The check below runs on the capped copy, so a name cut at the capacity has normally lost its
  // "]" and is refused instead of naming another value.
  CopyCapped(value, from, RegApi<Ch>::Len(from), value_cap);
  size_t length = RegApi<Ch>::Len(value);
  // "[]" passes with an empty name, which stands for the key's unnamed default value.
  if (!length || value[length - 1] != ']') return Fail(bds, kMsgREGFunctionsBadDataItemName);
  value[length - 1] = 0;
  return 1;
}

// Splits at the first bracket: "Software\App[Ver]" gives "Software\App" and "Ver", "[Ver]" gives
// an empty subkey, and "Software\App" gives an empty value name. Both outputs are emptied first,
// so they are terminated strings even when 0 is returned.
template <class Ch>
int ParseKeyValue(BDS *bds, const Ch *text, Ch *subkey, int subkey_cap, Ch *value, int value_cap) {
  *subkey = 0;
  *value = 0;
  if (!text || !*text) return 0;
  if (*text == '[') return TakeValueName(bds, text + 1, value, value_cap);
  int bracket = FindBracket(text);
  if (bracket < 0) {
    CopyCapped(subkey, text, RegApi<Ch>::Len(text), subkey_cap);
    return 1;
  }
  // bracket is also the subkey's length, and the terminator needs one more place: with a capacity
  // of 2050, 2049 characters fit and 2050 are refused.
  if (bracket + 1 > subkey_cap) return Fail(bds, kMsgREGFunctionsSubkeyStringTooLong);
  CopyCapped(subkey, text, size_t(bracket), subkey_cap);
  if (bracket && subkey[bracket - 1] == '\\') subkey[bracket - 1] = 0;
  return TakeValueName(bds, text + bracket + 1, value, value_cap);
}

// The mirror's name is refused only when the view was given as 32 or 64. A view that comes from
// the instance's settings 1 or 2 lets it through, even though it adds a flag too. A null subkey
// skips the test.
template <class Ch>
int CheckView(BDS *bds, int32_t view, const Ch *subkey, uint32_t kind, REGSAM *flags) {
  int is_explicit = 0;
  if (!GetRegViewFlags(bds, view, kind, &is_explicit, flags)) return 0;
  if (is_explicit && subkey && *subkey && ContainsNoCase(subkey, "WOW6432NODE"))
    return Fail(bds, kMsgREGFunctionsSubkeyStringCannotContain);
  return 1;
}

// The two overloads let the templates below reach the ANSI or wide check by the type of subkey
// alone.
int SetView(BDS *bds, int32_t view, const char *subkey, uint32_t kind, REGSAM *flags) {
  return CheckRegView(bds, view, subkey, kind, flags);
}
int SetView(BDS *bds, int32_t view, const wchar_t *subkey, uint32_t kind, REGSAM *flags) {
  return CheckRegViewW(bds, view, subkey, kind, flags);
}

// A key opened or created below a recorded key inherits its kind.
int RecordChild(BDS *bds, uint32_t kind, HKEY key) {
  // Keys without a remote kind stay out of the table, since a lookup that finds nothing gives the
  // same answer.
  if (kind == REMOTE_NONE) return HandleOf(key);
  if (!RegKeyTableAdd(bds, uint32_t(HandleOf(key)), kind)) {
    // The script receives 0 here and so could never close the key itself. The table has already
    // set the error.
    RegCloseKey(key);
    return 0;
  }
  return HandleOf(key);
}

// Returns the new key's handle as an integer, or 0 with an error. The parent's kind is read first
// because it decides both the view flags and whether the new key is recorded.
template <class Ch>
int OpenOrCreate(BDS *bds, bool create, int32_t handle, const Ch *subkey, int32_t view) {
  uint32_t kind = RegKeyTableLookup(bds, uint32_t(handle));
  REGSAM flags = 0;
  if (!SetView(bds, view, subkey, kind, &flags)) return 0;
  HKEY key = nullptr;
  LONG code;
  // With view flags, the plain road's access (all the caller's token allows)
  // goes with them, so a limited user still reads keys it cannot write.
  if (create)
    code = flags ? RegApi<Ch>::Create(KeyOf(handle), subkey, kOpenCreateAccess | flags, &key)
                 : RegApi<Ch>::CreatePlain(KeyOf(handle), subkey, &key);
  else
    code = flags ? RegApi<Ch>::Open(KeyOf(handle), subkey, MAXIMUM_ALLOWED | flags, &key)
                 : RegApi<Ch>::OpenPlain(KeyOf(handle), subkey, &key);
  if (code != ERROR_SUCCESS) {
    SaveLastError(bds, code, create ? "RegCreateKey" : "RegOpenKey", 1);
    return Fail(bds, create ? kMsgRegCreateKeyFunctionFailed : kMsgRegOpenKeyFunctionFailed);
  }
  return RecordChild(bds, kind, key);
}

// Tests by opening the key and closing it again. A failed open answers 0 without setting an error,
// so a key that exists but may not be queried also counts as absent.
template <class Ch>
int ExistKey(BDS *bds, int32_t handle, const Ch *subkey, int32_t view) {
  REGSAM flags = 0;
  if (!SetView(bds, view, subkey, RegKeyTableLookup(bds, uint32_t(handle)), &flags)) return 0;
  OpenedKey key;
  return RegApi<Ch>::Open(KeyOf(handle), subkey, KEY_QUERY_VALUE | flags, key.Out()) == ERROR_SUCCESS;
}

const wchar_t *Widen(const char *text, wchar_t *buffer, int cap) {
  // Text that does not fit or cannot be converted becomes empty, and RegDeleteKeyTree then refuses
  // it with ERROR_BADKEY, so a cut name cannot delete the wrong key.
  if (MultiByteToWideChar(CP_ACP, 0, text, -1, buffer, cap) <= 0) buffer[0] = 0;
  return buffer;
}
// Wide text needs no conversion: the caller's own pointer comes back and the buffer stays unused.
const wchar_t *Widen(const wchar_t *text, wchar_t *, int) { return text; }

template <class Ch>
int DeleteKey(BDS *bds, int32_t handle, const Ch *subkey, int32_t view) {
  REGSAM flags = 0;
  if (!SetView(bds, view, subkey, RegKeyTableLookup(bds, uint32_t(handle)), &flags)) return 0;
  LONG code;
  // On NT, RegDeleteKey refuses a key that still has subkeys, so the tree is walked here. Windows
  // 9x removes the subkeys itself.
  if (g_platform.nt) {
    // RegDeleteKeyTree refuses a blank name as well; catching it here gives the script the
    // specific message.
    if (!*subkey) return Fail(bds, kMsgRegDeleteKeySubkeyCannotBlank);
    wchar_t wide[kRegNameCapacity];
    code = RegDeleteKeyTree(bds, KeyOf(handle), Widen(subkey, wide, kRegNameCapacity), flags);
  } else {
    code = RegApi<Ch>::DeleteKey(KeyOf(handle), subkey);
  }
  if (code != ERROR_SUCCESS) {
    SaveLastError(bds, code, "RegDeleteKey", 1);
    return Fail(bds, kMsgRegDeleteKeyFunctionFailed);
  }
  return 1;
}

// Loading and unloading hives need the restore privilege, held only for the call.
template <class Ch>
int Hive(BDS *bds, int32_t handle, const Ch *subkey, const Ch *file) {
  Ch path[kRegNameCapacity] = {};
  // A null file means unload and a non-null one means load, even when it is empty.
  if (file) CopyCapped(path, file, RegApi<Ch>::Len(file), kRegNameCapacity);
  // Declared before the call and not in an inner block, so that it is still in force when the hive
  // is loaded or unloaded.
  PrivilegeScope privilege(bds, "SeRestorePrivilege");
  if (g_platform.nt && !privilege.held()) return Fail(bds, kMsgRegLoadUnloadHiveUnableSetNTSecurity);
  LONG code = file ? RegApi<Ch>::Load(KeyOf(handle), subkey, path) : RegApi<Ch>::Unload(KeyOf(handle), subkey);
  if (code == ERROR_SUCCESS) return 1;
  SaveLastError(bds, code, file ? "RegLoadKey" : "RegUnLoadKey", 1);
  // Codes with one meaning for both operations come first. The others are split by operation,
  // because ERROR_BADKEY, for one, has a different message for loading and unloading. What matches
  // nowhere gets the general failure at the end.
  switch (code) {
    case ERROR_ACCESS_DENIED: return Fail(bds, kMsgRegLoadUnloadHiveAccessDenied);
    case ERROR_INVALID_HANDLE: return Fail(bds, kMsgRegLoadUnloadHiveInvalidKeyHandle);
  }
  if (file) {
    switch (code) {
      case ERROR_SHARING_VIOLATION: return Fail(bds, kMsgRegLoadHiveSharingViolationSpecifiedFileUse);
      case ERROR_BADDB: return Fail(bds, kMsgRegLoadHiveSpecifiedFileNotValidHive);
      case ERROR_BADKEY: return Fail(bds, kMsgRegLoadHiveBadKeyDuplicateSubkey);
      case ERROR_REGISTRY_IO_FAILED:
      case ERROR_FILE_NOT_FOUND: return Fail(bds, kMsgRegLoadHiveSpecifiedFileNotFound);
    }
  } else {
    switch (code) {
      case ERROR_INVALID_PARAMETER: return Fail(bds, kMsgRegUnloadHiveInvalidSubkey);
      case ERROR_BADKEY: return Fail(bds, kMsgRegUnloadHiveBadKeySubkey);
    }
  }
  return Fail(bds, kMsgRegLoadUnloadHiveFunctionFailed);
}

template <class Ch>
int KeyOp(BDS *bds, int id, int32_t handle, const Ch *subkey, int32_t view) {
  // The functions below read the first character of subkey without a null test.
  if (!subkey) subkey = EmptyText<Ch>();
  switch (id) {
    case KW_REGOPENKEY: return OpenOrCreate(bds, false, handle, subkey, view);
    case KW_REGCREATEKEY: return OpenOrCreate(bds, true, handle, subkey, view);
    case KW_REGDELETEKEY: return DeleteKey(bds, handle, subkey, view);
    case KW_REGEXISTKEY: return ExistKey(bds, handle, subkey, view);
    // The character type is spelled out because it cannot be deduced from a nullptr argument.
    case KW_REGUNLOADHIVE: return Hive<Ch>(bds, handle, subkey, nullptr);
  }
  // The remaining ids are the value tests, for which subkey holds the whole subkey[value] text.
  // The compile-time branch keeps each character type from being compiled against the other's
  // function.
  if constexpr (sizeof(Ch) == 1) return FnRegDelExistValue(bds, id, handle, subkey, view);
  else return FnRegDelExistValueW(bds, id, handle, subkey, view);
}

// RegOpenKeyEx's mode: a number, or READ, WRITE or FULL.
bool ModeAccess(const char *mode, REGSAM *access) {
  if (!mode || !*mode) return false;
  // A number is used as the access mask itself: "131097" is 0x20019, the same as READ.
  if (IsIntString(mode)) {
    *access = REGSAM(StrToInt(mode));
    return true;
  }
  if (!lstrcmpiA(mode, "READ")) *access = KEY_READ;
  else if (!lstrcmpiA(mode, "WRITE")) *access = KEY_WRITE;
  else if (!lstrcmpiA(mode, "FULL")) *access = KEY_ALL_ACCESS;
  else return false;
  return true;
}

// Unlike OpenOrCreate, this asks for exactly the access named by mode, with the view flags added,
// and takes the view as text. Mode and view are both checked before the registry is touched.
template <class Ch>
int OpenKeyEx(BDS *bds, int32_t handle, const Ch *subkey, const char *mode, const char *view_text) {
  REGSAM access = 0;
  if (!ModeAccess(mode, &access)) return Fail(bds, kMsgRegOpenKeyExInvalidMode);
  int32_t view = 0;
  // Missing or empty view text leaves 0, which selects the instance's default view.
  if (view_text && *view_text) {
    if (!IsIntString(view_text)) return Fail(bds, kMsgInvalidFlagS);
    view = StrToInt(view_text);
  }
  uint32_t kind = RegKeyTableLookup(bds, uint32_t(handle));
  REGSAM flags = 0;
  if (!SetView(bds, view, subkey, kind, &flags)) return 0;
  HKEY key = nullptr;
  if (RegApi<Ch>::Open(KeyOf(handle), subkey ? subkey : EmptyText<Ch>(), access | flags, &key) != ERROR_SUCCESS)
    return Fail(bds, kMsgRegOpenKeyFunctionFailed);
  return RecordChild(bds, kind, key);
}

// Null until the first remote key is recorded.
RegKeyTable *Table(BDS *bds) { return static_cast<RegKeyTable *>(bds->reg_key_table); }

// VirtualAlloc returns zeroed pages, so new entries have key 0 and count as free.
RegKeyEntry *AllocEntries(uint32_t capacity) {
  return static_cast<RegKeyEntry *>(
      VirtualAlloc(nullptr, capacity * sizeof(RegKeyEntry), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
}

int RegKeyTableCreate(BDS *bds) {
  auto *table = static_cast<RegKeyTable *>(
      VirtualAlloc(nullptr, sizeof(RegKeyTable), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  if (!table) return Fail(bds, kMsgUnableAllocateLockMemory);
  table->entries = AllocEntries(kTableStep);
  if (!table->entries) {
    VirtualFree(table, 0, MEM_RELEASE);
    return Fail(bds, kMsgUnableAllocateLockMemory);
  }
  table->capacity = kTableStep;
  table->count = 0;
  // Stored last, so the instance never points to a half-built table.
  bds->reg_key_table = table;
  return 1;
}

// Moves the entries to a block 128 larger, for example from 128 to 256. The old block is released
// only after the copy, so a failed allocation leaves the table as it was. Pointers into the old
// entries are invalid afterwards.
int RegKeyTableGrow(BDS *bds) {
  RegKeyTable *table = Table(bds);
  RegKeyEntry *entries = AllocEntries(table->capacity + kTableStep);
  if (!entries) return Fail(bds, kMsgUnableAllocateLockMemory);
  memcpy(entries, table->entries, table->count * sizeof(RegKeyEntry));
  VirtualFree(table->entries, 0, MEM_RELEASE);
  table->entries = entries;
  table->capacity += kTableStep;
  return 1;
}

}  // namespace

int ParseRegKeyValue(BDS *bds, const char *text, char *subkey, int subkey_cap, char *value, int value_cap) {
  return ParseKeyValue(bds, text, subkey, subkey_cap, value, value_cap);
}
int ParseRegKeyValueW(BDS *bds, const wchar_t *text, wchar_t *subkey, int subkey_cap, wchar_t *value,
                      int value_cap) {
  return ParseKeyValue(bds, text, subkey, subkey_cap, value, value_cap);
}

int GetRegViewFlags(BDS *bds, int32_t view, uint32_t kind, int *is_explicit, REGSAM *flags) {
  *is_explicit = 0;
  *flags = 0;
  if (view != 0 && view != 32 && view != 64) return Fail(bds, kMsgInvalidFlagS);
  // No flags for a 32-bit remote Windows, nor for a 32-bit local one unless the key belongs to a
  // 64-bit remote. is_explicit stays 0 here even when 32 or 64 was asked for, so the mirror's name
  // is then allowed.
  if (kind == REMOTE_OS32 || (!g_platform.win64 && kind != REMOTE_OS64)) return 1;
  // From here 0 takes the setting of FnRegOpenFlags. With that at 1 the result is the 32-bit flag
  // and not explicit; with 32 it is the same flag but explicit; 2 falls to the default case, the
  // 64-bit flag and not explicit.
  if (view == 0) view = bds->registry_view;
  switch (view) {
    case 1: *flags = kViewFlags32; break;
    case 32: *flags = kViewFlags32; *is_explicit = 1; break;
    case 64: *flags = kViewFlags64; *is_explicit = 1; break;
    default: *flags = kViewFlags64; break;
  }
  return 1;
}

int CheckRegView(BDS *bds, int32_t view, const char *subkey, uint32_t kind, REGSAM *flags) {
  return CheckView(bds, view, subkey, kind, flags);
}
int CheckRegViewW(BDS *bds, int32_t view, const wchar_t *subkey, uint32_t kind, REGSAM *flags) {
  return CheckView(bds, view, subkey, kind, flags);
}

// Works depth first: it empties the key by calling itself for each subkey, then deletes the key
// through its parent. The first failure ends the walk, and what was deleted by then stays deleted.
LONG RegDeleteKeyTree(BDS *bds, HKEY parent, const wchar_t *subkey, REGSAM flags) {
  // An empty name would open the parent itself, and the loop would then delete the parent's
  // subkeys.
  if (!subkey || !*subkey) return ERROR_BADKEY;
  HKEY key = nullptr;
  LONG code = RegOpenKeyExW(parent, subkey, 0, flags | kDeleteTreeAccess, &key);
  if (code != ERROR_SUCCESS) return code;
  for (;;) {
    wchar_t name[kSubkeyNameMax];
    // Reset on each pass, because the call replaces it with the length of the name found.
    DWORD size = kSubkeyNameMax;
    // The index stays 0: each pass deletes the first subkey and the next one takes its place. A
    // rising index would skip keys.
    code = RegEnumKeyExW(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (code == ERROR_NO_MORE_ITEMS) break;
    // The same flags go down the tree, so that the walk stays in one registry view.
    if (code == ERROR_SUCCESS) code = RegDeleteKeyTree(bds, key, name, flags);
    // Leaving is necessary, since a subkey that could not be deleted would be found at index 0
    // again without end.
    if (code != ERROR_SUCCESS) {
      RegCloseKey(key);
      return code;
    }
  }
  using DeleteKeyEx = LONG(WINAPI *)(HKEY, LPCWSTR, REGSAM, DWORD);
  auto delete_ex = reinterpret_cast<DeleteKeyEx>(reinterpret_cast<void *>(bds->reg_delete_key_ex_w));
  // RegDeleteKeyW cannot take view flags, so the extended call is used when there are flags and
  // its address is known.
  code = (flags && delete_ex) ? delete_ex(parent, subkey, flags, 0) : RegDeleteKeyW(parent, subkey);
  // The key was still open while being deleted; Windows marks it and removes it once its last
  // handle is closed.
  RegCloseKey(key);
  return code;
}

// Records a key, creating the table on first use. A key already present counts as success and
// keeps the kind it has.
int RegKeyTableAdd(BDS *bds, uint32_t key, uint32_t kind) {
  if (!Table(bds) && !RegKeyTableCreate(bds)) return 0;
  RegKeyTable *table = Table(bds);
  // Growing comes before the scan because it moves the entries, which would leave free_entry
  // pointing into released memory.
  if (table->count >= table->capacity && !RegKeyTableGrow(bds)) return 0;
  RegKeyEntry *free_entry = nullptr;
  for (uint32_t i = 0; i < table->count; ++i) {
    if (table->entries[i].key == key) return 1;
    // The scan goes on past a free entry, since the key may still be recorded further up.
    if (!table->entries[i].key) free_entry = &table->entries[i];
  }
  // A cleared entry is reused before count rises: with keys A, 0, B and a count of 3, C goes into
  // the middle and count stays 3.
  if (!free_entry) free_entry = &table->entries[table->count++];
  free_entry->key = key;
  free_entry->kind = kind;
  return 1;
}

uint32_t RegKeyTableLookup(BDS *bds, uint32_t key) {
  RegKeyTable *table = Table(bds);
  // Cleared entries hold key 0, so a lookup of 0 would otherwise match one of them.
  if (!table || !key) return REMOTE_NONE;
  for (uint32_t i = 0; i < table->count; ++i)
    if (table->entries[i].key == key) return table->entries[i].kind;
  return REMOTE_NONE;
}

int RegKeyTableRemove(BDS *bds, uint32_t key) {
  RegKeyTable *table = Table(bds);
  if (!table || !key) return 0;
  for (uint32_t i = 0; i < table->count; ++i) {
    if (table->entries[i].key != key) continue;
    // The entry is cleared in place and the others do not move. count drops only when it was the
    // last one; a gap lower down waits for RegKeyTableAdd.
    table->entries[i] = RegKeyEntry{};
    if (i + 1 == table->count) --table->count;
    return 1;
  }
  return 0;
}

// Releases the table's memory but closes none of the keys recorded in it. The entries go first, as
// their address is held in the table, and the null pointer makes a second call harmless.
void RegKeyTableFree(BDS *bds) {
  RegKeyTable *table = Table(bds);
  if (!table) return;
  VirtualFree(table->entries, 0, MEM_RELEASE);
  VirtualFree(table, 0, MEM_RELEASE);
  bds->reg_key_table = nullptr;
}

int FnRegKeyOp(BDS *bds, int id, int32_t handle, const char *subkey, int32_t view) {
  return KeyOp(bds, id, handle, subkey, view);
}
int FnRegKeyOpW(BDS *bds, int id, int32_t handle, const wchar_t *subkey, int32_t view) {
  return KeyOp(bds, id, handle, subkey, view);
}

int FnRegOpenKeyEx(BDS *bds, int32_t handle, const char *subkey, const char *mode, const char *view,
                   const char *) {
  return OpenKeyEx(bds, handle, subkey, mode, view);
}
int FnRegOpenKeyExW(BDS *bds, int32_t handle, const wchar_t *subkey, const char *mode, const char *view,
                    const char *) {
  return OpenKeyEx(bds, handle, subkey, mode, view);
}

int FnRegCloseKey(BDS *bds, int32_t handle) {
  if (RegCloseKey(KeyOf(handle)) != ERROR_SUCCESS) return Fail(bds, kMsgRegCloseKeyFunctionFailed);
  // Windows may give the same handle value to a later key, which would inherit this kind if the
  // entry stayed. Most keys are not recorded, so finding none is no error.
  RegKeyTableRemove(bds, uint32_t(handle));
  return 1;
}

// Without a flag the key is not recorded, and the views below it are resolved as for a local key.
// An unknown flag is refused before any connection is tried.
int FnRegConnect(BDS *bds, const char *computer, int32_t handle, const char *flag) {
  uint32_t kind = REMOTE_NONE;
  if (flag && *flag) {
    if (!lstrcmpiA(flag, "REMOTEOS32")) kind = REMOTE_OS32;
    else if (!lstrcmpiA(flag, "REMOTEOS64")) kind = REMOTE_OS64;
    else return Fail(bds, kMsgInvalidFlagS);
  }
  HKEY key = nullptr;
  LONG code = RegConnectRegistryA(computer, KeyOf(handle), &key);
  if (code == ERROR_SUCCESS) return RecordChild(bds, kind, key);
  SaveLastError(bds, code, "RegConnectRegistry", 1);
  switch (code) {
    case ERROR_INVALID_HANDLE: return Fail(bds, kMsgRegConnectInvalidHandle);
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_COMPUTERNAME: return Fail(bds, kMsgRegConnectInvalidComputerName);
    case ERROR_DLL_INIT_FAILED: return Fail(bds, kMsgRegConnectRemoteRegistryServiceNotInstalled);
  }
  return Fail(bds, kMsgRegConnectFunctionFailed);
}

// A missing file becomes empty text, because a null would make Hive unload instead of load.
int FnRegLoadHive(BDS *bds, int32_t handle, const char *subkey, const char *file) {
  return Hive(bds, handle, subkey ? subkey : "", file ? file : "");
}
int FnRegLoadHiveW(BDS *bds, int32_t handle, const wchar_t *subkey, const wchar_t *file) {
  return Hive(bds, handle, subkey ? subkey : L"", file ? file : L"");
}

// Sets the default view used when a function gets view 0, and returns the one before. 0 stores 2:
// after a call with 32, a call with 0 returns 32 and leaves 2. A bad flag returns 0 with an error
// and changes nothing.
int FnRegOpenFlags(BDS *bds, int32_t flag) {
  int32_t previous = bds->registry_view;
  switch (flag) {
    case 0: bds->registry_view = 2; break;
    case 1: case 2: case 32: case 64: bds->registry_view = flag; break;
    default: return Fail(bds, kMsgInvalidFlagS);
  }
  return previous;
}
