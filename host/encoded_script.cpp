// Encoded scripts: the header framing of forms 1 and 2, the authorization
// code of form 2, and form 3 without a check value.
#include "host/encoded_script.h"
#include "engine/errors/error_box.h"
#include "engine/errors/message_ids.h"
#include "engine/errors/messages.h"
#include "host/script_codec.h"
#include "ui/ask_boxes.h"
#include <cstring>

namespace {

constexpr int kCodeSize = 2050;

// The decoding parameter and the check value of a form 1 or 2 header.
struct ZrnHeader {
  bool short_form;
  uint32_t check;
  uint8_t parameter;
};

// Reads the header of text; false when it is neither form.
bool ReadZrnHeader(const uint8_t *t, uint32_t length, ZrnHeader *header) {
  if (length >= 8 && t[4] == '\r' && t[5] == '\n' && t[6] == ';' && t[7] == 'E') {
    *header = {true, uint32_t(t[1] | t[2] << 8), t[3]};
    return true;
  }
  if (length >= 10 && (t[8] == ';' || t[8] == 0x0C) && t[9] == 'E') {
    *header = {false, uint32_t(t[1] | t[2] << 8 | t[3] << 16 | uint32_t(t[4]) << 24), t[5]};
    return true;
  }
  return false;
}

// Turns the header into a comment line whose third byte tells the include
// expansion whether the text was expanded when it was made.
void RewriteZrnHeader(uint8_t *t, uint32_t length, const ZrnHeader &header) {
  bool expanded = length > 8 && t[8] == 0x0C;
  t[0] = ';';
  t[1] = 0x0C;
  t[2] = expanded ? 'A' : '@';
  t[3] = ' ';
  if (!header.short_form) t[4] = t[5] = ' ';
}

void DecodeForm3(uint8_t *t, uint32_t length) {
  t[0] = ' ';
  for (uint32_t i = 1; i < length && t[i]; ++i) t[i] = DecodeForm3Byte(t[i], i);
}

// Severe: the file is not run, and the error stays for the Call that
// loaded it.
int ReportDecodeError(BDS *bds, int text_number) {
  bds->error.err = kMsgExecutionError;
  ShowScriptError(bds, nullptr, text_number, kMsgExecutionError, SEVERITY_SEVERE);
  return 0;
}

int PasswordBoxAsker(BDS *bds, const char *prompt, const char *caption, char *answer, int size) {
  return AskPasswordText(bds, caption, prompt, answer, size);
}

AuthorizationCodeAsker g_asker = PasswordBoxAsker;

// Asks until a non-empty code is given; an empty answer beeps and asks
// again. 0 when the user cancelled.
int AskAuthorizationCode(BDS *bds, char *code, int size) {
  char prompt[kScratchSlot];
  LoadMyString(bds, nullptr, kMsgAuthorizationCode, prompt, sizeof prompt);
  for (;;) {
    if (!g_asker(bds, prompt, bds->host.host_product, code, size)) return 0;
    code[size - 1] = 0;
    if (code[0]) return 1;
    MessageBeep(0);
  }
}

// Forms 1 and 2 after the code is known: header, body and check value.
int DecodeFramed(BDS *bds, uint8_t *t, uint32_t length, const char *code) {
  ZrnHeader header;
  if (!ReadZrnHeader(t, length, &header)) return ReportDecodeError(bds, kMsgUnknownZRNFileFormat);
  RewriteZrnHeader(t, length, header);
  auto *end = static_cast<uint8_t *>(memchr(t, kHeaderEnd, length));
  // A header part that never ends leaves no body to verify.
  if (!end) return ReportDecodeError(bds, kMsgEncryptedEncodedVerificationFailed);
  *end = ' ';
  uint8_t *body = end + 1;
  uint32_t count = uint32_t(t + length - body);
  DecodeScriptBody(body, count, header.parameter, code);
  uint32_t check = header.short_form ? ShortScriptCheckSum(body, count) : ScriptCheckSum(body, count);
  if (check != header.check) return ReportDecodeError(bds, kMsgEncryptedEncodedVerificationFailed);
  return 1;
}

}  // namespace

void SetAuthorizationCodeAsker(AuthorizationCodeAsker asker) { g_asker = asker ? asker : PasswordBoxAsker; }

int DecodeScriptBuffer(BDS *bds, char *text, uint32_t length) {
  auto *t = reinterpret_cast<uint8_t *>(text);
  if (!t || length == 0) return 1;
  switch (t[0]) {
    case FORM_ENCODED:
      return DecodeFramed(bds, t, length, nullptr);
    case FORM_ENCRYPTED: {
      char code[kCodeSize];
      if (!AskAuthorizationCode(bds, code, sizeof code)) return ReportDecodeError(bds, kMsgMemoryErrorVerification);
      int answer = DecodeFramed(bds, t, length, code);
      SecureZeroMemory(code, sizeof code);
      return answer;
    }
    case FORM_PLAIN_CODED:
      DecodeForm3(t, length);
      return 1;
    default:
      return 1;
  }
}
