// The operations the dispatchers call whose libraries are not built yet.
// Each list row is one operation in its calling form (the instance record
// first, then the parameters the dispatch tables pass); every one of them
// answers the single "not available" path, NotAvailable. A library that
// lands takes its rows out of its list, and the dispatcher that calls them
// includes the library's header instead.
#pragma once
#include <windows.h>
#include <oaidl.h>
#include <cstdint>
#include "engine/core/bds.h"

// Stores 3472 "Function not available in this product"; answers 0.
int NotAvailable(BDS *bds);
template <class T>
T NotAvailableAs(BDS *bds) {
  NotAvailable(bds);
  return T();
}

// Waiting for the engine's own parts still to come: the debug trace.
#define ZYL_PENDING_ENGINE(X) \

// Waiting for the array files and their CSV forms.
#define ZYL_PENDING_ARRAYS(X) \


// Waiting for the file-system library.
#define ZYL_PENDING_FILES(X) \


// Waiting for the system and window library.
#define ZYL_PENDING_SYSTEM(X) \

// Waiting for the COM automation layer.
#define ZYL_PENDING_COM(X) \

// Waiting for dialogs and the user interface.
#define ZYL_PENDING_DIALOGS(X) \

#define ZYL_PENDING_OPERATIONS(X) \
  ZYL_PENDING_ENGINE(X) \
  ZYL_PENDING_ARRAYS(X) \
  ZYL_PENDING_FILES(X) \
  ZYL_PENDING_SYSTEM(X) \
  ZYL_PENDING_COM(X) \
  ZYL_PENDING_DIALOGS(X)

#define ZYL_DECLARE_PENDING(ret, name, ...) ret name(BDS *, ##__VA_ARGS__);
ZYL_PENDING_OPERATIONS(ZYL_DECLARE_PENDING)
#undef ZYL_DECLARE_PENDING

// IsScriptEngineObject: whether the processor runs as the embedded script
// engine object, which this build never does.
inline int IsScriptEngineObject(BDS *) { return 0; }
