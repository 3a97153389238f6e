// Setting the error word: the two ways a failure is stored, for every layer.
// Each answers 0, so that a failing function can return it.
#pragma once
#include <cstdint>
#include "engine/core/bds.h"

// Stores number in the error word, over any error already there.
inline int OverwriteError(BDS *bds, uint16_t number) {
  bds->error.err = number;
  return 0;
}

// Stores number unless an error is already set: where a failure is followed
// by others it caused, the first one is the one reported.
inline int KeepFirstError(BDS *bds, uint16_t number) {
  if (!bds->error.err) bds->error.err = number;
  return 0;
}
