// The built-in gateway: converts the arguments of a call by the keyword's
// argument code, decides between the ANSI and the wide form, and routes the
// call by id to the dispatchers, the COM member call, host, extender and
// user-defined functions.
#pragma once
#include <cstdint>
#include "engine/core/bds.h"
#include "engine/eval/builtin_call.h"  // CallBuiltin
#include "engine/lex/keyword_table.h"

// The wide flag of a call: set when an argument of code 6 (or 8 on the NT
// family) holds wide text or a BSTR VARIANT.
int ComputeWideFlag(const ArgFrame *frame, int count, uint64_t argcode);
// Converts arguments 1..count by their codes: 1, or 0 with the error of the
// first that failed (3057 also names the argument in the extended text).
int ConvertArguments(BDS *bds, ArgFrame *frame, int count, uint64_t argcode, int wide);
