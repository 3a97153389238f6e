// The walk of ForEach over a collection: the next element into the loop
// variable, and the restart. The walk's position is kept in the collection
// value itself, so that each round of the loop takes the next element.
#pragma once
#include "engine/core/bds.h"


// Stores the next element of the collection held by `collection` (a
// variable's cell) into variable loop_var of the current table: 1 with an
// element, 0 at the end (the walk starts again afterwards) or with err
// 1690 for a value that cannot be walked.
int ForEachNext(BDS *bds, ValueCell *collection, int loop_var);
// Restarts the walk: 1, or 0 when the value cannot be walked (no error).
int ForEachReset(BDS *bds, ValueCell *collection);
