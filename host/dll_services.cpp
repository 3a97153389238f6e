// DLLServices. Every call locks the record and the current variable table,
// and never leaves an error pending: err is saved on entry and put back.
#include "host/dll_services.h"
#include <zlib.h>
#include <cstdio>
#include <cstring>
#include <string>
#include "com/value_variant.h"
#include "engine/core/heap.h"
#include "com/variant_type_names.h"
#include "engine/core/modal_boxes.h"
#include "engine/core/number_text.h"
#include "engine/core/value_cell.h"
#include "engine/core/variables.h"
#include "engine/errors/call_stack.h"
#include "engine/errors/error_info.h"
#include "engine/errors/messages.h"
#include "engine/lex/keyword_table.h"
#include "host/call_script.h"
#include "host/encoded_script.h"
#include "host/extender_services.h"
#include "host/script_codec.h"
#include "host/service_frame.h"
#include "engine/core/settings.h"
#include "lib/system/program_launch.h"
#include "lib/system/window_functions.h"

namespace {

// Answers numbered requests against one script instance, passed in as a global memory handle.
// DLLServices opens a ServiceFrame, turns away numbers above the last known one and gives the rest
// to RunRequest, whose switch reads or changes the instance record directly or through the helpers
// above it. The two text and two number arguments change meaning with the request: a text pointer
// may be input, an output buffer or a handle, and num2 may carry an address. The functions after
// the unnamed namespace do the shared work on delimited fields, menus, binary buffers and zlib
// data.
constexpr uint16_t kLastRequest = 53;
// Longest name EnableBuiltins accepts; its local buffer has one more byte for the terminator.
constexpr int kBuiltinNameMax = 30;
// Size of the walk's stack in FindMenuItemByPath, so items nested deeper than ten menus are not
// found.
constexpr int kMenuLevels = 10;
constexpr int kMenuTextMax = 2050;

// A null source empties the destination. lstrcpynA cuts at size - 1 characters and terminates, so
// size is the whole buffer.
void CopyText(char *to, size_t size, const char *from) { lstrcpynA(to, from ? from : "", int(size)); }

// A field set only to 0 or 1; answers the old value.
template <typename Field>
uintptr_t SwitchField(Field &field, int32_t value) {
  // Any value other than 0 or 1, such as -1, is a pure query: the setting stays and its present
  // value is answered.
  uintptr_t old = uintptr_t(field);
  if (value == 0 || value == 1) field = Field(value);
  return old;
}

// Request 24: enables or disables built-ins named in table order.
uintptr_t EnableBuiltins(const char *names, const char *delimiter, int32_t enable) {
  // Only the first character of delimiter counts. The answer is 1 when each name was found and 0
  // otherwise, but names that were found stay changed even when another one fails.
  if (!names || !*names || !delimiter || !*delimiter) return 0;
  const char delim = *delimiter;
  uintptr_t result = 1;
  int from = 0;
  const char *p = names;
  while (*p) {
    while (*p == delim) ++p;
    // Delimiters at the end of the list leave no name to look up, and repeated ones between names
    // are skipped as one.
    if (!*p) break;
    char name[kBuiltinNameMax + 1];
    int n = 0;
    while (*p && *p != delim && n < kBuiltinNameMax) name[n++] = *p++;
    name[n] = 0;
    if (*p && *p != delim) {  // a 31st character: the name is too long
      while (*p && *p != delim) ++p;
      result = 0;
      continue;
    }
    // The search is case-sensitive and resumes after the previous match, so the list must follow
    // table order. With A at 5 and B at 9, "A,B" changes both, while "B,A" changes B, searches for
    // A from 10 on and answers 0.
    int found = -1;
    for (int i = from; i < kBuiltinKeywordCount; ++i)
      if (!strcmp(g_builtin_keywords[i].name, name)) {
        found = i;
        break;
      }
    if (found < 0) {
      result = 0;
      continue;
    }
    // Only the disabled bit is touched; the other bits of kind keep describing the built-in.
    if (enable) g_builtin_keywords[found].kind &= ~kKindDisabled;
    else g_builtin_keywords[found].kind |= kKindDisabled;
    // A name given twice therefore fails the second time. A name that is not found leaves this
    // start where it was.
    from = found + 1;
  }
  return result;
}

// The text of the element a subscript text names (request 45).
std::string ElementText(BDS *bds, ValueCell &cell) {
  // VARIANT is tested before the plain kinds. An element holding an array matches none of the
  // tests and gets the text at the end.
  uint32_t f = cell.flags;
  if (f == 0 || f == VAL_UNINIT) return "---";
  if (f & VAL_VARIANT) {
    // The conversion changes the cell it works on, so it runs on a copy and the script's element
    // keeps its VARIANT.
    ValueCell copy{};
    copy.flags = f & (VAL_VARIANT | VAL_COMOBJ);
    if (!CopyValueVariant(bds, f, &cell.variant, &copy.variant)) return "<complex data type>";
    std::string text = "<complex data type>";
    // The placeholder text stands unless the conversion both succeeds and leaves a heap text.
    if (VariantToScriptKind(bds, VAL_STRING, &copy) && (copy.flags & VAL_STRING) && copy.text)
      text = reinterpret_cast<const char *>(HeapPtr(bds, copy.text));
    // The heap text was already taken into the std::string, so the copy can be cleared here.
    ClearValueCell(bds, &copy, 0, CELL_RAW);
    return text;
  }
  if (f & VAL_STRING) return cell.text ? reinterpret_cast<const char *>(HeapPtr(bds, cell.text)) : "";
  if (f & VAL_UNICODE) {
    const wchar_t *w = cell.wide ? reinterpret_cast<const wchar_t *>(HeapPtr(bds, cell.wide)) : L"";
    // A length of -1 makes the count include the terminator: "abc" measures 4 in a single-byte
    // code page.
    int n = WideCharToMultiByte(bds->settings.code_page, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string text(n > 0 ? size_t(n) : 1, '\0');
    if (n > 0) WideCharToMultiByte(bds->settings.code_page, 0, w, -1, &text[0], n, nullptr, nullptr);
    // Drops the terminator from the length, 4 back to 3 for "abc", since ElementAsText adds its
    // own 1 to size(). A failed conversion ends up as an empty text.
    text.resize(strlen(text.c_str()));
    return text;
  }
  char number[64];
  if (f & VAL_INT) return NumToStr(cell.integer, number, 10), number;
  if (f & VAL_FLOAT) return FloatToStr(bds, cell.real, number), number;
  return "Error - unknown type";
}

// Answers the size needed with the terminator, whether or not the text fitted, so a first call
// without a buffer can measure it. "hello" with size 3 writes "he" and answers 6. An element that
// is not found answers 0.
uintptr_t ElementAsText(BDS *bds, const char *name, const char *subscripts, int32_t size, char *out) {
  ValueCell *cell = FindArrayElementByText(bds, name ? name : "", subscripts ? subscripts : "");
  if (!cell) return 0;
  std::string text = ElementText(bds, *cell);
  if (out && size > 0) lstrcpynA(out, text.c_str(), size);
  return text.size() + 1;
}

// Turns the element into a string whatever plain kind it had, and answers the text length plus 1.
// 0 means not found, refused, or no heap room; an empty text still answers 1.
uintptr_t SetElementText(BDS *bds, const char *name, const char *subscripts, const char *text) {
  ValueCell *cell = FindArrayElementByText(bds, name ? name : "", subscripts ? subscripts : "");
  if (!cell) return 0;
  // Arrays and VARIANTs are refused before anything is cleared, so a refused element keeps its
  // value.
  const char *refusal = (cell->flags & VAL_ARRAY) ? "Cannot reassign an array type"
                        : (cell->flags & VAL_VARIANT) ? "Cannot reassign a variant type" : nullptr;
  if (refusal) {
    MessageBoxCall(bds, bds->host.hwnd_owner, refusal, "DllServices Error", MB_SETFOREGROUND);
    return 0;
  }
  // The old value goes before the new text is made. If the heap copy then fails, the former value
  // is not restored.
  ClearValueCell(bds, cell, 0, CELL_RAW);
  InitValueCell(bds, cell, CELL_RAW, 0);
  size_t n = strlen(text ? text : "");
  uint32_t offset = HeapStringCopy(bds, text ? text : "", uint32_t(n));
  if (!offset) return 0;
  cell->text = offset;
  cell->flags = VAL_STRING;
  return n + 1;
}

// Request 50: the text of a variable holding a VARIANT.
uintptr_t VariantVariableText(BDS *bds, const char *name, char *out, int32_t mode, int32_t size) {
  // Answers a status, not a length: 0 done, 1 no name, 2 no such variable, 3 not a VARIANT, 4 no
  // output buffer, 5 value not convertible, 6 unknown mode. Mode 1 gives the value as text, mode 2
  // the name of its type.
  if (!name || !*name) return 1;
  int index = lookup_var(bds, name);
  if (index == kNoVar) return 2;
  ValueCell &cell = bds->vars.var_table[index].cell;
  if (!(cell.flags & VAL_VARIANT)) return 3;
  if (!out || size <= 0) return 4;
  // From here on a failure leaves the caller an empty text instead of old buffer contents.
  out[0] = 0;
  if (mode == 2) {
    // This local hides the parameter of the same name; the variable has already been looked up.
    char name[kVariantTypeTextSize];
    VariantTypeText(bds, cell.variant.vt, name);
    lstrcpynA(out, name, size);
    return 0;
  }
  if (mode != 1) return 6;
  // As in ElementText, the conversion works on a copy so that the variable keeps its type.
  ValueCell copy{};
  copy.flags = cell.flags & (VAL_VARIANT | VAL_COMOBJ);
  if (!CopyValueVariant(bds, cell.flags, &cell.variant, &copy.variant)) return 5;
  uintptr_t status = 5;
  if (VariantToScriptKind(bds, VAL_STRING, &copy) && (copy.flags & VAL_STRING) && copy.text) {
    lstrcpynA(out, reinterpret_cast<const char *>(HeapPtr(bds, copy.text)), size);
    status = 0;
  }
  ClearValueCell(bds, &copy, 0, CELL_RAW);
  return status;
}

// Requests 43 and 44: the buffer a variable names, or the handle given.
BinaryBuffer *BufferOf(BDS *bds, const char *name, const char *handle_text) {
  // With no variable name the second text argument is not text: its pointer value is the handle
  // number itself and must not be dereferenced.
  int32_t handle = name && *name ? BinaryBufferOfVar(bds, name) : int32_t(reinterpret_cast<uintptr_t>(handle_text));
  BinaryBuffer *b = BinarySlotOfHandle(bds, handle);
  return b && b->hmem ? b : nullptr;
}

// A 0 answer is ambiguous: no such buffer, an unknown selector, or a buffer whose end of data is
// really 0.
uintptr_t BufferWord(BDS *bds, const char *name, const char *handle_text, int32_t which) {
  BinaryBuffer *b = BufferOf(bds, name, handle_text);
  if (!b) return 0;
  switch (which) {
    case 1: return uintptr_t(b->hmem);
    case 2: return uint32_t(b->size);
    case 3: return uint32_t(b->eod);
    default: return 0;
  }
}

// Does two jobs: a value of -1 moves the end of data to offset, any other accepted value stores
// one byte there. Both answer the resulting end of data.
uintptr_t PokeBuffer(BDS *bds, const char *name, const char *handle_text, int32_t value, int32_t offset) {
  BinaryBuffer *b = BufferOf(bds, name, handle_text);
  if (!b) return 0;
  if (value == -1) {
    // The end of data is a count, so offset may equal the size here, while a byte store must stay
    // below it.
    if (offset < 0 || offset > b->size) return 0;
    b->eod = offset;
    return uint32_t(b->eod);
  }
  // Negative values are stored by their low eight bits, so -2 becomes 254. Because -1 is taken
  // above, the byte 255 has to be passed as 255.
  if (value < -256 || value > 255 || offset < 0 || offset >= b->size) return 0;
  b->data[offset] = uint8_t(value);
  // Writing beyond the data extends it: with the end at 4, a byte at offset 9 moves the end to 10,
  // and the bytes between keep what they held.
  if (b->eod < offset + 1) b->eod = offset + 1;
  return uint32_t(b->eod);
}

uintptr_t PlaceWindow(BDS *bds, const char *position, HWND window) {
  int32_t field[4];
  for (int i = 0; i < 4; ++i) {
    // Each call overwrites scratch.var_name, so the field is converted before the next one is cut.
    // A missing field arrives as an empty text.
    DelimitedField(bds, i + 1, position ? position : "", ",");
    // Keeps the low 16 bits with their sign, so 65535 is read as -1.
    field[i] = int16_t(StrToInt(bds->scratch.var_name));
  }
  // A minimized or maximized window is first brought back to normal, so that the placement is
  // applied to a window in its normal state.
  if (IsIconic(window) || IsZoomed(window)) ShowWindow(window, SW_SHOWNORMAL);
  FnWinPlace(bds, field[0], field[1], field[2], field[3], nullptr, window);
  return 1;
}

uintptr_t SaveWindowPosition(BDS *bds, const char *setting, HWND window) {
  ExprCell position{};
  InitValueCell(bds, &position.v, CELL_EXPR, 0);
  FnWinPosition(bds, &position, nullptr, window);
  // Points into the script heap, so the cell must not be cleared until the setting is written.
  // Null goes to the writer when no position text was produced.
  const char *text = (position.v.flags & VAL_STRING) && position.v.text
                         ? reinterpret_cast<const char *>(HeapPtr(bds, position.v.text))
                         : nullptr;
  RegSettingWriteStr(bds->host.host_text1, setting, text, bds->host.host_text2);
  ClearValueCell(bds, &position.v, 0, CELL_EXPR);
  return 1;
}

// Request 52: the call-stack text in a block the caller frees.
uintptr_t CallStackBlock(BDS *bds) {
  std::string text = CallStackText(bds, 0, 0);
  if (text.empty()) return 0;
  // The block is moveable, so the answer is a handle: the caller has to lock it to read the text
  // and then free it.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, text.size() + 1);
  char *to = block ? static_cast<char *>(GlobalLock(block)) : nullptr;
  if (!to) {
    // The block may exist without having been locked; it is released here because the caller gets
    // 0 and could not free it.
    if (block) GlobalFree(block);
    return 0;
  }
  memcpy(to, text.c_str(), text.size() + 1);
  GlobalUnlock(block);
  return uintptr_t(block);
}

// A token stores itself, its flags and the current window station; a null token undoes this.
// Replacing a token does not close the earlier one, whose handle goes back as the answer. On the
// null path the answered handle is already closed and merely tells that one was set.
uintptr_t LogonToken(BDS *bds, int32_t flags, HANDLE token) {
  uintptr_t old = uintptr_t(bds->host.logon_token);
  if (token) {
    bds->host.logon_token = token;
    bds->host.logon_flags = uint32_t(flags);
    // Records the station in use at this moment, so the call belongs before any switch to another
    // station.
    bds->host.saved_window_station = GetProcessWindowStation();
    return old;
  }
  if (bds->host.saved_window_station) SetProcessWindowStation(bds->host.saved_window_station);
  bds->host.saved_window_station = nullptr;
  if (bds->host.logon_token) CloseHandle(bds->host.logon_token);
  bds->host.logon_token = nullptr;
  return old;
}

uintptr_t EncodeInPlace(BDS *bds, char *text) {
  if (!text) return 1;
  // Decoding this form puts a blank in byte 0, and encoding expects to find it there. The message
  // is a notice; the text is encoded all the same.
  if (text[0] != ' ') ShowOrLogMessage(bds, GetFocus(), "Err: 9945", "IntErr", MB_SETFOREGROUND);
  EncodeForm3Text(reinterpret_cast<uint8_t *>(text));
  return 1;
}

// An owner of 0 means the lock is free, so callers need non-zero numbers. A second claim fails
// even for the present owner, and a release succeeds only with the number that claimed.
uintptr_t ClaimLock(BDS *bds, int32_t claim, uint32_t owner) {
  if (claim) {
    if (bds->ext.extender_lock_owner) return 0;
    bds->ext.extender_lock_owner = owner;
    return 1;
  }
  if (bds->ext.extender_lock_owner != owner) return 0;
  bds->ext.extender_lock_owner = 0;
  return 1;
}

// When there is nothing to copy the destination is left untouched, so the caller must look at the
// answer before reading it.
uintptr_t CopyIfNotEmpty(char *to, int32_t size, const char *from) {
  if (!to || size <= 0 || !from[0]) return 0;
  lstrcpynA(to, from, size);
  return 1;
}

uintptr_t RunRequest(ServiceFrame &frame, uint16_t request, const char *str1, const char *str2, int32_t num1,
                     int32_t num2) {
  BDS *bds = frame.bds();
  switch (request) {
    case SVC_ABOUT_TEXTS:
      CopyText(bds->scratch.host_about_title, kScratchSlot, str1);
      CopyText(bds->scratch.host_about_text, kScratchSlot, str2);
      return 1;
    case SVC_SET_VARIABLE: {
      // A variable bound to a binary buffer receives num2 bytes in that buffer and keeps its
      // handle; any other is set to the string, and num2 is ignored.
      int32_t handle = BinaryBufferOfVar(bds, str1 ? str1 : "");
      if (handle) return uintptr_t(BinaryBufferStore(bds, str2, num2, handle));
      SetVar(bds, str1 ? str1 : "", str2, 0, SETVAR_STRING);
      return 1;
    }
    case SVC_GET_VARIABLE:
      // Here str2 is the output buffer and num1 its size, hence the cast.
      return uintptr_t(GetVarAsString(bds, str1 ? str1 : "", const_cast<char *>(str2), num1));
    case SVC_HOOK_FLAGS: {
      uintptr_t old = bds->host.hook_flags;
      bds->host.hook_flags = uint8_t(num1);
      return old;
    }
    case SVC_FINAL_ERR: return bds->outcome.final_err;
    case SVC_FINAL_RESULT: return uint32_t(bds->outcome.final_result);
    case SVC_FINAL_OFFSET: return uint32_t(bds->outcome.final_offset);
    case SVC_STOP:
      // Sets flags and returns; the run is not ended inside this call.
      bds->error.cancel_flag = 1;
      bds->error.break_key_hit = 1;
      bds->error.cancel_notify = num1;
      return 1;
    case SVC_HOST_DIALOG: {
      uintptr_t old = bds->host.host_dialog_flag;
      bds->host.host_dialog_flag = uint32_t(num1);
      return old;
    }
    case SVC_DECODE_SCRIPT:
      return uintptr_t(DecodeScriptBuffer(bds, const_cast<char *>(str1), uint32_t(num2)));
    case SVC_PARSE_DATA:
      // The ANSI text wins when both are given; str2 is read as wide text although it is declared
      // as char.
      if (str1) return uintptr_t(FnParseData(bds, str1));
      if (str2) return uintptr_t(FnParseDataW(bds, reinterpret_cast<const wchar_t *>(str2)));
      return 0;
    case SVC_LEAVE_ERROR:
      // Goes through the frame because err is put back at the end of the call, and a plain
      // assignment would be lost.
      frame.LeavePending(uint16_t(num1));
      return 1;
    case SVC_TERMINATE_FLAGS: return bds->settings.terminate_flags;
    case SVC_MENU_ITEM:
      return uintptr_t(intptr_t(FindMenuItemByPath(bds, str1, reinterpret_cast<HMENU>(intptr_t(num2)))));
    case SVC_RUN_ASSOCIATION:
      return uintptr_t(RunByAssociation(bds, num1, str1, num2, 0));
    case SVC_SAVE_WINDOW_POSITION:
      return SaveWindowPosition(bds, str1, reinterpret_cast<HWND>(intptr_t(num1)));
    case SVC_PLACE_WINDOW:
      return PlaceWindow(bds, str1, reinterpret_cast<HWND>(intptr_t(num1)));
    case SVC_ACTIVATE_WINDOW:
      FnWinActivate(bds, str1 ? str1 : "");
      return 1;
    case SVC_HIDDEN_FILES: return SwitchField(bds->settings.show_hidden_files, num1);
    case SVC_ENCODE_SCRIPT: return EncodeInPlace(bds, const_cast<char *>(str1));
    // The sign is extended, so a delimiter above 127 comes back as a negative number.
    case SVC_FILE_DELIMITER: return uintptr_t(intptr_t(int8_t(bds->settings.file_delim)));
    case SVC_QUIET_MODE: {
      uintptr_t old = SwitchField(bds->quiet.quiet_mode, num1);
      // An absent or empty name keeps the present log name, so the mode can be switched on its
      // own.
      if (str1 && *str1) CopyText(bds->quiet.error_log_name, sizeof bds->quiet.error_log_name, str1);
      return old;
    }
    case SVC_ENABLE_BUILTINS: return EnableBuiltins(str1, str2, num1);
    case SVC_LAST_MESSAGE: {
      // Both copies are tried before the answers are joined; num1 is the size of each buffer, and
      // one copied text is enough for 1.
      uintptr_t a = CopyIfNotEmpty(const_cast<char *>(str1), num1, bds->quiet.msg_buf_text);
      uintptr_t b = CopyIfNotEmpty(const_cast<char *>(str2), num1, bds->quiet.msg_buf_caption);
      return a | b;
    }
    case SVC_STORE_BUFFER:
      // str2 carries the buffer handle as a number, and num2 is the length of the data at str1.
      return uintptr_t(BinaryBufferStore(bds, str1, int32_t(reinterpret_cast<uintptr_t>(str2)), num2));
    case SVC_VARIABLES:
      if (num1 == 1) return bds->vars.var_count;
      // Answers the address of the live entry, not a copy. The index has to be below the count
      // that num1 == 1 answers.
      if (num1 == 2) return uintptr_t(&bds->vars.var_table[uint16_t(num2)]);
      return 0;
    case SVC_HELP_LINK: {
      uintptr_t old = SwitchField(bds->error.error_help_link_on, num1);
      if (str1 && *str1) CopyText(bds->error.error_help_link, 256, str1);
      return old;
    }
    case SVC_ALIVE: return 1;
    case SVC_LOGON_TOKEN: return LogonToken(bds, num1, reinterpret_cast<HANDLE>(intptr_t(num2)));
    case SVC_UNCOMPRESS: return uintptr_t(intptr_t(UncompressBuffer(const_cast<char *>(str1), num1, num2)));
    case SVC_CANCEL_FLAG: return uint32_t(bds->error.cancel_flag);
    case SVC_INCLUDE_BITS: {
      uintptr_t old = bds->settings.include_bits;
      if (num1 >= 0 && num1 <= 3) bds->settings.include_bits = uint32_t(num1);
      return old;
    }
    case SVC_SCRIPT_PATH:
      CopyText(bds->run.script_path, sizeof bds->run.script_path, str1);
      return 1;
    case SVC_HEAP_ADDRESS: return num2 ? uintptr_t(bds->heap.heap_base + uint32_t(num2)) : 0;
    case SVC_HEAP_TEXT: {
      const char *text = str1 ? str1 : "";
      // The error state is kept across the copy, so a failed allocation shows as offset 0 and not
      // as an error.
      uint16_t err = bds->error.err;
      uint32_t offset = HeapStringCopy(bds, text, uint32_t(strlen(text)));
      bds->error.err = err;
      return offset;
    }
    case SVC_BUFFER_INFO: return BufferWord(bds, str1, str2, num1);
    case SVC_BUFFER_POKE: return PokeBuffer(bds, str1, str2, num1, num2);
    case SVC_ELEMENT_TEXT:
      // num2 holds the address of the output buffer, which must therefore fit in 32 bits.
      return ElementAsText(bds, str1, str2, num1, reinterpret_cast<char *>(intptr_t(num2)));
    case SVC_SET_ELEMENT:
      return SetElementText(bds, str1, str2, reinterpret_cast<const char *>(intptr_t(num2)));
    case SVC_ERROR_INFO:
      StoreErrorInfo(bds, str1 ? str1 : "");
      return 1;
    case SVC_OWNER_WINDOW: return uintptr_t(bds->host.hwnd_owner);
    case SVC_TERMINATE_TEXT: return CopyIfNotEmpty(const_cast<char *>(str1), num1, bds->host.terminate_text);
    case SVC_VARIANT_TEXT: return VariantVariableText(bds, str1, const_cast<char *>(str2), num1, num2);
    case SVC_CLAIM: return ClaimLock(bds, num1, uint32_t(num2));
    case SVC_CALL_STACK: return CallStackBlock(bds);
    // Tells whether num1 is a file handle this instance has open: the handle itself if so, 0 if
    // not.
    case SVC_OPEN_FILE: {
      for (const OpenFileSlot &slot : bds->res.open_files)
        if (slot.handle && uintptr_t(slot.handle) == uint32_t(num1)) return uint32_t(num1);
      return 0;
    }
    default:
      return 0;
  }
}

// The letters and digits of a menu text up to its accelerator (a TAB).
std::string MenuKey(const char *text, size_t limit) {
  // Blanks, ampersands and punctuation drop out, so "&Save As...\tCtrl+S" becomes "SaveAs". This
  // lets a path match however the menu text is decorated.
  std::string key;
  for (const char *p = text; *p && size_t(p - text) < limit; p = CharNextA(p)) {
    if (*p == '\t') break;
    // Both bytes of a double-byte character are kept together, as the second one alone could pass
    // for a letter or a sign.
    if (IsDBCSLeadByte(BYTE(*p)) && p[1]) {
      key.append(p, 2);
    } else if (IsCharAlphaNumericA(*p)) {
      key += *p;
    }
  }
  return key;
}

}  // namespace

// Leaves field n, counted from 1, in scratch.var_name: field 2 of "10,20,30" is "20". An empty
// delimiter means TAB. The text must not lie in that same buffer, which is emptied before reading.
void DelimitedField(BDS *bds, int n, const char *text, const char *delimiter) {
  char delim = delimiter && *delimiter ? *delimiter : '\t';
  char *out = bds->scratch.var_name;
  out[0] = 0;
  const char *p = text ? text : "";
  for (int field = 1; field < n; ++field) {
    p = strchr(p, delim);
    if (!p) return;
    ++p;
  }
  int k = 0;
  while (p[k] && p[k] != delim && k < kScratchSlot - 3) {
    out[k] = p[k];
    ++k;
  }
  out[k] = 0;
}

// Walks the menu depth first without recursion and answers the command id of the first leaf whose
// joined keys equal the key of path, ignoring case, or -1. "File Save As" becomes "FileSaveAs" and
// matches Save As in the File menu. Anything after a backslash in path is dropped.
int FindMenuItemByPath(BDS *, const char *path, HMENU menu) {
  if (!path || !menu) return -1;
  std::string raw(path, strnlen(path, kMenuTextMax));
  size_t slash = raw.find('\\');
  if (slash != std::string::npos) raw.resize(slash);
  std::string key = MenuKey(raw.c_str(), raw.size());
  struct Level {
    HMENU menu;
    int position, last;
  } levels[kMenuLevels];
  int depth = 0;
  levels[0] = {menu, 0, GetMenuItemCount(menu) - 1};
  while (depth >= 0) {
    Level &level = levels[depth];
    // This menu is done: go back to its parent and step past the submenu. An empty menu has last
    // at -1 and ends here at once.
    if (level.position > level.last) {
      if (--depth >= 0) ++levels[depth].position;
      continue;
    }
    HMENU sub = GetSubMenu(level.menu, level.position);
    if (sub) {
      if (depth + 1 < kMenuLevels) {
        levels[++depth] = {sub, 0, GetMenuItemCount(sub) - 1};
      } else {
        ++level.position;  // deeper menus are passed over
      }
      continue;
    }
    std::string text;
    // Joins the keys of all open levels, from the top menu down to this item.
    for (int i = 0; i <= depth; ++i) {
      char part[kMenuTextMax + 1] = "";
      GetMenuStringA(levels[i].menu, UINT(levels[i].position), part, sizeof part, MF_BYPOSITION);
      text += MenuKey(part, sizeof part);
    }
    // Separators give an empty text, which an empty key would otherwise match.
    if (!key.empty() && !lstrcmpiA(text.c_str(), key.c_str()))
      return int(GetMenuItemID(level.menu, level.position));
    ++level.position;
  }
  return -1;
}

// Answers 0 when the variable is unknown or holds no buffer. err is put back because callers
// merely ask and an unknown name is no error for them.
int32_t BinaryBufferOfVar(BDS *bds, const char *name) {
  uint16_t err = bds->error.err;
  int index = lookup_var(bds, name ? name : "");
  bds->error.err = err;
  if (index == kNoVar) return 0;
  const ValueCell &cell = bds->vars.var_table[index].cell;
  return (cell.flags & VAL_INT) && (cell.flags & VAL_BINBUF) ? cell.integer : 0;
}

// Answers 1 when all was stored, 0 when cut to the buffer size, -1 when there was no buffer or no
// data. Ten bytes for a buffer of 8 store 8 and answer 0. Missing data also empties the buffer.
int BinaryBufferStore(BDS *bds, const char *data, int32_t length, int32_t handle) {
  BinaryBuffer *b = BinarySlotOfHandle(bds, handle);
  if (!b || !b->hmem || !b->data) return -1;
  if (!data || length <= 0) {
    b->eod = 0;
    return -1;
  }
  int32_t n = length < b->size ? length : b->size;
  memcpy(b->data, data, size_t(n));
  b->eod = n;
  return n == length ? 1 : 0;
}

// Expands zlib data in place through a temporary block, since the output would overwrite input
// still to be read. Answers the expanded length, or -1 with the buffer unchanged.
extern "C" int32_t __cdecl UncompressBuffer(char *buffer, int32_t length, int32_t capacity) {
  if (!buffer || !buffer[0] || length <= 0 || capacity <= 0) return -1;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, SIZE_T(capacity));
  auto *out = block ? static_cast<Bytef *>(GlobalLock(block)) : nullptr;
  if (!out) {
    if (block) GlobalFree(block);
    return -1;
  }
  // Goes in as the room available and comes out as the number of bytes produced.
  uLongf made = uLongf(capacity);
  int status = uncompress(out, &made, reinterpret_cast<const Bytef *>(buffer), uLong(length));
  if (status == Z_OK) {
    memcpy(buffer, out, made);
    // The terminator follows the data, so the caller's buffer needs capacity + 1 bytes: with
    // capacity 100 and 100 bytes made, it lands at index 100.
    buffer[made] = 0;
  }
  GlobalUnlock(block);
  GlobalFree(block);
  return status == Z_OK ? int32_t(made) : -1;
}

extern "C" uintptr_t DLLServices(HGLOBAL bds_handle, uint16_t request, const char *str1, const char *str2,
                                 int32_t num1, int32_t num2) {
  ServiceFrame frame(bds_handle, true);
  if (!frame.bds()) return 0;
  BDS *bds = frame.bds();
  uintptr_t result = request > kLastRequest ? 0 : RunRequest(frame, request, str1, str2, num1, num2);
  // Read while the frame is still alive, before its destructor runs. An error raised by the
  // request overrides whatever answer it gave.
  if (bds->error.err) result = 0;
  return result;
}
