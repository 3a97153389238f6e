// The built-in keyword table, built from the keyword list, and the values of
// the float and text constants.
#include "engine/lex/keyword_table.h"
#include "engine/lex/keyword_ids.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a constant's value overlays the counts bytes");

namespace {

using KeywordCounts = decltype(KeywordEntry::counts);

// A constant's value shares its four bytes with the argument counts. The
// table is initialised through the counts (the union's first member), so a
// constant is written as the bytes of its value.
constexpr KeywordCounts EntryCounts(int32_t kind, int required, int64_t optional_or_value) {
  if (kind == KIND_CONSTANT) {
    const uint32_t v = uint32_t(optional_or_value);
    return {uint8_t(v), uint8_t(v >> 8), uint16_t(v >> 16)};
  }
  return {uint8_t(required), uint8_t(optional_or_value), 0};
}

}  // namespace

// Static data, not built at run time: the tokenizer and the host may reach the
// table before any start-up request, and the host sets the disabled bit in it.
using namespace arg_names;
KeywordEntry g_builtin_keywords[kBuiltinKeywordCount] = {
#define ZYL_KEYWORD_ENTRY(ident, name, kind, argcode, required, optional_or_value) \
  {KW_##ident, kind, argcode, {EntryCounts(kind, required, optional_or_value)}, sizeof(name) - 1, name},
    ZYL_KEYWORDS(ZYL_KEYWORD_ENTRY)
#undef ZYL_KEYWORD_ENTRY
};

namespace {

// Float constants by code: mathematical and physical constants as the
// language has always given them (some are rounded; they are kept as stored).
const double kFloatConstants[kFloatConstantCount] = {
    3.141592653589793,   // 0  @pi
    2.718281828459045,   // 1  @e
    0.017453292519943,   // 2  @deg2rad
    57.29577951308232,   // 3  @rad2deg
    6.6256e-34,          // 4  @planckjoules
    6.6252e-27,          // 5  @planckergs
    32.174,              // 6  @gftsec
    9.80665,             // 7  @gmtsec
    1.66043e-27,         // 8  @amc
    6.02252e+23,         // 9  @avogadro
    1.38054e-23,         // 10 @boltzmann
    8.8541853e-12,       // 11 @electric
    0.5772156649015339,  // 12 @eulers
    96487.0,             // 13 @faraday
    1.618033988749895,   // 14 @goldenratio
    6.67e-11,            // 15 @gravitation
    299792500.0,         // 16 @lightmtps
    1.256637,            // 17 @magfield
    206.265,             // 18 @parsec
    186272.0,            // 19 @lightmps
};

const char *const kTextConstants[kTextConstantCount] = {
    "\r\n",  // 0 @crlf
    "\t",    // 1 @tab
    "\r",    // 2 @cr
    "\n",    // 3 @lf
};

}  // namespace

double FloatConstantValue(int code) {
  return code >= 0 && code < kFloatConstantCount ? kFloatConstants[code] : 0.0;
}

const char *TextConstantValue(int code) {
  return code >= 0 && code < kTextConstantCount ? kTextConstants[code] : "";
}
