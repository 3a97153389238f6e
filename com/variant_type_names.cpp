// VARIANT type names; see variant_type_names.h.
#include "com/variant_type_names.h"
#include <cstdio>
#include <cstring>

namespace {

// Translates between VARTYPE numbers and their names, with or without the leading "VT_".
// ParseVariantTypeName reads one word, or two joined by a bar, through LookUpWord and its table.
// In the other direction VariantTypeName names a single value, and FormatVariantType joins flag
// and base names in the caller's buffer. MyVariantStrToNum has a smaller table of its own, so a
// word added to one table stays unknown to the other.
struct TypeWord {
  const char *word;
  VARTYPE type;
};
// The words a script may write, each with an optional leading "VT_".
const TypeWord kTypeWords[] = {
    {"ARRAY", VT_ARRAY}, {"BOOL", VT_BOOL},   {"BSTR", VT_BSTR},         {"CY", VT_CY},
    {"DATE", VT_DATE},   {"DECIMAL", VT_DECIMAL}, {"DISPATCH", VT_DISPATCH}, {"I1", VT_I1},
    {"I2", VT_I2},       {"I4", VT_I4},       {"I8", VT_I8},             {"NULL", VT_NULL},
    {"R4", VT_R4},       {"R8", VT_R8},       {"UI1", VT_UI1},           {"UI2", VT_UI2},
    {"UI4", VT_UI4},     {"UI8", VT_UI8},     {"UNKNOWN", VT_UNKNOWN},   {"VARIANT", VT_VARIANT},
};

// The VARENUM names of 0..31 (15 has none).
const char *const kLowNames[32] = {
    "VT_EMPTY", "VT_NULL", "VT_I2", "VT_I4", "VT_R4", "VT_R8", "VT_CY", "VT_DATE",
    "VT_BSTR", "VT_DISPATCH", "VT_ERROR", "VT_BOOL", "VT_VARIANT", "VT_UNKNOWN", "VT_DECIMAL", nullptr,
    "VT_I1", "VT_UI1", "VT_UI2", "VT_UI4", "VT_I8", "VT_UI8", "VT_INT", "VT_UINT",
    "VT_VOID", "VT_HRESULT", "VT_PTR", "VT_SAFEARRAY", "VT_CARRAY", "VT_USERDEFINED", "VT_LPSTR", "VT_LPWSTR",
};
const char *const kNames64[9] = {"VT_FILETIME", "VT_BLOB", "VT_STREAM", "VT_STORAGE", "VT_STREAMED_OBJECT",
                                 "VT_STORED_OBJECT", "VT_BLOB_OBJECT", "VT_CF", "VT_CLSID"};

// The length test comes first because the comparison always reads three characters of word.
bool HasVtPrefix(const char *word) {
  return strlen(word) > 2 && CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, word, 3, "VT_", 3) == CSTR_EQUAL;
}

VARTYPE LookUpWord(const char *word) {
  if (HasVtPrefix(word)) word += 3;
  for (const TypeWord &t : kTypeWords)
    if (!lstrcmpiA(word, t.word)) return t.type;
  return kNoVariantType;
}

const char *Short(const char *name, bool short_form) {
  return short_form && HasVtPrefix(name) ? name + 3 : name;
}

}  // namespace

VARTYPE ParseVariantTypeName(char *text) {
  if (!text) return kNoVariantType;
  char *second = strchr(text, '|');
  // Cuts the caller's text in two at the bar, so the text must be writable and stays cut
  // afterwards.
  if (second) *second++ = 0;
  VARTYPE first = LookUpWord(text);
  if (first == kNoVariantType) return kNoVariantType;
  // A single word is returned as it stands, even ARRAY without an element type.
  if (!second) return first;
  VARTYPE other = LookUpWord(second);
  if (other == kNoVariantType) return kNoVariantType;
  VARTYPE both = VARTYPE(first | other);
  // Two words must make an array of a base type. "ARRAY|I4" gives 0x2000 | 3 = 0x2003 and passes
  // in either order; "I2|I4" lacks the array flag, "ARRAY|ARRAY" has no base type, and an array of
  // NULL is refused.
  if (!(both & 0xFFF) || !(both & VT_ARRAY) || both == (VT_ARRAY | VT_NULL) || first == other) return kNoVariantType;
  if ((first & VT_ARRAY) == (other & VT_ARRAY)) return kNoVariantType;  // two base types
  return both;
}

const char *VariantTypeName(VARTYPE type) {
  if (type < 32) return kLowNames[type] ? kLowNames[type] : "<unknown>";
  if (type == VT_RECORD) return "VT_RECORD";
  // The table begins at type 64, so type 72 reads its last entry, kNames64[8].
  if (type >= 64 && type <= 72) return kNames64[type - 64];
  switch (type) {
    case VT_BSTR_BLOB: return "VT_BSTR_BLOB";
    case VT_VECTOR: return "VT_VECTOR";
    case VT_ARRAY: return "VT_ARRAY";
    case VT_BYREF: return "VT_BYREF";
    case VT_BYREF | VT_ARRAY: return "VT_BYREF|VT_ARRAY";
    case VT_RESERVED: return "VT_RESERVED";
    case VT_ILLEGAL: return "VT_ILLEGAL";
    default: return "<unknown>";
  }
}

char *FormatVariantType(VARTYPE type, char *buffer, size_t size, bool short_form) {
  if (!size) return buffer;
  buffer[0] = 0;
  if (type == 0) {
    snprintf(buffer, size, "%s", Short("VT_EMPTY", short_form));
    return buffer;
  }
  if (type == kObjectHandleVt) type = VT_DISPATCH;
  // The top four bits are flags and the rest is the base type: 0x2003 splits into 0x2000 and 3 and
  // reads "VT_ARRAY|VT_I4", or "ARRAY|I4" in short form.
  VARTYPE flags = VARTYPE(type & 0xF000), base = VARTYPE(type & 0xFFF);
  size_t used = 0;
  if (flags) used = size_t(snprintf(buffer, size, "%s", Short(VariantTypeName(flags), short_form)));
  // snprintf returns the length the full text would have had, so used can exceed size when the
  // text was cut. Without this test size - used would wrap round to a huge number.
  if (base && used < size)
    snprintf(buffer + used, size - used, "%s%s", used ? "|" : "", Short(VariantTypeName(base), short_form));
  return buffer;
}

// The buffer must hold at least kVariantTypeTextSize bytes, as no size is passed in.
int VariantTypeText(BDS *, VARTYPE type, char *buffer) {
  FormatVariantType(type, buffer, kVariantTypeTextSize, true);
  return 1;
}

namespace {
struct ExtenderTypeName {
  const char *name;
  int type;
  int type_class;
};
const ExtenderTypeName kExtenderTypeNames[] = {
    {"I1", VT_I1, 1},   {"I2", VT_I2, 1},     {"I4", VT_I4, 1},           {"UI1", VT_UI1, 1},
    {"UI2", VT_UI2, 1}, {"UI4", VT_UI4, 1},   {"BOOL", VT_BOOL, 1},       {"CY", VT_CY, 2},
    {"DATE", VT_DATE, 2}, {"DECIMAL", VT_DECIMAL, 2}, {"NULL", VT_NULL, 2},
};
}  // namespace

// Besides the type it reports the table's class for it: "VT_UI4" gives 19 and class 1, "CY" gives
// 6 and class 2. Unknown names give -1 and class 0; -1 is used because 0 is itself a type,
// VT_EMPTY.
extern "C" int MyVariantStrToNum(const char *name, int *type_class) {
  if (type_class) *type_class = 0;
  if (!name) return -1;
  if (HasVtPrefix(name)) name += 3;
  for (const ExtenderTypeName &t : kExtenderTypeNames) {
    if (!lstrcmpiA(name, t.name)) {
      if (type_class) *type_class = t.type_class;
      return t.type;
    }
  }
  return -1;
}

// Unlike the overload above, this one writes the plain decimal number: a BSTR gives "VT_8", and a
// null variant "VT_0".
void VariantTypeText(const VARIANT *variant, char *out, int size) {
  if (!out || size <= 0) return;
  snprintf(out, size_t(size), "VT_%u", variant ? unsigned(variant->vt) : 0u);
}
