// The keyword table: every operator, punctuation mark, structure keyword,
// command, built-in function and constant of the language, one 56-byte
// KeywordEntry each. The host's and the extenders' tables use the same
// record, so its layout is a binary interface.
//
// ORDER MATTERS: a built-in's id is its position in the table, and the table
// is sorted in byte order of the names (with the single exception that
// "binaryand" stands before "binaryallocarray"). The dispatch ranges end at
// named keywords and the structure frame ids are keyword ids: never insert,
// remove or reorder an entry without checking every KW_ id in keyword_ids.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>

enum KeywordKind : int32_t {
  KIND_OPERATOR = 0,     // binary operator or punctuation
  KIND_UNARY = 1,        // operator that may also stand as a unary prefix
  KIND_FUNCTION = 2,     // name followed by a parenthesised argument list
  KIND_CONSTANT = 3,     // `value` holds the constant
  KIND_COMMAND = 4,      // statement word without parentheses
  KIND_COMPARISON = 5,   // comparison operator
  KIND_SPECIAL = 6,      // special form: the evaluator reads its operand itself
  KIND_STRUCTURE = 8,    // structure keyword
};
constexpr int32_t kKindMask = 0xFF;
constexpr int32_t kKindDisabled = 0x2000;  // set by the host; calls fail with 3472
constexpr uint8_t kSelfParsing = 255;      // `required` of a function that reads its own arguments

// Argument codes: one 4-bit code per argument, argument 1 lowest; the
// gateway converts each argument by its code before the call.
enum ArgCode : int {
  ARG_INT = 0,           // also 9 to 14
  ARG_TEXT = 1,
  ARG_FLOAT = 2,
  ARG_ARRAY = 3,
  ARG_VARIANT = 4,
  ARG_WIDE = 5,
  ARG_TEXT_BY_FLAG = 6,  // wide when the wide flag is set
  ARG_TEXT_BY_NT = 7,    // wide on the NT family
  ARG_TEXT_BY_BOTH = 8,  // wide when the wide flag is set on the NT family
  ARG_AS_IS = 15,
};
inline constexpr int ArgCodeOf(uint64_t argcode, int n) { return int((argcode >> (4 * (n - 1))) & 0xF); }

// The argument codes of a function from their names, argument 1 first:
// ArgCodes({ARG_TEXT, ARG_INT, ARG_TEXT}) is 0x101.
constexpr uint64_t ArgCodes(std::initializer_list<ArgCode> codes) {
  uint64_t value = 0;
  int shift = 0;
  for (ArgCode code : codes) {
    value |= uint64_t(code) << shift;
    shift += 4;
  }
  return value;
}
// The short names the keyword list writes them with: ARGS(T, I, T).
namespace arg_names {
constexpr ArgCode I = ARG_INT, T = ARG_TEXT, F = ARG_FLOAT, A = ARG_ARRAY, V = ARG_VARIANT, W = ARG_WIDE,
                  TF = ARG_TEXT_BY_FLAG, TN = ARG_TEXT_BY_NT, TB = ARG_TEXT_BY_BOTH, AS = ARG_AS_IS;
}
#define ARGS(...) ArgCodes({__VA_ARGS__})

#pragma pack(push, 4)
struct KeywordEntry {
  int32_t id;        // built-in table: its position; extender table: the extender's number
  int32_t kind;      // KeywordKind in the low bits, kKindDisabled
  uint64_t argcode;  // one 4-bit argument code per argument, argument 1 lowest
  union {
    struct {
      uint8_t required;  // arguments that must be given; 255 = self-parsing
      uint8_t optional;  // further arguments that may be given
      uint16_t zero;
    } counts;
    int32_t value;       // KIND_CONSTANT: the value (or a float/text constant code)
  };
  uint16_t name_len;     // length of the name; 0 ends a host table
  char name[34];         // lower case, NUL-padded
};
#pragma pack(pop)

static_assert(sizeof(KeywordEntry) == 56, "KeywordEntry is 56 bytes");
static_assert(offsetof(KeywordEntry, kind) == 4 && offsetof(KeywordEntry, argcode) == 8 &&
              offsetof(KeywordEntry, counts) == 16 && offsetof(KeywordEntry, value) == 16 &&
              offsetof(KeywordEntry, name_len) == 20 && offsetof(KeywordEntry, name) == 22,
              "KeywordEntry field offsets");

constexpr int kBuiltinKeywordCount = 645;

// The built-in table: writable process-wide data (the disabled bit).
extern KeywordEntry g_builtin_keywords[kBuiltinKeywordCount];

// Constant values of the form 0xF0F0F0nn are float constant nn, 0xFFF0F0nn
// text constant nn; any other value is the integer itself.
constexpr bool IsFloatConstantCode(int32_t v) { return (uint32_t(v) & 0xFFFFFF00u) == 0xF0F0F000u; }
constexpr bool IsTextConstantCode(int32_t v) { return (uint32_t(v) & 0xFFFFFF00u) == 0xFFF0F000u; }
// The constant value that stands for float constant n, or for text constant n.
constexpr int32_t FloatConstantCode(int n) { return int32_t(0xF0F0F000u | uint32_t(n & 0xFF)); }
constexpr int32_t TextConstantCode(int n) { return int32_t(0xFFF0F000u | uint32_t(n & 0xFF)); }
constexpr int kFloatConstantCount = 20;
constexpr int kTextConstantCount = 4;
// The float of code nn (0.0 for an unknown code) and the text of code nn
// ("" for an unknown code).
double FloatConstantValue(int code);
const char *TextConstantValue(int code);
