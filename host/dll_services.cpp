// DLLServices. Every call locks the record and the current variable table,
// and never leaves an error pending: err is saved on entry and put back.
#include "host/dll_services.h"
#include "engine/core/bds.h"

namespace {

constexpr uint16_t kLastRequest = 53;

void CopyText(char *to, size_t size, const char *from) { lstrcpynA(to, from ? from : "", int(size)); }

uintptr_t RunRequest(BDS *bds, uint16_t request, const char *str1, const char *str2, int32_t num1, int32_t) {
  switch (request) {
    case SVC_ABOUT_TEXTS:
      CopyText(bds->scratch.host_about_title, kScratchSlot, str1);
      CopyText(bds->scratch.host_about_text, kScratchSlot, str2);
      return 1;
    case SVC_HOOK_FLAGS: {
      uintptr_t old = bds->host.hook_flags;
      bds->host.hook_flags = uint8_t(num1);
      return old;
    }
    case SVC_FINAL_ERR:
      return bds->outcome.final_err;
    case SVC_FINAL_RESULT:
      return uint32_t(bds->outcome.final_result);
    case SVC_FINAL_OFFSET:
      return uint32_t(bds->outcome.final_offset);
    case SVC_QUIET_MODE: {
      uintptr_t old = bds->quiet.quiet_mode;
      if (num1 == 0 || num1 == 1) bds->quiet.quiet_mode = uint32_t(num1);
      if (str1 && *str1) CopyText(bds->quiet.error_log_name, sizeof bds->quiet.error_log_name, str1);
      return old;
    }
    case SVC_SCRIPT_PATH:
      CopyText(bds->run.script_path, sizeof bds->run.script_path, str1);
      return 1;
    default:
      return 0;
  }
}

}  // namespace

extern "C" uintptr_t DLLServices(HGLOBAL bds_handle, uint16_t request, const char *str1, const char *str2,
                                 int32_t num1, int32_t num2) {
  auto *bds = bds_handle ? static_cast<BDS *>(GlobalLock(bds_handle)) : nullptr;
  if (!bds) return 0;
  VarEntry *table = nullptr;
  if (bds->vars.var_table_mem) {
    table = static_cast<VarEntry *>(GlobalLock(bds->vars.var_table_mem));
    if (!table) {
      GlobalUnlock(bds_handle);
      return 0;
    }
  }
  VarEntry *saved_table = bds->vars.var_table;
  bds->vars.var_table = table;
  bds->heap.heap_base = bds->heap.heap_commit;
  uint16_t saved_err = bds->error.err;
  bds->error.err = 0;
  uintptr_t result = request > kLastRequest ? 0 : RunRequest(bds, request, str1, str2, num1, num2);
  if (bds->error.err) result = 0;
  bds->error.err = saved_err;
  bds->vars.var_table = saved_table;
  if (table) GlobalUnlock(bds->vars.var_table_mem);
  GlobalUnlock(bds_handle);
  return result;
}
