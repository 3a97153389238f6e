// Inside IntControl: the request's arguments as texts and numbers, and the
// acting requests that the settings dispatcher hands on.
#pragma once
#include <cstdint>
#include "engine/core/bds.h"

struct IntControlParams {
  const char *text[4];  // p1 to p4
  int32_t number[4];    // i1 to i4: each text's first 18 characters as an integer
};

// How an acting request answered.
enum class ActionAnswer {
  kNotMine,   // no acting request of that number
  kText,      // the answer text is in answer (also after an error)
  kInCell,    // the result cell holds the answer already
};

// Serves an acting request; answer holds kScratchSlot characters, "1" on entry.
ActionAnswer ServeIntControlAction(BDS *bds, ExprCell *result, int32_t request, const IntControlParams &p,
                                   char *answer);
