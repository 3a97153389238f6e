// Running scripts: the host's export ProcessDaBatBuffer, the loader of a
// script file (Call), and the text preparation both share (UTF-16 to ANSI,
// line-break normalisation).
#pragma once
#include <windows.h>
#include <cstdint>
#include "engine/core/bds.h"
#include "host/includes.h"  // NormalizeLineBreaks

extern "C" {
// Prepares, scrambles and runs the script in script_handle (zero-terminated
// ANSI, or UTF-16 after a byte-order mark). 1 when it ran, whatever its
// outcome (left in final_err, final_result, final_offset); 0 when it was not
// started. Afterwards the block holds scrambled text.
uint32_t ProcessDaBatBuffer(HWND window, HGLOBAL bds_handle, HGLOBAL script_handle,
                            HostCommandProc host_command_proc, void *host_keyword_table);
}

// Converts the UTF-16 text at the start of text (byte_length bytes at most,
// up to its zero unit, a byte-order mark skipped) to zero-terminated ANSI in
// place. Big-endian text (bytes FE FF) is byte-swapped first. Answers the
// ANSI length, 0 when the conversion failed or gave an empty text.
uint32_t UnicodeScriptToAnsi(BDS *bds, char *text, uint32_t byte_length);

// Reads the script file at path, decodes, converts, normalises, expands and
// scrambles it: a new block (the caller frees it) whose text is *length
// bytes long, or null after the error box.
HGLOBAL PrepareScriptFile(BDS *bds, const char *path, uint32_t *length);

// Loads, decodes, converts, expands, scrambles and runs the script file at
// path: the line loop's answer (1, 0 or -1), or 0 after the error box when
// the file could not be run.
int LoadScriptFile(BDS *bds, ExprCell *result, const char *path);
