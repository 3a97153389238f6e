// Built-ins that the host layer carries out (it owns script files, extender
// DLLs, loaded DLLs and callbacks): the dispatchers call them by these
// declarations, host/ defines them.
#pragma once
#include <cstdint>
#include "engine/core/bds.h"

// AddExtender(file [, required version [, third]]): 1, or 0 with err.
int FnAddExtender(BDS *bds, const char *file, int32_t required, const char *third, int given);

// Call(file, parameters): the result receives the value of a Return in the
// called file, else the integer 0. 1 when the file ran, 0 with err.
int FnCall(BDS *bds, ExprCell *result, ArgFrame *args);

// ParseData(text): removes the parameters of the last split, sets param1..
// paramN to the words of text and param0 to their count; answers the count.
// The wide twin stores the words as wide strings.
int FnParseData(BDS *bds, const char *text);
int FnParseDataW(BDS *bds, const wchar_t *text);

// DllLoad(file) for id KW_DLLLOAD (the result: "?" and the module handle in
// decimal) and DllFree(handle text) for KW_DLLFREE. 1, or 0 with err.
int FnDllLoadFree(BDS *bds, ExprCell *result, int id, const char *text);

// DllCall (convention 0: the function removes its arguments) and
// DllCallCdecl (1: the caller removes them); they read their own argument
// list at the tokenizer's position after the opening parenthesis and leave
// the closing one current. 1, or 0 with err.
int FnDllCall(BDS *bds, ExprCell *result, ArgFrame *frame, int convention);

// DllCallbackCreate(function name, return type, parameter types): the
// handle, or 0 with err.
int FnDllCallbackCreate(BDS *bds, const char *name, const char *return_type, const char *parameter_types);
// DllCallbackDestroy(handle): 1, or 0 with err.
int FnDllCallbackDestroy(BDS *bds, int32_t handle);
