// Checks of an instance between two scripts: the string heap is sound
// (tests/support/heap_check.h), every string a variable or array element
// names is the payload of a used block and ends inside it, no two holders
// share a block, the run left the host's variable segment current and no
// function's segment behind, the record's counts and binary buffers are in
// range; and the count of used blocks that nothing names, which a leak
// makes grow.
#pragma once
#include <string>
#include "runner/host_records.h"

struct InstanceAudit {
  bool ok = true;
  std::string problem;      // the first fault found
  unsigned used_blocks = 0;
  unsigned free_blocks = 0;
  unsigned named_blocks = 0;    // used blocks a variable or an array element names
  unsigned unowned_blocks = 0;  // used blocks nothing names
  unsigned variables = 0;       // live entries of the host's table
  unsigned arrays = 0;          // distinct arrays those hold
  unsigned segments = 0;        // function segments still allocated
  unsigned buffers = 0;         // live binary buffers
  uint32_t heap_top = 0;
};

// Audits the instance; the processor must not be running a script.
InstanceAudit AuditInstance(const HostInstance &host);
