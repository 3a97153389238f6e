// DlgPointLookup: window and dialog procedures find their instance through
// the owner window they were created for.
#include "engine/core/process_state.h"

BDS *DlgPointLookup(HWND window, uintptr_t request) {
  HWND owner = reinterpret_cast<HWND>(GetWindowLongPtrA(window, GWLP_HWNDPARENT));
  if (request == 1) return reinterpret_cast<BDS *>(1);
  if (request == 0 || request == 2) {
    if (owner) {
      for (auto &pair : g_dlg_points)
        if (pair.owner == owner) return pair.bds;
    }
    if (request == 0)
      MessageBoxA(GetFocus(), "DlgPointLookup Failure", "Internal Error", MB_OK | MB_SETFOREGROUND);
    return nullptr;
  }
  if (!owner) return nullptr;
  // The first pair that already belongs to this owner, else the first free one.
  DlgPointPair *free_pair = nullptr;
  for (auto &pair : g_dlg_points) {
    if (pair.owner == owner) {
      pair.bds = reinterpret_cast<BDS *>(request);
      return pair.bds;
    }
    if (!pair.owner && !free_pair) free_pair = &pair;
  }
  if (!free_pair) return nullptr;
  free_pair->owner = owner;
  free_pair->bds = reinterpret_cast<BDS *>(request);
  return free_pair->bds;
}
