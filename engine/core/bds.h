// The instance record BDS: all state of one processor instance, allocated by
// the host as a moveable global block and locked for the length of each call,
// in named parts (the tokenizer, the parse flags, the error state, the
// settings, the function registry, the resources, ...). The host sees only
// its size (DoDaDllInit request 0); later fields are carved out of
// `reserved` so the size stays put.
#pragma once
#include <windows.h>
#include <cstddef>
#include <cstdint>
#include "engine/core/value_cell.h"

constexpr uint32_t kBdsSize = 64440;     // answer of request 0
constexpr int kScratchSlot = 2050;       // one text slot of the work area
constexpr int kMaxStructFrames = 101;    // struct_stack slots (100 open at most)
constexpr int kVarSegments = 101;        // slot 0 the host's table
constexpr int kSpareVarTables = 8;       // function-call tables kept for reuse
constexpr int kVarHints = 1024;          // slots of the variable-name hints (a power of two)
constexpr int kOpenFileSlots = 128;
constexpr int kBinarySlots = 128;
constexpr int kUdfBlocks = 32;           // blocks of 16 UdfEntry records
constexpr int kUdfMax = 512;
constexpr int kDllCallbacks = 512;

// Host command procedure: host functions, commands and notifications, in
// the calling form of an extender function (ten 32-bit arguments).
typedef int32_t(WINAPI *HostCommandProc)(HWND owner, HMODULE host_module, uint32_t tag, int32_t function,
                                         void *answer, void *services, void *data, void *records,
                                         int32_t count, void *empty_record);

#pragma pack(push, 4)
// One frame of the structure stack (blocks, loops, GoSub, handlers, Call, UDFs).
struct StructFrame {
  int16_t id;            // keyword id of the structure, FRAME_* kinds; 0 = empty
  uint32_t resume;       // where a loop-back or Return continues
  uint32_t line_offset;  // offset of the line that opened the frame
  uint32_t buffer;       // memory handle of that line's buffer
  int16_t udf;           // udf_current when opened
  int16_t udf_buffer;    // udf_buffer_active when opened
  uint8_t state;         // SF_RUN, SF_SEEK, SF_SKIP with SF_CONTINUE/SF_BREAK bits
  uint8_t saved_in_loop; // in_loop before the frame was opened
  int16_t slot;          // loop variable, Switch low word, or returned mark
  int16_t temp;          // ForEach: variable that holds the collection
};

// Frame kinds that are not keyword ids (loops and Switch use the id of their
// keyword; a Call frame uses the id of "call").
constexpr int16_t kFrameIf = 10001;
constexpr int16_t kFrameElse = 10002;
constexpr int16_t kFrameGosub = 29000;       // 29000, 29001 and 29003
constexpr int16_t kFrameUdf = 29500;
constexpr int16_t kFrameCall = 225;
enum FrameState : uint8_t { SF_RUN = 0, SF_SEEK = 1, SF_SKIP = 2, SF_CONTINUE = 4, SF_BREAK = 8 };

// One variable table: the host's (slot 0) or a user-defined function's scope.
struct VarSegment {
  uint16_t number;        // the slot's number
  HGLOBAL table;          // VarEntry array; 0 = free slot
  uint32_t serial;        // segment_serial at allocation
  uint32_t tick;          // tick count at allocation
  uint16_t capacity;      // entries the table has room for
  uint16_t count;         // entries in use, while not current
  int16_t last_assigned;  // variable most recently assigned, -1 none
};

// One binary-buffer slot; a script names it as slot + 987659.
struct BinaryBuffer {
  HGLOBAL hmem;      // moveable zero-filled block; 0 = free slot
  uint8_t *data;     // its locked address, for the buffer's life
  void *ole_bstr;    // BSTR made by the COM layer for a call
  void *ole_array;   // SAFEARRAY made by the COM layer
  int32_t size;      // bytes allocated
  int32_t eod;       // end of data, 0..size
  int32_t ole_type;  // how COM passes the buffer
  int32_t ole_dir;   // COM direction: 1 in, 2 out, 3 both
};

// One slot of the open-file table; the handle is also the script's handle.
struct OpenFileSlot {
  HANDLE handle;          // 0 = free slot
  uint32_t mode;          // 1 read, 4 write, 2 end reached, 8 "*EOF*" given, 0x10 written
  HGLOBAL read_buffer;    // read buffer block, or 0
  char *ansi_start;       // locked read buffer for ANSI text
  char *ansi_cursor;      // next unread byte
  wchar_t *wide_start;    // locked read buffer for UTF-16 text
  wchar_t *wide_cursor;   // next unread unit
  int32_t buffer_size;    // refill size and line-length limit
  uint32_t encoding;      // 0 ANSI, 1 UTF-16 LE, 2 UTF-16 BE
  uint32_t lines_unicode; // FileRead returns wide strings
};

// The fixed text slots of the work area.
struct ScratchArea {
  char subst_out[kScratchSlot];      // percent-substitution output
  char var_name[kScratchSlot];       // variable-name buffer
  char label_line[kScratchSlot];     // label-search line
  char err_line[kScratchSlot];       // failing line shown by the error box
  char err_msg[kScratchSlot];        // error text shown by the error box
  char host_about_title[kScratchSlot];
  char host_about_text[kScratchSlot];
};

struct DllLoadSlot {
  HMODULE module;
};

// One loaded extender DLL.
struct ExtenderSlot {
  HMODULE module;              // 0 = free slot
  uint32_t data;               // the extender's own word; its address goes with every call
  uint32_t interface_version;  // 1, 2..5, or 100005 (wide)
};
constexpr int kExtenderSlots = 10;

// The text slots of the window library: a lookup's pattern, each window's
// title, and the item a list callback builds.
struct WindowScratch {
  char pattern[kScratchSlot];
  char title[kScratchSlot];
  char item[kScratchSlot];
};

// One window of WinArrange's layout and the rectangle it gets.
struct ArrangeEntry {
  HWND window;
  RECT rect;
};
constexpr int kArrangeMax = 12;

// One DDE conversation of a script: its handle and the string handles of
// its application and topic names (DDEML handles, kept as words).
constexpr int kDdeChannels = 10;
struct DdeChannel {
  void *conversation;
  void *application;
  void *topic;
};

// The host's side of the instance: its procedure, records, windows and names.
struct HostLinks {
  HostCommandProc host_command_proc;  // host command procedure of this run
  HGLOBAL bds_handle;                 // the host's handle of this record
  HWND hwnd_owner;                    // owner of every box and dialog
  HWND hwnd_host;                     // host main window
  HMODULE host_module;
  void *host_keyword_table;           // the host's KeywordEntry table, or none
  HINSTANCE module_instance;          // copy of the process-wide handle
  uint32_t call_depth;
  uint8_t hook_flags;                 // the host's notifications (DLLServices 3)
  char host_text1[20];
  char host_text2[20];
  char host_product[20];
  uint32_t host_dialog_flag;
  HANDLE logon_token;
  uint32_t logon_flags;               // DLLServices 32: bit 1 uses the "winsta0\\default" desktop
  HWINSTA saved_window_station;       // the process's window station while a logon token is in use
  char terminate_text[256];
};

// A released function-call table kept for the next call, clean, with room
// for `capacity` entries; still locked at `entries` when its segment held it
// locked (else null).
struct SpareVarTable {
  HGLOBAL table;
  VarEntry *entries;
  uint32_t capacity;
};

// A function-call segment's table that the segment holds locked (at
// entries), or none; it counts only while it is the slot's table.
struct HeldVarTable {
  HGLOBAL table;
  VarEntry *entries;
};

// The current variable table and the variable segments of user-defined functions.
struct VariableState {
  VarEntry *var_table;                // the locked current variable table
  HGLOBAL var_table_mem;
  uint16_t var_capacity;
  uint16_t var_count;
  VarSegment var_segments[kVarSegments];
  uint16_t cur_segment;
  uint32_t segment_serial;
  uint32_t cur_serial;
  uint32_t cur_tick;
  SpareVarTable spare_var_tables[kSpareVarTables];  // released function-call tables, clean, for the next calls
  HeldVarTable held_tables[kVarSegments];     // per function-call segment: its table, locked until the slot is freed
  uint16_t var_high_water[kVarSegments];      // per segment: entries ever taken in its table since it was clean
  uint16_t var_hints[kVarHints];              // by a hash of a name: the entry it was last found at (a guess)
};

// User-defined functions: their records, the definition being read, the calls running.
struct FunctionRegistry {
  HGLOBAL udf_blocks[kUdfBlocks];
  void *udf_ptrs[kUdfMax];
  int32_t udf_last_block;
  uint32_t udf_count;
  int16_t udf_current;
  uint32_t in_udf_definition;
  uint32_t udf_skip_definition;
  uint32_t udf_call_depth;
  uint32_t udf_buffer_active;
  uint32_t keyword_epoch;             // raised whenever a keyword table changes (prepared lines go stale)
};
void SetDefaults(FunctionRegistry *funcs);  // the values a new instance starts with

// The extenders the instance loaded and their functions, as the tokenizer finds them.
struct ExtenderState {
  uint32_t nNextExtEntry;             // extender keyword entries loaded
  void *extender_keyword_table;       // the instance's extender functions (KeywordEntry records)
  uint32_t extender_count;            // extenders loaded, 0..10
  ExtenderSlot extender_slots[kExtenderSlots];
  uint32_t extender_lock_owner;       // the claim word extenders and the host share; 0 = free
};

// The tokenizer: the current token and the read position in the line.
struct LexerState {
  char token_text[kScratchSlot];
  uint8_t token_kind;
  int16_t delim_type;
  char *prog;
  uint16_t token_var;                 // the entry the last variable name read was found at: the lookup
                                      // of that name that follows tries it first (checked, a guess)
};

// The evaluator's words for the statement being read, most of them one-shot.
struct ParseFlags {
  int32_t eval_state;                 // evaluator state word, starts at 1
  int32_t addr_of_pending;            // the current token is a unary & (a new variable starts as -1)
  int32_t star_name;                  // the next name, written *name, goes into the scratch entry 0
  int32_t ole_star;                   // the current dotted name was written with a leading *
  int32_t persistent_name;            // the next name is a persistent variable (decorated)
  int32_t assign_allowed;             // the expression being read may be an assignment
  int32_t pending_target;             // segment << 16 | index the main script's assignment writes
  void *known_stack;                  // the stack the evaluator last ran on (its top, its thread),
  uint32_t known_thread;
  uintptr_t stack_floor;              // and the lowest address it goes down to there, with room to spare
};

// The prepared line the tokenizer reads through (see engine/lex/line_cache.h).
struct PreparedLineRef {
  void *entry;                        // its entry in the run's cache, or none
  uint32_t serial;                    // the entry's serial when it was taken (a reused entry has another)
  const char *text;                   // the line text it describes, as it runs
  uint32_t length;
};

// The line being run, where it stands, and the script it comes from.
struct RunState {
  char *line;                         // the current line text
  ExprCell last_value;                // value of the last line
  int32_t default_window_bottom;
  uint32_t top_state;
  uint32_t stmt_class;
  uint32_t branch_taken;
  int32_t if_state;
  uint32_t in_loop;
  uint32_t gosub_kind;
  uint32_t in_execute;
  uint32_t execute_error_mode;
  uint32_t pending_line_err;
  uint32_t cur_line_offset;
  HGLOBAL cur_line_buffer;
  uint32_t callback_line_offset;
  HGLOBAL callback_line_buffer;
  int16_t callback_udf;
  char script_path[260];
  HGLOBAL run_buffer;                 // the buffer whose lines run now, kept locked for the run (or 0)
  const uint8_t *run_text;            // its locked address
  void *line_cache;                   // the prepared lines of the running script, or none
  PreparedLineRef prepared;           // the line running now, when it is prepared
  uint32_t lines_run;                 // lines the line loops began, nested runs' included (a handler's)
};
void SetDefaults(RunState *run);  // the values a new instance starts with

// The structure stack: blocks, loops, GoSub, handlers, Call and functions.
struct StructureStack {
  int32_t struct_depth;
  StructFrame struct_stack[kMaxStructFrames];
};

// The error word and how errors and cancels are handled.
struct ErrorState {
  uint16_t err;                       // pending message number
  uint16_t last_err;
  int32_t error_mode;
  uint32_t handler_err;
  uint32_t inner_err;
  int32_t cancel_flag;
  int32_t cancel_notify;
  int32_t break_key_hit;
  uint32_t force_continue;
  char err_text[256];
  HGLOBAL err_info_mem;
  int32_t cancel_mode;
  int32_t errhandler_mode;
  char cancel_handler_udf[31];
  char error_handler_udf[31];
  uint32_t error_help_link_on;
  char error_help_link[260];
  int32_t handler_ran;                // the handler function already ran for this line's error (no second call)
};
void SetDefaults(ErrorState *error);  // the values a new instance starts with

// What the host reads after a run (DLLServices 4, 5 and 6) and the error box shows.
struct RunOutcome {
  uint32_t final_err;
  int32_t final_result;
  int32_t final_offset;
  HGLOBAL final_buffer;
  int16_t final_udf;
};
void SetDefaults(RunOutcome *outcome);  // the values a new instance starts with

// The settings a script changes (IntControl and the setting functions).
struct RunSettings {
  uint32_t debug_echo;
  uint32_t sounds_on;
  uint32_t pretty_dialogs;
  uint32_t terminate_flags;
  int32_t decimals;
  uint32_t dde_timeout;
  uint32_t fast_yield;
  uint32_t pump_flags;
  uint32_t include_bits;
  uint32_t code_page;
  uint32_t post_command_delay;
  uint32_t dialog_setting_4, dialog_setting_33;    // IntControl 4 and 33
  char listbox_delim;  wchar_t listbox_delim_w;
  char winlist_delim;  wchar_t winlist_delim_w;
  char file_delim;     wchar_t file_delim_w;
  uint32_t sendkey_delay;                          // IntControl 35
  uint32_t sendkey_setting_43, sendkey_setting_45;
  uint32_t window_setting_46;
  uint32_t dialog_setting_49a, dialog_setting_49b;
  uint32_t run_setting_51;
  uint32_t last_process_word;                      // IntControl 64
  uint32_t read_share_mode, write_share_mode;
  uint32_t four_digit_year;
  uint32_t display_setting_52;
  uint32_t file_time_field;
  uint32_t line_terminator;
  uint32_t com_host_flags, dialog_host_flags;
  int32_t read_buffer_size;                        // IntControl 65
  uint32_t window_wait_setting;                    // IntControl 70
  uint32_t input_idle_timeout;                     // IntControl 74
  int32_t dialog_pos_x, dialog_pos_y;              // IntControl 75
  int32_t fg_method_activate, fg_method_dialog;    // IntControl 61, 62
  int32_t registry_view;
  uint32_t mask_match_mode;                        // IntControl 91
  int32_t ic78_word;                               // starts at -1
  int32_t show_hidden_files;                       // IntControl 5
  int32_t dialog_foreground;                       // IntControl 62
};
void SetDefaults(RunSettings *settings);  // the values a new instance starts with

// Stepping, the watch and the debug trace file.
struct DebugState {
  uint32_t debug_step;
  char debug_line[2052];              // copy of the line for the step dialog
  char debug_watch[256];              // Debug's second argument: the step dialog's first watch text
  int32_t trace_mode;
  char trace_file[260];
  char trace_last_line[kScratchSlot];
  int32_t saved_trace_mode;           // the trace mode when the current Call or function began
  uint32_t trace_options;             // 1 no elapsed times, 2 error tracing, 4 keyword lookup dump
  uint32_t trace_start_tick;          // tick count of the first record; 0 none written yet
  int16_t last_traced_udf;            // the function whose banner was written last
  int32_t debug_rect[4];              // the step dialog's last screen rectangle
  int32_t debug_rect_saved;
  int32_t debug_started;              // the step dialog was shown once in this instance
};
void SetDefaults(DebugState *debug);  // the values a new instance starts with

// Quiet mode: boxes go to the error log.
struct QuietMode {
  uint32_t quiet_mode;
  char error_log_name[260];
  char msg_buf_text[kScratchSlot];    // the last suppressed message
  char msg_buf_caption[kScratchSlot];
};
void SetDefaults(QuietMode *quiet);  // the values a new instance starts with

// What boxes and dialogs use: the font metrics, button names, cursors and the dialog font.
struct InterfaceState {
  TEXTMETRICA system_font_metrics;
  char button_names[2][25];
  wchar_t button_names_w[2][25];
  uint32_t button_names_set, button_names_set_w;
  HCURSOR cur_cursor, wait_cursor, arrow_cursor;
  HFONT dialog_font;                  // font of the Dialog() windows, or none
};

// The string heap in the host's region.
struct HeapState {
  uint8_t *heap_base;                 // region start; all string offsets are from here
  uint8_t *heap_commit;               // address passed to the commit call on growth
  uint32_t heap_top;                  // offset of the guard tag that ends the heap
  void *heap_desc;                    // the host's HostHeapInfo record, or none
  uint32_t heap_committed;            // committed bytes when the host gave no HostHeapInfo
  uint32_t append_text;               // heap text a statement last appended to in place (0 none; a freed block clears it)
  uint32_t append_length;             // its length then
};
void SetDefaults(HeapState *heap);  // the values a new instance starts with

// What the instance holds and gives back at shutdown: files, binary
// buffers, DLLs, callbacks, DDE and the environment block.
struct InstanceResources {
  OpenFileSlot open_files[kOpenFileSlots];
  BinaryBuffer bin_slots[kBinarySlots];
  uint32_t dll_load_count;
  DllLoadSlot dll_load_table[32];
  HGLOBAL dll_callbacks[kDllCallbacks];
  uint32_t dll_callback_count;
  uint32_t dll_callback_running;
  uint32_t last_dll_error;
  uint32_t dde_active;
  DWORD dde_instance;
  HGLOBAL env_block;
  uint32_t input_blocked;             // the processor blocked input (BlockInput)
};

// Entry points looked up at start-up, each with a fallback when missing.
struct PlatformEntries {
  HMODULE toolhelp_module;
  FARPROC toolhelp_snapshot, toolhelp_process_first, toolhelp_process_next,
      toolhelp_module_first, toolhelp_module_next;
  FARPROC block_input, reg_delete_key_ex_w, cancel_waitable_timer,
      create_waitable_timer_w, set_waitable_timer;
  HMODULE video_module;
  FARPROC draw_dib_open, draw_dib_realize, draw_dib_draw, draw_dib_close;
};

// Words of the libraries' operations.
// A pipe end this instance opened: its handle, whether it is the server's,
// and a hash of its name (a second server instance of a name this instance
// already serves is not its first).
constexpr int kPipeSlots = 16;
struct PipeSlot {
  HANDLE handle;
  uint32_t name_hash;
  int32_t server;
  uint32_t serial;  // which opening the slot holds: a handle value can come back for another pipe
};

struct LibraryState {
  char system_perf_process[80];       // perf counter index texts
  char system_perf_id_process[80];
  char copy_attr_text[9];             // FileCopyAttr/FileMoveAttr: attribute letters, set for the length of the copy
  int32_t huge_number_mode;           // file sizes handed on as 64-bit integers (1) or doubles, for a size call
  int32_t overwrite_answer;           // the copy and move calls' overwrite decision, sticky for one call
  uint16_t file_dos_date, file_dos_time;  // the time QueryFileTime read last, in DOS form
  SYSTEMTIME file_local_time;         // the same as local calendar time; wYear 0 = not valid
  uint32_t ole_thread;                // the thread on which this instance initialised OLE
  uint32_t clr_user;                  // this instance holds a reference on the process's .NET host
  uint32_t engine_object_mode;        // the processor runs as the embedded script-engine object: the host
                                      // sets it after the record's initialisation; nothing here writes it
  // the system library
  void *reg_key_table;                // RegKeyTable of the keys opened on remote computers, or none
  int32_t list_font;                  // IntControl 28
  int32_t mouse_delay;                // IntControl 35, ms
  int32_t host_mode;                  // IntControl 85, kept for the host
  FARPROC use_sendinput;              // IntControl 88: SendInput, or none
  int32_t box_placement[4];           // IntControl 63
  int32_t debug_slots[11];            // IntControl 13; slot 0 is also the single-step switch
  // the window library
  HWND found_hwnd;                    // the window an enumeration callback matched
  WindowScratch win_scratch;          // ANSI lookups and lists; the wide ones use a process-wide twin
  int32_t list_pass;                  // window lists: 0 measuring, 1 filling
  int32_t list_length;                // characters measured (the room of the filling pass)
  char *list_out;                     // the list being filled (ANSI)
  wchar_t *list_out_w;                // the list being filled (wide)
  int32_t itemize_mode;               // WinItemizeEx: 0 titles, 1 window ids, 2 pairs
  int32_t itemize_hidden;             // WinItemizeEx: hidden windows too
  int32_t itemize_multiple;           // WinItemizeEx: every match, not only the first
  DWORD procid_target;                // WinItemProcId: the process
  int32_t procid_flags;               // WinItemProcId: filter flags, +1024 titles, +2048 pairs
  UINT_PTR dialog_timer;              // timer of the forcing dialog, 0 none
  int32_t fg_dummy_depth;             // forcing dialogs open inside one another
  ArrangeEntry arrange_table[kArrangeMax];
  int32_t arrange_count;
  char *close_not_list;               // WinCloseNot: its argument list, just after the "("
  const char *child_wanted[3];        // IntControl 25: the child classes asked for, during the walk
  char child_found[6];                // IntControl 25: "0 0 0", a digit a wanted class
  // the programs library
  DdeChannel dde_channels[kDdeChannels];  // DDE conversations 1..10; a free channel has no conversation
  int16_t mci_notified;               // PlayMedia: 1 once the device reported the command complete
  // input and exchange
  HWND clipboard_window;              // the processor's own clipboard owner, made when the host gave no window
  HWND sendkey_last_window;           // SendKey: the foreground window seen last
  char sendkey_last_title[80];
  int32_t sendkey_dos_active;         // SendKey: that window is a console (no pumping, no delay)
  int32_t sendkey_idle_wait;          // SendKey: that window's program is awaited before each key
  int16_t wait_key_count;             // WaitForKey(Ex): the keys waited for, positions 1..100
  int16_t wait_key_codes[101];
  // named pipes
  PipeSlot pipes[kPipeSlots];         // the pipe ends this instance opened; a free slot has no handle
  int32_t pipe_last_error;            // PipeInfo 0: the system error of the last pipe failure or time-out
  // the old dialog engines (DialogBox and the old Dialog() formats)
  void *legacy_dialog;                // the old-format Dialog() being shown, or none
  void *dialog_box;                   // the DialogBox being shown, or none
  int32_t legacy_last_x, legacy_last_y;  // where the last old-format dialog closed with a result (dialog units)
  int32_t legacy_position_saved;      // 1 once there is such a position
  // the Dialog() engine
  char dialog_name[20];               // the dialog being read: the prefix of its variables
  int32_t dialog_result;              // what Dialog() returns; 0 is a cancel
  int32_t dialog_callback_state;      // 3 while a dialog procedure runs (bit 1: the dialog is enabled)
  HWND dialog_focus_window;           // the control focused when the dialog was created or minimised
};

// The instance record, by its parts. The host and the extenders see only
// its size (DoDaDllInit request 0): no field is read from outside by its
// offset, so the parts may be arranged as they read best. Room for later
// fields stays in `reserved`; the record's size never changes.
struct BDS {
  HostLinks host;
  VariableState vars;
  FunctionRegistry funcs;
  ExtenderState ext;
  LexerState lex;
  ParseFlags parse;
  RunState run;
  StructureStack stack;
  ErrorState error;
  RunOutcome outcome;
  RunSettings settings;
  DebugState debug;
  QuietMode quiet;
  InterfaceState ui;
  HeapState heap;
  InstanceResources res;
  PlatformEntries api;
  LibraryState lib;
  ScratchArea scratch;                // the fixed text slots of the work area
  uint8_t reserved[1];
};
#pragma pack(pop)

constexpr size_t kBdsUsed = offsetof(BDS, reserved);
// Gives every part of a cleared record its starting values (the variable
// segment and the evaluator's state word beside them).
void SetPartDefaults(BDS *bds);

static_assert(kBdsUsed <= kBdsSize, "BDS fields overflow the record");

// The record as the host allocates it: the fields plus padding to 64440 bytes.
union BdsBlock {
  BDS bds;
  uint8_t bytes[kBdsSize];
};
static_assert(sizeof(BdsBlock) == kBdsSize, "BDS record is 64440 bytes");
static_assert(sizeof(StructFrame) == 28, "StructFrame");
static_assert(sizeof(VarSegment) == 24, "VarSegment");
static_assert(sizeof(BinaryBuffer) == 32, "BinaryBuffer");
static_assert(sizeof(OpenFileSlot) == 40, "OpenFileSlot");
