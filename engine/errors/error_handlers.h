// The script's error and cancel handlers: the system variables and the
// 12-element array that describe an error to a handler, and the call of a
// handler that is a user-defined function.
#pragma once
#include <windows.h>
#include "engine/core/bds.h"

// Names of the handler labels (found in any case).
constexpr char kCancelLabel[] = "CANCEL";
constexpr char kErrorHandlerLabel[] = "kqERRORHANDLER";

// Describes the error in handler_err (or a cancel) in a new "kqerrorarray"
// and, unless array_only, in the kqerror... system variables. buffer is the
// failing line's buffer. 1, or 0 when the array cannot be made.
int SetErrorHandlerVars(BDS *bds, HGLOBAL buffer, int is_cancel, int array_only);

// Calls the handler function named in cancel_handler_udf or
// error_handler_udf with kqerrorarray. Its value's bit 1 clear disarms the
// handler, bit 2 set asks for the error to be reported as usual. 1 when the
// handler ran without error and took the error; 0 otherwise (also when
// there is no such function, or it does not take exactly one parameter).
int CallHandlerUdf(BDS *bds, int is_cancel);

