// The instances running on this thread; see running_instances.h.
#include "engine/core/running_instances.h"

namespace {
// Keeps a per-thread stack of running instances, linked through the scope objects themselves.
// Scopes must end in reverse order of creation, since each destructor restores the outer one.
thread_local RunningInstanceScope *g_innermost = nullptr;
}  // namespace

RunningInstanceScope::RunningInstanceScope(BDS *bds) : bds_(bds), outer_(g_innermost) { g_innermost = this; }

RunningInstanceScope::~RunningInstanceScope() { g_innermost = outer_; }

BDS *RunningInstance(HGLOBAL bds_handle) {
  if (!bds_handle) return nullptr;
  for (RunningInstanceScope *s = g_innermost; s; s = s->outer_)
    if (s->bds_->host.bds_handle == bds_handle) return s->bds_;
  return nullptr;
}
