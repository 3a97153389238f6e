// Certificates made with openssl at build time: the code-signing one found
// in a file beside a server certificate, put into the user's "My" store and
// renamed by its thumbprint; signing and trust where Wine cannot sign.
#include <gtest/gtest.h>
#include <windows.h>
#include <wincrypt.h>
#include <string>
#include <vector>
#include "engine/core/process_state.h"
#include "engine/errors/message_ids.h"
#include "lib/system/trust.h"
#include "signing_thumbprint.h"
#include "tests/support/test_instance.h"

namespace {

std::vector<BYTE> ReadBytes(const std::string &path) {
  std::vector<BYTE> bytes;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  bytes.resize(GetFileSize(file, nullptr));
  DWORD read = 0;
  ReadFile(file, bytes.data(), DWORD(bytes.size()), &read, nullptr);
  CloseHandle(file);
  bytes.resize(read);
  return bytes;
}

class TrustTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(instance.ready());
    bds = instance.bds();
    instance.QuietLog("trust");
  }
  TestInstance instance;
  BDS *bds = nullptr;
};

TEST_F(TrustTest, TheCodeSigningCertificateOfAFileIsFoundAndRenamed) {
  char thumbprint[100];
  ASSERT_EQ(1, FindSigningCert(bds, ZYL_TEST_CERT_DIR "/zyltest.p7b", thumbprint, sizeof thumbprint));
  EXPECT_STREQ(ZYL_TEST_SIGNING_THUMBPRINT, thumbprint);
  EXPECT_EQ(40u, strlen(thumbprint)) << "two digits a byte";

  std::vector<BYTE> der = ReadBytes(ZYL_TEST_CERT_DIR "/signing.cer");
  ASSERT_FALSE(der.empty());
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
                                   CERT_SYSTEM_STORE_CURRENT_USER, "My");
  ASSERT_NE(nullptr, store);
  ASSERT_TRUE(CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), DWORD(der.size()),
                                               CERT_STORE_ADD_REPLACE_EXISTING, nullptr));
  CertCloseStore(store, 0);
  std::string lower = ZYL_TEST_SIGNING_THUMBPRINT;
  for (char &c : lower) c = char(tolower(c));
  EXPECT_NE(0, SetCertProperty(bds, lower.c_str(), "ZylTest Renamed"));  // thumbprints match in any case
  EXPECT_EQ(0, SetCertProperty(bds, "00", "nobody")) << "a text that is no thumbprint names nothing";

  store = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
                        CERT_SYSTEM_STORE_CURRENT_USER, "My");
  ASSERT_NE(nullptr, store);
  PCCERT_CONTEXT added = CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), DWORD(der.size()));
  PCCERT_CONTEXT stored = CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, added, nullptr);
  CertFreeCertificateContext(added);
  ASSERT_NE(nullptr, stored);
  // Wine keeps a property set on a certificate of a system store only in
  // the handle that set it; Windows writes it into the store.
  if (!GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version")) {
    wchar_t name[64] = L"";
    DWORD size = sizeof name;
    EXPECT_TRUE(CertGetCertificateContextProperty(stored, CERT_FRIENDLY_NAME_PROP_ID, name, &size));
    EXPECT_STREQ(L"ZylTest Renamed", name);
  }
  CertDeleteCertificateFromStore(stored);  // also frees the context
  CertCloseStore(store, 0);
}

TEST_F(TrustTest, SigningRequestsNeedFiveFields) {
  struct Case {
    const char *request;
    int err;
  } cases[] = {
      {"a\tb\tc\td", kMsgInvalidValue},
      {"a\tb\tc\td\te\tf", kMsgInvalidValue},
      {"", kMsgInvalidValue},
  };
  for (const Case &c : cases) {
    bds->error.err = 0;
    EXPECT_EQ(0, CodeSignFile(bds, c.request)) << c.request;
    EXPECT_EQ(c.err, bds->error.err) << c.request;
  }
  // Five fields, the last three empty: the request is taken; no certificate
  // of that name is in the store, so nothing is signed and no error raised.
  bool xp = g_platform.xp_up;
  g_platform.xp_up = true;  // the test instance has not asked for the version
  bds->error.err = 0;
  EXPECT_EQ(0, CodeSignFile(bds, "Z:\\no\\such.exe\tNo Such Certificate\t\t\t"));
  EXPECT_EQ(0, bds->error.err);
  g_platform.xp_up = xp;
}

TEST_F(TrustTest, AnUnsignedProgramIsNotTrustedAndItsManifestIsRead) {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  EXPECT_EQ(0, VerifyFileTrust(bds, self));
  char manifest[64] = "x";
  EXPECT_EQ(0, ReadManifestResource(bds, "Z:\\no\\such.exe", manifest, sizeof manifest));
  EXPECT_STREQ("", manifest);
}

}  // namespace
