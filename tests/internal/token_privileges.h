// Tokens for the privilege tests: whether the token the thread acts with
// has a privilege enabled, and an impersonation that lacks privileges.
#pragma once
#include <windows.h>
#include <initializer_list>
#include "engine/core/bds.h"

// Whether the privilege is enabled in the thread's impersonation token,
// else in the process's.
inline bool PrivilegeEnabled(const char *name) {
  LUID luid;
  if (!LookupPrivilegeValueA(nullptr, name, &luid)) return false;
  HANDLE token = nullptr;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token) &&
      !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
    return false;
  PRIVILEGE_SET set{1, PRIVILEGE_SET_ALL_NECESSARY, {{luid, 0}}};
  BOOL enabled = FALSE;
  PrivilegeCheck(token, &set, &enabled);
  CloseHandle(token);
  return enabled != FALSE;
}

// For its lifetime the thread impersonates a copy of the process token
// without the named privileges, recorded as the instance's logon, so the
// processor acts with that token.
class WithoutPrivileges {
 public:
  WithoutPrivileges(BDS *bds, std::initializer_list<const char *> names) : bds_(bds) {
    LUID_AND_ATTRIBUTES removed[kMost]{};
    DWORD count = 0;
    for (const char *name : names)
      if (count < kMost && LookupPrivilegeValueA(nullptr, name, &removed[count].Luid)) ++count;
    HANDLE own = nullptr;
    if (count != names.size() || !OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &own)) return;
    if (CreateRestrictedToken(own, 0, 0, nullptr, count, removed, 0, nullptr, &token_) &&
        ImpersonateLoggedOnUser(token_)) {
      bds_->host.logon_token = token_;
      active_ = true;
    }
    CloseHandle(own);
  }
  ~WithoutPrivileges() {
    if (active_) {
      bds_->host.logon_token = nullptr;
      RevertToSelf();
    }
    if (token_) CloseHandle(token_);
  }
  WithoutPrivileges(const WithoutPrivileges &) = delete;
  WithoutPrivileges &operator=(const WithoutPrivileges &) = delete;
  bool active() const { return active_; }

 private:
  static constexpr DWORD kMost = 4;
  BDS *bds_;
  HANDLE token_ = nullptr;
  bool active_ = false;
};
