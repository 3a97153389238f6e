// Running as another user: logon, impersonation, the profile hive and the
// window station and desktop access of the user's logon SID.
#include "lib/system/logon.h"
#include <cstdio>
#include <cwchar>
#include <string>
#include "engine/errors/error_info.h"
#include "host/dll_services.h"
#include "lib/system/trust.h"
#include "lib/values/code_pages.h"
#include "lib/values/secret_wipe.h"

namespace {

// A thread is made to run as another user, and the revert undoes it. LogonAndImpersonateW logs on,
// loads the profile hive if asked, impersonates, records the logon and then, if asked, opens
// winsta0 and its desktop to the logon SID. What was added is kept in g_loaded_hive and
// g_granted_sid, which Revert reads to take it away; an empty user name leads there. The access
// lists are changed by building a new list from the present one and setting it in its place.
constexpr int kNameMax = 256;
constexpr DWORD kStationRights = 0xF037F;  // every window-station right and the standard required rights
constexpr DWORD kDesktopRights = 0xF01FF;  // every desktop right and the standard required rights
constexpr BYTE kInheritOnly = CONTAINER_INHERIT_ACE | INHERIT_ONLY_ACE | OBJECT_INHERIT_ACE;
constexpr uint16_t kRecordLogon = 32;      // DLLServices: the impersonation in force

// What the last logon added, so that its revert takes it away again.
wchar_t g_loaded_hive[kNameMax];  // the key loaded under HKEY_USERS, "" when none
PSID g_granted_sid;               // the logon SID given station and desktop access, or none

// The default code is read at the point of the call, so no other Windows call should come between
// the failure and Record. It returns 0 so that callers can hand the failure straight on.
int Record(BDS *bds, const char *what, DWORD code = GetLastError()) {
  SaveLastError(bds, long(code), what, 1);
  return 0;
}

// The copy lives on the process heap and belongs to the caller, who frees it with FreeHeapSid.
// Null means that the allocation or the copy failed.
PSID HeapSidCopy(PSID sid) {
  DWORD length = GetLengthSid(sid);
  PSID copy = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, length);
  if (copy && !CopySid(length, copy, sid)) {
    HeapFree(GetProcessHeap(), 0, copy);
    return nullptr;
  }
  return copy;
}

// The token information of a class in a heap block sized by a first call.
void *TokenInfo(HANDLE token, TOKEN_INFORMATION_CLASS kind) {
  DWORD size = 0;
  GetTokenInformation(token, kind, nullptr, 0, &size);
  // The sizing call is expected to fail with exactly this error; any other outcome means that no
  // size was learned.
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return nullptr;
  void *info = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size);
  if (info && !GetTokenInformation(token, kind, info, size, &size)) {
    HeapFree(GetProcessHeap(), 0, info);
    return nullptr;
  }
  return info;
}

bool IsAllowedAceOf(void *ace, PSID sid) {
  auto *header = static_cast<ACE_HEADER *>(ace);
  // The type is tested before the cast because other entry types may keep different fields where
  // the SID starts here. Deny entries therefore do not match.
  if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) return false;
  return EqualSid(&static_cast<ACCESS_ALLOWED_ACE *>(ace)->SidStart, sid) != FALSE;
}

// A new list with the present entries (all, or all but the SID's) and room
// for extra entries of the SID.
PACL CopyAcl(PACL present, PSID sid, int extra, bool drop_sid) {
  ACL_SIZE_INFORMATION info{0, sizeof(ACL), 0};  // no list: its header alone
  if (present && !GetAclInformation(present, &info, sizeof info, AclSizeInformation)) return nullptr;
  // sizeof(ACCESS_ALLOWED_ACE) already counts the first four bytes of the SID, so each extra entry
  // has four bytes to spare. Two entries for a 20-byte SID on an empty list take 8 + 2 * (12 + 20)
  // = 72 bytes.
  DWORD size = info.AclBytesInUse + DWORD(extra) * (sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid));
  auto *acl = static_cast<PACL>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size));
  if (!acl || !InitializeAcl(acl, size, ACL_REVISION)) {
    if (acl) HeapFree(GetProcessHeap(), 0, acl);
    return nullptr;
  }
  for (DWORD i = 0; present && i < info.AceCount; ++i) {
    void *ace = nullptr;
    if (!GetAce(present, i, &ace)) continue;
    if (drop_sid && IsAllowedAceOf(ace, sid)) continue;
    // MAXDWORD appends at the end, which keeps the entries in their present order.
    if (!AddAce(acl, ACL_REVISION, MAXDWORD, ace, static_cast<ACE_HEADER *>(ace)->AceSize)) {
      HeapFree(GetProcessHeap(), 0, acl);
      return nullptr;
    }
  }
  return acl;
}

// A null or unreadable list counts as having no entry for the SID.
bool HasAllowedAce(PACL acl, PSID sid) {
  ACL_SIZE_INFORMATION info{};
  if (!acl || !GetAclInformation(acl, &info, sizeof info, AclSizeInformation)) return false;
  for (DWORD i = 0; i < info.AceCount; ++i) {
    void *ace = nullptr;
    if (GetAce(acl, i, &ace) && IsAllowedAceOf(ace, sid)) return true;
  }
  return false;
}

// Replaces the DACL of a window station or desktop by what change makes of it.
template <class Change>
int ChangeObjectDacl(BDS *bds, HANDLE object, PSID sid, Change change, const char *prefix) {
  SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION;
  DWORD size = 0;
  // This call only asks for the size; its failure is expected and not recorded.
  GetUserObjectSecurity(object, &what, nullptr, 0, &size);
  std::string step = prefix;
  auto *present = static_cast<PSECURITY_DESCRIPTOR>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size ? size : 64));
  if (!present) return Record(bds, (step + "HeapAlloc (1)").c_str());
  int done = 0;
  BOOL has_dacl = FALSE, defaulted = FALSE;
  PACL dacl = nullptr, updated = nullptr;
  // GetUserObjectSecurity delivers a self-relative descriptor, which SetSecurityDescriptorDacl
  // cannot change, so the new list goes into a fresh absolute one.
  SECURITY_DESCRIPTOR fresh;
  if (!GetUserObjectSecurity(object, &what, present, size, &size)) {
    Record(bds, (step + "GetUserObjectSecurity (1)").c_str());
  } else if (!InitializeSecurityDescriptor(&fresh, SECURITY_DESCRIPTOR_REVISION)) {
    Record(bds, (step + "InitializeSecurityDescriptor").c_str());
  } else if (!GetSecurityDescriptorDacl(present, &has_dacl, &dacl, &defaulted)) {
    Record(bds, (step + "GetSecurityDescriptorDacl").c_str());
  } else if (!(updated = change(has_dacl ? dacl : nullptr, sid))) {
    Record(bds, (step + "InitializeAcl").c_str());
  } else if (!SetSecurityDescriptorDacl(&fresh, TRUE, updated, FALSE)) {
    Record(bds, (step + "SetSecurityDescriptorDacl").c_str());
  } else if (!SetUserObjectSecurity(object, &what, &fresh)) {
    Record(bds, (step + "SetUserObjectSecurity").c_str());
  } else {
    done = 1;
  }
  // Both blocks are freed only here: fresh points at updated, and dacl points into present, until
  // the new security is set.
  if (updated) HeapFree(GetProcessHeap(), 0, updated);
  HeapFree(GetProcessHeap(), 0, present);
  return done;
}

// Opens winsta0 and its default desktop with the process's station switched
// to it; the caller's station is made current again by Close.
struct InteractiveDesktop {
  HWINSTA previous = nullptr, station = nullptr;
  HDESK desktop = nullptr;

  bool Open(BDS *bds) {
    // This handle is only borrowed from the process. It is put back by the destructor but must not
    // be closed.
    previous = GetProcessWindowStation();
    if (!previous) return Record(bds, "GetProcessWindowStation");
    station = OpenWindowStationA("winsta0", FALSE, READ_CONTROL | WRITE_DAC);
    if (!station) return Record(bds, "OpenWindowStation");
    // OpenDesktop looks the name up in the process's current window station, so the switch has to
    // come first.
    if (!SetProcessWindowStation(station)) return Record(bds, "SetProcessWindowStation");
    desktop = OpenDesktopA("default", 0, FALSE, READ_CONTROL | WRITE_DAC | DESKTOP_WRITEOBJECTS | DESKTOP_READOBJECTS);
    if (!desktop) return Record(bds, "OpenDesktop");
    return true;
  }
  // The order matters: the process leaves the opened station before it is closed, since a station
  // in use by the process cannot be closed. This also runs after an Open that failed halfway, when
  // the handles not reached are still null.
  ~InteractiveDesktop() {
    if (desktop) CloseDesktop(desktop);
    if (previous) SetProcessWindowStation(previous);
    if (station) CloseWindowStation(station);
  }
};

// The account policy is asked for and the answer thrown away; only the call itself counts. A
// missing library or function just skips it, and a returned buffer must go back through
// NetApiBufferFree.
void NetUserModalsRefresh() {
  HMODULE netapi = LoadLibraryA("NETAPI32.DLL");
  if (!netapi) return;
  using ModalsGet = DWORD(WINAPI *)(LPCWSTR, DWORD, BYTE **);
  using BufferFree = DWORD(WINAPI *)(void *);
  auto get = reinterpret_cast<ModalsGet>(reinterpret_cast<void *>(GetProcAddress(netapi, "NetUserModalsGet")));
  auto release = reinterpret_cast<BufferFree>(reinterpret_cast<void *>(GetProcAddress(netapi, "NetApiBufferFree")));
  BYTE *buffer = nullptr;
  if (get && release && get(nullptr, 0, &buffer) == 0 && buffer) release(buffer);
  FreeLibrary(netapi);
}

void RecordLogon(BDS *bds, int32_t flags, HANDLE token) {
  // The handle travels as a 32-bit number, which is enough because Windows handles have only 32
  // significant bits. Flags 0 with a null token record the revert.
  DLLServices(bds->host.bds_handle, kRecordLogon, nullptr, nullptr, flags, int32_t(intptr_t(token)));
}

// The hive the last logon loaded is unloaded again.
void UnloadLoadedHive(BDS *bds) {
  if (!*g_loaded_hive) return;
  PrivilegeScope restore(bds, "SeRestorePrivilege");
  LONG code = RegUnLoadKeyW(HKEY_USERS, g_loaded_hive);
  // The registry functions return their error instead of setting the last error, so the code is
  // passed on explicitly.
  if (code) Record(bds, "RegUnLoadKeyW", DWORD(code));
  g_loaded_hive[0] = 0;
}

int Revert(BDS *bds) {
  // Impersonation ends first, so that the access lists and the hive are handled under the
  // process's own identity. Failures in the steps that follow are recorded by them, and the answer
  // is still 1.
  RevertToSelf();
  RevokeDesktopAccess(bds);
  // The profile hive goes with the logon that loaded it.
  UnloadLoadedHive(bds);
  RecordLogon(bds, 0, nullptr);
  NetUserModalsRefresh();
  return 1;
}

std::wstring Wide(const char *text) { return TextToWide(CP_ACP, text); }

}  // namespace

PACL AclWithStationEntries(PACL present, PSID sid) {
  // One allowed entry of the SID is enough to count as granted; the result is then a plain copy
  // with no extra room.
  bool has = HasAllowedAce(present, sid);
  PACL acl = CopyAcl(present, sid, has ? 0 : 2, false);
  if (!acl || has) return acl;
  // Two entries are needed. The first is inherit-only and passes generic rights to desktops
  // created in the station; the second applies to the station itself and is not inherited.
  if (!AddAccessAllowedAceEx(acl, ACL_REVISION, kInheritOnly, GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL,
                             sid) ||
      !AddAccessAllowedAceEx(acl, ACL_REVISION, NO_PROPAGATE_INHERIT_ACE, kStationRights, sid)) {
    HeapFree(GetProcessHeap(), 0, acl);
    return nullptr;
  }
  return acl;
}

PACL AclWithDesktopEntry(PACL present, PSID sid) {
  // A desktop holds no objects that would inherit, so one entry is enough here.
  bool has = HasAllowedAce(present, sid);
  PACL acl = CopyAcl(present, sid, has ? 0 : 1, false);
  if (!acl || has) return acl;
  if (!AddAccessAllowedAce(acl, ACL_REVISION, kDesktopRights, sid)) {
    HeapFree(GetProcessHeap(), 0, acl);
    return nullptr;
  }
  return acl;
}

PACL AclWithoutSid(PACL present, PSID sid) { return CopyAcl(present, sid, 0, true); }

int ObtainUserSid(BDS *bds, HANDLE token, PSID *sid) {
  *sid = nullptr;
  auto *user = static_cast<TOKEN_USER *>(TokenInfo(token, TokenUser));
  if (!user) return Record(bds, "ObtainUserSid: GetTokenInformation (1)");
  *sid = HeapSidCopy(user->User.Sid);
  // The token's SID points into this block, so it is copied out before the block is freed.
  HeapFree(GetProcessHeap(), 0, user);
  return *sid ? 1 : Record(bds, "ObtainUserSid: CopySid");
}

int ObtainLoginSid(BDS *bds, HANDLE token, PSID *sid) {
  *sid = nullptr;
  auto *groups = static_cast<TOKEN_GROUPS *>(TokenInfo(token, TokenGroups));
  if (!groups) return Record(bds, "ObtainLoginSid: GetTokenInformation (1)");
  // Among the token's groups the logon SID is known by its attribute. SE_GROUP_LOGON_ID is more
  // than one bit, hence the comparison with the whole mask. The search ends with the first SID
  // copied.
  for (DWORD i = 0; i < groups->GroupCount && !*sid; ++i)
    if ((groups->Groups[i].Attributes & SE_GROUP_LOGON_ID) == SE_GROUP_LOGON_ID)
      *sid = HeapSidCopy(groups->Groups[i].Sid);
  HeapFree(GetProcessHeap(), 0, groups);
  return *sid ? 1 : 0;
}

// The caller's pointer is cleared as well, so a second call does nothing.
void FreeHeapSid(BDS *, PSID *sid) {
  if (*sid) HeapFree(GetProcessHeap(), 0, *sid);
  *sid = nullptr;
}

int ConvertMySidToText(BDS *bds, PSID sid, char *out, int capacity) {
  if (capacity <= 0) return 0;
  if (!sid || !IsValidSid(sid)) return Record(bds, "IsValidSid() : ConvertMySidToText()");
  DWORD count = *GetSidSubAuthorityCount(sid);
  // Twelve characters per sub-authority cover a dash and up to ten digits, and 28 cover the head
  // and the terminator. A SID with five sub-authorities asks for 5 * 12 + 28 = 88. Too small a
  // buffer gives 0 before anything is written.
  if (int(count * 12 + 28) > capacity) return 0;
  const SID_IDENTIFIER_AUTHORITY *authority = GetSidIdentifierAuthority(sid);
  const BYTE *v = authority->Value;
  int n = snprintf(out, size_t(capacity), "S-%lu-", 1ul);
  // The authority is six bytes, highest first. With the top two zero the other four are written as
  // one decimal number, so 0,0,0,0,0,5 gives "5"; otherwise all six are written in hex.
  if (v[0] == 0 && v[1] == 0)
    n += snprintf(out + n, size_t(capacity - n), "%lu",
                  static_cast<unsigned long>(v[5]) | static_cast<unsigned long>(v[4]) << 8 |
                      static_cast<unsigned long>(v[3]) << 16 | static_cast<unsigned long>(v[2]) << 24);
  else
    n += snprintf(out + n, size_t(capacity - n), "0x%02hx%02hx%02hx%02hx%02hx%02hx", v[0], v[1], v[2], v[3], v[4],
                  v[5]);
  for (DWORD i = 0; i < count; ++i)
    n += snprintf(out + n, size_t(capacity - n), "-%lu", static_cast<unsigned long>(*GetSidSubAuthority(sid, i)));
  return 1;
}

int ConvertMySidToTextW(BDS *bds, PSID sid, wchar_t *out, int capacity) {
  char text[kNameMax * 2];
  if (capacity <= 0 || !ConvertMySidToText(bds, sid, text, capacity < kNameMax * 2 ? capacity : kNameMax * 2)) return 0;
  // The length -1 converts the terminator too, so a positive count means a complete, terminated
  // text.
  return MultiByteToWideChar(CP_ACP, 0, text, -1, out, capacity) > 0;
}

int GetUserProfileHivePathW(BDS *bds, const wchar_t *sid_text, wchar_t *out, int capacity) {
  std::wstring key = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\";
  key += sid_text;
  HKEY profile;
  LONG code = RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &profile);
  if (code) return Record(bds, "RegOpenKeyEx", DWORD(code));
  wchar_t path[MAX_PATH] = L"";
  // One character is held back from the size, 520 - 2 = 518 bytes, and the array starts zeroed, so
  // a value stored without a terminator still ends properly.
  DWORD size = sizeof path - sizeof(wchar_t), type = 0;
  code = RegQueryValueExW(profile, L"ProfileImagePath", nullptr, &type, reinterpret_cast<BYTE *>(path), &size);
  RegCloseKey(profile);
  if (code) return Record(bds, "RegQueryValueEx", DWORD(code));
  // The count includes the terminator; a count above the capacity means that the path did not fit.
  DWORD n = ExpandEnvironmentStringsW(path, out, DWORD(capacity));
  if (!n || n > DWORD(capacity)) return Record(bds, "ExpandEnvironmentStrings");
  DWORD attributes = GetFileAttributesW(out);
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {  // also when they cannot be read
    // "\ntuser.dat" has 11 characters and the terminator makes 12. With a capacity of 256 a
    // directory of up to 243 characters passes.
    if (wcslen(out) + 12 >= size_t(capacity)) return 0;
    wcscat(out, L"\\ntuser.dat");
  }
  return 1;
}

int LoadUserHiveW(BDS *bds, const wchar_t *key, const wchar_t *file, int load) {
  if (load) {
    // No privilege is enabled on this branch: the caller must hold SeRestorePrivilege, as
    // LoadProfileHiveW does. The unload branch below takes it for itself.
    LONG code = RegLoadKeyW(HKEY_USERS, key, file);
    // Loaded already: Windows answers a sharing violation, Wine that the key exists.
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_ALREADY_EXISTS) return 1;
    if (code) return Record(bds, "RegLoadKeyW", DWORD(code));
    // Only a hive loaded here is remembered. One that was loaded already has returned above, so
    // the revert leaves it in place.
    lstrcpynW(g_loaded_hive, key, kNameMax);
    return 1;
  }
  // For unloading, the file only serves as a switch; its name is not used.
  if (!file || !*file) return 1;
  PrivilegeScope restore(bds, "SeRestorePrivilege");
  LONG code = RegUnLoadKeyW(HKEY_USERS, key);
  if (code) return Record(bds, "RegUnLoadKeyW", DWORD(code));
  g_loaded_hive[0] = 0;
  return 1;
}

// The token's user SID is turned into text, which finds the hive file in the profile list and also
// becomes the key's name under HKEY_USERS. If the privilege is not held, the load is not tried.
int LoadProfileHiveW(BDS *bds, HANDLE token) {
  PSID sid = nullptr;
  if (!ObtainUserSid(bds, token, &sid)) return 0;
  wchar_t text[kNameMax], hive[kNameMax];
  int done = 0;
  if (ConvertMySidToTextW(bds, sid, text, kNameMax) && GetUserProfileHivePathW(bds, text, hive, kNameMax)) {
    PrivilegeScope restore(bds, "SeRestorePrivilege");
    done = restore.held() && LoadUserHiveW(bds, text, hive, 1);
  }
  FreeHeapSid(bds, &sid);
  return done;
}

int GrantDesktopAccess(BDS *bds, HANDLE token) {
  InteractiveDesktop interactive;
  if (!interactive.Open(bds)) return 0;
  PSID sid = nullptr;
  if (!ObtainLoginSid(bds, token, &sid)) return 0;
  // The desktop is changed only after the station succeeded.
  int done = ChangeObjectDacl(bds, interactive.station, sid, AclWithStationEntries, "AddTheAceWindowStation: ") &&
             ChangeObjectDacl(bds, interactive.desktop, sid, AclWithDesktopEntry, "AddTheAceDesktop: ");
  // Remembered, so that the revert takes the entries away again.
  if (g_granted_sid) FreeHeapSid(bds, &g_granted_sid);
  // Ownership of the SID passes to the global even when a change failed, so that a station entry
  // already added can still be removed.
  g_granted_sid = sid;
  return done;
}

void RevokeDesktopAccess(BDS *bds) {
  if (!g_granted_sid) return;
  InteractiveDesktop interactive;
  if (interactive.Open(bds)) {
    // The results are not looked at: a failure on the station does not keep the desktop from being
    // handled, and each failure has been recorded.
    ChangeObjectDacl(bds, interactive.station, g_granted_sid, AclWithoutSid, "AddTheAceWindowStation: ");
    ChangeObjectDacl(bds, interactive.desktop, g_granted_sid, AclWithoutSid, "AddTheAceDesktop: ");
  }
  FreeHeapSid(bds, &g_granted_sid);
}

int LogonAndImpersonateW(BDS *bds, const wchar_t *domain, const wchar_t *user, const wchar_t *password,
                         int32_t type, int32_t flags) {
  if (!user || !*user) return Revert(bds);
  // Accepted are the logon types 2 to 5: interactive, network, batch and service.
  if (type < LOGON32_LOGON_INTERACTIVE || type > LOGON32_LOGON_SERVICE) return 0;
  HANDLE token = nullptr;
  if (!LogonUserW(user, domain, password, DWORD(type), LOGON32_PROVIDER_DEFAULT, &token))
    return Record(bds, "LogonUserW");
  // The hive is loaded before impersonation, while the thread still has its own identity and
  // privileges.
  if ((flags & LOGON_LOAD_PROFILE) && !LoadProfileHiveW(bds, token)) {
    CloseHandle(token);
    return 0;
  }
  if (!ImpersonateLoggedOnUser(token)) {
    Record(bds, "ImpersonateLoggedOnUser");
    CloseHandle(token);
    // The thread never changed identity here, so only the hive has to be undone.
    if (flags & LOGON_LOAD_PROFILE) UnloadLoadedHive(bds);
    return 0;
  }
  // From here the token stays open, since its handle has just been handed to DLLServices.
  RecordLogon(bds, flags, token);
  return (flags & LOGON_GRANT_DESKTOP) ? GrantDesktopAccess(bds, token) : 1;
}

int LogonAndImpersonate(BDS *bds, const char *domain, const char *user, const char *password, int32_t type,
                        int32_t flags) {
  std::wstring wide_domain = Wide(domain), wide_user = Wide(user), wide_password = Wide(password);
  int done = LogonAndImpersonateW(bds, wide_domain.c_str(), wide_user.c_str(), wide_password.c_str(), type, flags);
  // The password's copy does not outlive the call.
  WipeString(wide_password);
  return done;
}
