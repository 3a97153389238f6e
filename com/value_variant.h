// What the engine calls for the VARIANTs of value cells: copying, releasing
// and comparing them, the tests the number conversions ask, and turning a
// VARIANT into a script representation and a script value into a VARIANT.
#pragma once
#include <windows.h>
#include <oaidl.h>
#include <cstdint>
#include "engine/core/bds.h"

// Gives target its own copy of source's VARIANT: an object handle's record is
// copied, a by-reference VARIANT gets storage of its own. target's old bytes
// are overwritten, not released. 1, or 0 with err set and target VT_EMPTY. A
// cell without VAL_VARIANT in flags: nothing, 1.
int CopyValueVariant(BDS *bds, uint32_t flags, const VARIANT *source, VARIANT *target);
// Releases what the VARIANT holds, by the cell's flags (an object handle's
// record is deleted); the caller clears the flags. Always 1.
int ReleaseValueVariant(uint32_t flags, VARIANT *variant);
// 1 when both hold the same VARIANT (all sixteen bytes equal).
int SameValueVariant(const VARIANT *a, const VARIANT *b);
// 1 when the cell holds a VARIANT of VT_BSTR or VT_BSTR by reference.
int IsBstrVariant(const ValueCell *cell);
// 1 when the cell's VARIANT holds VT_R4 or VT_R8, a currency or decimal with a
// fraction or outside the 32-bit range, or one of these by reference.
int VariantHoldsFraction(const ValueCell *cell);
// Adds to the cell the script representation `kind` (VAL_INT, VAL_STRING,
// VAL_FLOAT, VAL_UNICODE or VAL_ARRAY) of its VARIANT: non-zero on success;
// 0 with err set on failure, 0 alone for a cell without VARIANT. A pending
// error is kept when the conversion succeeds.
int VariantToScriptKind(BDS *bds, uint32_t kind, ValueCell *cell);
// A built-in's array argument holding a VARIANT array becomes a script array
// of its own; a VARIANT it shares with the variable it was read from stays
// the variable's. 1, or 0 with err.
int VariantArgToArray(BDS *bds, ExprCell *arg);
// The cell becomes its natural VARIANT (the gateway's variant arguments);
// 1, or 0 with err set and the cell released.
int ValueToVariant(BDS *bds, ValueCell *cell);
// An object-handle cell becomes a plain VT_DISPATCH of its own (the record
// deleted): 1; any other cell 0.
int ObjectHandleToDispatch(BDS *bds, ValueCell *cell);
