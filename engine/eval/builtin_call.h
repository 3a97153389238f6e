// The evaluator's one call into the dispatch layer above it: a function the
// line names is called by its keyword id (its table row), and the dispatch
// layer converts and routes it. Declared here, below the libraries, so that
// the evaluator need not see the routing; dispatch/gateway.cpp defines it.
#pragma once
#include <cstdint>
#include "engine/core/bds.h"

// Calls function `id` with the arguments in frame cells 1..count; the result
// goes to result, which is first made the integer 0. A self-parsing function
// (count 16, empty frame) and a user-defined function get their arguments as
// they are. Failures are left in err; answers 1 when err is 0.
int CallBuiltin(BDS *bds, const char *name, int id, ExprCell *result, ArgFrame *frame, int self_parsing,
                int count, uint64_t argcode);
