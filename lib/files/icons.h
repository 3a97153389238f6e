// Icons of programs and icon files: the script functions IconReplace,
// IconExtract and IconInfo over NE and PE executables and .ICO files.
#pragma once
#include <cstdint>
#include "engine/core/bds.h"

// IconReplace: writes the images of ico over the images of exe's icon
// number (PE: group, NE: image) that have exactly their byte size (and, for
// PE, their width and height), in place; flags bit 0 rewrites the PE group
// directory to list only the replaced images. The number of images written.
int FnIconReplace(BDS *bds, const char *exe, const char *ico, int32_t number, int32_t flags);
// IconExtract: writes icon group number of a PE file as the .ICO file ico
// (replacing its contents). The number of images written.
int FnIconExtract(BDS *bds, const char *exe, const char *ico, int32_t number);
// IconInfo: the array describing the icons of file (type 0 an executable,
// 1 an .ICO file); a file that cannot be read gives the count 0.
int FnIconInfo(BDS *bds, ExprCell *result, const char *file, int32_t type);
