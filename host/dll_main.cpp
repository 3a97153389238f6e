// The DLL entry point: it only records the module instance.
#include "engine/core/process_state.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID) {
  g_module_instance = instance;
  return TRUE;
}
