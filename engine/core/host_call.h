// The records that cross into extenders and the host command procedure, and
// the calls of the host's notifications.
#pragma once
#include <windows.h>
#include <cstdint>
#include "engine/core/bds.h"

constexpr uint32_t kExtenderTag = 0x30030105;
constexpr uint32_t kServicesVersion = 1010;

#pragma pack(push, 4)
// One value handed to an extender or the host: the first 40 bytes of a
// ValueCell with addresses in place of heap offsets.
struct ExtenderArgRecord {
  VARIANT variant;
  double real;
  int32_t integer;
  uint32_t flags;
  void *text;        // ANSI or UTF-16 text, or the MyArray address
  uint32_t unused;
};

// The service block passed with every call.
struct ExtenderServices {
  BDS *bds;
  ExprCell *result;
  uint32_t version;     // 1010
  uint32_t size;        // 68
  void *dll_services;
  HGLOBAL bds_handle;
  HANDLE logon_token;
  HWND hwnd_host;
  void *var_handler;
  void *arr_handler;
  void *array_services;
  void *store_error_info;
  void *binary_services;
  void *var_handler_w;
  void *array_strings_to_ansi;
  void *array_strings_to_unicode;
  void *array_swap_elements;
};
#pragma pack(pop)
static_assert(sizeof(ExtenderArgRecord) == 40 && offsetof(ExtenderArgRecord, flags) == 28 &&
              offsetof(ExtenderArgRecord, text) == 32, "ExtenderArgRecord layout");
static_assert(sizeof(ExtenderServices) == 68 && offsetof(ExtenderServices, dll_services) == 16 &&
              offsetof(ExtenderServices, array_swap_elements) == 64, "ExtenderServices layout");

// The address of the processor's DLLServices export, which every service
// block carries; given once by the host layer at start-up.
void SetDllServicesEntry(void *entry);
// Fills a service block for a call whose result goes to `result`.
void FillExtenderServices(BDS *bds, ExtenderServices *services, ExprCell *result);

// The host layer owns the exported services and the extender table; it
// registers them once per process, so that the engine reaches them without
// depending on it: the addresses a service block carries (taken from
// `addresses`, whose other fields are not read), and the call of an
// extender function (ids 10000..10500; 1 to go on, 0 when the call failed).
typedef int (*ExtenderCallRoute)(BDS *bds, int id, ExprCell *result, ArgFrame *frame, int count);
void RegisterExtenderRoutes(const ExtenderServices &addresses, ExtenderCallRoute call);

// Calls the host command procedure with a notification (negative id) and
// up to five texts; the current directory and err are kept. Answers the
// procedure's result, or 0 when the host gave none.
int32_t CallHostHook(BDS *bds, int32_t id, const char *const *texts, int count);

// Calls the host's function number `function` (its record's index in the
// host's table; negative for a notification) with the arguments in frame
// cells 1..count, in the calling form of extender interface 4; the host
// answers through ViperAnswer into result. 1 to go on, 0 when the call failed (err
// set). A count of -1 passes no argument records (the host's own forms).
int CallHostFunctionByNumber(BDS *bds, int32_t function, ExprCell *result, ArgFrame *args, int count);
// Asks the host's function number `function` with no arguments and reports
// nothing: 1 when it answered into result (err kept as it was), 0 when there
// is no host procedure or it refused.
int AskHostQuietly(BDS *bds, int32_t function, ExprCell *result);

// Fills the records of a call from frame cells 1..count (at most 16) for
// interface `interface_version` (the host speaks 4): 1, or 0 with err.
// both_forms[k] says which text a record of interface 5 and up carries when
// argument k has both forms (null: the ANSI one).
enum TextForm : uint8_t { TEXT_NONE = 0, TEXT_ANSI = 1, TEXT_UTF16 = 2 };
int FillArgRecords(BDS *bds, ArgFrame *frame, int count, const TextForm *both_forms, int interface_version,
                   ExtenderArgRecord records[16]);

// Calls extender function `id` (10000..10500) through the route the host
// layer registered: 1 to go on, 0 when the call failed (err set; 3046 when
// no route is registered).
int CallExtenderFunctionById(BDS *bds, int id, ExprCell *result, ArgFrame *frame, int count);

extern "C" int32_t WINAPI ViperAnswer(int32_t code, int32_t reserved, ExtenderServices *services,
                                      ExtenderArgRecord *answer);
