// DLLServices: the numbered services a host (and extenders) call on an
// instance between and during runs, and the helpers only they use.
#pragma once
#include <windows.h>
#include <cstdint>
#include "engine/core/bds.h"

enum DllServiceRequest : uint16_t {
  SVC_ABOUT_TEXTS = 0,
  SVC_SET_VARIABLE = 1,
  SVC_GET_VARIABLE = 2,
  SVC_HOOK_FLAGS = 3,
  SVC_FINAL_ERR = 4,
  SVC_FINAL_RESULT = 5,
  SVC_FINAL_OFFSET = 6,
  SVC_STOP = 7,
  SVC_HOST_DIALOG = 8,
  SVC_DECODE_SCRIPT = 9,
  SVC_PARSE_DATA = 11,
  SVC_LEAVE_ERROR = 13,
  SVC_TERMINATE_FLAGS = 14,
  SVC_MENU_ITEM = 15,
  SVC_RUN_ASSOCIATION = 16,
  SVC_SAVE_WINDOW_POSITION = 17,
  SVC_PLACE_WINDOW = 18,
  SVC_ACTIVATE_WINDOW = 19,
  SVC_HIDDEN_FILES = 20,
  SVC_ENCODE_SCRIPT = 21,
  SVC_FILE_DELIMITER = 22,
  SVC_QUIET_MODE = 23,
  SVC_ENABLE_BUILTINS = 24,
  SVC_LAST_MESSAGE = 25,
  SVC_STORE_BUFFER = 28,
  SVC_VARIABLES = 29,
  SVC_HELP_LINK = 30,
  SVC_ALIVE = 31,
  SVC_LOGON_TOKEN = 32,
  SVC_UNCOMPRESS = 33,
  SVC_CANCEL_FLAG = 37,
  SVC_INCLUDE_BITS = 39,
  SVC_SCRIPT_PATH = 40,
  SVC_HEAP_ADDRESS = 41,
  SVC_HEAP_TEXT = 42,
  SVC_BUFFER_INFO = 43,
  SVC_BUFFER_POKE = 44,
  SVC_ELEMENT_TEXT = 45,
  SVC_SET_ELEMENT = 46,
  SVC_ERROR_INFO = 47,
  SVC_OWNER_WINDOW = 48,
  SVC_TERMINATE_TEXT = 49,
  SVC_VARIANT_TEXT = 50,
  SVC_CLAIM = 51,
  SVC_CALL_STACK = 52,
  SVC_OPEN_FILE = 53,
};

extern "C" {
uintptr_t DLLServices(HGLOBAL bds_handle, uint16_t request, const char *str1, const char *str2, int32_t num1,
                      int32_t num2);
// Inflates length bytes of zlib data at buffer in place (the buffer has room
// for capacity + 1 bytes); answers the inflated length, or -1.
int32_t __cdecl UncompressBuffer(char *buffer, int32_t length, int32_t capacity);
}

// Field n (from 1) of text split at the delimiter's first character (TAB
// when it is empty), into the scratch area's variable-name slot.
void DelimitedField(BDS *bds, int n, const char *text, const char *delimiter);
// The command id of the menu item a path of its texts names ("FileSaveAs"
// for Save As under File), or -1.
int FindMenuItemByPath(BDS *bds, const char *path, HMENU menu);
// The binary-buffer handle the variable holds, or 0.
int32_t BinaryBufferOfVar(BDS *bds, const char *name);
// Copies data into the buffer of handle: 1 all of it, 0 cut to the buffer,
// -1 for a bad handle or no data (the end of data then 0).
int BinaryBufferStore(BDS *bds, const char *data, int32_t length, int32_t handle);
