// Extender DLLs: loading one (AddExtender), its functions added to the
// instance's extender table, the calls of those functions in the interface
// the extender speaks, the answer callbacks of the older interfaces, and the
// unload notice and release at shutdown.
#pragma once
#include <windows.h>
#include <cstdint>
#include "engine/core/host_call.h"
#include "dispatch/host_operations.h"
#include "host/extender_records.h"

constexpr int kExtenderTableEntries = 501;   // token ids 10000..10500
constexpr uint32_t kWideInterfaceBase = 100000;

// The entry points an extender exports.
typedef int32_t(WINAPI *ExtenderQueryEntry)(int32_t code, void *buffer, int32_t size);
typedef int32_t(WINAPI *Extender1Entry)(HWND owner, HMODULE host, uint32_t tag, int32_t function, void *answer,
                                        void *services, void *data, const char *t1, const char *t2,
                                        const char *t3, const char *t4, const char *t5);
typedef int32_t(WINAPI *Extender2Entry)(HWND owner, HMODULE host, uint32_t tag, int32_t function, void *answer,
                                        void *services, void *data, void *records, int32_t count, void *empty);

// Calls extender function `id` (10000..10500) with frame cells 1..count:
// 1 to go on, 0 when the call failed (err set).
int CallExtenderFunction(BDS *bds, int id, ExprCell *result, ArgFrame *frame, int count);
// At shutdown: every loaded extender is told, in slot order; then all are
// freed and the instance's extender table with them.
void NotifyExtendersUnload(BDS *bds);
void FreeExtenders(BDS *bds);

// Registers the exported services and the extender call with the engine;
// once per process.
void RegisterExtenderServices();

extern "C" {
// Answer callbacks of interfaces 2 and 3, and of interface 1.
int32_t WINAPI ExtenderAnswerArray(int32_t code, int32_t reserved, ExtenderServices *services,
                                   ExtenderArgRecordV2 *answer);
int32_t WINAPI ExtenderAnswerV1(int32_t code, int32_t reserved, ExtenderServices *services, int32_t kind,
                                int32_t number, const char *text);
}
