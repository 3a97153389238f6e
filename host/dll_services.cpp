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
      uintptr_t old = bds->hook_flags;
      bds->hook_flags = uint8_t(num1);
      return old;
    }
    case SVC_FINAL_ERR:
      return bds->final_err;
    case SVC_FINAL_RESULT:
      return uint32_t(bds->final_result);
    case SVC_FINAL_OFFSET:
      return uint32_t(bds->final_offset);
    case SVC_QUIET_MODE: {
      uintptr_t old = bds->quiet_mode;
      if (num1 == 0 || num1 == 1) bds->quiet_mode = uint32_t(num1);
      if (str1 && *str1) CopyText(bds->error_log_name, sizeof bds->error_log_name, str1);
      return old;
    }
    case SVC_MESSAGE_TEXTS: {
      // The last text and caption quiet mode kept from a box, each copied
      // only when there is one; the caller gives two buffers of num1 bytes.
      bool copied = false;
      if (num1 > 0 && str1 && bds->msg_buf_text[0]) {
        CopyText(const_cast<char *>(str1), size_t(num1), bds->msg_buf_text);
        copied = true;
      }
      if (num1 > 0 && str2 && bds->msg_buf_caption[0]) {
        CopyText(const_cast<char *>(str2), size_t(num1), bds->msg_buf_caption);
        copied = true;
      }
      return copied;
    }
    case SVC_SCRIPT_PATH:
      CopyText(bds->script_path, sizeof bds->script_path, str1);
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
  if (bds->var_table_mem) {
    table = static_cast<VarEntry *>(GlobalLock(bds->var_table_mem));
    if (!table) {
      GlobalUnlock(bds_handle);
      return 0;
    }
  }
  VarEntry *saved_table = bds->var_table;
  bds->var_table = table;
  bds->heap_base = bds->heap_commit;
  uint16_t saved_err = bds->err;
  bds->err = 0;
  uintptr_t result = request > kLastRequest ? 0 : RunRequest(bds, request, str1, str2, num1, num2);
  if (bds->err) result = 0;
  bds->err = saved_err;
  bds->var_table = saved_table;
  if (table) GlobalUnlock(bds->var_table_mem);
  GlobalUnlock(bds_handle);
  return result;
}
