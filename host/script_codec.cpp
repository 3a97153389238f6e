// The codec of encoded scripts. Forms 1 and 2 add a keystream and the
// previous plain byte to each byte, modulo 255 over the values 1..255, so
// the encoded body never holds a zero and a wrong parameter or code spoils
// everything after the first wrong byte, which the check sum then catches.
#include "host/script_codec.h"

namespace {

constexpr uint32_t kCheckStart = 0x5A594C8Du;
constexpr uint32_t kCheckPrime = 0x01000193u;
constexpr uint32_t kSeedStep = 0x9E3779B9u;

// Modulo-255 shifts over 1..255; zero stays zero.
uint8_t ShiftUp(uint8_t plain, uint32_t key) {
  return plain ? uint8_t((plain - 1u + key % 255u) % 255u + 1u) : 0;
}
uint8_t ShiftDown(uint8_t coded, uint32_t key) {
  return coded ? uint8_t((coded - 1u + 255u - key % 255u) % 255u + 1u) : 0;
}

uint32_t CodeHash(const char *code) {
  uint32_t h = 0;
  if (!code) return h;
  for (const uint8_t *p = reinterpret_cast<const uint8_t *>(code); *p; ++p) h = (h ^ *p) * kCheckPrime + 0x3Bu;
  return h;
}

// The body's keystream: xorshift32 from the parameter and the code.
struct KeyStream {
  uint32_t state;
  KeyStream(uint8_t parameter, const char *code) : state(kSeedStep * (parameter + 1u) ^ CodeHash(code)) {
    if (!state) state = kSeedStep;
  }
  uint32_t Next(uint8_t previous) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return (state >> 24) + previous * 7u;
  }
};

uint32_t Form3Key(uint32_t position) { return position * 73u + 41u; }

void PutLittleEndian(std::string &out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += char(uint8_t(value >> (8 * i)));
}

}  // namespace

uint32_t ScriptCheckSum(const uint8_t *text, size_t count) {
  uint32_t h = kCheckStart;
  for (size_t i = 0; i < count; ++i) h = (h ^ text[i]) * kCheckPrime;
  return h ^ (h >> 15);
}

uint16_t ShortScriptCheckSum(const uint8_t *text, size_t count) {
  uint32_t h = ScriptCheckSum(text, count);
  return uint16_t(h ^ (h >> 16));
}

void EncodeScriptBody(uint8_t *body, size_t count, uint8_t parameter, const char *code) {
  KeyStream keys(parameter, code);
  uint8_t previous = parameter;
  for (size_t i = 0; i < count; ++i) {
    uint8_t plain = body[i];
    body[i] = ShiftUp(plain, keys.Next(previous));
    previous = plain;
  }
}

void DecodeScriptBody(uint8_t *body, size_t count, uint8_t parameter, const char *code) {
  KeyStream keys(parameter, code);
  uint8_t previous = parameter;
  for (size_t i = 0; i < count; ++i) {
    body[i] = ShiftDown(body[i], keys.Next(previous));
    previous = body[i];
  }
}

uint8_t EncodeForm3Byte(uint8_t plain, uint32_t position) { return ShiftUp(plain, Form3Key(position)); }

uint8_t DecodeForm3Byte(uint8_t coded, uint32_t position) { return ShiftDown(coded, Form3Key(position)); }

void EncodeForm3Text(uint8_t *text) {
  text[0] = FORM_PLAIN_CODED;
  for (uint32_t i = 1; text[i]; ++i) text[i] = EncodeForm3Byte(text[i], i);
}

std::string EncodeScriptFile(const std::string &text, const EncodeOptions &options) {
  const auto *plain = reinterpret_cast<const uint8_t *>(text.data());
  std::string out(1, char(options.form));
  if (options.form == FORM_PLAIN_CODED) {
    // The decoder turns the form byte into a blank before the text.
    for (size_t i = 0; i < text.size(); ++i) out += char(EncodeForm3Byte(plain[i], uint32_t(i + 1)));
    return out;
  }
  uint32_t check = ScriptCheckSum(plain, text.size());
  uint8_t parameter = uint8_t(check >> 11);
  const char *code = options.form == FORM_ENCRYPTED ? options.code : nullptr;
  const char expanded_mark = '\x0C';
  if (options.short_header) {
    PutLittleEndian(out, ShortScriptCheckSum(plain, text.size()), 2);
    out += char(parameter);
    out += "\r\n;E";
    out += options.includes_expanded ? expanded_mark : ' ';
  } else {
    PutLittleEndian(out, check, 4);
    out += char(parameter);
    // Blanks keep the rewritten header and the "E" mark on one comment line.
    out += "  ";
    out += options.includes_expanded ? expanded_mark : ';';
    out += 'E';
  }
  out += "\r\n";
  out += char(kHeaderEnd);
  std::string body = text;
  EncodeScriptBody(reinterpret_cast<uint8_t *>(&body[0]), body.size(), parameter, code);
  return out + body;
}
