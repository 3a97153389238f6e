// The codec of encoded scripts (ZRN files): the body transform of forms 1
// and 2 with its check sum, the byte transform of form 3, and the writer of
// whole encoded files. Shared by the loader and the encoder program, which
// must agree byte for byte.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Byte 0 of an encoded script.
enum ScriptForm : uint8_t { FORM_ENCODED = 1, FORM_ENCRYPTED = 2, FORM_PLAIN_CODED = 3 };

constexpr uint8_t kHeaderEnd = 1;  // the first byte of this value ends the header part

// Check sum over decoded text: 32 bits for the long header.
uint32_t ScriptCheckSum(const uint8_t *text, size_t count);
// The same folded to 16 bits for the short header.
uint16_t ShortScriptCheckSum(const uint8_t *text, size_t count);

// Forms 1 and 2: transforms the body in place. code is the authorization
// code of form 2 (null or empty for form 1). Non-zero bytes stay non-zero.
void EncodeScriptBody(uint8_t *body, size_t count, uint8_t parameter, const char *code);
void DecodeScriptBody(uint8_t *body, size_t count, uint8_t parameter, const char *code);

// Form 3: one byte at its offset in the text (1 for the byte after the form
// byte). Maps 1..255 onto 1..255, so a zero-terminated text stays one.
uint8_t EncodeForm3Byte(uint8_t plain, uint32_t position);
uint8_t DecodeForm3Byte(uint8_t coded, uint32_t position);

// Encodes a zero-terminated text whose first byte is a blank into form 3 in
// place: byte 0 becomes 3, the rest is transformed up to the terminator.
void EncodeForm3Text(uint8_t *text);

struct EncodeOptions {
  uint8_t form = FORM_ENCODED;       // 1, 2 or 3
  const char *code = nullptr;        // authorization code of form 2
  bool short_header = false;         // 16-bit check value instead of 32-bit
  bool includes_expanded = false;    // the text's #include lines are already expanded
};

// The whole encoded file for a script text (which holds no zero byte).
std::string EncodeScriptFile(const std::string &text, const EncodeOptions &options);
