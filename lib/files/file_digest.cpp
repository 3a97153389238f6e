// Hashing a file in 1 MiB blocks, and deriving and exporting keys, in a
// verification context of the default full RSA provider acquired for each
// call. Key bytes are wiped from every buffer of ours before it is left.
#include "lib/files/file_digest.h"
#include <windows.h>
#include <wincrypt.h>
#include <cstring>
#include "engine/core/result_cell.h"
#include "engine/errors/error_info.h"
#include "engine/errors/message_ids.h"
#include "lib/files/global_block.h"

namespace {

// Computes a file's digest, plain or keyed, as hexadecimal text, and turns a pass phrase into a
// hexadecimal key blob that a keyed digest can read back. Both functions check their arguments
// first, then build the hash inside a Crypto object and send the resulting bytes through ToHex to
// the result cell. A keyed digest also runs the other way first: ParseKeyBlob makes bytes of the
// key text and CryptImportKey makes a key of them. A failure leaves an error number in bds and
// returns 0.
constexpr DWORD kReadBlock = 0x100000;
constexpr DWORD kValueBytes = 2050;
constexpr ALG_ID kAlgDes = 0x6601;

struct HashKind {
  const char *name;
  ALG_ID hash;
  bool hmac;
};
// SHA and SHA1 are two spellings of one algorithm. In the HMAC rows, hash is the inner hash that
// is set later through HMAC_INFO.
const HashKind kDigests[] = {{"MD2", CALG_MD2, false},       {"MD5", CALG_MD5, false},
                             {"SHA", CALG_SHA1, false},      {"SHA1", CALG_SHA1, false},
                             {"HMAC-MD2", CALG_MD2, true},   {"HMAC-MD5", CALG_MD5, true},
                             {"HMAC-SHA", CALG_SHA1, true},  {"HMAC-SHA1", CALG_SHA1, true}};

// Case does not matter, so "hmac-md5" finds HMAC-MD5. A null or unknown name gives nullptr; a
// match points into the static table and outlives the call.
const HashKind *FindDigest(const char *name) {
  for (const HashKind &kind : kDigests)
    if (name && !lstrcmpiA(name, kind.name)) return &kind;
  return nullptr;
}

// The provider objects of one call, released on every way out.
struct Crypto {
  HCRYPTPROV provider = 0;
  HCRYPTKEY key = 0;
  HCRYPTHASH hash = 0;
  ~Crypto() {
    // An HMAC hash is tied to its key, and both belong to the provider, so the hash goes first and
    // the context last. A handle still 0 was never created.
    if (hash) CryptDestroyHash(hash);
    if (key) CryptDestroyKey(key);
    if (provider) CryptReleaseContext(provider, 0);
  }
};

// Records the platform's error under name (added to the extended error
// information) and answers error 1825.
int Failed(BDS *bds, const char *name) {
  // The error code is read here, before the caller's return runs ~Crypto, whose own calls could
  // replace it. Call this directly after the call that failed.
  SaveLastError(bds, long(GetLastError()), name, 1);
  bds->error.err = kMsgFunctionFailed;
  return 0;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') c = char(c - 'a' + 'A');
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Upper-case hex of the bytes, with separator after every group of four
// bytes but the last when separator is not 0.
void ToHex(const BYTE *bytes, DWORD n, char separator, char *out) {
  static const char kDigits[] = "0123456789ABCDEF";
  for (DWORD i = 0; i < n; ++i) {
    // Written before a group, so none trails: 16 bytes give 32 digits and 3 separators, 20 bytes
    // give 40 and 4.
    if (separator && i && i % 4 == 0) *out++ = separator;
    *out++ = kDigits[bytes[i] >> 4];
    *out++ = kDigits[bytes[i] & 15];
  }
  *out = 0;
}

// The key blob's bytes from its hex text: false (1819) for an odd length or
// a character that is not a hex digit.
bool ParseKeyBlob(const char *text, BYTE *out, DWORD size, DWORD *n) {
  size_t length = strlen(text);
  // Tested before the first write, so out is not overrun and text[i + 1] stays inside the text.
  // Empty text passes and yields 0 bytes.
  if (length % 2 || length / 2 > size) return false;
  for (size_t i = 0; i < length; i += 2) {
    int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
    // Earlier pairs may already be in out while n is still unset, so a caller has to wipe the
    // whole buffer, not n bytes.
    if (high < 0 || low < 0) return false;
    out[i / 2] = BYTE(high * 16 + low);
  }
  *n = DWORD(length / 2);
  return true;
}

// An open file that closes itself.
struct ReadFileHandle {
  HANDLE handle;
  // Sharing reads only keeps others from opening the file for writing while it is hashed. A failed
  // open leaves INVALID_HANDLE_VALUE, not null.
  explicit ReadFileHandle(const wchar_t *name)
      : handle(CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                           nullptr)) {}
  ~ReadFileHandle() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

// CRYPT_VERIFYCONTEXT works without a stored key container, so imported and derived keys are gone
// once the context is released.
bool AcquireVerifyContext(HCRYPTPROV *provider) {
  return CryptAcquireContextA(provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT) != 0;
}

// The name a failed export is recorded under.
const char *ExportErrorName(DWORD error) {
  switch (error) {
    case ERROR_INVALID_HANDLE: return "ERROR_INVALID_HANDLE";
    case ERROR_INVALID_PARAMETER: return "ERROR_INVALID_PARAMETER";
    case DWORD(NTE_BAD_UID): return "NTE_BAD_UID";
    case DWORD(NTE_BAD_KEY): return "NTE_BAD_KEY";
    case DWORD(NTE_BAD_FLAGS): return "NTE_BAD_FLAGS";
    case DWORD(NTE_BAD_TYPE): return "NTE_BAD_TYPE";
    case DWORD(NTE_BAD_KEY_STATE): return "NTE_BAD_KEY_STATE";
    case DWORD(NTE_NO_KEY): return "NTE_NO_KEY";
    case DWORD(NTE_BAD_PUBLIC_KEY): return "NTE_BAD_PUBLIC_KEY";
    default: return "Error exporting key";
  }
}

}  // namespace

int FnFileDigest(BDS *bds, ExprCell *result, const wchar_t *file, const char *algorithm, int32_t group,
                 const char *key_text, int32_t base, int count) {
  const HashKind *kind = FindDigest(algorithm);
  if (!kind) {
    bds->error.err = kMsgFileDigestInvalidAlgorithm;
    return 0;
  }
  BYTE blob[kValueBytes];
  DWORD blob_bytes = 0;
  // The blob holds key bytes: wiped whatever way this call ends.
  struct Wipe {
    BYTE *p;
    DWORD n;
    ~Wipe() { SecureZeroMemory(p, n); }
  } wipe{blob, sizeof blob};
  if (kind->hmac) {
    // The five are file, algorithm, group, key text and base. A plain digest ignores the last two,
    // whatever they hold.
    if (count < 5) {
      bds->error.err = kMsgFileDigestMissingRequiredParametersAlgorithm;
      return 0;
    }
    if (base != 16) {
      bds->error.err = kMsgInvalidBase;
      return 0;
    }
    if (!ParseKeyBlob(key_text ? key_text : "", blob, sizeof blob, &blob_bytes)) {
      bds->error.err = kMsgInvalidHexString;
      return 0;
    }
  }
  // Opened after the argument checks, so a bad algorithm or key is reported even when the file is
  // missing.
  ReadFileHandle in(file ? file : L"");
  if (in.handle == INVALID_HANDLE_VALUE) {
    SaveLastError(bds, long(GetLastError()), "CreateFile", 1);
    bds->error.err = kMsgErrorOpeningFile;
    return 0;
  }
  GlobalBlock buffer;
  if (!buffer.Take(kReadBlock)) {
    bds->error.err = kMsgUnableAllocateLockMemory;
    return 0;
  }
  Crypto c;
  if (!AcquireVerifyContext(&c.provider)) return Failed(bds, "Error opening key container");
  if (kind->hmac) {
    if (!CryptImportKey(c.provider, blob, blob_bytes, 0, 0, &c.key)) return Failed(bds, "Error importing key");
    // The hash is bound to the key here, and HP_HMAC_INFO then names the inner hash; both must
    // come before any data. The zeroed HMAC_INFO keeps the default pads.
    if (!CryptCreateHash(c.provider, CALG_HMAC, c.key, 0, &c.hash)) return Failed(bds, "Error creating hash");
    HMAC_INFO info{};
    info.HashAlgid = kind->hash;
    if (!CryptSetHashParam(c.hash, HP_HMAC_INFO, reinterpret_cast<BYTE *>(&info), 0))
      return Failed(bds, "Error setting hash parameters");
  } else if (!CryptCreateHash(c.provider, kind->hash, 0, 0, &c.hash)) {
    return Failed(bds, "Error creating hash");
  }
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(in.handle, buffer.data, kReadBlock, &got, nullptr)) {
      SaveLastError(bds, long(GetLastError()), "ReadFile", 1);
      bds->error.err = kMsgErrorReadingFile;
      return 0;
    }
    // A successful read of 0 bytes is the end of the file. An empty file stops here at once and
    // gets the digest of no data.
    if (!got) break;
    if (!CryptHashData(c.hash, static_cast<BYTE *>(buffer.data), got, 0))
      return Failed(bds, "Error computing hash");
  }
  BYTE value[kValueBytes];
  DWORD value_bytes = sizeof value;
  if (!CryptGetHashParam(c.hash, HP_HASHVAL, value, &value_bytes, 0)) return Failed(bds, "Error retrieving hash value");
  // Enough for the longest value: 2050 bytes take 4100 digits, 512 separators and the ending zero,
  // 4613 of 6150 characters.
  char text[kValueBytes * 3];
  char separator = group ? (kind->hash == CALG_SHA1 ? ' ' : '-') : 0;
  ToHex(value, value_bytes, separator, text);
  return SetTextResult(bds, result, text);
}

int FnFileDigestGetKey(BDS *bds, ExprCell *result, int32_t type, const char *phrase, int32_t base,
                       const char *hash_name, const char *key_name, int32_t bits, int count) {
  if (base != 16) {
    bds->error.err = kMsgInvalidBase;
    return 0;
  }
  if (type != 0) {
    bds->error.err = kMsgInvalidType;
    return 0;
  }
  if (count < 6) {
    bds->error.err = kMsgFileDigestGetKeyMissingRequiredParametersSourceType;
    return 0;
  }
  const HashKind *kind = FindDigest(hash_name);
  // The key is derived from a plain hash, so the HMAC names that FindDigest accepts are refused
  // here.
  if (!kind || kind->hmac) {
    bds->error.err = kMsgFileDigestGetKeyInvalidHashAlgorithm;
    return 0;
  }
  ALG_ID key_alg = 0;
  if (key_name && !lstrcmpiA(key_name, "DES")) key_alg = kAlgDes;
  else if (key_name && !lstrcmpiA(key_name, "RC2")) key_alg = CALG_RC2;
  else if (key_name && !lstrcmpiA(key_name, "RC4")) key_alg = CALG_RC4;
  else {
    bds->error.err = kMsgFileDigestGetKeyInvalidKeyAlgorithm;
    return 0;
  }
  if (!phrase) phrase = "";
  Crypto c;
  if (!AcquireVerifyContext(&c.provider)) return Failed(bds, "Error opening key container");
  if (!CryptCreateHash(c.provider, kind->hash, 0, 0, &c.hash)) return Failed(bds, "Error creating hash");
  if (!CryptHashData(c.hash, reinterpret_cast<const BYTE *>(phrase), DWORD(strlen(phrase)), 0))
    return Failed(bds, "Error computing hash");
  // The upper 16 bits carry the key length: 128 bits gives 0x00800000 before the exportable bit is
  // added, and 0 asks for the algorithm's default length. Without CRYPT_EXPORTABLE the export
  // below would be refused.
  DWORD flags = (DWORD(bits) << 16) | CRYPT_EXPORTABLE;
  if (!CryptDeriveKey(c.provider, key_alg, c.hash, flags, &c.key)) return Failed(bds, "Error generating key");
  BYTE blob[kValueBytes];
  char text[kValueBytes * 2 + 1];
  DWORD blob_bytes = sizeof blob;
  int answer;
  if (!CryptExportKey(c.key, 0, PLAINTEXTKEYBLOB, 0, blob, &blob_bytes)) {
    answer = Failed(bds, ExportErrorName(GetLastError()));
  } else {
    ToHex(blob, blob_bytes, 0, text);
    answer = SetTextResult(bds, result, text);
  }
  // Success and failure both come through here, which is why the answer is held in a variable. The
  // hex text reveals the key as fully as the blob does.
  SecureZeroMemory(blob, sizeof blob);
  SecureZeroMemory(text, sizeof text);
  return answer;
}
