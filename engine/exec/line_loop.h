// The line loop: runs one scrambled script buffer line by line, and the
// message pumps and stop tests between lines.
#pragma once
#include <windows.h>
#include <cstdint>
#include "engine/core/bds.h"

constexpr int kLineBuffer = 2050;   // a line holds at most 2048 characters
constexpr int kMaxLine = 2048;

// Runs the buffer from *line_start / *read_pos: 1 at its end, 0 when the run
// stopped (error, Exit, cancel), -1 when a Return left this buffer.
int RunScriptBuffer(BDS *bds, ExprCell *result, HGLOBAL buffer, uint32_t length, uint32_t *line_start,
                    uint32_t *read_pos);

// Reads the next line of a scrambled buffer into line (size bytes):
// 1 with a line, 0 at the end of the buffer.
int ReadScriptLine(BDS *bds, char *line, int size, HGLOBAL buffer, uint32_t *line_start, uint32_t *read_pos,
                   uint32_t length);

// Position key of the buffer being run: the running function's body copy is
// read with the low byte of its start offset, so that its bytes unscramble
// as they did in the buffer that defined it; 0 for any other buffer.
uint32_t ScriptPositionKey(BDS *bds);
