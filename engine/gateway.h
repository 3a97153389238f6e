// The built-in gateway: converts the arguments of a call by the keyword's
// argument code and routes it by id to the dispatchers, the COM member call,
// host, extender and user-defined functions.
#pragma once
#include <cstdint>
#include "engine/bds.h"

constexpr int kErrNotAvailable = 3472;   // "Function not available in this product"

// Calls function `id` with the arguments in frame cells 1..count; the result
// goes to result (preset to the integer 0). Failures are left in err.
int CallBuiltin(BDS *bds, const char *name, int reserved1, int reserved2, int id, ExprCell *result,
                ArgFrame *frame, int self_parsing, int count, uint64_t argcode);
