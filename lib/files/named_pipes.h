// Message-mode named pipes between scripts on one machine: the server end
// (PipeServerCreate, PipeServerRead, PipeServerWrite, PipeServerClose), the
// client end (PipeClientOpen, PipeClientSendRecvData, PipeClientClose) and
// PipeInfo. Only pipes this instance opened are used or closed; time-outs
// and transport failures answer "*TIMER*" or "*ERROR*" with the system
// error kept for PipeInfo.
#pragma once
#include <cstdint>
#include "engine/core/bds.h"

int FnPipeServerCreate(BDS *bds, ExprCell *result, const char *name, int32_t timeout);
int FnPipeServerRead(BDS *bds, ExprCell *result, int32_t handle, int32_t timeout);
int FnPipeServerWrite(BDS *bds, ExprCell *result, int32_t handle, const char *text);
int FnPipeServerClose(BDS *bds, ExprCell *result, int32_t handle, int32_t timeout);
int FnPipeClientOpen(BDS *bds, ExprCell *result, const char *name, int32_t timeout);
int FnPipeClientSendRecvData(BDS *bds, ExprCell *result, int32_t handle, const char *request, int32_t timeout);
int FnPipeClientClose(BDS *bds, int32_t handle);
int FnPipeInfo(BDS *bds, int32_t request, int32_t unused);
// Closes every pipe this instance still holds (the instance is ending).
void CloseAllPipes(BDS *bds);
