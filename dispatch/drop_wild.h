// DropWild: frees the variables of the current table whose names begin
// with a prefix.
#pragma once
#include "engine/core/bds.h"

// pattern is a prefix followed by "*" (at most 31 characters are read);
// every variable of the current table whose name begins with the prefix,
// in any case, is freed unless an assignment in progress writes it. Answers
// the number freed; 0 for a pattern that does not end in "*".
int FnDropWild(BDS *bds, const char *pattern);
