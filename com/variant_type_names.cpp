// VARIANT type names.
#include "com/variant_type_names.h"
#include <windows.h>
#include <cstdio>

namespace {
struct TypeName {
  const char *name;
  int type;
  int type_class;
};
const TypeName kTypeNames[] = {
    {"I1", VT_I1, 1},   {"I2", VT_I2, 1},     {"I4", VT_I4, 1},           {"UI1", VT_UI1, 1},
    {"UI2", VT_UI2, 1}, {"UI4", VT_UI4, 1},   {"BOOL", VT_BOOL, 1},       {"CY", VT_CY, 2},
    {"DATE", VT_DATE, 2}, {"DECIMAL", VT_DECIMAL, 2}, {"NULL", VT_NULL, 2},
};
}  // namespace

extern "C" int MyVariantStrToNum(const char *name, int *type_class) {
  if (type_class) *type_class = 0;
  if (!name) return -1;
  if (lstrlenA(name) > 2 && CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, name, 3, "VT_", 3) == CSTR_EQUAL)
    name += 3;
  for (const TypeName &t : kTypeNames) {
    if (!lstrcmpiA(name, t.name)) {
      if (type_class) *type_class = t.type_class;
      return t.type;
    }
  }
  return -1;
}

void VariantTypeText(const VARIANT *variant, char *out, int size) {
  if (!out || size <= 0) return;
  snprintf(out, size_t(size), "VT_%u", variant ? unsigned(variant->vt) : 0u);
}
