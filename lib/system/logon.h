// Running as another user: the logon and impersonation that RunWithLogon's
// second road takes, the user's profile hive, and the access of the user's
// logon SID to the interactive window station and desktop. Whatever one
// logon adds (the hive, the access entries) the revert takes away again.
#pragma once
#include <windows.h>
#include <cstdint>
#include "engine/core/bds.h"

// Flags of LogonAndImpersonate.
enum LogonFlags : int32_t {
  LOGON_GRANT_DESKTOP = 1,  // the logon SID may use "winsta0" and its "default" desktop
  LOGON_LOAD_PROFILE = 2,   // the user's hive is loaded under HKEY_USERS first
};

// Logs the user on and impersonates it, recorded through DLLServices 32; an
// empty user name reverts. 1, or 0 with the reason recorded (SaveLastError).
int LogonAndImpersonate(BDS *bds, const char *domain, const char *user, const char *password, int32_t type,
                        int32_t flags);
int LogonAndImpersonateW(BDS *bds, const wchar_t *domain, const wchar_t *user, const wchar_t *password,
                         int32_t type, int32_t flags);

int LoadProfileHiveW(BDS *bds, HANDLE token);
// Loads (load 1) the hive file under HKEY_USERS\key, or unloads the key
// (load 0 with a non-empty file); load 0 with an empty file does nothing.
int LoadUserHiveW(BDS *bds, const wchar_t *key, const wchar_t *file, int load);
// The hive file of a SID text as the ProfileList records it.
int GetUserProfileHivePathW(BDS *bds, const wchar_t *sid_text, wchar_t *out, int capacity);
int GrantDesktopAccess(BDS *bds, HANDLE token);
// Removes what GrantDesktopAccess added (the revert).
void RevokeDesktopAccess(BDS *bds);
int ObtainUserSid(BDS *bds, HANDLE token, PSID *sid);
int ObtainLoginSid(BDS *bds, HANDLE token, PSID *sid);
int ConvertMySidToText(BDS *bds, PSID sid, char *out, int capacity);
int ConvertMySidToTextW(BDS *bds, PSID sid, wchar_t *out, int capacity);
void FreeHeapSid(BDS *bds, PSID *sid);

// The access list of present with the SID's entries added; an entry the SID
// has already is not added twice. A heap block (HeapFree), or null.
PACL AclWithStationEntries(PACL present, PSID sid);
PACL AclWithDesktopEntry(PACL present, PSID sid);
// The access list of present without any access-allowed entry of the SID.
PACL AclWithoutSid(PACL present, PSID sid);
