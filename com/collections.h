// Walks over COM collections (their IEnumVARIANT, kept in the handle's
// record) and VARIANT arrays (the next index, kept in the value cell's
// integer word) for ForEach and the ObjectCollection functions; and the
// count and list of the objects the script's variables hold.
#pragma once
#include <windows.h>
#include <oaidl.h>
#include "com/result_var.h"
#include "engine/core/bds.h"

// One step: 1 and the next element in `element`, 0 at the end (the walk
// starts again afterwards) or with err (1690 for a value that cannot be
// walked). *changed: the walk state kept in the collection value changed.
int ComCollectionNext(BDS *bds, CResultVar &collection, CResultVar &element, bool *changed);
// Restarts the walk: 1, or 0 (no error) for a value that cannot be walked.
int ComCollectionReset(BDS *bds, CResultVar &collection, bool *changed);
// Whether a cell holds something ComCollectionNext walks.
bool IsComCollection(const ValueCell &cell);

// The engine's ForEach over a collection cell of the current variable table
// that IsComCollection accepts; loop_var is the loop variable's index there.
int ComForEachNext(BDS *bds, ValueCell *collection, int loop_var);
int ComForEachReset(BDS *bds, ValueCell *collection);

// ObjectCollectionOpen, ObjectCollectionNext and ObjectCollectionClose by
// keyword id.
int FnObjectCollection(BDS *bds, int id, ExprCell *object, ExprCell *result);

// The objects held by the current table's variables and by the cells of its
// array variables (one level).
int CountOpenObjects(BDS *bds);
// Their numbers as text, separated by CR LF (line_breaks) or TAB, into result.
int ListOpenObjects(BDS *bds, int line_breaks, ExprCell *result);
// How many of those cells refer to the object numbered `object`.
int CountObjectReferences(BDS *bds, uintptr_t object);
