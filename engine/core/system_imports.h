// The system libraries the processor binds on first use: OLE and COM,
// the shell, multimedia, network enumeration and the certificate store.
// Most scripts never touch them, and loading them with the DLL would cost
// every run its start-up time; so their import slots (system_imports.S)
// start out pointing at a binder that loads the library, looks the entry
// up, stores it in the slot and goes on to it. After the first call an
// imported function costs what a load-time import costs.
#pragma once

// One function bound on first use; laid out by system_imports.S.
struct SystemImport {
  void **slot;             // the import slot every caller calls through
  const char *name;        // the function's exported name
  const char *library;     // the library that exports it
  void **library_handle;   // that library's module, once loaded
};
static_assert(sizeof(SystemImport) == 16, "the records are laid out in system_imports.S");

// Loads the import's library once, binds the slot and answers the entry.
// A library or entry the system lacks raises the loader's own exceptions
// (0xC06D007E, 0xC06D007F), as a load-time import would have failed.
extern "C" void *__stdcall ZylBindSystemImport(const SystemImport *import);
