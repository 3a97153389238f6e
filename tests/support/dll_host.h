// The host's side of the interface tests of zyl.dll: a started instance in
// quiet mode with an error log of its own, the record locked for a look,
// script blocks as a host hands them over, and the host table's variables.
#pragma once
#include <windows.h>
#include <cstdint>
#include <string>
#include "engine/core/bds.h"
#include "runner/host_records.h"

// The instance record, locked for the length of a scope.
struct Peek {
  HGLOBAL h;
  BDS *bds;
  explicit Peek(HGLOBAL handle) : h(handle), bds(static_cast<BDS *>(GlobalLock(handle))) {}
  ~Peek() { GlobalUnlock(h); }
  Peek(const Peek &) = delete;
  Peek &operator=(const Peek &) = delete;
};

// A moveable block with the bytes and two zero bytes after them, as a host
// passes a script.
HGLOBAL ScriptBlock(const std::string &bytes);

// A variable of the host's table: its integer or its text (wide text in UTF-8), "<other>" for
// another kind, "<none>" when there is no such variable.
std::string HostVar(const HostInstance &host, const char *name);

// A started host whose runs are in quiet mode, logging to a temporary file
// named by the tag and the process (the tests run in parallel).
struct DllHost {
  HostInstance host;
  std::string log;

  // Starts the instance and sets quiet mode; false with the reason in error.
  bool Start(const char *tag, std::string *error, const HostOptions &options = HostOptions());
  // Shuts the instance down and removes the log.
  void Stop();
  // Runs text through ProcessDaBatBuffer with the host's command procedure
  // and keyword table (the call must answer 1); answers the run's final
  // error.
  uint32_t Run(const std::string &text, HostCommandProc proc = nullptr, void *table = nullptr);
  std::string ReadLog() const;
};
