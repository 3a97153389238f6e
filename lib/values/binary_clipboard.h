// Binary buffers to and from the Windows clipboard, in any clipboard format.
#pragma once
#include <cstdint>
#include "engine/core/bds.h"

// BinaryClipGet: the clipboard's data in format to offset 0 (handle 0 only
// asks the length): the length, without a text format's terminator.
int32_t FnBinaryClipGet(BDS *bds, int32_t handle, int32_t format);
// BinaryClipPut: [0, eod) becomes the clipboard's data in format (an empty
// buffer empties the clipboard): 1.
int FnBinaryClipPut(BDS *bds, int32_t handle, int32_t format);
