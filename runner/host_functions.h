// The runner's own functions, offered to scripts through the host function
// table: echo(text) writes the text and a line end to standard output;
// launch(program, arguments) starts a program (one named without a folder
// from the runner's own folder) and answers its process id, 0 on failure.
// intcontrol(request, p1, p2, p3, p4) answers the IntControl requests the
// processor hands on with "host:" and its texts joined by "|".
#pragma once
#include "engine/core/bds.h"
#include "engine/lex/keyword_table.h"

// The table handed to ProcessDaBatBuffer (ended by an entry with name_len 0).
const KeywordEntry *RunnerKeywordTable();

// Receives the run's notifications (negative function numbers) with their
// five texts; null ignores them.
typedef void (*NoticeObserver)(int32_t function, const char *const texts[5]);
void SetNoticeObserver(NoticeObserver observer);

// The host command procedure that serves the table's functions and hands
// the notifications to the observer.
int32_t WINAPI RunnerCommandProc(HWND owner, HMODULE host_module, uint32_t tag, int32_t function, void *answer,
                                 void *services, void *data, void *records, int32_t count, void *empty_record);

// Ends the programs launch() started that still run, once the run is over.
void EndLaunchedPrograms();
