// DLLServices: the numbered services a host (and extenders) call on an
// instance between and during runs.
#pragma once
#include <windows.h>
#include <cstdint>

enum DllServiceRequest : uint16_t {
  SVC_ABOUT_TEXTS = 0,
  SVC_HOOK_FLAGS = 3,
  SVC_FINAL_ERR = 4,
  SVC_FINAL_RESULT = 5,
  SVC_FINAL_OFFSET = 6,
  SVC_QUIET_MODE = 23,
  SVC_MESSAGE_TEXTS = 25,
  SVC_SCRIPT_PATH = 40,
};

extern "C" uintptr_t DLLServices(HGLOBAL bds_handle, uint16_t request, const char *str1, const char *str2,
                                 int32_t num1, int32_t num2);
