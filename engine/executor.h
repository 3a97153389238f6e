// Line execution: runs one line's statement and routes its error.
#pragma once
#include <windows.h>
#include <cstdint>
#include "engine/bds.h"

// Runs the statement at line + stmt_offset: 1 go on, 0 stop (err says why,
// 9000 for Exit), -1 a Return left the current buffer.
int ExecuteLine(BDS *bds, ExprCell *result, char *line, int stmt_offset, uint32_t *read_pos, uint32_t line_start,
                HGLOBAL buffer, uint32_t length, int substituted);
