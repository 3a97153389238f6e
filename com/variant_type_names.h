// VARIANT type names as scripts and extenders write them ("VT_I4", "bool").
#pragma once
#include <windows.h>
#include <oaidl.h>

extern "C" {
// The VARIANT type number of a name, or -1; *type_class gets 1 for the
// integer types, 2 for the types made from a text form, 0 for an unknown name.
int MyVariantStrToNum(const char *name, int *type_class);
}

// The name of a VARIANT's type, as ObjectTypeGet writes it, into out.
void VariantTypeText(const VARIANT *variant, char *out, int size);
