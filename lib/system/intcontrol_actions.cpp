// IntControl's acting requests: message boxes and the host, windows and
// their messages, files and memory, the system (clock, shutdown, desktops),
// code signing and the processor's own tables.
#include "lib/system/intcontrol_requests.h"
#include <aclapi.h>
#include <sddl.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include "engine/debug/trace.h"
#include "lib/files/file_copy.h"
#include "lib/files/file_exist.h"
#include "lib/files/file_lists.h"
#include "lib/files/file_paths.h"
#include "lib/files/icons.h"
#include "lib/system/window_lookup.h"
#include "engine/core/heap.h"
#include "engine/core/host_call.h"
#include "engine/core/modal_boxes.h"
#include "engine/core/number_text.h"
#include "engine/core/process_state.h"
#include "engine/core/result_cell.h"
#include "engine/core/value_cell.h"
#include "engine/core/variables.h"
#include "engine/errors/error_info.h"
#include "engine/errors/messages.h"
#include "engine/errors/message_ids.h"
#include "engine/exec/line_loop.h"
#include "engine/exec/message_pump.h"
#include "engine/exec/structure_stack.h"
#include "engine/exec/udf.h"
#include "engine/lex/keyword_ids.h"
#include "engine/lex/keyword_table.h"
#include "engine/lex/tokenizer.h"
#include "engine/lex/scramble.h"
#include "host/encoded_script.h"
#include "host/extenders.h"
#include "host/script_loader.h"
#include "lib/system/error_event.h"
#include "lib/system/system_info.h"
#include "lib/system/probes.h"
#include "lib/system/trust.h"
#include "lib/values/time_date.h"
#include "ui/ask_boxes.h"

// The pointer AskEndSession calls to end the session. It takes the EWX_ flags and a shutdown
// reason, the same pair as ExitWindowsEx.
extern BOOL(WINAPI *g_exit_windows)(UINT, DWORD);

namespace {

// Size of the local text buffers in requests 34, 44, 89 and 93, terminator included.
constexpr int kTextMax = 2050;
constexpr int kPathRoom = 280;  // the file library's name buffers
// A script's handle to a binary buffer is the slot index plus this base: 987659 is slot 0 and
// 987661 is slot 2. Requests 13 and 42 subtract it again and check the range before touching a
// slot.
constexpr int kBinaryHandleBase = 987659;
constexpr uint16_t kHostEnd = 9019;        // the host's request 8 ends the script
constexpr uint16_t kEndedInside = 9013;    // a nested script ended with an error
// RunBinaryBuffer passes this number on unchanged, so a cancelled nested run is not reported as
// kEndedInside.
constexpr uint16_t kCancelled = 9999;
constexpr int kHeapDumpRequest = 6666;
constexpr int kRunBufferRequest = 7777;
constexpr DWORD kShutdownReason = SHTDN_REASON_FLAG_PLANNED | SHTDN_REASON_MAJOR_APPLICATION |
                                  SHTDN_REASON_MINOR_MAINTENANCE;
constexpr int kLargestBlock = 65535;
// Milliseconds. In a broadcast each window may use up this time, so the whole call can last
// longer.
constexpr UINT kSettingTimeout = 5000;

// Records the error and returns 0, so a function can set its error and leave in one statement.
int Fail(BDS *bds, uint16_t number) {
  bds->error.err = number;
  return 0;
}

void Number(int32_t value, char *answer) { NumToStr(value, answer, 10); }

// Widens with the sign, as Windows does for window handles kept in 32 bits, so a number that went
// through the script names the same window in a 64-bit process.
HWND WindowOf(int32_t number) { return reinterpret_cast<HWND>(intptr_t(number)); }

// -1 and 0xFFFF stand for every top-level window.
HWND TargetWindow(int32_t number) {
  // HWND_BROADCAST is no real window and would fail IsWindow, so callers compare with it before
  // they test the handle.
  return (number == -1 || number == 0xFFFF) ? HWND_BROADCAST : WindowOf(number);
}

// Eight hex digits, zero-filled: window 0x1A2B gives "#WIN$ID#00001A2B". That is 16 characters and
// a terminator, which fits the 20 bytes.
std::string WindowId(HWND window) {
  char id[20];
  snprintf(id, sizeof id, "#WIN$ID#%08X", unsigned(uintptr_t(window)));
  return id;
}

// The enumeration callbacks put a TAB after each item, so the last one is dropped here: "a TAB b
// TAB" becomes "a TAB b". An empty list is stored as an empty text. The list comes by value
// because it is shortened.
int StoreList(BDS *bds, ExprCell *result, std::string list) {
  if (!list.empty()) list.pop_back();  // the last TAB
  return SetTextResult(bds, result, list.c_str(), uint32_t(list.size()));
}

// Request 1: two boxes one after the other.
void TwoBoxes(BDS *bds, const IntControlParams &p) {
  MessageBoxClipped(bds, bds->host.hwnd_owner, p.text[1], p.text[0], MB_SETFOREGROUND);
  // Parameters 1 and 2 belong to the first box, 3 and 4 to the second. An error from the first box
  // keeps the second from appearing.
  if (!bds->error.err) MessageBoxClipped(bds, bds->host.hwnd_owner, p.text[3], p.text[2], MB_SETFOREGROUND);
}

// Request 8: the host's function 1000 with five empty texts, then the end.
void CallHostAndEnd(BDS *bds, ExprCell *result) {
  ArgFrame args;
  // Every cell is initialised before the first text is stored, so the clearing loop below also
  // works when the texts stop half-way.
  for (auto &cell : args.arg) InitValueCell(bds, &cell.v, CELL_EXPR, 0);
  bool ok = true;
  // The arguments are cells 1 to 5; cell 0 takes no text. The first failure ends the loop and the
  // host is then not called.
  for (int i = 1; i <= 5 && ok; ++i) ok = SetTextResult(bds, &args.arg[i], "") != 0;
  if (ok) CallExtenderFunction(bds, kHostIdBase, result, &args, 5);
  for (auto &cell : args.arg) ClearValueCell(bds, &cell.v, 0, CELL_EXPR);
  // Whatever the host returned is discarded: the cell is released first and then made empty again,
  // so its content is not lost without being freed.
  ClearValueCell(bds, &result->v, 0, CELL_EXPR);
  InitValueCell(bds, &result->v, CELL_EXPR, 0);
  // An error already raised by the texts or by the host is kept; kHostEnd is set only when there
  // is none.
  if (!bds->error.err) bds->error.err = kHostEnd;
}

// A descriptor that lets only the current user open what it protects; none
// when it cannot be built (the caller then refuses to write).
PSECURITY_DESCRIPTOR OwnerOnlyDescriptor() {
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
  // Room for a TOKEN_USER and the SID that follows it; a SID takes at most 68 bytes.
  uint8_t buffer[256];
  DWORD size = 0;
  BOOL got = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
  CloseHandle(token);
  char *sid = nullptr;
  if (!got || !ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER *>(buffer)->User.Sid, &sid)) return nullptr;
  // One entry that allows full file access to the user's SID. The P marks the list as protected,
  // which keeps out entries inherited from the folder.
  std::string sddl = std::string("D:P(A;;FA;;;") + sid + ")";
  LocalFree(sid);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // The descriptor comes from LocalAlloc, so whoever receives it must release it with LocalFree,
  // as DumpHeap does.
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
    return nullptr;
  return descriptor;
}

// Request 13 with 6666: the string heap to a file only its owner may open,
// since it holds the script's values in the clear.
void DumpHeap(BDS *bds, const char *file) {
  // Without a file name or a heap there is nothing to write, and the request ends without an
  // error.
  if (!*file || !bds->heap.heap_base) return;
  // With a heap descriptor present its own committed size counts, otherwise the processor's count.
  // Only committed memory may be read, so this is also the limit for the write below.
  uint32_t size = bds->heap.heap_desc ? static_cast<HostHeapInfo *>(bds->heap.heap_desc)->committed : bds->heap.heap_committed;
  SECURITY_ATTRIBUTES security{sizeof security, OwnerOnlyDescriptor(), FALSE};
  if (!security.lpSecurityDescriptor) return;
  DeleteFileA(file);  // a file made anew gets the descriptor; an existing one would keep its own
  // CREATE_NEW makes the call fail if a file of that name is still there, for instance because the
  // deletion did not succeed; an old file with wider permissions is therefore not filled. Share
  // mode 0 keeps other openers out until the handle is closed.
  HANDLE out = CreateFileA(file, GENERIC_WRITE, 0, &security, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  LocalFree(security.lpSecurityDescriptor);
  if (out == INVALID_HANDLE_VALUE) return;
  // The descriptor again, protected from inherited entries: some file
  // systems give a new file the folder's entries beside the ones asked for.
  PSECURITY_DESCRIPTOR own = OwnerOnlyDescriptor();
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  if (own && GetSecurityDescriptorDacl(own, &present, &dacl, &defaulted) && present)
    SetSecurityInfo(out, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                    nullptr, dacl, nullptr);
  if (own) LocalFree(own);
  DWORD written = 0;
  WriteFile(out, bds->heap.heap_base, size, &written, nullptr);
  CloseHandle(out);
}

// The line state of the caller that a nested run changes.
struct LineState {
  char *line, *prog;
  char token_text[kScratchSlot];
  uint8_t token_kind;
  int16_t delim_type;
  int32_t eval_state, if_state, final_offset;
  uint32_t cur_line_offset, stmt_class, udf_buffer_active;
  HGLOBAL cur_line_buffer, final_buffer;
  int16_t final_udf;
  int32_t trace_mode;
  char trace_file[sizeof DebugState::trace_file], trace_last_line[sizeof DebugState::trace_last_line];

  // The pointers and handles are copied as they are, not what they refer to, so the caller's line
  // and buffers must outlive the nested run. The token and trace texts are arrays inside BDS that
  // would be overwritten, so their contents are copied.
  explicit LineState(const BDS *b)
      : line(b->run.line), prog(b->lex.prog), token_kind(b->lex.token_kind), delim_type(b->lex.delim_type),
        eval_state(b->parse.eval_state), if_state(b->run.if_state), final_offset(b->outcome.final_offset),
        cur_line_offset(b->run.cur_line_offset), stmt_class(b->run.stmt_class), udf_buffer_active(b->funcs.udf_buffer_active),
        cur_line_buffer(b->run.cur_line_buffer), final_buffer(b->outcome.final_buffer), final_udf(b->outcome.final_udf),
        trace_mode(b->debug.trace_mode) {
    memcpy(token_text, b->lex.token_text, sizeof token_text);
    memcpy(trace_file, b->debug.trace_file, sizeof trace_file);
    memcpy(trace_last_line, b->debug.trace_last_line, sizeof trace_last_line);
  }
  // The counterpart of the constructor: a field added to one must be added to the other. The frame
  // stack and the error number are not covered; RunBinaryBuffer settles them itself.
  void Restore(BDS *b) const {
    b->run.line = line, b->lex.prog = prog, b->lex.token_kind = token_kind, b->lex.delim_type = delim_type;
    b->parse.eval_state = eval_state, b->run.if_state = if_state, b->outcome.final_offset = final_offset;
    b->run.cur_line_offset = cur_line_offset, b->run.stmt_class = stmt_class, b->funcs.udf_buffer_active = udf_buffer_active;
    b->run.cur_line_buffer = cur_line_buffer, b->outcome.final_buffer = final_buffer, b->outcome.final_udf = final_udf;
    b->debug.trace_mode = trace_mode;
    memcpy(b->lex.token_text, token_text, sizeof token_text);
    memcpy(b->debug.trace_file, trace_file, sizeof trace_file);
    memcpy(b->debug.trace_last_line, trace_last_line, sizeof trace_last_line);
  }
};

// Request 13 with 7777: the script text held in a binary buffer runs as a
// nested script, untraced, in a Call frame of its own.
int RunBinaryBuffer(BDS *bds, ExprCell *result, int32_t handle) {
  // Handle 987661 gives slot 2. A number below the base gives a negative slot, which the next test
  // refuses together with slots past the end and slots without memory.
  int slot = handle - kBinaryHandleBase;
  if (slot < 0 || slot >= kBinarySlots || !bds->res.bin_slots[slot].hmem)
    return Fail(bds, kMsgBinaryDataInvalidBinaryDataHandlePassed);
  const BinaryBuffer &buffer = bds->res.bin_slots[slot];
  // An end-of-data mark of zero or less counts as an empty buffer; the block is then just the
  // terminator.
  uint32_t length = uint32_t(buffer.eod > 0 ? buffer.eod : 0);
  // The extra zeroed byte ends the text, which strlen below depends on.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, length + 1);
  char *text = block ? static_cast<char *>(GlobalLock(block)) : nullptr;
  if (!text) {
    if (block) GlobalFree(block);
    return Fail(bds, kMsgUnableAllocateLockMemory);
  }
  // The run works on a copy, since the steps below change the text in place and the script's own
  // buffer must keep its content.
  memcpy(text, buffer.data, length);
  // A first byte of 1 to 3 marks an encoded script. An empty buffer has 0 here and goes on as
  // plain text.
  uint8_t first = uint8_t(text[0]);
  if (first >= 1 && first <= 3) {
    // An encoded script is checked and decoded, never run from here.
    DecodeScriptBuffer(bds, text, length);
    GlobalUnlock(block);
    GlobalFree(block);
    return 0;
  }
  NormalizeLineBreaks(text);
  // Measured again because the line breaks may have changed the length. The text also ends at its
  // first zero byte, so data behind such a byte in the buffer does not run.
  length = uint32_t(strlen(text));
  // The terminator is scrambled along with the text, hence length + 1, while RunScriptBuffer below
  // is given the length without it.
  ScrambleScriptBuffer(bds, reinterpret_cast<uint8_t *>(text), length + 1);
  GlobalUnlock(block);
  // Taken before the push, so cutting back to this depth removes the nested run's Call frame and
  // whatever was left open above it.
  int depth = bds->stack.struct_depth;
  // If the frame cannot be pushed, only the block has to be released: no line or trace state has
  // been changed yet.
  if (!PushFrame(bds, NewFrame(bds, kFrameCall, bds->run.cur_line_offset, SF_RUN))) {
    GlobalFree(block);
    return 0;
  }
  // The copy must be made before tracing is switched off in the next lines, or Restore would bring
  // back the cleared trace settings.
  LineState saved(bds);
  bds->debug.trace_mode = 0;
  bds->debug.trace_file[0] = bds->debug.trace_last_line[0] = 0;
  uint32_t line_start = 0, read_pos = 0;
  int ran = RunScriptBuffer(bds, result, block, length, &line_start, &read_pos);
  // A nested script that left no value in the cell answers the integer 0.
  if (result->v.flags == 0) SetIntResult(result, 0);
  saved.Restore(bds);
  // A Return in the nested script has taken its frame off already.
  if (bds->stack.struct_depth > depth) CutFramesTo(bds, depth);
  // The nested script's own error number is replaced in both fields by kEndedInside. A run that
  // ended without an error number stays without one.
  if (!ran && bds->error.err && bds->error.err != kCancelled) bds->error.inner_err = bds->error.err = kEndedInside;
  // Freed only after Restore has put the caller's line pointers and buffer handles back in place.
  GlobalFree(block);
  return ran != 0;
}

// Request 31 and request 84's windows.
struct WindowList {
  const char *wanted_class;  // or none: every window
  std::string list;
};

// Each return is TRUE, because FALSE would end the enumeration at the first window that does not
// match. The class is compared with case; a window whose class cannot be read is passed over, and
// without a wanted class the name is not even asked for.
BOOL CALLBACK AddWindowOfClass(HWND window, LPARAM data) {
  auto *windows = reinterpret_cast<WindowList *>(data);
  char name[256];
  if (windows->wanted_class && (!GetClassNameA(window, name, sizeof name) || strcmp(name, windows->wanted_class)))
    return TRUE;
  windows->list += WindowId(window) + '\t';
  return TRUE;
}

// Request 31: on 64-bit Windows the shell's folder windows that count are
// those of 64-bit processes (the system's own shell).
BOOL CALLBACK AddExplorerWindow(HWND window, LPARAM data) {
  if (g_platform.win64 && !IsWindowProcess64Bit(window)) return TRUE;
  return AddWindowOfClass(window, data);
}

BOOL CALLBACK AddDesktopName(LPSTR name, LPARAM data) {
  *reinterpret_cast<std::string *>(data) += std::string(name) + '\t';
  return TRUE;
}

int Desktops(BDS *bds, ExprCell *result, const char *desktop) {
  if (!g_platform.nt) return SetTextResult(bds, result, "");
  if (!*desktop) {
    std::string names;
    // This handle belongs to the process and must not be closed, unlike one from OpenDesktopA.
    if (HWINSTA station = GetProcessWindowStation())
      EnumDesktopsA(station, AddDesktopName, reinterpret_cast<LPARAM>(&names));
    return StoreList(bds, result, names);
  }
  HDESK handle = OpenDesktopA(desktop, 0, FALSE, DESKTOP_ENUMERATE);
  // A desktop that cannot be opened gives an empty text, not an error.
  if (!handle) return SetTextResult(bds, result, "");
  WindowList windows{nullptr, {}};
  EnumDesktopWindows(handle, AddWindowOfClass, reinterpret_cast<LPARAM>(&windows));
  CloseDesktop(handle);
  return StoreList(bds, result, windows.list);
}

// Request 30: a move or delete the system carries out at the next restart.
// A bare source name is searched along the path; a target is a mask onto
// which the source's name is mapped, on the source's drive, with room for it.
void MoveAtRestart(BDS *bds, const IntControlParams &p, char *answer) {
  // The answer starts as "0", so each early return below leaves a complete answer beside its error
  // number.
  answer[0] = '0';
  answer[1] = 0;
  char source[kPathRoom];
  if (!LocateFile(bds, source, p.text[0], kPathRoom, 0)) {
    bds->error.err = kMsgIntControl30SourceFileNotFound;
    return;
  }
  // Stays empty when the script names no target; the null passed to MoveFileExA then means
  // deletion at the restart.
  char target[kPathRoom] = "";
  if (*p.text[1]) {
    char mask[kPathRoom];
    AddMatchAllMask(bds, p.text[1], mask);
    if (!MapFileNameToMask(bds, source, mask, target, kPathRoom)) {
      bds->error.err = kMsgIntControl30ErrorParsingTargetSpec;
      return;
    }
    // The drive letters are compared without case, so "c:" and "C:" are the same drive. A delayed
    // move is a rename and cannot carry a file to another volume.
    if (toupper(uint8_t(source[0])) != toupper(uint8_t(target[0]))) {
      bds->error.err = kMsgIntControl30CannotMoveFileDifferent;
      return;
    }
    if (!CheckTargetSpace(bds, source, target, 0)) {
      bds->error.err = kMsgFileMoveInsufficientFreeSpaceTargetDrive;
      return;
    }
  }
  // The located name: a bare name found along the path is not in the
  // current folder, where the system would look for it.
  if (MoveFileExA(source, *target ? target : nullptr, MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING)) {
    answer[0] = '1';
  } else if (GetLastError() == ERROR_CALL_NOT_IMPLEMENTED && FnFileCopyMove(bds, KW_FILEMOVE, p.text[0], p.text[1], 0)) {
    // The answer "2" is for systems that lack MoveFileExA: the ordinary file move did the work at
    // once, from the names as the script gave them. Other failures keep "0" and set no error here.
    answer[0] = '2';
  }
}

// Request 32: a BYTE, WORD or LONG of the process's memory.
void Memory(BDS *bds, const IntControlParams &p, char *answer) {
  const char *type = p.text[1];
  // The type names are compared without case; size 0 marks an unknown type.
  uint32_t size = !lstrcmpiA(type, "BYTE") ? 1 : !lstrcmpiA(type, "WORD") ? 2 : !lstrcmpiA(type, "LONG") ? 4 : 0;
  if (!size) {
    bds->error.err = kMsgIntControl32InvalidDataType;
    return;
  }
  // The address is a 32-bit number widened with its sign, so a 64-bit process can reach only its
  // lowest and highest 2 GB this way.
  auto *address = reinterpret_cast<uint8_t *>(intptr_t(p.number[0]));
  if (p.number[2] == 0) {
    if (CheckReadPtr(address, size)) {
      bds->error.err = kMsgIntControl32UnableReadSpecifiedMemory;
      return;
    }
    // BYTE and LONG are read with a sign, WORD without: a byte 0xFF gives -1, a word 0xFFFF gives
    // 65535.
    int32_t value = size == 1 ? int32_t(int8_t(*address)) : size == 2 ? int32_t(*reinterpret_cast<uint16_t *>(address))
                                                                      : *reinterpret_cast<int32_t *>(address);
    Number(value, answer);
  } else if (p.number[2] == 1) {
    if (CheckWritePtr(address, size)) {
      bds->error.err = kMsgIntControl32UnableWriteSpecifiedMemory;
      return;
    }
    int32_t value = p.number[3];
    // Copies the low bytes of the value, so a number too large for the type is cut: 300 written as
    // a BYTE stores 44.
    memcpy(address, &value, size);
  } else {
    bds->error.err = kMsgIntControl32InvalidOperation;
  }
}

// Request 34: a system error's text, the last error's added text, or a message.
int ErrorText(BDS *bds, ExprCell *result, const IntControlParams &p) {
  char text[kTextMax] = "";
  // A second parameter of 1 selects the system's messages. Otherwise -1 selects the last error's
  // added text, and another number a message of the processor. Where no message is found for a
  // system code, the text stays empty.
  if (p.number[1] == 1) {
    DWORD code = p.number[0] == -1 ? GetLastError() : DWORD(p.number[0]);
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, kTextMax - 1,
                   nullptr);
  } else if (p.number[0] == -1) {
    lstrcpynA(text, bds->error.err_text, kTextMax);
  } else {
    LoadMyString(bds, nullptr, p.number[0], text, kTextMax);
  }
  return SetTextResult(bds, result, text);
}

// Request 58: the local clock set twice, so a change of daylight-saving
// period is taken into account.
void SetClock(BDS *bds, const char *time, char *answer) {
  int32_t fields[6];
  if (!ParseYMDHMS(time, fields, kYmdPointInTime, 1)) {
    bds->error.err = kMsgIntControlInvalidYmdHmsDateString;
    return;
  }
  // The privilege belongs to this scope, so it has to stay alive until both clock calls are done.
  PrivilegeScope privilege(bds, "SeSystemtimePrivilege");
  if (g_platform.nt && !privilege.held()) {
    bds->error.err = kMsgIntControlUnableSetNTSecurityPrivilege;
    return;
  }
  // The day of the week stays 0; SetLocalTime ignores it.
  SYSTEMTIME now{};
  now.wYear = WORD(fields[kYear]), now.wMonth = WORD(fields[kMonth]), now.wDay = WORD(fields[kDay]);
  now.wHour = WORD(fields[kHour]), now.wMinute = WORD(fields[kMinute]), now.wSecond = WORD(fields[kSecond]);
  SetLocalTime(&now);
  // The first call's result is dropped; the answer, 1 or 0, comes from this second call.
  Number(SetLocalTime(&now) != FALSE, answer);
}

// Requests 66 to 68: log off, restart or shut down; the script stops when
// Windows accepts.
void AskEndSession(BDS *bds, UINT how, char *answer) {
  if (g_exit_windows(how, kShutdownReason)) {
    // Sets the same flags that stop a running script elsewhere, such as cancel_flag in
    // WaitNoKeyDown, so the script does not go on while Windows closes down.
    bds->error.cancel_flag = 1;
    bds->error.break_key_hit = 1;
    bds->error.cancel_notify = 0;
  }
  // The answer is "0" whether Windows accepted or refused. Only the first character is written, so
  // the buffer must arrive zeroed.
  answer[0] = '0';
}

void EndSession(BDS *bds, int32_t request, const IntControlParams &p, char *answer) {
  UINT how = request == 66 ? EWX_LOGOFF : request == 67 ? EWX_REBOOT : EWX_SHUTDOWN;
  // For a shutdown, a third parameter of 0 or 2 also turns the power off. Request 68 with 0 there
  // and a second parameter of 1 gives EWX_SHUTDOWN, EWX_POWEROFF and EWX_FORCE, 1 + 8 + 4 = 13.
  if (request == 68 && (p.number[2] == 0 || p.number[2] == 2)) how |= EWX_POWEROFF;
  if (p.number[1]) how |= EWX_FORCE;
  // A log-off needs no privilege; a restart or shutdown holds the shutdown
  // privilege for the call only.
  if (request == 66) return AskEndSession(bds, how, answer);
  PrivilegeScope privilege(bds, "SeShutdownPrivilege");
  if (g_platform.nt && !privilege.held()) {
    bds->error.err = kMsgRequestIgnoredNTSecurityViolation;
    return;
  }
  AskEndSession(bds, how, answer);
}

void Suspend(BDS *bds, const IntControlParams &p, char *answer) {
  PrivilegeScope privilege(bds, "SeShutdownPrivilege");
  if (g_platform.nt && !privilege.held()) {
    bds->error.err = kMsgIntControlUnableSetNTSecurityPrivilege;
    return;
  }
  // A first parameter other than 0 asks for suspension, 0 for hibernation; the second forces it.
  Number(SetSystemPowerState(p.number[0] != 0, p.number[1] != 0), answer);
}

// Request 59 and 60: a setting or device change told to a window or to all.
void TellChange(BDS *bds, int32_t request, const IntControlParams &p, char *answer) {
  HWND target = TargetWindow(p.number[0]);
  if (target != HWND_BROADCAST && !IsWindow(target)) {
    bds->error.err = kMsgIntControlWindowNotFound;
    return;
  }
  // Only the device change insists on a name; a setting change may go out with an empty text.
  if (request == 60 && !*p.text[1]) {
    bds->error.err = kMsgIntControl60DeviceNameMustSpecified;
    return;
  }
  // Preset to 0, which remains the answer when the window hangs or the time runs out.
  DWORD_PTR answered = 0;
  SendMessageTimeoutA(target, request == 59 ? WM_SETTINGCHANGE : WM_DEVMODECHANGE, 0,
                      reinterpret_cast<LPARAM>(p.text[1]), SMTO_ABORTIFHUNG, kSettingTimeout, &answered);
  Number(int32_t(answered), answer);
}

void WaitNoKeyDown(BDS *bds) {
  for (;;) {
    bool down = false;
    // The high bit means the key is down now; the low bit, a press since the last look, is masked
    // off. The codes include the mouse buttons, so a held button also prolongs the wait.
    for (int key = 0; key < 256 && !down; ++key) down = (GetAsyncKeyState(key) & 0x8000) != 0;
    if (!down || bds->error.cancel_flag) return;
    // Messages are handled between two scans so that windows stay alive and a cancel can arrive,
    // which the test above then sees.
    PumpMessages(bds);
    DelayWithMessages(bds, 250);
  }
}

void Seed(int32_t value) {
  // A seed of 0 or more gives a repeatable sequence and -1 one taken from the clock. Numbers below
  // -1 leave the generator as it is.
  if (value >= 0) {
    srand(unsigned(value));
  } else if (value == -1) {
    unsigned seed;
    // Setting the lowest bit keeps the divisor from being 0. With time 1000007 and tick count 1000
    // the seed is 1000007 % 1001 = 8. A seed of 1 is drawn again, since srand(1) gives the
    // generator's default sequence.
    do seed = unsigned(time(nullptr)) % (GetTickCount() | 1u);
    while (seed == 1);
    srand(seed);
  }
}

// Request 90: the largest block the heap gives now, by halving.
int32_t LargestHeapBlock(BDS *bds) {
  // A binary search between 1 and 65535. If 32768 fits, low becomes 32769 and the next trial is
  // 49152; if not, high becomes 32767 and the next trial is 16384. The answer is 0 when not even
  // one byte can be had.
  int32_t low = 1, high = kLargestBlock, size = 32768, best = 0;
  while (low <= high) {
    uint32_t offset = VMalloc(bds, uint32_t(size));
    if (offset) {
      // Given back at once, so that the next trial meets the same free space.
      VFree(bds, offset);
      best = size;
      low = size + 1;
    } else {
      high = size - 1;
    }
    size = low + (high - low) / 2;
  }
  bds->error.err = 0;  // the trial allocations that failed are no error
  return best;
}

int32_t FreeDllCallbacks(BDS *bds) {
  // Must not run while a callback is executing, as its code block would be freed under it;
  // requests 78 and 96 check this first. The result counts the blocks actually freed, and empty
  // slots are skipped.
  int32_t freed = 0;
  for (HGLOBAL &callback : bds->res.dll_callbacks) {
    if (!callback) continue;
    GlobalFree(callback);
    callback = nullptr;
    ++freed;
  }
  bds->res.dll_callback_count = 0;
  return freed;
}

// Request 93: the signing operations; 0 with no error of their own is 1825.
int CodeSigning(BDS *bds, ExprCell *result, const IntControlParams &p, char *answer) {
  int done = 0;
  char thumbprint[kTextMax] = "";
  switch (p.number[0]) {
    case 0: done = CodeSignFile(bds, p.text[1]); break;
    case 1: done = FindSigningCert(bds, p.text[1], thumbprint, sizeof thumbprint); break;
    case 2: done = SetCertProperty(bds, p.text[1], p.text[2]); break;
    // An unknown operation leaves before any answer is written.
    default: return Fail(bds, kMsgInvalidRequestNumber);
  }
  if (!done && !bds->error.err) bds->error.err = kMsgFunctionFailed;
  // Only operation 1 answers in the result cell, as an empty text when no certificate was found.
  // The dispatcher's return value for request 93 must make the same distinction.
  if (p.number[0] == 1) return SetTextResult(bds, result, thumbprint);
  Number(done, answer);
  return 1;
}

}  // namespace

// Dispatches by request number. kText means that the answer is the text in the answer buffer,
// which some requests leave as it came; kInCell means that the handler has dealt with the result
// cell itself; kNotMine leaves the request to the caller. Errors travel separately in
// bds->error.err, so a failed request still returns kText or kInCell.
ActionAnswer ServeIntControlAction(BDS *bds, ExprCell *result, int32_t request, const IntControlParams &p,
                                   char *answer) {
  const ActionAnswer kText = ActionAnswer::kText, kCell = ActionAnswer::kInCell;
  switch (request) {
    case 1: TwoBoxes(bds, p); return kText;
    case 8: CallHostAndEnd(bds, result); return kText;
    case 13:
      if (p.number[0] == kHeapDumpRequest) {
        DumpHeap(bds, p.text[1]);
        return kText;
      }
      if (p.number[0] == kRunBufferRequest) {
        RunBinaryBuffer(bds, result, p.number[1]);
        return kCell;
      }
      // The box appears only for exactly these four texts. Other parameters of request 13 are
      // handed back as kNotMine.
      if (!strcmp(p.text[0], "1") && !strcmp(p.text[1], "2") && !strcmp(p.text[2], "3") && !strcmp(p.text[3], "4")) {
        char caption[kScratchSlot];
        LoadMyString(bds, nullptr, kMsgZYLScriptProcessorDLL, caption, sizeof caption);
        MessageBoxCall(bds, bds->host.hwnd_owner, "ZYL script processor. All rights reserved by its authors.", caption,
                       MB_SETFOREGROUND);
        return kText;
      }
      return ActionAnswer::kNotMine;
    case 20: Number(int32_t(intptr_t(bds->host.hwnd_host)), answer); return kText;
    case 21: Number(int32_t(intptr_t(FindWinByTitleDefault(bds, p.text[0]))), answer); return kText;
    case 22: Number(FnSendMessageA(bds, p.text[0], p.number[1], p.number[2], p.text[3]), answer); return kText;
    case 23: {
      HWND target = TargetWindow(p.number[0]);
      if (target != HWND_BROADCAST && !IsWindow(target)) {
        answer[0] = '0';  // nothing posted
        return kText;
      }
      // The third parameter is cut to 16 bits: 65537 is posted as 1 and -1 as 65535.
      BOOL posted = PostMessageA(target, UINT(p.number[1]), WPARAM(p.number[2] & 0xFFFF), LPARAM(p.number[3]));
      // The pause follows only a successful post, and messages are still handled during it.
      if (posted && bds->settings.post_command_delay) DelayWithMessages(bds, bds->settings.post_command_delay);
      Number(posted, answer);
      return kText;
    }
    case 24: {
      HWND window = WindowOf(p.number[0]);
      Number(IsWindow(window) ? int32_t(intptr_t(GetParent(window))) : 0, answer);
      return kText;
    }
    case 25: {
      // The wanted names are borrowed from the parameters for the enumeration only, which is why
      // they are set back to null afterwards.
      for (int i = 0; i < 3; ++i) bds->lib.child_wanted[i] = p.text[i + 1];
      // Three zeros are the answer when no top-level window has the class in parameter 1.
      lstrcpyA(bds->lib.child_found, "0 0 0");
      if (HWND window = FindWindowA(p.text[0], nullptr))
        EnumChildWindows(window, WinEnumChildClasses, reinterpret_cast<LPARAM>(bds));
      for (const char *&wanted : bds->lib.child_wanted) wanted = nullptr;
      lstrcpyA(answer, bds->lib.child_found);
      return kText;
    }
    case 26: {
      char none[2];
      LoadMyString(bds, nullptr, 0, none, sizeof none);
      return kText;
    }
    case 30: MoveAtRestart(bds, p, answer); return kText;
    case 31: {
      // 1 lists the CabinetWClass windows, any other number the ExploreWClass windows.
      WindowList windows{p.number[0] == 1 ? "CabinetWClass" : "ExploreWClass", {}};
      EnumWindows(AddExplorerWindow, reinterpret_cast<LPARAM>(&windows));
      StoreList(bds, result, windows.list);
      return kCell;
    }
    case 32: Memory(bds, p, answer); return kText;
    case 34: ErrorText(bds, result, p); return kCell;
    case 36: Number(FnWinWaitReady(bds, p.text[0], p.number[1]), answer); return kText;
    case 37: Number(FnIconReplace(bds, p.text[0], p.text[1], p.number[2], p.number[3]), answer); return kText;
    case 42: {
      // The same handle arithmetic as in RunBinaryBuffer, but a bad handle here answers 0 and sets
      // no error.
      int slot = p.number[0] - kBinaryHandleBase;
      bool valid = slot >= 0 && slot < kBinarySlots && bds->res.bin_slots[slot].hmem;
      Number(valid ? int32_t(intptr_t(bds->res.bin_slots[slot].data)) : 0, answer);
      return kText;
    }
    case 44: {
      char name[kTextMax] = "";
      if (IsWindow(WindowOf(p.number[0]))) GetClassNameA(WindowOf(p.number[0]), name, kTextMax);
      SetTextResult(bds, result, name);
      return kCell;
    }
    case 47: Number(FnTerminateApp(bds, p.text[0], 0, 0), answer); return kText;
    case 48: Number(FnTerminateApp(bds, p.text[0], 1, 0), answer); return kText;
    case 54: Number(FnWindowOnTop(bds, p.text[0], p.number[1]), answer); return kText;
    // Modes 0 and 1 belong to requests 47 and 48, so the second parameter counts from mode 2: 0
    // gives 2 and 1 gives 3.
    case 56: Number(FnTerminateApp(bds, p.text[0], p.number[1] + 2, p.number[2]), answer); return kText;
    case 57:
      // Only 0 and 1 reach the system; another number answers 0 without a call.
      Number((p.number[0] == 0 || p.number[0] == 1)
                 ? SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, UINT(p.number[0]), nullptr, 0)
                 : 0,
             answer);
      return kText;
    case 58: SetClock(bds, p.text[0], answer); return kText;
    case 59:
    case 60: TellChange(bds, request, p, answer); return kText;
    case 66:
    case 67:
    case 68: EndSession(bds, request, p, answer); return kText;
    case 69: Suspend(bds, p, answer); return kText;
    case 71:
      // The table dumps go to the trace file, only while it is in use; the
      // answer is the dump's, 0 when nothing was written. (2 is a setting.)
      Number(p.number[0] == 1 ? DumpFunctionTable(bds, 0) : p.number[0] == 3 ? DumpVariableTable(bds, 0) : 0, answer);
      return kText;
    case 75: Number(p.number[0] == 1 ? bds->settings.dialog_pos_x : p.number[0] == 2 ? bds->settings.dialog_pos_y : -1, answer); return kText;
    case 76:
      Number(FnComputerNameSet(bds, p.text[0], 0), answer);
      // A failed renaming shows only in the answer, not as a script error.
      bds->error.err = 0;
      return kText;
    case 78: {
      // Functions and callbacks in use must not be freed, so the request is refused while either
      // is running.
      if (bds->funcs.udf_call_depth || bds->res.dll_callback_running) {
        Fail(bds, kMsgIntControl78CannotUseWhileUDF);
        return kText;
      }
      // Read before the functions are freed. The answer counts functions only, not the callbacks
      // freed with them.
      int32_t freed = int32_t(bds->funcs.udf_count);
      FreeAllUserFunctions(bds);
      FreeDllCallbacks(bds);
      Number(freed, answer);
      return kText;
    }
    case 79: FnErrorEvent(bds, p.number[0], p.number[1], p.text[2]); return kText;
    case 80: WaitNoKeyDown(bds); return kText;
    case 81:
    case 82: Seed(p.number[0]); return kText;
    case 83: Fail(bds, kMsgIntControl83IntControlObsoleteSeeBinaryAllocArray); return kText;
    case 84: Desktops(bds, result, p.text[0]); return kCell;
    case 89: {
      char text[kTextMax] = "";
      GetVarAsString(bds, p.text[0], text, kTextMax);
      SetTextResult(bds, result, text);
      return kCell;
    }
    case 90: Number(LargestHeapBlock(bds), answer); return kText;
    case 93:
      CodeSigning(bds, result, p, answer);
      // Must match CodeSigning, which fills the cell for operation 1 and the answer text for the
      // others.
      return p.number[0] == 1 ? kCell : kText;
    case 94: {
      bool open = false;
      // Answers the handle itself if it is in the table of open files, else 0. Empty slots are
      // left out first, so a parameter of 0 does not match one.
      for (const OpenFileSlot &slot : bds->res.open_files)
        open |= slot.handle && slot.handle == reinterpret_cast<HANDLE>(intptr_t(p.number[0]));
      Number(open ? p.number[0] : 0, answer);
      return kText;
    }
    case 96:
      if (bds->res.dll_callback_running) Fail(bds, kMsgCannotUseWhileCallbacksAreExecuting);
      else Number(FreeDllCallbacks(bds), answer);
      return kText;
    // Accepted without any action, and the answer stays as the caller preset it.
    case 101: return kText;
  }
  return ActionAnswer::kNotMine;
}
