#include "engine/core/system_imports.h"

#include <windows.h>

namespace {
// The codes a failed on-demand import raises on this platform:
// facility 0x6D, severity error, with the system error in the low word.
constexpr DWORD kModuleNotFound = 0xC06D0000u | ERROR_MOD_NOT_FOUND;
constexpr DWORD kEntryNotFound = 0xC06D0000u | ERROR_PROC_NOT_FOUND;
}  // namespace

extern "C" void *__stdcall ZylBindSystemImport(const SystemImport *import) {
  // The caller never asked for the binding: whatever error code it left
  // for itself must survive it.
  DWORD saved_error = GetLastError();
  void *module = InterlockedCompareExchangePointer(import->library_handle, nullptr, nullptr);
  if (!module) {
    module = LoadLibraryA(import->library);
    if (!module) RaiseException(kModuleNotFound, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    // Two threads may both load it; the second load only counts once more.
    InterlockedExchangePointer(import->library_handle, module);
  }
  void *entry = reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(module), import->name));
  if (!entry) RaiseException(kEntryNotFound, EXCEPTION_NONCONTINUABLE, 0, nullptr);
  InterlockedExchangePointer(import->slot, entry);
  SetLastError(saved_error);
  return entry;
}
