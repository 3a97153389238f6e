// User-defined functions and subroutines: their records, definitions and
// the variable segments of their calls.
#pragma once
#include "engine/core/bds.h"
#include "engine/lex/tokenizer.h"
#include "engine/core/udf_entry.h"


// Makes udf_ptrs[index] point at a record, allocating its block of 16 when
// needed; 0 when index is above 511 or memory fails.
int AllocUdfSlot(BDS *bds, int index);

// Reads the header after "#DefineFunction"/"#DefineSubroutine" into record:
// 1 accepted (also when the name exists already: udf_skip_definition is then
// set), 0 syntax error.
int DefineUdf(BDS *bds, const char *header, UdfEntry *record);

inline UdfEntry *UdfRecord(BDS *bds, int index) { return static_cast<UdfEntry *>(bds->funcs.udf_ptrs[index]); }

// Frees every function record and body of the instance (instance end,
// IntControl 78).
void FreeUserFunctions(BDS *bds);
// Frees every function's body and the function tables, leaving none defined
// (the instance's shutdown and IntControl 78).
void FreeAllUserFunctions(BDS *bds);

// Call sub-kinds: where the call of a function came from.
enum UdfCallKind { UDF_CALL_SCRIPT = 0, UDF_CALL_DIALOG = 1, UDF_CALL_HANDLER = 2, UDF_CALL_COM_EVENT = 3 };

// Runs a callback in place of a function's body (dialog and COM callbacks).
typedef int (*UdfCallback)(BDS *bds, ExprCell *result, void *data);

// Calls function id (4000 + index) with its arguments in frame cells
// 1..param_count: 1 when the call ran (errors inside it were reported there;
// err kRunReportedInUdf tells the caller the run ended inside), 0 when it did not run.
int CallUserFunctionById(BDS *bds, int id, ExprCell *result, ArgFrame *args, UdfCallback callback, int sub_kind);

// Calls the function `name` (any case; it must take exactly 5 parameters)
// for a dialog: 1 the window, 2 value, 3 cell_a (the control), 4 cell_b (the
// event's data; none: 0), 5 the integer 0. Its value as an integer, or -1.
// A callback runs in place of the body with callback_data (none: the
// argument frame) and sets the parameters itself.
int CallUserFunctionByName(BDS *bds, HWND window, const char *name, int32_t value, const ValueCell *cell_a,
                           const ValueCell *cell_b, UdfCallback callback, void *callback_data = nullptr);
