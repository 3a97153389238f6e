// The process environment, the section and key lists of INI files, and the
// version texts of the host and the processor.
#include <cstring>
#include "engine/core/host_call.h"
#include "engine/core/value_cell.h"
#include "engine/errors/message_ids.h"
#include "engine/errors/messages.h"
#include "lib/files/file_exist.h"
#include "lib/system/input_functions.h"
#include "lib/values/text_result.h"

namespace {

// Answers queries about the environment, INI files and versions, each function building its text
// in its own way before handing it to the result cell. FnEnvironment uses a fixed stack buffer,
// FnEnvItemize writes straight into memory from NewResultText, and FnIniItemize collects in a
// temporary global block. FnVersion either loads a message text or lets a host function fill the
// result.
constexpr int kNameMax = 2049;
constexpr int kValueRoom = 1281;       // values of up to 1280 characters
constexpr DWORD kIniBufferMin = 32000;
constexpr int kHostVersionFunction = 1001;
constexpr int kHostVersionArgs = 5;

const char kNone[] = "(NONE)";

}  // namespace

int FnEnvironment(BDS *bds, const char *name, ExprCell *result) {
  char key[kNameMax + 1];
  lstrcpynA(key, name ? name : "", sizeof key);
  char value[kValueRoom] = "";
  DWORD length = GetEnvironmentVariableA(key, value, sizeof value);
  // When the buffer is too small the API returns the needed size with the NUL: 1280 characters
  // return 1280 and fit, while 1281 return 1282 and fail the test.
  if (length == 0 || length >= sizeof value) {
    // unset, empty or too long: the upper-case name is asked once more
    CharUpperA(key);
    length = GetEnvironmentVariableA(key, value, sizeof value);
    if (length >= sizeof value) length = 0;  // a value beyond 1280 characters reads as empty
  }
  // After an oversized value the buffer's contents are undefined, so this NUL is what makes it
  // empty.
  value[length] = 0;
  return SetResultText(bds, result, value, length);
}

int FnEnvironSet(BDS *, const char *name, const char *value) {
  // A null value deletes the variable, so an empty text removes it.
  return SetEnvironmentVariableA(name ? name : "", value && *value ? value : nullptr) ? 1 : 0;
}

int FnEnvItemize(BDS *bds, ExprCell *result) {
  char *block = GetEnvironmentStringsA();
  if (!block) return SetResultText(bds, result, "", 0);
  // Stops at the last entry's NUL: "A=1", NUL, "B=2", NUL, NUL gives 7. Each NUL becomes a line
  // feed, so the output takes length + 1 = 8 characters.
  size_t length = 0;
  while (block[length] || block[length + 1]) ++length;
  if (!block[0]) length = 0;
  char *out = NewResultText<char>(bds, result, length + 1);
  if (!out) {
    FreeEnvironmentStringsA(block);
    return 0;
  }
  // every entry, "=" entries included, ends with a line feed
  size_t n = 0;
  for (const char *entry = block; *entry; entry += strlen(entry) + 1) {
    size_t size = strlen(entry);
    memcpy(out + n, entry, size);
    n += size;
    out[n++] = '\n';
  }
  out[n] = 0;
  FreeEnvironmentStringsA(block);
  return 1;
}

int FnIniItemize(BDS *bds, ExprCell *result, const char *section, const char *file) {
  bool win_ini = !file || !*file;
  DWORD size = kIniBufferMin;
  if (!win_ini) {
    FileSizeSlot slot{};
    int32_t file_size = FileSizeByFind(bds, file, &slot);
    // A list of names cannot outgrow its file, so the file's size suffices; a small or negative
    // size keeps the minimum.
    if (file_size > int32_t(size)) size = DWORD(file_size);
    bds->error.err = 0;  // a missing file lists nothing
  }
  // The two spare bytes hold the closing NULs written after the list.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size + 2);
  char *buffer = memory ? static_cast<char *>(GlobalLock(memory)) : nullptr;
  if (!buffer) {
    if (memory) GlobalFree(memory);
    bds->error.err = kMsgMemoryAllocationFailureOutMemoryStrings;
    return 0;
  }
  // A null section lists the section names; a named one lists its keys, since the key argument is
  // null.
  const char *wanted = section && *section ? section : nullptr;
  DWORD length = win_ini ? GetProfileStringA(wanted, nullptr, kNone, buffer, size)
                         : GetPrivateProfileStringA(wanted, nullptr, kNone, buffer, size, file);
  if (length == 0) length = lstrlenA(lstrcpyA(buffer, kNone));
  buffer[length] = buffer[length + 1] = 0;
  // NUL separators become TABs up to the list's end (a lone NUL ends it too)
  DWORD n = 0;
  // For "a", NUL, "b", NUL with length 4, the NUL at 1 becomes a TAB and the one at 3 ends the
  // loop, leaving n = 3 and no trailing TAB.
  while (n < length) {
    if (!buffer[n]) {
      if (!buffer[n + 1] || n + 1 >= length) break;
      buffer[n] = '\t';
    }
    ++n;
  }
  int ok = SetResultText(bds, result, buffer, n);
  GlobalUnlock(memory);
  GlobalFree(memory);
  return ok;
}

int FnVersion(BDS *bds, ExprCell *result, int dll) {
  if (dll) {
    char text[kScratchSlot] = "";
    LoadMyString(bds, nullptr, kMsgVersionText, text, sizeof text);
    return SetResultText(bds, result, text, strlen(text));
  }
  ArgFrame args;
  // Every cell is initialised up front because the clearing loop below visits them all, even when
  // an allocation fails halfway.
  for (auto &cell : args.arg) InitValueCell(bds, &cell.v, CELL_EXPR, 0);
  int ok = 1;
  // Arguments start at index 1, and each gets its own empty heap string; offset 0 signals a failed
  // allocation.
  for (int i = 1; i <= kHostVersionArgs && ok; ++i) {
    uint32_t offset = HeapStringCopy(bds, "", 0);
    if (!offset) {
      bds->error.err = kMsgMemoryAllocationFailureOutMemoryStrings;
      ok = 0;
      break;
    }
    args.arg[i].v.text = offset;
    args.arg[i].v.flags = VAL_STRING;
  }
  if (ok) ok = CallHostFunctionByNumber(bds, kHostVersionFunction, result, &args, kHostVersionArgs);
  for (auto &cell : args.arg) ClearValueCell(bds, &cell.v, 0, CELL_EXPR);
  // An error number left by the call counts as failure even if the call itself returned success.
  return ok && !bds->error.err;
}
