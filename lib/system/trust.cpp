// Signature trust, code-signing certificates, manifests and elevation.
#include "lib/system/trust.h"
#include <wincrypt.h>
#include <cryptuiapi.h>
#include <softpub.h>
#include <wintrust.h>
#include <cstdio>
#include <cstring>
#include <string>
#include "engine/core/process_state.h"
#include "engine/core/result_cell.h"
#include "engine/errors/error_info.h"
#include "engine/errors/message_ids.h"

namespace {

constexpr char kCodeSigningUsage[] = "1.3.6.1.5.5.7.3.3";
constexpr int kUsageBuffer = 2562;
constexpr int kFieldMax = 256;
constexpr int kHashMax = 100;
constexpr int kFriendlyNameMax = 1281;
// Includes the terminator, so at most 1280 bytes of the manifest are copied and searched.
constexpr int kManifestMax = 1281;
constexpr DWORD kEncodings = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
constexpr DWORD kElevationRequired = 740;  // ERROR_ELEVATION_REQUIRED

// Stores the thread's last error as it stands at this call together with the given text, and
// answers 0 for the caller to return.
int Record(BDS *bds, const char *what) {
  SaveLastError(bds, long(GetLastError()), what, 0);
  return 0;
}

bool SigningAvailable() { return g_platform.xp_up; }

// The flag for existing stores makes the call fail instead of creating an empty store. The caller
// closes the handle.
HCERTSTORE OpenUserStore() {
  return CertOpenStore(CERT_STORE_PROV_SYSTEM_A, kEncodings, 0,
                       CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_OPEN_EXISTING_FLAG, "My");
}

// Two upper-case hexadecimal digits a byte, so no two hashes share a text.
std::string Thumbprint(PCCERT_CONTEXT certificate) {
  BYTE hash[kHashMax];
  DWORD size = sizeof hash;
  // The call sets size to the bytes written, 20 for SHA-1, which gives 40 digits. An empty text
  // means the hash could not be had, and FindSigningCert skips such a certificate.
  if (!CertGetCertificateContextProperty(certificate, CERT_SHA1_HASH_PROP_ID, hash, &size)) return "";
  std::string text;
  char pair[3];
  for (DWORD i = 0; i < size; ++i) {
    snprintf(pair, sizeof pair, "%02X", hash[i]);
    text += pair;
  }
  return text;
}

// max counts wide characters with the terminator and must be from 1 to kFriendlyNameMax. A text
// that does not fit is not shortened: 300 characters with max 256 make the conversion fail and
// give an empty string.
std::wstring Wide(const char *text, int max) {
  wchar_t buffer[kFriendlyNameMax];
  int n = MultiByteToWideChar(CP_ACP, 0, text, -1, buffer, max < kFriendlyNameMax ? max : kFriendlyNameMax);
  if (n <= 0) {
    buffer[0] = 0;
    if (max > 0) buffer[max - 1] = 0;
  }
  buffer[(max < kFriendlyNameMax ? max : kFriendlyNameMax) - 1] = 0;
  return buffer;
}

// Answers the name in the ANSI code page, empty when the certificate has none; CodeSignFile
// converts its wanted name the same way before comparing.
std::string FriendlyName(PCCERT_CONTEXT certificate) {
  wchar_t name[kFriendlyNameMax] = L"";
  DWORD size = sizeof name;
  if (!CertGetCertificateContextProperty(certificate, CERT_FRIENDLY_NAME_PROP_ID, name, &size)) return "";
  char text[kFriendlyNameMax * 2];
  WideCharToMultiByte(CP_ACP, 0, name, -1, text, sizeof text, nullptr, nullptr);
  return text;
}

// The five fields of a signing request; false unless there are exactly five.
bool SplitRequest(const char *request, std::wstring fields[5]) {
  std::string text = request ? request : "";
  size_t start = 0;
  for (int i = 0; i < 5; ++i) {
    size_t tab = text.find('\t', start);
    // A tab must follow each of the first four fields and none may follow the fifth. Four fields
    // fail at i = 3, six at i = 4; empty fields pass as long as there are four tabs.
    if ((tab == std::string::npos) != (i == 4)) return false;
    std::string field = text.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
    fields[i] = Wide(field.c_str(), kFieldMax);
    start = tab + 1;
  }
  return true;
}

// A code-signing certificate: its key usage names code signing, or it has no
// usage restriction at all.
int HasCodeSigningEku(PCCERT_CONTEXT certificate) {
  // The system writes the structure first and the pointers and identifier strings behind it in the
  // same buffer, hence the alignment and the size.
  alignas(CERT_ENHKEY_USAGE) BYTE buffer[kUsageBuffer];
  DWORD size = sizeof buffer;
  auto *usage = reinterpret_cast<CERT_ENHKEY_USAGE *>(buffer);
  if (!CertGetEnhancedKeyUsage(certificate, 0, usage, &size)) return 0;
  for (DWORD i = 0; i < usage->cUsageIdentifier; ++i)
    if (!strcmp(usage->rgpszUsageIdentifier[i], kCodeSigningUsage)) return 1;
  // An empty list has two meanings that only the last error separates: CRYPT_E_NOT_FOUND says the
  // certificate is good for all uses, another value that it is good for none.
  return usage->cUsageIdentifier == 0 && GetLastError() == DWORD(CRYPT_E_NOT_FOUND);
}

}  // namespace

// Answers 1 only when WinVerifyTrust returns 0. A missing DLL or function counts as not trusted,
// since status starts at -1.
int VerifyFileTrust(BDS *, const char *file) {
  if (!SigningAvailable()) return 0;
  HMODULE library = LoadLibraryA("WINTRUST.DLL");
  if (!library) return 0;
  using Verify = LONG(WINAPI *)(HWND, GUID *, void *);
  auto verify = reinterpret_cast<Verify>(reinterpret_cast<void *>(GetProcAddress(library, "WinVerifyTrust")));
  LONG status = -1;
  if (verify) {
    std::wstring path = Wide(file, MAX_PATH);
    WINTRUST_FILE_INFO info{};
    info.cbStruct = sizeof info;
    // Only the pointer is stored, so path must live until verify has returned.
    info.pcwszFilePath = path.c_str();
    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    // The whole chain is checked for revocation, so a revoked signature is
    // not reported as trusted.
    data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &info;
    data.dwProvFlags = WTD_SAFER_FLAG | WTD_REVOCATION_CHECK_CHAIN;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    // The state action stays 0, so the check keeps no state data and needs no second call to
    // release it.
    status = verify(nullptr, &action, &data);
  }
  FreeLibrary(library);
  return status == 0;
}

// Picks the code-signing certificate whose validity starts latest; on equal dates the first one
// found stays. The answer is its thumbprint, the form SetCertProperty searches by, and out is
// emptied first so a failure leaves no old text.
int FindSigningCert(BDS *bds, const char *file, char *out, int capacity) {
  if (capacity > 0) out[0] = 0;
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_FILENAME_A, kEncodings, 0, CERT_STORE_OPEN_EXISTING_FLAG, file);
  if (!store) return Record(bds, "Error opening certificate store");
  PCCERT_CONTEXT certificate = nullptr;
  FILETIME newest{};
  std::string chosen;
  // Each step frees the certificate passed in, so continue leaks nothing. It is also why the
  // thumbprint and the start date are copied instead of keeping the certificate pointer.
  while ((certificate = CertEnumCertificatesInStore(store, certificate))) {
    if (!HasCodeSigningEku(certificate)) continue;
    std::string print = Thumbprint(certificate);
    if (print.empty()) continue;
    if (chosen.empty() || CompareFileTime(&certificate->pCertInfo->NotBefore, &newest) > 0) {
      chosen = print;
      newest = certificate->pCertInfo->NotBefore;
    }
  }
  CertCloseStore(store, 0);
  if (chosen.empty()) return Record(bds, "Signing certificate not found in file");
  lstrcpynA(out, chosen.c_str(), capacity);
  return 1;
}

int SetCertProperty(BDS *bds, const char *thumbprint, const char *name) {
  std::wstring friendly = Wide(name, kFriendlyNameMax);
  HCERTSTORE store = OpenUserStore();
  if (!store) return Record(bds, "Error opening certificate store");
  PCCERT_CONTEXT certificate = nullptr;
  // A match leaves the loop with a certificate this function now owns and must free; running to
  // the end leaves a null pointer. The comparison ignores case, so lower-case digits match too.
  while ((certificate = CertEnumCertificatesInStore(store, certificate)))
    if (!lstrcmpiA(Thumbprint(certificate).c_str(), thumbprint)) break;
  int done = 0;
  if (!certificate) {
    Record(bds, "Specified certificate not found");
  } else {
    // The size is in bytes and includes the terminator: a name of 4 characters gives (4 + 1) * 2 =
    // 10.
    CRYPT_DATA_BLOB blob{DWORD((friendly.size() + 1) * sizeof(wchar_t)),
                         reinterpret_cast<BYTE *>(const_cast<wchar_t *>(friendly.c_str()))};
    done = CertSetCertificateContextProperty(certificate, CERT_FRIENDLY_NAME_PROP_ID, 0, &blob);
    if (!done) Record(bds, "Error changing certificate property");
    CertFreeCertificateContext(certificate);
  }
  CertCloseStore(store, 0);
  return done;
}

// The request's fields are, in order, the file, the certificate's friendly name, a description, an
// address for more information and a timestamp server. The last three may be empty. A malformed
// request is reported before an unsupported platform.
int CodeSignFile(BDS *bds, const char *request) {
  std::wstring fields[5];
  if (!SplitRequest(request, fields)) {
    bds->error.err = kMsgInvalidValue;
    return 0;
  }
  if (!SigningAvailable()) {
    bds->error.err = kMsgFunctionNotSupportedPlatform;
    return 0;
  }
  HMODULE library = LoadLibraryA("CRYPTUI.DLL");
  if (!library) return Record(bds, "Error loading CRYPTUI.DLL");
  using Sign = BOOL(WINAPI *)(DWORD, HWND, LPCWSTR, PCCRYPTUI_WIZ_DIGITAL_SIGN_INFO, PCCRYPTUI_WIZ_DIGITAL_SIGN_CONTEXT *);
  auto sign = reinterpret_cast<Sign>(reinterpret_cast<void *>(GetProcAddress(library, "CryptUIWizDigitalSign")));
  if (!sign) {
    FreeLibrary(library);
    return Record(bds, "Error getting function pointer");
  }
  int done = 0;
  HCERTSTORE store = OpenUserStore();
  if (!store) {
    Record(bds, "Error opening certificate store");
  } else {
    char wanted[kFieldMax * 2];
    WideCharToMultiByte(CP_ACP, 0, fields[1].c_str(), -1, wanted, sizeof wanted, nullptr, nullptr);
    PCCERT_CONTEXT certificate = nullptr;
    // The first certificate with both the name and the signing usage wins, so another of the same
    // name without that usage is passed over.
    while ((certificate = CertEnumCertificatesInStore(store, certificate)))
      if (!lstrcmpiA(FriendlyName(certificate).c_str(), wanted) && HasCodeSigningEku(certificate)) break;
    if (!certificate) {
      Record(bds, "Specified certificate not found");
    } else {
      CRYPTUI_WIZ_DIGITAL_SIGN_EXTENDED_INFO extended{};
      extended.dwSize = sizeof extended;
      extended.dwAttrFlags = CRYPTUI_WIZ_DIGITAL_SIGN_COMMERCIAL;
      // An empty optional field leaves its pointer null from the initialisation, which tells the
      // signing call that it is not given.
      if (!fields[2].empty()) extended.pwszDescription = fields[2].c_str();
      if (!fields[3].empty()) extended.pwszMoreInfoLocation = fields[3].c_str();
      CRYPTUI_WIZ_DIGITAL_SIGN_INFO info{};
      info.dwSize = sizeof info;
      info.dwSubjectChoice = CRYPTUI_WIZ_DIGITAL_SIGN_SUBJECT_FILE;
      info.pwszFileName = fields[0].c_str();
      info.dwSigningCertChoice = CRYPTUI_WIZ_DIGITAL_SIGN_CERT;
      info.pSigningCertContext = certificate;
      if (!fields[4].empty()) info.pwszTimestampURL = fields[4].c_str();
      info.dwAdditionalCertChoice = CRYPTUI_WIZ_DIGITAL_SIGN_ADD_CHAIN;
      info.pSignExtInfo = &extended;
      done = sign(CRYPTUI_WIZ_NO_UI, nullptr, nullptr, &info, nullptr);
      // Commercial signing is tried first; a type mismatch leads to one more try as an individual.
      // info holds the address of extended, so changing the flag there is enough.
      if (!done && GetLastError() == DWORD(TYPE_E_TYPEMISMATCH)) {
        extended.dwAttrFlags = CRYPTUI_WIZ_DIGITAL_SIGN_INDIVIDUAL;
        done = sign(CRYPTUI_WIZ_NO_UI, nullptr, nullptr, &info, nullptr);
      }
      if (!done) Record(bds, "Error signing file");
      CertFreeCertificateContext(certificate);
    }
    CertCloseStore(store, 0);
  }
  // Unloaded last, because sign points into this library.
  FreeLibrary(library);
  return done;
}

int ReadManifestResource(BDS *, const char *module_file, char *out, int capacity) {
  if (capacity > 0) out[0] = 0;
  // Mapped as data only: no code of the module runs and its imports are not loaded.
  HMODULE module = LoadLibraryExA(module_file, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return 0;
  int found = 0;
  HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));  // RT_MANIFEST
  HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
  const char *text = loaded ? static_cast<const char *>(LockResource(loaded)) : nullptr;
  DWORD size = resource ? SizeofResource(module, resource) : 0;
  if (text && size && capacity > 1) {
    // The resource need not end in a zero, so the copy is cut to leave room for one: with capacity
    // 1281 at most 1280 bytes are taken.
    int n = int(size < DWORD(capacity - 1) ? size : DWORD(capacity - 1));
    memcpy(out, text, size_t(n));
    out[n] = 0;
    found = out[0] != 0;
  }
  FreeLibrary(module);
  return found;
}

// Answers the text from the marker through the closing quote, or an empty string when either is
// missing. The marker ends with the opening quote, so the search for the closing one starts behind
// it.
std::string ManifestAttribute(const char *from, const char *marker) {
  const char *at = strstr(from, marker);
  const char *end = at ? strchr(at + strlen(marker), '"') : nullptr;
  return end ? std::string(at, size_t(end + 1 - at)) : std::string();
}

int FnUacExePromptTest(BDS *, const wchar_t *command_line) {
  if (!g_platform.vista_up) return -1;
  // CreateProcessW may write into its command line, so it gets a copy of its own.
  std::wstring line = command_line ? command_line : L"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // Windows itself answers whether elevation is needed: the start fails with error 740 if so. A
  // start that succeeds is suspended, so the program's main thread does not run before it is ended
  // below.
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &startup,
                      &process))
    return GetLastError() == kElevationRequired ? 1 : -1;
  TerminateProcess(process.hProcess, 0);
  WaitForSingleObject(process.hProcess, 5000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return 0;
}

// Request 0 tells whether a manifest was found, 1 gives its level, 2 its uiAccess value, and 3 the
// signature check of the program file, answered without reading the manifest.
int FnUacManifestSettings(BDS *bds, ExprCell *result, int32_t request) {
  if (request < 0 || request > 3) {
    bds->error.err = kMsgInvalidRequestNumber;
    return 0;
  }
  char program[MAX_PATH] = "";
  GetModuleFileNameA(static_cast<HMODULE>(bds->host.host_module), program, MAX_PATH);
  if (request == 3) {
    SetIntResult(result, VerifyFileTrust(bds, program));
    return 1;
  }
  char manifest[kManifestMax];
  int found = ReadManifestResource(bds, program, manifest, sizeof manifest);
  if (request == 0) {
    SetIntResult(result, found);
    return 1;
  }
  std::string value;
  if (found && strstr(manifest, "requestedExecutionLevel")) {
    const char *marker = request == 1 ? " level=\"" : " uiAccess=\"";
    std::string attribute = ManifestAttribute(manifest, marker);
    // Cuts off the marker and the closing quote: for the level asInvoker the attribute has 18
    // characters and the marker 8, so 18 - 8 - 1 = 9 are taken from index 8.
    if (!attribute.empty()) value = attribute.substr(strlen(marker), attribute.size() - strlen(marker) - 1);
  }
  // A missing manifest or attribute is not an error here; the script gets an empty text.
  return SetTextResult(bds, result, value.c_str());
}
