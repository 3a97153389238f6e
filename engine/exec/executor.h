// Line execution: runs one line's statement and decides what its error
// means — the script's cancel or error handler, ErrorMode @OFF for a minor
// error, or the error box (the error log in quiet mode).
#pragma once
#include <windows.h>
#include <cstdint>
#include "engine/core/bds.h"

// Runs the statement at line + stmt_offset (the line starts at line_start
// in buffer; substituted: its text is not the buffer's). The line's value
// is kept in last_value; a Return's value is left in result. 1 go on,
// 0 the run ends (err says why, kRunExit for Exit), -1 a Return left the buffer.
// Empties the value the last line left.
void ReleaseLastValue(BDS *bds);
int ExecuteLine(BDS *bds, ExprCell *result, char *line, int stmt_offset, uint32_t *read_pos, uint32_t line_start,
                HGLOBAL buffer, uint32_t length, int substituted);
