// The statement executor: runs one statement of a line — the structure
// keywords on the structure stack, the simple statements, and expressions
// and assignments through the evaluator — and the label search of jumps.
#pragma once
#include <windows.h>
#include <cstdint>
#include "engine/core/bds.h"

// Runs the statement at line + stmt_offset. The read position is moved to
// jump; no_resolve forbids rewriting a GoTo or GoSub line into its resolved
// form (the line's text is not the buffer's: substituted, or run by
// Execute). 1 go on, 0 error or stop (err set; kRunExit for Exit), -1 a Return
// left the current buffer.
int ExecuteStatement(BDS *bds, ExprCell *result, char *line, int stmt_offset, uint32_t *read_pos,
                     uint32_t line_offset, HGLOBAL buffer, uint32_t length, int no_resolve);

// Finds the line ":label" (any case; bodies of user-defined functions are
// not searched) in buffer and sets the read position to its start. Unless
// no_resolve, the jump statement at line_offset + stmt_offset is rewritten
// so that it jumps there directly next time. 1 found; 0 with err 3033 (no
// such label) or 3032 (the buffer cannot be locked).
int FindGotoLabel(BDS *bds, const char *label, uint32_t *read_pos, uint32_t line_offset, int stmt_offset,
                  HGLOBAL buffer, uint32_t length, int no_resolve);

// Releases a temporary variable that ForEach made for its collection (one
// marked VAL_COMTEMP); any other variable is left alone.
void DropTempVar(BDS *bds, int index);

// For a collection written "*name...": appends the text of the variable
// `name` (the name up to "." or "[") to out (kScratchSlot bytes); 1 when the
// variable holds a string, else 0.
int ExpandDerefName(BDS *bds, const char *text, char *out);
