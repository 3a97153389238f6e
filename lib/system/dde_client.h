// The DDE client functions: conversations on channels 1 to 10, and the
// exported DDEML callback that frees a channel whose server ended it.
#pragma once
#include <windows.h>
#include <ddeml.h>
#include <cstdint>
#include "engine/core/bds.h"

int FnDDEInitiate(BDS *bds, const char *application, const char *topic);
int FnDDEExecute(BDS *bds, int32_t channel, const char *command);
int FnDDEPoke(BDS *bds, int32_t channel, const char *item, const char *data);
int FnDDERequest(BDS *bds, ExprCell *result, int32_t channel, const char *item);
int FnDDETerminate(BDS *bds, int32_t channel);
int FnDDETimeout(BDS *bds, int32_t milliseconds);

extern "C" HDDEDATA CALLBACK ClientCallback(UINT type, UINT format, HCONV conversation, HSZ topic, HSZ item,
                                            HDDEDATA data, ULONG_PTR data1, ULONG_PTR data2);
