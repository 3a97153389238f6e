// Privileges held for the length of one operation: enabled in the token the
// script acts with, and given back to their earlier state afterwards, so a
// script does not leave the process holding more than it asked for.
#include "lib/system/trust.h"
#include "engine/errors/error_info.h"

namespace {

// The token of the impersonation a logon recorded, else the process's.
HANDLE OpenActingToken(BDS *bds, DWORD access) {
  HANDLE token = nullptr;
  if (bds->host.logon_token) {
    if (!OpenThreadToken(GetCurrentThread(), access, TRUE, &token)) {
      SaveLastError(bds, long(GetLastError()), "OpenThreadToken", 1);
      return nullptr;
    }
  } else if (!OpenProcessToken(GetCurrentProcess(), access, &token)) {
    SaveLastError(bds, long(GetLastError()), "OpenProcessToken", 1);
    return nullptr;
  }
  return token;
}

}  // namespace

int EnablePrivilege(BDS *bds, const char *name, TOKEN_PRIVILEGES *previous) {
  TOKEN_PRIVILEGES wanted{};
  if (!LookupPrivilegeValueA(nullptr, name, &wanted.Privileges[0].Luid)) return 0;
  wanted.PrivilegeCount = 1;
  wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  HANDLE token = OpenActingToken(bds, TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY);
  if (!token) return 0;
  TOKEN_PRIVILEGES earlier{};
  DWORD size = sizeof earlier;
  BOOL adjusted = AdjustTokenPrivileges(token, FALSE, &wanted, sizeof earlier, &earlier, &size);
  DWORD code = GetLastError();
  CloseHandle(token);
  if (!adjusted) {
    SaveLastError(bds, long(code), "AdjustTokenPrivileges", 1);
    return 0;
  }
  // A privilege the token does not hold (ERROR_NOT_ALL_ASSIGNED) counts as
  // enabled: the operation that wants it goes on, and the system's answer
  // to that operation is what the script gets. Nothing changed then, so
  // the earlier state is empty and there is nothing to give back.
  if (previous) *previous = earlier;
  return 1;
}

void RestorePrivilege(BDS *bds, const TOKEN_PRIVILEGES &previous) {
  // An empty earlier state: the privilege was already enabled.
  if (!previous.PrivilegeCount) return;
  HANDLE token = OpenActingToken(bds, TOKEN_ADJUST_PRIVILEGES);
  if (!token) return;
  AdjustTokenPrivileges(token, FALSE, const_cast<TOKEN_PRIVILEGES *>(&previous), 0, nullptr, nullptr);
  CloseHandle(token);
}
