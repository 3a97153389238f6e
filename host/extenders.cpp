// Extender DLLs: loading, the function table, calls and shutdown.
#include "host/extenders.h"
#include <cstdio>
#include <cstring>
#include <string>
#include "dispatch/gateway.h"
#include "engine/core/number_text.h"
#include "engine/core/process_state.h"
#include "engine/core/value_cell.h"
#include "engine/debug/trace.h"
#include "engine/errors/extender_error.h"
#include "engine/errors/message_ids.h"
#include "engine/errors/messages.h"
#include "engine/lex/keyword_table.h"
#include "engine/lex/tokenizer.h"
#include "host/dll_services.h"
#include "host/extender_services.h"
#include "host/load_folders.h"

namespace {

// Loads extender DLLs into the slots of an instance, gathers their functions into one keyword
// table and calls them in the form their interface expects. An extender is queried for its version
// and interface, initialised, and then asked for its functions one at a time. A call goes from
// token id to table entry, from the entry's id to slot and function number, and its result comes
// back through an answer callback that finds its target in the services record. Slots, table and
// entry count live in bds->ext, so they belong to one instance. At shutdown the unload notice has
// to come before the release, which empties the slots.
constexpr int32_t kInitialise = -1, kEnumerate = -2, kUnload = -3;
constexpr int32_t kEnumerateV1 = 98, kUnloadV1 = 99;
constexpr uint16_t kReported = 9014;
constexpr int kNameField = 33;               // characters of an entry's name
constexpr int kWideNameBytes = 31;           // a wide name's ANSI form, with its terminator
constexpr uint64_t kFiveTexts = 0x11111;     // the argument code of every interface-1 function
constexpr int kMessageBufferChars = 256;
constexpr uint32_t kOutdatedVersion = 20033;

// The interface-1 function record.
#pragma pack(push, 2)
struct ExtenderFunctionInfoV1 {
  // Laid over the raw bytes an interface-1 extender writes, so field order, widths and packing are
  // fixed by the DLLs and may not be changed.
  int16_t number;
  int16_t kind;
  uint16_t counts;   // required in the low byte, optional in the high byte
  uint16_t unused;
  uint16_t name_len;
  char name[kNameField + 1];
};
#pragma pack(pop)
static_assert(offsetof(ExtenderFunctionInfoV1, name_len) == 8 && offsetof(ExtenderFunctionInfoV1, name) == 10,
              "interface-1 function record");

// An entry point in the calling form it is called with.
template <typename Entry>
Entry EntryAs(FARPROC address) {
  // The chosen type decides how many arguments are pushed. The callee removes them under WINAPI,
  // so a type that does not fit the export would unbalance the stack.
  return reinterpret_cast<Entry>(reinterpret_cast<void *>(address));
}

// The number after the @ is the size of the arguments in bytes: Extender1Entry has 12 of 4 bytes,
// so 48, and Extender2Entry has 10, so 40. Of the wide interfaces only 5 is known here, that is
// 100005; any other number gives null, which AddExtender reports as an unsupported version.
const char *EntryName(uint32_t interface_version) {
  if (interface_version == 1) return "_ZYLExtender@48";
  if (interface_version >= 2 && interface_version <= 5) return "_ZYLExtender2@40";
  if (interface_version == kWideInterfaceBase + 5) return "_ZYLExtender2W@40";
  return nullptr;
}

// Answers null for an empty slot as well as for a missing export, so a caller needs one test. The
// slot's interface_version must be set before this can find anything.
FARPROC EntryOf(const ExtenderSlot &slot) {
  const char *name = EntryName(slot.interface_version);
  return name && slot.module ? GetProcAddress(slot.module, name) : nullptr;
}

// Which text a record of interface 5 and up carries for an argument with
// both forms, by the argument's code.
TextForm TextFormByCode(int code, int wide) {
  // The last two conditional cases differ from plain wide: one follows the platform alone, the
  // other needs the wide flag and NT together. With wide set on a platform that is not NT,
  // ARG_TEXT_BY_FLAG gives UTF-16 but ARG_TEXT_BY_BOTH gives ANSI.
  switch (code) {
    case ARG_AS_IS: case ARG_WIDE: return TEXT_UTF16;
    case ARG_TEXT: return TEXT_ANSI;
    case ARG_TEXT_BY_FLAG: return wide ? TEXT_UTF16 : TEXT_ANSI;
    case ARG_TEXT_BY_NT: return g_platform.nt ? TEXT_UTF16 : TEXT_ANSI;
    case ARG_TEXT_BY_BOTH: return wide && g_platform.nt ? TEXT_UTF16 : TEXT_ANSI;
    default: return TEXT_NONE;
  }
}

// Sets err and answers 0, the failure value of the functions here, so that a caller can fail in
// one return statement.
int Fail(BDS *bds, uint16_t err) {
  bds->error.err = err;
  return 0;
}

std::string MessageText(BDS *bds, int number) {
  char text[kScratchSlot];
  LoadMyString(bds, nullptr, number, text, sizeof text);
  return text;
}

void ShowLoadBox(BDS *bds, HWND owner, const std::string &text) {
  ShowOrLogMessage(bds, owner, text.c_str(), MessageText(bds, kMsgZYLExtenderLoadError).c_str(),
                   MB_SETFOREGROUND | MB_ICONWARNING);
}

void ShowInternalBox(BDS *bds, int number) {
  ShowOrLogMessage(bds, bds->host.hwnd_owner, MessageText(bds, number).c_str(), MessageText(bds, kMsgInternalError).c_str(),
                   MB_SETFOREGROUND | MB_ICONWARNING);
}

// A colon counts too, so a drive-relative name such as "c:x.dll" is not searched for.
bool HasFolder(const char *name) { return strchr(name, '\\') || strchr(name, '/') || strchr(name, ':'); }

// Where a bare extender name is looked for: the script's folder, the host's
// folder and the system folder, never the current folder. A name with a
// folder is used as it is given. Answers false when no such file is found.
bool LocateExtender(BDS *bds, const char *name, std::string *path) {
  // The existence of such a file is not tested here; a missing one shows up when the load fails,
  // and LoadFailure then sorts it out.
  if (HasFolder(name)) {
    *path = name;
    return true;
  }
  return FindInLoadFolders(bds, name, path);
}

// The file version's first number, 0 when the file has none.
uint32_t FileVersionMajor(HMODULE module) {
  char path[MAX_PATH];
  if (!GetModuleFileNameA(module, path, MAX_PATH)) return 0;
  DWORD ignored = 0, size = GetFileVersionInfoSizeA(path, &ignored);
  if (!size) return 0;
  std::string data(size, '\0');
  if (!GetFileVersionInfoA(path, 0, size, &data[0])) return 0;
  VS_FIXEDFILEINFO *fixed = nullptr;
  UINT length = 0;
  // The root block is not a copy: fixed points into data and may be used only while data lives.
  if (!VerQueryValueA(&data[0], "\\", reinterpret_cast<void **>(&fixed), &length) || !fixed) return 0;
  // The high word of the upper half is the first of the four version numbers: 0x00050002 stands
  // for 5.2 and gives 5.
  return HIWORD(fixed->dwFileVersionMS);
}

std::string BaseNameOf(const char *path) {
  std::string name = path + FolderOf(path).size();
  // Only the last extension is cut, so "a.b.dll" gives "a.b".
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// Interface-1 DLLs are also known by string resource 1000, which still works when the file was
// renamed. Two base names are refused at any version, the third only below kOutdatedVersion: 20032
// is refused and 20033 passes. A file without version information counts as 0 and is refused under
// that third name.
bool IsOutdated(HMODULE module, uint32_t interface_version, const std::string &base) {
  if (interface_version == 1) {
    char text[100] = "";
    if (LoadStringA(module, 1000, text, sizeof text) && !lstrcmpiA(text, "ZYL ODBC Extender")) return true;
  }
  if (!lstrcmpiA(base.c_str(), "nolvar3a") || !lstrcmpiA(base.c_str(), "pimtor3b")) return true;
  return !lstrcmpiA(base.c_str(), "pimtor3c") && FileVersionMajor(module) < kOutdatedVersion;
}

// The load failure as AddExtender reports it.
int LoadFailure(BDS *bds, const std::string &path, DWORD code) {
  // Windows gives the same codes when the DLL itself is missing and when one it depends on is
  // missing. The file test tells them apart: a missing DLL only sets err, while a DLL that is
  // there also brings up a box, since err alone would not point to its dependencies.
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_MOD_NOT_FOUND || code == 1157) {
    if (!FileIsThere(path.c_str())) return Fail(bds, kMsgAddExtenderExtenderDLLNotFound);
    ShowLoadBox(bds, bds->host.hwnd_owner, MessageText(bds, kMsgExtenderDllOrItsDllsMissing));
    return Fail(bds, kMsgAddExtenderExtenderDLLLoadFailed);
  }
  std::string text;
  switch (code) {
    case ERROR_GEN_FAILURE: text = MessageText(bds, kMsgExtenderLoadDeviceFailure); break;
    case ERROR_PROC_NOT_FOUND: text = MessageText(bds, kMsgExtenderLoadProcedureMissing); break;
    case ERROR_BAD_EXE_FORMAT: text = MessageText(bds, kMsgExtenderNotAWindowsDll); break;
    case ERROR_DLL_INIT_FAILED: text = MessageText(bds, kMsgExtenderDllInitFailed); break;
    // Codes without a text of their own are shown by number, so the user still has something to
    // look up.
    default: text = MessageText(bds, kMsgWindowsAPIErrorCode) + " " + std::to_string(code); break;
  }
  ShowLoadBox(bds, bds->host.hwnd_owner, text);
  return Fail(bds, kMsgAddExtenderExtenderDLLLoadFailed);
}

// Makes the table on first use and answers null when memory fails; the next call then tries again.
// GMEM_FIXED makes the handle the address itself, which is why it can be cast without a lock.
KeywordEntry *ExtenderTableOf(BDS *bds) {
  if (!bds->ext.extender_keyword_table) {
    // The table belongs to the instance, so two instances of one process
    // keep their extenders' functions apart.
    bds->ext.extender_keyword_table = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, kExtenderTableEntries * sizeof(KeywordEntry));
    bds->ext.nNextExtEntry = 0;
  }
  return static_cast<KeywordEntry *>(bds->ext.extender_keyword_table);
}

// Copies a name into an entry's field, cut to the field.
void CopyEntryName(KeywordEntry *entry, const char *name) {
  // The source need not be terminated within the field; at most 33 bytes are read and the
  // terminator is added here.
  size_t n = strnlen(name, kNameField);
  memcpy(entry->name, name, n);
  entry->name[n] = 0;
  entry->name_len = uint16_t(n);
}

// Asks the extender for its functions one by one; answers the last answer
// that ended the walk.
int32_t EnumerateFunctions(BDS *bds, int slot_index, ExtenderServices *services) {
  ExtenderSlot &slot = bds->ext.extender_slots[slot_index];
  KeywordEntry *table = ExtenderTableOf(bds);
  if (!table) return 0;
  FARPROC entry = EntryOf(slot);
  int32_t answer = 1;
  // The index starts at 0 for each extender, while nNextExtEntry runs on across all of them. When
  // the table fills up first, the walk ends with the answer still 1, which the caller does not
  // treat as an error.
  for (int32_t index = 0; bds->ext.nNextExtEntry < uint32_t(kExtenderTableEntries); ++index) {
    // Room for a wide name of the full length after the record's fields.
    alignas(8) uint8_t info[256] = {};
    if (slot.interface_version == 1) {
      // The addresses travel as 32-bit words, which hold a whole pointer only in a 32-bit process.
      uint32_t words[7] = {1003, 1003, 24, uint32_t(reinterpret_cast<uintptr_t>(&DLLServices)),
                           uint32_t(reinterpret_cast<uintptr_t>(bds->host.bds_handle)),
                           uint32_t(reinterpret_cast<uintptr_t>(bds->host.logon_token)),
                           uint32_t(reinterpret_cast<uintptr_t>(bds->host.hwnd_host))};
      // Interface 1 has no parameters for a record or an index, so they and the words take the
      // places of the five texts, cast to char pointers. The fourth text points one word into the
      // same array.
      answer = EntryAs<Extender1Entry>(entry)(
          bds->host.hwnd_owner, bds->host.host_module, kExtenderTag, kEnumerateV1, nullptr, nullptr, &slot.data,
          reinterpret_cast<const char *>(info), reinterpret_cast<const char *>(intptr_t(index)),
          reinterpret_cast<const char *>(words), reinterpret_cast<const char *>(&words[1]), "");
    } else {
      answer = EntryAs<Extender2Entry>(entry)(bds->host.hwnd_owner, bds->host.host_module, kExtenderTag, kEnumerate,
                                                       nullptr, services, &slot.data, info, index, nullptr);
    }
    // Any answer but 1 ends the walk, and the entries stored so far stay. Only -1 makes
    // AddExtender fail.
    if (answer != 1) break;
    KeywordEntry &out = table[bds->ext.nNextExtEntry];
    memset(&out, 0, sizeof out);
    if (slot.interface_version == 1) {
      const auto &v1 = *reinterpret_cast<const ExtenderFunctionInfoV1 *>(info);
      // Packs slot and function number into one id: function 45 of slot 2 becomes 30045.
      // CallExtenderFunction takes it apart again by division and remainder, so numbers must stay
      // within 0 to 9999 or they would reach into another slot's range.
      out.id = (slot_index + 1) * 10000 + v1.number;
      out.kind = v1.kind;
      out.argcode = kFiveTexts;
      // Example: counts of 0x0102 means two required arguments and one optional.
      out.counts.required = uint8_t(v1.counts & 0xFF);
      out.counts.optional = uint8_t(v1.counts >> 8);
      char name[kNameField + 1];
      // The name is taken up to its terminator and name_len is not consulted; the forced zero
      // covers a name that fills the whole field.
      memcpy(name, v1.name, kNameField);
      name[kNameField] = 0;
      CopyEntryName(&out, name);
    } else {
      const auto &given = *reinterpret_cast<const KeywordEntry *>(info);
      out.id = (slot_index + 1) * 10000 + given.id;
      out.kind = given.kind;
      out.argcode = given.argcode;
      out.value = given.value;
      char name[kNameField + 1];
      if (slot.interface_version == kWideInterfaceBase + 5) {
        // The UTF-16 name, converted into at most 30 bytes and a terminator.
        char converted[128] = "";
        WideCharToMultiByte(bds->settings.code_page, 0, reinterpret_cast<const wchar_t *>(info + 22), -1, converted,
                            sizeof converted - 1, nullptr, nullptr);
        int n = 0;
        // Steps by whole characters so that a double-byte character is never cut in half. With 29
        // bytes taken and a lead byte next, 29 + 2 exceeds 30, so the name ends at 29 bytes.
        while (converted[n] && n < kWideNameBytes - 1) {
          int step = IsDBCSLeadByteEx(bds->settings.code_page, BYTE(converted[n])) ? 2 : 1;
          if (n + step > kWideNameBytes - 1) break;
          n += step;
        }
        memcpy(name, converted, size_t(n));
        name[n] = 0;
      } else {
        memcpy(name, given.name, kNameField);
        name[kNameField] = 0;
      }
      CopyEntryName(&out, name);
    }
    // Counted only once the entry is complete. An entry's position plus the id base is the token
    // id it is called by, so entries must not be moved afterwards.
    ++bds->ext.nNextExtEntry;
  }
  return answer;
}

// The message an extender wrote into its initialisation buffer.
std::string InitMessage(BDS *bds, const void *buffer, bool wide) {
  // Reads at most 255 characters, so a buffer filled to the end without a terminator is still
  // bounded. The wide branch relies on the terminator, and its target is twice as large because a
  // character may take two bytes in a double-byte code page.
  if (!wide) return std::string(static_cast<const char *>(buffer), strnlen(static_cast<const char *>(buffer), kMessageBufferChars - 1));
  char text[kMessageBufferChars * 2] = "";
  WideCharToMultiByte(bds->settings.code_page, 0, static_cast<const wchar_t *>(buffer), -1, text, sizeof text - 1, nullptr,
                      nullptr);
  return text;
}

// The owner window may already be gone at shutdown; the focus window takes its place, and that may
// be null.
HWND UnloadOwner(BDS *bds) { return IsWindow(bds->host.hwnd_owner) ? bds->host.hwnd_owner : GetFocus(); }

}  // namespace

// The limits are tested before the DLL is loaded, so a full table or slot list costs no load.
// Adding an extender that is loaded already succeeds and changes nothing.
int FnAddExtender(BDS *bds, const char *file, int32_t required, const char *, int) {
  if (bds->ext.extender_count >= uint32_t(kExtenderSlots)) return Fail(bds, kMsgAddExtenderTooManyExtendersAdded);
  if (bds->ext.nNextExtEntry >= uint32_t(kExtenderTableEntries)) return Fail(bds, kMsgAddExtenderExtenderTableFull);
  std::string path;
  if (!file || !*file || !LocateExtender(bds, file, &path)) return Fail(bds, kMsgAddExtenderExtenderDLLNotFound);
  // The error mode holds for the whole process, so it is put back at once. The load's error code
  // is fetched first because the restoring call could overwrite it.
  UINT old_mode = SetErrorMode(SEM_NOOPENFILEERRORBOX);
  // With the altered search path, Windows looks for the DLLs this one needs in its own folder
  // instead of the program's folder.
  HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  DWORD code = module ? 0 : GetLastError();
  SetErrorMode(old_mode);
  if (!module) return LoadFailure(bds, path, code);
  char loaded[MAX_PATH];
  if (GetModuleFileNameA(module, loaded, MAX_PATH)) TraceExtenderLoaded(bds, loaded);

  // These values stand for a DLL that exports neither query function: interface 1 and version 0,
  // so any required version above 0 refuses it.
  uint32_t version = 0, interface_version = 1;
  int32_t choices[5] = {1, 2, 3, 4, 5};
  // The wide query is tried first, so a DLL exporting both is used through its wide interface. The
  // base added to its answer keeps the two families apart: 5 becomes 100005.
  if (auto query_w = EntryAs<ExtenderQueryEntry>(GetProcAddress(module, "_ZYLExtenderQueryW@12"))) {
    wchar_t text[2049] = {};
    version = uint32_t(query_w(1, text, 2049));
    interface_version = uint32_t(query_w(2, choices, 5)) + kWideInterfaceBase;
  } else if (auto query = EntryAs<ExtenderQueryEntry>(GetProcAddress(module, "_ZYLExtenderQuery@12"))) {
    char text[2049] = {};
    version = uint32_t(query(1, text, 2049));
    interface_version = uint32_t(query(2, choices, 5));
  }
  // Gives back the load made above and fails. Fit for use only until the module is entered in a
  // slot, which then owns that load.
  auto refuse = [&](uint16_t err) {
    FreeLibrary(module);
    return Fail(bds, err);
  };
  if (int32_t(version) < required) return refuse(kMsgAddExtenderExtenderVersionLowerThanSpecified);
  if (IsOutdated(module, interface_version, BaseNameOf(path.c_str())))
    return refuse(kMsgAddExtenderExtenderVersionOutdatedNeedNewer);
  const char *entry_name = EntryName(interface_version);
  if (!entry_name) return refuse(kMsgAddExtenderUnsupportedExtenderVersion);
  FARPROC entry = GetProcAddress(module, entry_name);
  if (!entry) return refuse(kMsgAddExtenderNotValidExtender);

  int slot_index = -1;
  // Loading a DLL twice gives the same module handle, so equal handles mean the same extender. The
  // scan goes on past the first free slot, since the duplicate may sit behind it.
  for (int i = 0; i < kExtenderSlots; ++i) {
    if (bds->ext.extender_slots[i].module == module) {
      FreeLibrary(module);  // the extra load; the extender is loaded already
      return 1;
    }
    if (slot_index < 0 && !bds->ext.extender_slots[i].module) slot_index = i;
  }
  if (slot_index < 0) return refuse(kMsgAddExtenderTooManyExtendersAdded);
  ExtenderSlot &slot = bds->ext.extender_slots[slot_index];
  // Clears what a failed attempt may have left, above all data, whose address is handed to the
  // extender on every call so that it can keep its own state there.
  slot = ExtenderSlot{};
  slot.interface_version = interface_version;

  ExtenderServices services;
  FillExtenderServices(bds, &services, nullptr);
  if (interface_version >= 2) {
    const bool wide = interface_version > kWideInterfaceBase;
    // Room for 256 characters in either form, aligned for UTF-16. Zeroed, so an extender that
    // writes nothing leaves an empty message and no box appears.
    alignas(4) uint8_t message[kMessageBufferChars * sizeof(wchar_t)] = {};
    int32_t answer = EntryAs<Extender2Entry>(entry)(bds->host.hwnd_owner, bds->host.host_module, kExtenderTag,
                                                             kInitialise, nullptr, &services, &slot.data, message,
                                                             kMessageBufferChars, nullptr);
    // Zero and above mean success. The message lies in this function's own buffer, so it can still
    // be read after the DLL is freed.
    if (answer < 0) {
      slot = ExtenderSlot{};
      FreeLibrary(module);
      std::string text = InitMessage(bds, message, wide);
      if (!text.empty()) ShowLoadBox(bds, GetFocus(), text);
      return Fail(bds, kMsgAddExtenderExtenderDetectsErrorWillNot);
    }
  }
  // The slot counts as taken only from here on; until now a failure could leave it empty.
  // EnumerateFunctions needs the module set, because it finds the entry point through the slot.
  slot.module = module;
  ++bds->ext.extender_count;
  // On -1 the slot stays taken and the DLL loaded, so the entries already added still have their
  // extender behind them; FreeExtenders releases it.
  if (EnumerateFunctions(bds, slot_index, &services) == -1)
    return Fail(bds, kMsgAddExtenderExtenderDetectsErrorWillNot);
  return 1;
}

int CallExtenderFunction(BDS *bds, int id, ExprCell *result, ArgFrame *frame, int count) {
  auto *table = static_cast<KeywordEntry *>(bds->ext.extender_keyword_table);
  int position = id - kExtenderIdBase;
  // The bound is the number of entries in use, not the table size, so an id behind the last added
  // function is refused too.
  if (!table || position < 0 || uint32_t(position) >= bds->ext.nNextExtEntry)
    return Fail(bds, kMsgInternalError3046FunctionNotDefined);
  const KeywordEntry &function = table[position];
  // Undoes the packing of EnumerateFunctions: 30045 gives slot 30045 / 10000 - 1 = 2 and function
  // 45.
  int slot_index = function.id / 10000 - 1;
  int32_t number = function.id % 10000;
  if (slot_index < 0 || slot_index >= kExtenderSlots || !bds->ext.extender_slots[slot_index].module)
    return Fail(bds, kMsgInternalError3046FunctionNotDefined);
  ExtenderSlot &slot = bds->ext.extender_slots[slot_index];
  FARPROC entry = EntryOf(slot);
  if (!entry) {
    ShowInternalBox(bds, kMsgCouldNotAccessExtenderEntry0x03);
    // The box has already told the user, so err gets the code for a reported error.
    return Fail(bds, kReported);
  }
  ExtenderServices services;
  FillExtenderServices(bds, &services, result);
  // A text left from an earlier call would otherwise pass for this call's error.
  bds->error.err_text[0] = 0;
  int32_t answer;
  if (slot.interface_version == 1) {
    // Arguments that were not given stay null, while an empty string is passed as "", so the
    // extender can tell the two apart. Argument k lies in frame cell k + 1.
    const char *texts[5] = {};
    for (int k = 0; k < 5 && k < count; ++k) {
      ValueCell &cell = frame->arg[k + 1].v;
      // Interface 1 takes nothing but texts, so numbers are converted in place, in the frame cell
      // itself.
      if (!(cell.flags & VAL_STRING) && !CellToString(bds, &cell)) return Fail(bds, kMsgVariableCouldNotConvertedString);
      texts[k] = cell.text ? reinterpret_cast<const char *>(bds->heap.heap_base + cell.text) : "";
    }
    answer = EntryAs<Extender1Entry>(entry)(bds->host.hwnd_owner, bds->host.host_module, kExtenderTag, number,
                                                     reinterpret_cast<void *>(&ExtenderAnswerV1), &services,
                                                     &slot.data, texts[0], texts[1], texts[2], texts[3], texts[4]);
  } else {
    int wide = ComputeWideFlag(frame, count, function.argcode);
    // Wide interface numbers lie above 100000 and would mean nothing as a record layout; they use
    // that of interface 5.
    int record_interface = slot.interface_version > kWideInterfaceBase ? 5 : int(slot.interface_version);
    ExtenderArgRecord records[16];
    TextForm both[16];
    for (int k = 0; k < 16; ++k) both[k] = TextFormByCode(ArgCodeOf(function.argcode, k + 1), wide);
    if (!FillArgRecords(bds, frame, count, both, record_interface, records)) return 0;
    // Interfaces 2 and 3 take the older record and work on copies of arrays. What the extender
    // changed must be brought back before the copies are freed, and the copies are freed on the
    // failure path as well.
    if (slot.interface_version <= 3) {
      ExtenderArgRecordV2 v2[16], empty{};
      ExtenderCallCopies copies;
      if (!ArgsToExtenderRecords(bds, records, count, v2, &copies)) {
        FreeExtenderArrayCopies(bds, &copies);
        return 0;
      }
      answer = EntryAs<Extender2Entry>(entry)(bds->host.hwnd_owner, bds->host.host_module, kExtenderTag, number,
                                                       reinterpret_cast<void *>(&ExtenderAnswerArray), &services,
                                                       &slot.data, v2, count, &empty);
      ArrayBackFromExtender(bds, records, count, v2, copies);
      FreeExtenderArrayCopies(bds, &copies);
    } else {
      // Interfaces 4 and up take the records directly. The variant arguments prepared here are
      // released after the call, whatever it answered.
      if (!VariantArgsToExtender(bds, records, count)) return 0;
      ExtenderArgRecord empty;
      memset(&empty, 0, sizeof empty);
      answer = EntryAs<Extender2Entry>(entry)(bds->host.hwnd_owner, bds->host.host_module, kExtenderTag, number,
                                                       reinterpret_cast<void *>(&ViperAnswer), &services,
                                                       &slot.data, records, count, &empty);
      FreeExtenderVariantArgs(records, count);
    }
  }
  // Zero and above is success; a negative answer is handed on as it is, so the report can depend
  // on its value.
  if (answer >= 0) return 1;
  return ReportExtenderFailure(bds, answer);
}

// Only gives notice: the modules stay loaded and the slots filled, as FreeExtenders still needs
// them.
void NotifyExtendersUnload(BDS *bds) {
  if (!bds->ext.extender_count) return;
  for (int i = 0; i < kExtenderSlots; ++i) {
    ExtenderSlot &slot = bds->ext.extender_slots[i];
    if (!slot.module) continue;
    FARPROC entry = EntryOf(slot);
    if (!entry) {
      ShowInternalBox(bds, kMsgCouldNotAccessExtenderEntry0x02);
      return;
    }
    if (slot.interface_version == 1) {
      EntryAs<Extender1Entry>(entry)(UnloadOwner(bds), bds->host.host_module, kExtenderTag, kUnloadV1, nullptr,
                                              nullptr, &slot.data, "", "", "", "", "");
    } else {
      // Interface 2 and up gets its services even now, with no result to answer into, so it can
      // still call back while cleaning up.
      ExtenderServices services;
      FillExtenderServices(bds, &services, nullptr);
      EntryAs<Extender2Entry>(entry)(UnloadOwner(bds), bds->host.host_module, kExtenderTag, kUnload, nullptr,
                                              &services, &slot.data, nullptr, 0, nullptr);
    }
  }
}

// Works without any extender loaded, and a second call finds nothing left to free. Clearing the
// table pointer lets a later AddExtender build a new table.
void FreeExtenders(BDS *bds) {
  for (ExtenderSlot &slot : bds->ext.extender_slots) {
    if (slot.module) FreeLibrary(slot.module);
    slot = ExtenderSlot{};
  }
  bds->ext.extender_count = 0;
  if (bds->ext.extender_keyword_table) GlobalFree(bds->ext.extender_keyword_table);
  bds->ext.extender_keyword_table = nullptr;
  bds->ext.nNextExtEntry = 0;
}

void RegisterExtenderServices() {
  // Only the addresses of the services are filled in; bds and result stay null, as they belong to
  // a single call.
  ExtenderServices addresses{};
  addresses.dll_services = reinterpret_cast<void *>(&DLLServices);
  addresses.var_handler = reinterpret_cast<void *>(&DllVarHandler);
  addresses.arr_handler = reinterpret_cast<void *>(&DllArrHandler);
  addresses.array_services = reinterpret_cast<void *>(&DllArrayServices);
  addresses.store_error_info = reinterpret_cast<void *>(&DllStoreErrorInfo);
  addresses.binary_services = reinterpret_cast<void *>(&DllBinaryServices);
  addresses.var_handler_w = reinterpret_cast<void *>(&DllVarHandlerW);
  addresses.array_strings_to_ansi = reinterpret_cast<void *>(&DllArrayStringsToAnsi);
  addresses.array_strings_to_unicode = reinterpret_cast<void *>(&DllArrayStringsToUnicode);
  addresses.array_swap_elements = reinterpret_cast<void *>(&DllArraySwapElements);
  RegisterExtenderRoutes(addresses, &CallExtenderFunction);
}

// An extender calls back here to hand over its result. The services record it was given leads to
// the instance and to the result cell, so without either pointer there is nowhere to answer.
extern "C" int32_t WINAPI ExtenderAnswerArray(int32_t code, int32_t reserved, ExtenderServices *services,
                                              ExtenderArgRecordV2 *answer) {
  if (!services || !services->bds || !answer) return EXT_ANSWER_FAILED;
  BDS *bds = services->bds;
  // A negative code is a failure: a general message is loaded, the code goes back unchanged and
  // the answer's value is ignored.
  if (code < 0) {
    LoadMyString(bds, nullptr, kMsgExtenderErrorUndefinedErrorOccurred, bds->scratch.err_msg, kScratchSlot);
    return code;
  }
  // With this flag the record is really an array descriptor and is read as one. When no result is
  // wanted the array is dropped and the call still counts as a success.
  if (answer->flags & 0x100) {
    if (!services->result) return code;
    return ArrayFromExtender(bds, *reinterpret_cast<const ExtenderArrayDescriptor *>(answer), services->result)
               ? code
               : EXT_ARRAY_FAILED;
  }
  // Any other value is widened field by field into the newer record, its 32-bit text address
  // becoming a full pointer, so ViperAnswer handles the rest for old and new interfaces alike.
  ExtenderArgRecord record;
  memset(&record, 0, sizeof record);
  record.real = answer->real;
  record.integer = answer->integer;
  record.flags = answer->flags;
  record.text = reinterpret_cast<void *>(uintptr_t(answer->text));
  return ViperAnswer(code, reserved, services, &record);
}

extern "C" int32_t WINAPI ExtenderAnswerV1(int32_t code, int32_t reserved, ExtenderServices *services, int32_t kind,
                                           int32_t number, const char *text) {
  // Rebuilds interface 1's loose arguments as a record. Kind 0 takes the number and kind 2 parses
  // the text as a float; any other kind is a string, with null read as "".
  ExtenderArgRecordV2 record{};
  if (kind == 0) {
    record.flags = VAL_INT;
    record.integer = number;
  } else if (kind == 2) {
    record.flags = VAL_FLOAT;
    // Without services the value stays 0, which does not matter because ExtenderAnswerArray then
    // answers with a failure.
    if (services && services->bds) StrToFloat(services->bds, text ? text : "", &record.real);
  } else {
    record.flags = VAL_STRING;
    record.text = uint32_t(reinterpret_cast<uintptr_t>(text ? text : ""));
  }
  return ExtenderAnswerArray(code, reserved, services, &record);
}
