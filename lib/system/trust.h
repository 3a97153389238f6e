// Windows security for the library: privileges held for one operation,
// signature trust, code-signing certificates, manifests and elevation.
#pragma once
#include <string>
#include <windows.h>
#include "engine/core/bds.h"

// Enables the named privilege in the token the script acts with (the
// impersonation token while a logon is recorded, else the process's).
// 1 when AdjustTokenPrivileges succeeded, also for a privilege the token
// does not hold (ERROR_NOT_ALL_ASSIGNED); 0 when a call failed (recorded).
// previous receives the earlier state for RestorePrivilege when not null.
int EnablePrivilege(BDS *bds, const char *name, TOKEN_PRIVILEGES *previous = nullptr);
// Puts back the state EnablePrivilege saved.
void RestorePrivilege(BDS *bds, const TOKEN_PRIVILEGES &previous);

// Holds a privilege for the length of one operation and gives it back to
// its earlier state afterwards.
class PrivilegeScope {
 public:
  PrivilegeScope(BDS *bds, const char *name) : bds_(bds), held_(EnablePrivilege(bds, name, &previous_) != 0) {}
  ~PrivilegeScope() {
    if (held_) RestorePrivilege(bds_, previous_);
  }
  PrivilegeScope(const PrivilegeScope &) = delete;
  PrivilegeScope &operator=(const PrivilegeScope &) = delete;
  bool held() const { return held_; }

 private:
  BDS *bds_;
  TOKEN_PRIVILEGES previous_{};
  bool held_;
};

// 1 when WinVerifyTrust accepts the file's signature, revocation checked.
int VerifyFileTrust(BDS *bds, const char *file);
// 1 and the thumbprint text (two upper-case hexadecimal digits a byte of
// the SHA-1 hash) of the newest code-signing certificate in the file.
int FindSigningCert(BDS *bds, const char *file, char *out, int capacity);
// Sets the friendly name of the current user's certificate with that thumbprint.
int SetCertProperty(BDS *bds, const char *thumbprint, const char *name);
// Signs a file: the request is five TAB-separated fields (file, certificate
// friendly name, description, information location, time-stamp server).
int CodeSignFile(BDS *bds, const char *request);
// 1 and the text of the module file's manifest resource.
int ReadManifestResource(BDS *bds, const char *module_file, char *out, int capacity);
// The first attribute `marker` (e.g. " level=\"") in the text from `from`
// on, as written there from its leading blank through its closing quote; ""
// when there is none.
std::string ManifestAttribute(const char *from, const char *marker);

int FnUacExePromptTest(BDS *bds, const wchar_t *command_line);
int FnUacManifestSettings(BDS *bds, ExprCell *result, int32_t request);
