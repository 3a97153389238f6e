// The registry functions: keys (open, create, delete, close, test, hives,
// remote computers, views) and values (query, set, delete, enumerate,
// App Paths), with the key-and-value text, the view resolution and the
// table of keys opened on remote computers that they share.
#pragma once
#include <windows.h>
#include <cstdint>
#include "engine/core/bds.h"

// Kinds of a key opened on another computer: what its Windows is, which
// decides whether view flags go with the keys opened below it.
enum RegRemoteKind : uint32_t { REMOTE_NONE = 0, REMOTE_OS32 = 1, REMOTE_OS64 = 2 };

// One recorded key (handle 0 = free entry).
struct RegKeyEntry {
  uint32_t kind;
  uint32_t key;
};

// The instance's table of recorded keys (BDS::reg_key_table).
struct RegKeyTable {
  uint32_t capacity;      // entries allocated, a multiple of 128
  uint32_t count;         // entries in use, with cleared ones below the highest used
  RegKeyEntry *entries;
};

constexpr int kRegNameCapacity = 2050;  // subkey and value names: 2049 characters and the terminator

// Splits subkey[value] into its parts: 1 parsed, 0 empty (no error) or bad
// (1402 or 1460 set).
int ParseRegKeyValue(BDS *bds, const char *text, char *subkey, int subkey_cap, char *value, int value_cap);
int ParseRegKeyValueW(BDS *bds, const wchar_t *text, wchar_t *subkey, int subkey_cap, wchar_t *value,
                      int value_cap);

// The access flags of a view (0, 32 or 64) below a key of the remote kind:
// 1, or 0 with 1822.
int GetRegViewFlags(BDS *bds, int32_t view, uint32_t kind, int *is_explicit, REGSAM *flags);
// The same, refusing a subkey that names the 32-bit mirror itself under an
// explicit view (1458).
int CheckRegView(BDS *bds, int32_t view, const char *subkey, uint32_t kind, REGSAM *flags);
int CheckRegViewW(BDS *bds, int32_t view, const wchar_t *subkey, uint32_t kind, REGSAM *flags);

// Deletes the subkey and everything below it: a Windows error code, 0 done.
LONG RegDeleteKeyTree(BDS *bds, HKEY parent, const wchar_t *subkey, REGSAM flags);

int RegKeyTableAdd(BDS *bds, uint32_t key, uint32_t kind);
uint32_t RegKeyTableLookup(BDS *bds, uint32_t key);
int RegKeyTableRemove(BDS *bds, uint32_t key);
void RegKeyTableFree(BDS *bds);

inline HKEY KeyOf(int32_t handle) { return reinterpret_cast<HKEY>(uintptr_t(uint32_t(handle))); }
inline int32_t HandleOf(HKEY key) { return int32_t(uintptr_t(key)); }

// Script functions of the keys. FnRegKeyOp serves, by keyword id, RegOpenKey,
// RegCreateKey, RegDeleteKey, RegExistKey, RegUnloadHive and the value tests
// RegDelValue and RegExistValue.
int FnRegKeyOp(BDS *bds, int id, int32_t handle, const char *subkey, int32_t view);
int FnRegKeyOpW(BDS *bds, int id, int32_t handle, const wchar_t *subkey, int32_t view);
int FnRegOpenKeyEx(BDS *bds, int32_t handle, const char *subkey, const char *mode, const char *view,
                   const char *reserved);
int FnRegOpenKeyExW(BDS *bds, int32_t handle, const wchar_t *subkey, const char *mode, const char *view,
                    const char *reserved);
int FnRegCloseKey(BDS *bds, int32_t handle);
int FnRegConnect(BDS *bds, const char *computer, int32_t handle, const char *flag);
int FnRegLoadHive(BDS *bds, int32_t handle, const char *subkey, const char *file);
int FnRegLoadHiveW(BDS *bds, int32_t handle, const wchar_t *subkey, const wchar_t *file);
int FnRegOpenFlags(BDS *bds, int32_t flag);

// Script functions of the values. FnRegQuery and FnRegSet serve the typed
// family members by keyword id; flags is the view, or for the DWORD pair
// bit 0 hexadecimal and the rest the view.
int FnRegDelExistValue(BDS *bds, int id, int32_t handle, const char *keyval, int32_t view);
int FnRegDelExistValueW(BDS *bds, int id, int32_t handle, const wchar_t *keyval, int32_t view);
int FnRegEntryType(BDS *bds, int32_t handle, const char *keyval, int32_t view);
int FnRegEntryTypeW(BDS *bds, int32_t handle, const wchar_t *keyval, int32_t view);
int FnRegQuery(BDS *bds, ExprCell *result, int id, int32_t handle, const char *keyval, const char *delimiter,
               int32_t flags);
int FnRegQueryW(BDS *bds, ExprCell *result, int id, int32_t handle, const wchar_t *keyval,
                const wchar_t *delimiter, int32_t flags);
int FnRegSet(BDS *bds, int id, int32_t handle, const char *keyval, const char *value, const char *delimiter,
             int32_t flags);
int FnRegSetW(BDS *bds, int id, int32_t handle, const wchar_t *keyval, const wchar_t *value,
              const wchar_t *delimiter, int32_t flags);
int FnRegQueryItem(BDS *bds, ExprCell *result, int32_t handle, const char *subkey, int32_t view);
int FnRegQueryItemW(BDS *bds, ExprCell *result, int32_t handle, const wchar_t *subkey, int32_t view);
int FnRegQueryKey(BDS *bds, ExprCell *result, int32_t handle, int32_t index);
int FnRegQueryKeyW(BDS *bds, ExprCell *result, int32_t handle, int32_t index);
int FnRegQueryKeys(BDS *bds, ExprCell *result, int32_t handle);
int FnRegQueryKeysW(BDS *bds, ExprCell *result, int32_t handle);
int FnRegQueryKeyLastWriteTime(BDS *bds, ExprCell *result, int32_t handle, const wchar_t *subkey, int32_t view);
int FnRegApp(BDS *bds, const char *program, const char *path, int32_t view);
int FnRegAppW(BDS *bds, const wchar_t *program, const wchar_t *path, int32_t view);
