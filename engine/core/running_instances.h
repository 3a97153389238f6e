// The instances that are running a script on the calling thread. Code that
// message pumps call back into (COM event sinks) may run script code only
// while its instance is in a run: only then is the instance's record locked
// where the run found it, with its variables and heap.
#pragma once
#include <windows.h>
#include "engine/core/bds.h"

// Marks bds as running on this thread for the scope's life.
class RunningInstanceScope {
 public:
  explicit RunningInstanceScope(BDS *bds);
  ~RunningInstanceScope();
  RunningInstanceScope(const RunningInstanceScope &) = delete;
  RunningInstanceScope &operator=(const RunningInstanceScope &) = delete;

 private:
  friend BDS *RunningInstance(HGLOBAL bds_handle);
  BDS *bds_;
  RunningInstanceScope *outer_;
};

// The record of the instance whose host handle is bds_handle when that
// instance runs a script on this thread now; else null.
BDS *RunningInstance(HGLOBAL bds_handle);
