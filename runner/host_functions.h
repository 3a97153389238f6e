// The runner's own functions, offered to scripts through the host function
// table: echo(text) writes the text and a line end to standard output;
// launch(program, arguments) starts a program (one named without a folder
// from the runner's own folder) and answers its process id, 0 on failure.
#pragma once
#include "engine/core/bds.h"
#include "engine/lex/keyword_table.h"

// The table handed to ProcessDaBatBuffer (ended by an entry with name_len 0).
const KeywordEntry *RunnerKeywordTable();

// The host command procedure that serves the table's functions and ignores
// the notifications.
int32_t WINAPI RunnerCommandProc(HWND owner, HMODULE host_module, uint32_t tag, int32_t function, void *answer,
                                 void *services, void *data, void *records, int32_t count, void *empty_record);

// Ends the programs launch() started that still run, once the run is over.
void EndLaunchedPrograms();
