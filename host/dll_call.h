// DllLoad, DllFree, DllCall and DllCallCdecl: scripts load DLLs and call
// their exported functions with typed native arguments.
#pragma once
#include "engine/core/bds.h"

constexpr int kDllLoadSlots = 10;  // modules DllLoad keeps at once

// DllLoad(file) for id KW_DLLLOAD (the result: "?" and the module handle in
// decimal) and DllFree(handle text) for KW_DLLFREE. 1, or 0 with err.
int FnDllLoadFree(BDS *bds, ExprCell *result, int id, const char *text);

// DllCall (convention 0: the function removes its arguments) and
// DllCallCdecl (1: the caller removes them); they read their own argument
// list at the tokenizer's position after the opening parenthesis and leave
// the closing one current. 1, or 0 with err.
int FnDllCall(BDS *bds, ExprCell *result, ArgFrame *frame, int convention);
