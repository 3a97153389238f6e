// VARIANT type names as scripts write them ("VT_I4", "bool", "BSTR|ARRAY")
// and as the processor shows them.
#pragma once
#include <windows.h>
#include <oaidl.h>
#include <cstddef>
struct BDS;

constexpr VARTYPE kNoVariantType = 0xFFFF;  // ParseVariantTypeName: no acceptable type
constexpr VARTYPE kObjectHandleVt = 0x4000;  // the type word of an object handle's VARIANT

// The VARTYPE a text names, or kNoVariantType. The text is cut in place at
// its first "|" (the second word follows the terminator).
VARTYPE ParseVariantTypeName(char *text);
// The name of one VARTYPE value ("<unknown>" for none).
const char *VariantTypeName(VARTYPE type);
// The full text of a VARTYPE, flag names first ("VT_BYREF|VT_I4"); the short
// form drops a leading "VT_" of each name. Answers the buffer.
char *FormatVariantType(VARTYPE type, char *buffer, size_t size, bool short_form);

extern "C" {
// The engine's entry: the short form. The BDS is not read.
int VariantTypeText(BDS *bds, VARTYPE type, char *buffer);
// The VARIANT type number of a name, or -1; *type_class gets 1 for the
// integer types, 2 for the types made from a text form, 0 for an unknown name.
int MyVariantStrToNum(const char *name, int *type_class);
}
constexpr size_t kVariantTypeTextSize = 64;  // what VariantTypeText may write, terminator included
