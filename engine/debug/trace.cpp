// The debug trace: records, the header block and the dumps.
#include "engine/debug/trace.h"
#include <aclapi.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "com/value_variant.h"
#include "com/variant_type_names.h"
#include "engine/core/heap.h"
#include "engine/core/number_text.h"
#include "engine/core/process_state.h"
#include "engine/core/value_cell.h"
#include "engine/core/variables.h"
#include "engine/errors/call_stack.h"
#include "engine/errors/message_ids.h"
#include "engine/errors/messages.h"
#include "engine/errors/resource_report.h"
#include "engine/exec/udf.h"
#include "engine/lex/keyword_table.h"
#include "engine/core/settings.h"
#include "engine/core/host_call.h"
#include "lib/system/probes.h"
#include "lib/system/trust.h"
#include "lib/values/time_date.h"

namespace {

// Longest value text a record shows. Where it is used, the assign call with 0 and a length takes
// at most that many characters, so a shorter text is copied whole and a longer one is cut.
constexpr int kValueTextMax = 1280;
// ShownLine looks for jump bytes only at positions below this. Text further along is shown as it
// is stored.
constexpr size_t kJumpScanMax = 2042;
constexpr uint16_t kReportedExtender = 9014, kReportedUdf = 9015, kUserError = 9016, kCalledScript = 9013;
// Added to an error number once the run has ended, so last_err carries two facts: 3052 is an error
// the script survived, 13052 is the same error ending the job. Plain 10000 is an end without
// error. TraceLineEnd adds it and ErrorRecord takes it off again.
constexpr uint32_t kEndedRun = 10000;
// Has the same length whatever it replaces, so the trace does not show how long the hidden text
// was.
constexpr char kMask[] = "********";

// Names of the functions whose arguments or answer are secret.
const char *const kSecretFunctions[] = {"askpassword", "filedigest", "filedigestgetkey"};

// The trace target, opened for one record and closed again: a file opened
// without sharing (created with the user's own rights only), or the
// debugger output.
class TraceTarget {
 public:
  // With no trace file name neither debugger_ nor file_ gets set, so ok() stays false and the
  // callers give up before they write.
  explicit TraceTarget(const BDS *bds) {
    if (!bds->debug.trace_file[0]) return;
    if (!strcmp(bds->debug.trace_file, kDebuggerTarget)) {
      debugger_ = true;
      return;
    }
    // Share mode 0 means the file cannot be opened a second time while this object lives. Each
    // record or dump therefore needs the previous target destroyed first, and a helper that writes
    // within a record must be handed the open target, as WriteHeader is. OPEN_ALWAYS keeps an
    // existing file, so the seek to the end is what makes the trace append. The security
    // attributes count only when the file is created.
    file_ = CreateFileA(bds->debug.trace_file, GENERIC_WRITE, 0, OwnerOnly(), OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file_ != INVALID_HANDLE_VALUE) SetFilePointer(file_, 0, nullptr, FILE_END);
  }
  // Writes what was gathered, so a function may return at any point and its lines still go out.
  // The flush has to come before the handle is closed. The access list came from SetEntriesInAclA,
  // which allocates it for the caller to release with LocalFree.
  ~TraceTarget() {
    Flush();
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    if (acl_) LocalFree(acl_);
  }
  TraceTarget(const TraceTarget &) = delete;
  TraceTarget &operator=(const TraceTarget &) = delete;
  bool ok() const { return debugger_ || file_ != INVALID_HANDLE_VALUE; }
  void Write(const std::string &text) { buffer_ += text; }
  void Line(const std::string &text) { buffer_ += text + "\r\n"; }
  // Writes what is gathered now: 1 when all of it reached the target.
  int Finish() { return Flush() ? 1 : 0; }

 private:
  // Sends the gathered text in one piece and empties the buffer even when the write failed, so
  // nothing is tried twice. After Finish the destructor finds the buffer empty and writes nothing
  // more. An empty buffer counts as success.
  bool Flush() {
    if (buffer_.empty()) return true;
    bool written = true;
    if (debugger_) {
      OutputDebugStringA(buffer_.c_str());
    } else if (file_ != INVALID_HANDLE_VALUE) {
      // WriteFile can succeed with fewer bytes than asked, so the count is compared with the
      // buffer size as well.
      DWORD done = 0;
      written = WriteFile(file_, buffer_.data(), DWORD(buffer_.size()), &done, nullptr) && done == buffer_.size();
    } else {
      written = false;
    }
    buffer_.clear();
    return written;
  }
  // A descriptor that gives the current user alone access to a new file.
  SECURITY_ATTRIBUTES *OwnerOnly() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
    DWORD size = 0;
    // The first call has no buffer and only reports the size needed; the second fills user_. A
    // size of 0 means the inquiry failed, and then the one-byte buffer is never read as a user
    // record.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user_.resize(size ? size : 1);
    bool got = size && GetTokenInformation(token, TokenUser, user_.data(), size, &size);
    CloseHandle(token);
    if (!got) return nullptr;
    EXPLICIT_ACCESSA access{};
    access.grfAccessPermissions = GENERIC_ALL;
    access.grfAccessMode = SET_ACCESS;
    access.grfInheritance = NO_INHERITANCE;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_USER;
    // In the SID form ptstrName carries a pointer to the SID and not a name. The SID lies inside
    // user_, so that buffer must stay unchanged until the access list is built.
    access.Trustee.ptstrName = static_cast<LPSTR>(reinterpret_cast<TOKEN_USER *>(user_.data())->User.Sid);
    if (SetEntriesInAclA(1, &access, nullptr, &acl_) != ERROR_SUCCESS) return nullptr;
    // The descriptor keeps a pointer to the access list, and the attributes keep one to the
    // descriptor. All three are members so that they still exist when the constructor passes them
    // to CreateFileA after this method has returned.
    if (!InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl_, FALSE))
      return nullptr;
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = &descriptor_;
    attributes_.bInheritHandle = FALSE;
    return &attributes_;
  }

  HANDLE file_ = INVALID_HANDLE_VALUE;
  bool debugger_ = false;
  std::string buffer_;
  std::vector<uint8_t> user_;
  PACL acl_ = nullptr;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
};

// Loads a message text by number. The buffer starts out empty, so a load that stores nothing gives
// an empty string.
std::string Message(BDS *bds, int number) {
  char text[kScratchSlot] = "";
  LoadMyString(bds, nullptr, number, text, sizeof text);
  return text;
}

// Milliseconds since the trace began. The unsigned subtraction stays right when the tick counter
// wraps: a start of 0xFFFFFFF0 and a present value of 0x10 give 32.
std::string Elapsed(const BDS *bds) {
  char text[32];
  snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(GetTickCount() - bds->debug.trace_start_tick));
  return text;
}

// Gets the date and time by calling the script function itself. The script's error number is put
// back afterwards, because tracing must not change what the script sees. The result is copied out
// before the cell is cleared, and a failed call gives an empty text.
std::string NowText(BDS *bds) {
  ExprCell cell{};
  InitValueCell(bds, &cell.v, CELL_EXPR, 0);
  uint16_t err = bds->error.err;
  std::string text;
  if (FnTimeDate(bds, &cell, 0) && (cell.v.flags & VAL_STRING) && cell.v.text)
    text.assign(reinterpret_cast<const char *>(HeapPtr(bds, cell.v.text)), 0, kValueTextMax);
  ClearValueCell(bds, &cell.v, 0, CELL_EXPR);
  bds->error.err = err;
  return text;
}

const char *ErrorModeWord(int32_t mode) {
  return mode == 1 ? "@CANCEL" : mode == 2 ? "@NOTIFY" : mode == 0 ? "@OFF" : "???";
}

// An index outside the table, such as the negative one that stands for no running UDF, gives an
// empty name, so callers may pass udf_current unchecked.
const char *UdfName(BDS *bds, int index) {
  const UdfEntry *udf = index >= 0 && index < kUdfMax ? UdfRecord(bds, index) : nullptr;
  return udf ? udf->name : "";
}

// Tests plain ASCII ranges, so the answer does not depend on the locale. Bytes from 0x80 up, among
// them the jump bytes ShownLine replaces, end a word.
bool IsWordChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// The words of a line outside its quoted texts, lower-cased.
std::vector<std::string> LineWords(const char *line) {
  std::vector<std::string> words;
  std::string word;
  char quote = 0;
  // The loop has no end condition because the closing zero must pass through the body too: it acts
  // as a separator and pushes the last word. For x = AskPassword("a b") the result is x,
  // askpassword.
  for (const char *p = line; ; ++p) {
    char c = *p;
    if (quote) {
      // Only the character that opened the text closes it, so an apostrophe inside double quotes
      // is ordinary text. A quote left open ends with the line.
      if (c == quote || !c) quote = 0;
      if (!c) break;
      continue;
    }
    if (IsWordChar(c)) {
      word += char(c >= 'A' && c <= 'Z' ? c + 32 : c);
      continue;
    }
    if (!word.empty()) words.push_back(word), word.clear();
    if (!c) break;
    if (c == '"' || c == '\'' || c == '`') quote = c;
  }
  return words;
}

// The line with its quoted texts masked.
std::string MaskedLine(const char *line) {
  // The opening quote is copied on its own, the text is dropped, and the mask goes out together
  // with the closing quote: f("abc", 'd') becomes f("********", '********'). An empty quoted text
  // gets the mask as well.
  std::string out;
  char quote = 0;
  for (const char *p = line; *p; ++p) {
    if (quote) {
      if (*p == quote) {
        out += kMask;
        out += *p;
        quote = 0;
      }
      continue;
    }
    out += *p;
    if (*p == '"' || *p == '\'' || *p == '`') quote = *p;
  }
  // A quote still open at the end of the line has had its text dropped too, so the mask stands for
  // it, without a closing quote.
  if (quote) out += kMask;
  return out;
}

// The variable a line assigns ("name = ..."), or "".
std::string AssignedName(const char *line) {
  const char *p = line;
  while (*p == ' ' || *p == '\t') ++p;
  std::string name;
  while (IsWordChar(*p)) name += *p++;
  while (*p == ' ' || *p == '\t') ++p;
  // A second equals sign makes it a comparison and not an assignment. For "pw = x" the answer is
  // pw; for "if a == 1" the word after "if" is not an equals sign, so the answer is empty.
  return !name.empty() && p[0] == '=' && p[1] != '=' ? name : std::string();
}

// Gives a value as text without touching it. CellToString converts the cell it is given, so it
// works on a copy with its own strings, which is cleared afterwards. The error number is restored
// for the same reason as in NowText. Strings are quoted, so the number 12 shows as 12 and the
// string as "12".
std::string ValueText(BDS *bds, ExprCell &cell) {
  if (cell.v.flags & VAL_ARRAY) return "<array>";
  bool was_string = (cell.v.flags & (VAL_STRING | VAL_UNICODE)) != 0;
  ValueCell copy{};
  uint16_t err = bds->error.err;
  std::string text;
  if (CopyValueCell(bds, &cell.v, &copy, 0, CELL_RAW | COPY_TO_RAW | COPY_DUP_STRINGS | COPY_VARIANT)) {
    if (CellToString(bds, &copy) && copy.text)
      text.assign(reinterpret_cast<const char *>(HeapPtr(bds, copy.text)), 0, kValueTextMax);
    ClearValueCell(bds, &copy, 0, CELL_RAW);
  }
  bds->error.err = err;
  return was_string ? "\"" + text + "\"" : text;
}

// The host's own version text, asked of its function 1001 with no
// arguments: a blank and at most 39 characters, or "". The inquiry is quiet:
// a host without that function shows no box and leaves no error.
std::string HostVersionText(BDS *bds) {
  ExprCell answer{};
  if (!AskHostQuietly(bds, 1, &answer)) return "";
  std::string text;
  if ((answer.v.flags & VAL_STRING) && answer.v.text)
    text.assign(reinterpret_cast<const char *>(HeapPtr(bds, answer.v.text)), 0, 39);
  ClearValueCell(bds, &answer.v, 0, CELL_EXPR);
  return text.empty() ? "" : " " + text;
}

// Writes the block that describes the host, the platform and the rights of the process. It takes
// an open target because both FirstRecord and DumpTraceHeader have already written to theirs.
void WriteHeader(BDS *bds, TraceTarget &out) {
  out.Line(std::string(30, '='));
  out.Line(NowText(bds));
  out.Line(bds->host.host_product + HostVersionText(bds));
  out.Line("ZYL DLL " + Message(bds, kMsgVersionText));
  if (bds->run.script_path[0]) out.Line(bds->run.script_path);
  OSVERSIONINFOEXA v{};
  // GetVersionExA tells from this size which form of the structure it got, and fails if it is not
  // set.
  v.dwOSVersionInfoSize = sizeof v;
  GetVersionExA(reinterpret_cast<OSVERSIONINFOA *>(&v));
  char line[400];
  // On Windows 9x the high word of the build number repeats the major and minor version, so only
  // the low word is the build: 0x040A08AE gives 2222.
  unsigned long build = g_platform.win9x ? (v.dwBuildNumber & 0xFFFF) : v.dwBuildNumber;
  snprintf(line, sizeof line, "Windows platform: %s, version: %lu.%lu, build: %lu",
           g_platform.win9x ? "9x" : g_platform.nt ? "NT" : "??", static_cast<unsigned long>(v.dwMajorVersion),
           static_cast<unsigned long>(v.dwMinorVersion), build);
  std::string platform = line;
  const char *pack = v.szCSDVersion;
  while (*pack == ' ') ++pack;
  if (*pack) platform += std::string(" (") + pack + ")";
  out.Line(platform);
  out.Line(std::string("ErrorMode: ") + ErrorModeWord(bds->error.error_mode));
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\PerfProc\\Performance", 0, KEY_READ,
                    &key) == ERROR_SUCCESS) {
    DWORD value = 0, size = sizeof value, type = 0;
    // The line appears only for a DWORD value of exactly 1. A missing key, a missing value or
    // another type writes nothing.
    if (RegQueryValueExA(key, "Disable Performance Counters", nullptr, &type, reinterpret_cast<BYTE *>(&value),
                         &size) == ERROR_SUCCESS &&
        type == REG_DWORD && value == 1)
      out.Line("Performance counters are disabled (HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\PerfProc"
               "\\Performance[Disable Performance Counters])");
    RegCloseKey(key);
  }
  char host_file[MAX_PATH] = "";
  GetModuleFileNameA(static_cast<HMODULE>(bds->host.host_module), host_file, MAX_PATH);
  out.Line(std::string("Valid Code Signature: ") + (VerifyFileTrust(bds, host_file) ? "Yes" : "No"));
  char manifest[1281];
  if (ReadManifestResource(bds, host_file, manifest, sizeof manifest)) {
    if (const char *request = strstr(manifest, "requestedExecutionLevel")) {
      std::string settings = "UAC Manifest Settings:";
      // The search starts at requestedExecutionLevel, so attributes of earlier manifest elements
      // are not picked up. The blank in front of each marker keeps it from matching the tail of a
      // longer attribute name.
      for (const char *marker : {" level=\"", " uiAccess=\""}) settings += ManifestAttribute(request, marker);
      out.Line(settings);
    }
  }
  static const char *const kLevels[] = {"Unsupported Platform", "Standard User or Disabled", "Elevated",
                                        "Admin Not Elevated"};
  int level = FnUacElevationLevel();
  // The level is used as an index, so the order of kLevels must follow the numbers
  // FnUacElevationLevel returns. The range test sends other numbers to "<Unknown>".
  out.Line(std::string("UAC Elevation Level: ") + (level >= 0 && level <= 3 ? kLevels[level] : "<Unknown>"));
  out.Line(std::string(30, '='));
}

// Step 1 of every record: the heading and the header block, once.
bool FirstRecord(BDS *bds, TraceTarget &out, int kind) {
  // The start tick doubles as the mark that the header has been written; zero means that no record
  // exists yet.
  if (bds->debug.trace_start_tick) return false;
  bds->debug.trace_start_tick = GetTickCount();
  // The tick counter can itself read 0. Left so, the next record would take the trace as not
  // started and write the header again.
  if (!bds->debug.trace_start_tick) bds->debug.trace_start_tick = 1;
  out.Write("\r\n" + std::string(60, '*') + "\r\n\r\n");
  out.Line(Message(bds, kind == TRACE_ERROR_DUMP ? kMsgErrorDumpInitialized : kMsgDebugInitialized));
  WriteHeader(bds, out);
  return true;
}

}  // namespace

// True only for full tracing. Mode 2, which traces errors alone, does not count, so code that must
// also write in that mode passes a force argument or tests trace_mode itself.
bool TraceOn(const BDS *bds) { return bds->debug.trace_mode == 1 && bds->debug.trace_file[0]; }

// Joins the type words with slashes, so a cell that is both integer and string reads INT/STRING.
// File handles and binary buffers are integers with an extra flag; they are named FILE or BINBUF
// and not INT as well.
std::string TypeFlagsText(uint32_t flags, uint16_t variant_type) {
  if (flags == 0) return "UNDEFINED";
  if (flags == VAL_UNINIT) return "UNINITIALIZED";
  std::string words;
  auto add = [&](const std::string &w) { words += w + "/"; };
  if ((flags & VAL_INT) && !(flags & (VAL_FILE | VAL_BINBUF))) add("INT");
  if (flags & VAL_STRING) add("STRING");
  if ((flags & VAL_INT) && (flags & VAL_FILE)) add("FILE");
  if (flags & VAL_FLOAT) add("FLOAT");
  if ((flags & VAL_INT) && (flags & VAL_BINBUF)) add("BINBUF");
  if (flags & VAL_ARRAY) add("ARRAY");
  if ((flags & VAL_VARIANT) && (flags & VAL_COMOBJ)) {
    add("COMOBJ");
  } else if (flags & VAL_VARIANT) {
    add(std::string("VARIANT_") + VariantTypeName(variant_type));
  }
  if (flags & VAL_UNICODE) add("UNICODE");
  if (flags & VAL_COMTEMP) add("COMTEMP");
  // Flags that match no word, such as VAL_FILE without VAL_INT, end here. The test must precede
  // pop_back, which removes the last slash and is not allowed on an empty string.
  if (words.empty()) return "UNKNOWN";
  words.pop_back();
  return words;
}

// Turns the stored form of a jump back into readable text. Byte 0x9F and the four bytes after it
// are overwritten with "goto ", and 0x9E likewise with "gosub", so the length of the line stays
// the same.
std::string ShownLine(const char *line) {
  std::string text = line ? line : "";
  for (size_t i = 0; i < text.size() && i < kJumpScanMax; ++i) {
    const char *word = uint8_t(text[i]) == 0x9F ? "goto " : uint8_t(text[i]) == 0x9E ? "gosub" : nullptr;
    if (!word) continue;
    // Fewer than five bytes may be left at the end of the line. Then only that much of the word is
    // written, so the text does not grow.
    size_t n = text.size() - i < 5 ? text.size() - i : 5;
    text.replace(i, n, word, n);
    // Moves to the last byte just written; the loop's own step then passes it, so the inserted
    // word is not scanned.
    i += n - 1;
  }
  return text;
}

// A line counts as secret when a word outside its quotes is one of the secret functions or a
// variable already marked. The mark therefore travels: after pw = AskPassword(...) a line b = pw
// is secret too, and b gets marked in turn. Names inside quoted texts do not count.
bool LineHoldsSecret(BDS *bds, const char *line) {
  for (const std::string &word : LineWords(line ? line : "")) {
    for (const char *secret : kSecretFunctions)
      if (word == secret) return true;
    uint16_t err = bds->error.err;
    int index = bds->vars.var_table ? lookup_var(bds, word.c_str()) : kNoVar;
    bds->error.err = err;
    if (index != kNoVar && (bds->vars.var_table[index].name[kVarMarkByte] & kVarMarkSecret)) return true;
  }
  return false;
}

// Describes the last statement from its class, the branch flag and the last value. With types an
// integer reads "VALUE INT => 5", without them "VALUE=> 5". An unknown class gives an empty text.
std::string StatementRecord(BDS *bds, bool with_types) {
  bool taken = bds->run.branch_taken != 0;
  auto value = [&]() { return ValueText(bds, bds->run.last_value); };
  auto typed = [&](const char *word) {
    std::string types = with_types ? " " + TypeFlagsText(bds->run.last_value.v.flags, bds->run.last_value.v.variant.vt) : "";
    return std::string(word) + types + (with_types ? " => " : "=> ") + value();
  };
  switch (bds->run.stmt_class) {
    case 0: return typed("VALUE");
    case 1: return taken ? "==>TRUE=> " + value() : "==>FALSE=> (skipped)";
    case 2: return "STATEMENT SKIPPED";
    case 3: return taken ? "WHILE==>TRUE" : "WHILE==>FALSE";
    case 4: return "END OPERATOR";
    case 5: return "SWITCH==>" + value();
    case 6: return taken ? "BREAKING" : "BREAK IGNORED";
    case 7: return taken ? "CONTINUING" : "CONTINUE IGNORED";
    case 8: return (taken ? "FOR TRUE==>" : "FOR FALSE==>") + value();
    // The branch flag separates two statements here: set, the line jumped into a GOSUB, and
    // gosub_kind tells whether a handler caused it; clear, it returned with a value.
    case 9:
      if (taken)
        return bds->run.gosub_kind == 1 ? "GOSUB Cancel handler" : bds->run.gosub_kind == 2 ? "GOSUB Error handler" : "GOSUB";
      return typed("RETURN VALUE");
    case 10: return taken ? "IF DO==>TRUE" : "IF DO==>FALSE";
    case 11: return taken ? "ELSE DO==>TRUE" : "ELSE DO==>FALSE";
    case 12: return (taken ? "CASE TRUE==>" : "CASE FALSE==>") + value();
    // For UDF and script calls the flag tells the direction: set on the way in, clear on the way
    // back. WriteDebugTrace relies on this too.
    case 13: {
      char text[200];
      snprintf(text, sizeof text, "%s (%s)", taken ? "CALLING UDF" : "RETURNING FROM UDF", UdfName(bds, bds->funcs.udf_current));
      return text;
    }
    case 14:
      return std::string(taken ? "CALLING SCRIPT" : "RETURNING FROM SCRIPT") + " (" + bds->run.script_path + ")";
    case 15: return taken ? "ELSEIF DO==>TRUE" : "ELSEIF DO==>FALSE";
    default: return "";
  }
}

// Words the last error, or gives an empty text for no error, a plain end (10000) or a normal exit
// code (19000). A last_err of 13052 is reported as terminal error 3052, while 3052 itself is
// reported as suppressed.
std::string ErrorRecord(BDS *bds) {
  uint32_t last = bds->error.last_err;
  if (last == 0 || last == kEndedRun || last == kEndedRun + 9000) return "";
  bool terminal = last > kEndedRun;
  uint32_t e = terminal ? last - kEndedRun : last;
  // This number only says that a called script failed, so the error from inside that script is
  // reported in its place.
  if (e == kCalledScript) e = bds->error.inner_err;
  const char *heading;
  uint32_t number = e;
  std::string detail;
  bool extender = e == 1213 || e == 2214 || e == 3215 || e == kReportedExtender;
  bool user = e == 1668 || e == 2669 || e == 3670 || e == kUserError;
  if (extender || user) {
    heading = extender ? (terminal ? "TERMINAL EXTENDER ERROR=>" : "EXTENDER ERROR SUPPRESSED =>")
                       : (terminal ? "TERMINAL USER-DEFINED ERROR=>" : "USER-DEFINED ERROR SUPPRESSED =>");
    // For extender and user-defined errors the outer number only names the kind. The number and
    // text shown are those kept in inner_err and err_text, not a text from the message table.
    number = bds->error.inner_err;
    detail = bds->error.err_text;
  } else if (e == kReportedUdf) {
    if (!terminal) return "";
    heading = "TERMINAL UDF ERROR OCCURRED -- JOB EXITING=>";
    number = bds->error.inner_err;
    detail = Message(bds, int(number));
  } else {
    heading = terminal ? "TERMINAL ZYL ERROR=>" : "ZYL ERROR SUPPRESSED =>";
    detail = Message(bds, int(e));
  }
  char text[kScratchSlot];
  snprintf(text, sizeof text, "%s%lu", heading, static_cast<unsigned long>(number));
  std::string record = text;
  if (!detail.empty()) record += " (" + detail + ")";
  return record;
}

// Writes one event. A statement record describes trace_last_line, the line that has already run,
// not the one about to start. The result is 0 when there is no usable target and 1 otherwise; the
// text itself goes out when the target is destroyed, so 1 does not prove that the write succeeded.
int WriteDebugTrace(BDS *bds, int kind, int number) {
  if (!bds->debug.trace_mode || !bds->debug.trace_file[0]) return 0;
  TraceTarget out(bds);
  if (!out.ok()) return 0;
  // The call that opens the trace writes the heading and header block only; the event it was
  // called for gets no record.
  if (FirstRecord(bds, out, kind)) return 1;
  const bool times = !(bds->debug.trace_options & kTraceNoTimes);
  if (kind == TRACE_ERROR_MODE) {
    out.Line(std::string("********** ErrorMode: ") + ErrorModeWord(bds->error.error_mode) + " **********");
    return 1;
  }
  if (kind == TRACE_MESSAGE) {
    out.Line(Message(bds, number));
    return 1;
  }
  // The banner comes once when execution is found in a different UDF from the last one announced,
  // not for every line in it.
  if (kind != TRACE_CALL && bds->funcs.udf_current >= 0 && bds->funcs.udf_current != bds->debug.last_traced_udf) {
    char banner[200];
    if (times)
      snprintf(banner, sizeof banner, "--- (%s) %s (%s) ---", Elapsed(bds).c_str(), Message(bds, kMsgUDF).c_str(),
               UdfName(bds, bds->funcs.udf_current));
    else
      snprintf(banner, sizeof banner, "--- %s (%s) ---", Message(bds, kMsgUDF).c_str(), UdfName(bds, bds->funcs.udf_current));
    out.Write("\r\n" + std::string(banner) + "\r\n" + NowText(bds) + "\r\n");
    bds->debug.last_traced_udf = bds->funcs.udf_current;
  }
  const bool call_record = bds->run.stmt_class == 13 || bds->run.stmt_class == 14;
  bool statement = false;
  if (bds->debug.trace_last_line[0]) {
    // The check needs the line as stored, before masking, because the word search and the later
    // marking work on its real text.
    bool secret = LineHoldsSecret(bds, bds->debug.trace_last_line);
    std::string line = secret ? MaskedLine(ShownLine(bds->debug.trace_last_line).c_str()) : ShownLine(bds->debug.trace_last_line);
    // On the way back from a call the line was already shown when the call began, so only a blank
    // line and the returning record are written.
    if (call_record && !bds->run.branch_taken) {
      out.Write("\r\n");
    } else {
      out.Write("\r\n" + line + "\r\n");
      if (times) out.Write("(" + Elapsed(bds) + ") ");
    }
    std::string record = StatementRecord(bds, true);
    if (secret && (bds->run.stmt_class == 0 || bds->run.stmt_class == 9)) record = "VALUE => " + std::string(kMask);
    out.Write(record + "\r\n");
    statement = true;
    if (secret) {
      // The variable it assigns holds a secret from now on.
      std::string name = AssignedName(bds->debug.trace_last_line);
      int index = name.empty() || !bds->vars.var_table ? kNoVar : lookup_var(bds, name.c_str());
      if (index != kNoVar) bds->vars.var_table[index].name[kVarMarkByte] |= kVarMarkSecret;
    }
  } else if (call_record) {
    out.Write("\r\n" + StatementRecord(bds, true) + "\r\n");
    statement = true;
  }
  // An error belongs to a statement, so it is reported only when this call wrote one.
  if (statement) {
    std::string error = ErrorRecord(bds);
    if (!error.empty()) out.Write("\r\n" + error + "\r\n");
  }
  if (kind == TRACE_END || kind == TRACE_ERROR_END || kind == TRACE_CONTROL_END) {
    if (bds->funcs.udf_current < 0) {
      // Bit 0 of number is the level_changed flag from TraceLoopEnd. The warning is given only at
      // script level, outside any UDF.
      if (number & 1) out.Write("\r\n********** Warning: Structure level not 0 **********\r\n");
      if (kind == TRACE_END || (kind == TRACE_CONTROL_END && bds->error.last_err == kEndedRun + 9000))
        out.Write("\r\n--- " + Message(bds, kMsgNormalTermination) + " ---\r\n");
      out.Write("\r\n;;;" + Message(bds, kMsgENDJOB) + ";;;\r\n");
    } else {
      out.Write("\r\n--- " + Message(bds, kMsgLeavingUDF) + " (" + UdfName(bds, bds->funcs.udf_current) + ") ---\r\n");
    }
  }
  return 1;
}

// Writes free text on its own line. Kind 4 puts 80 dollar signs on each side. Force passes over
// the trace mode but not the need for a target, so with no file name nothing is written.
void WriteTraceText(BDS *bds, int kind, const char *text, int force) {
  if (!force && !TraceOn(bds)) return;
  TraceTarget out(bds);
  if (!out.ok()) return;
  std::string dollars = kind == 4 ? std::string(80, '$') : std::string();
  out.Write("\r\n" + dollars + (text ? text : "") + dollars + "\r\n");
}

// Lists the built-in keywords and then those of loaded extenders. It returns Finish, so here 1
// means that the whole dump reached the target.
int DumpFunctionTable(BDS *bds, int force) {
  if (!force && !TraceOn(bds)) return 0;
  TraceTarget out(bds);
  if (!out.ok()) return 0;
  auto row = [&](const KeywordEntry &e) {
    uint32_t counts;
    // Takes the four raw bytes of the value as one number, to be shown in hex without converting
    // them.
    memcpy(&counts, &e.value, 4);
    char line[160];
    snprintf(line, sizeof line, "%4d,  %d,  %08lX%08lX,  %8lX,  %2d,  %s", e.id, e.kind,
             static_cast<unsigned long>(e.argcode >> 32), static_cast<unsigned long>(e.argcode & 0xFFFFFFFFu),
             static_cast<unsigned long>(counts), e.name_len, e.name);
    out.Line(line);
  };
  out.Write("\r\n");
  out.Line("---------- Begin function table dump ----------");
  for (const KeywordEntry &e : g_builtin_keywords) row(e);
  if (bds->ext.extender_count && bds->ext.extender_keyword_table) {
    out.Line("------------------ Extenders ------------------");
    const auto *table = static_cast<const KeywordEntry *>(bds->ext.extender_keyword_table);
    for (uint32_t i = 0; i < bds->ext.nNextExtEntry; ++i) row(table[i]);
  }
  out.Write("----------- End function table dump -----------\r\n\r\n" + std::string(60, '*') + "\r\n\r\n");
  return out.Finish();
}

// Lists each named variable from slot 1 on; slots with an empty name are passed over. Returns 0
// when there is no table, else whether the whole dump was written.
int DumpVariableTable(BDS *bds, int force) {
  if (!force && !TraceOn(bds)) return 0;
  TraceTarget out(bds);
  if (!out.ok() || !bds->vars.var_table) return 0;
  out.Write("\r\n");
  out.Line("---------- Begin variable table dump ----------");
  for (uint32_t i = 1; i < bds->vars.var_count; ++i) {
    VarEntry &entry = bds->vars.var_table[i];
    if (!entry.name[0]) continue;
    const ValueCell &c = entry.cell;
    std::string value;
    char number[64];
    // The order of these tests matters. The secret mark comes first, so a marked value is never
    // read. The binary buffer test must come before the plain integer test, because such a cell
    // carries the integer flag as well.
    if (entry.name[kVarMarkByte] & kVarMarkSecret) value = kMask;
    else if (c.flags == 0) value = "<undefined>";
    else if (c.flags == VAL_UNINIT) value = "<uninitialized>";
    else if (c.flags & VAL_ARRAY) value = "<array>";
    else if ((c.flags & VAL_INT) && (c.flags & VAL_BINBUF)) snprintf(number, sizeof number, "%ld  <binary buffer>", static_cast<long>(c.integer)), value = number;
    else if ((c.flags & VAL_STRING) && c.text) value.assign(reinterpret_cast<const char *>(HeapPtr(bds, c.text)), 0, 255);
    else if ((c.flags & VAL_UNICODE) && c.wide) {
      char text[512] = "";
      WideCharToMultiByte(bds->settings.code_page, 0, reinterpret_cast<const wchar_t *>(HeapPtr(bds, c.wide)), -1, text,
                          sizeof text - 1, nullptr, nullptr);
      value.assign(text, 0, 255);
    } else if (c.flags & VAL_INT) NumToStr(c.integer, number, 10), value = number;
    else if (c.flags & VAL_FLOAT) FloatToStr(bds, c.real, number), value = number;
    else if (c.flags & VAL_VARIANT) {
      ExprCell cell{};
      // This is a plain copy that shares whatever the table's cell owns, so it must not be cleared
      // here. ValueText makes its own full copy and clears only that.
      cell.v = c;
      value = ValueText(bds, cell);
      if (value.empty()) value = "<complex data type>";
    }
    char line[400];
    // A line holds 399 characters. Values cut to 255 fit beside a 30-character name, while a
    // longer text from ValueText is cut off here.
    snprintf(line, sizeof line, "%-13s  %s", std::string(entry.name, strnlen(entry.name, 30)).c_str(), value.c_str());
    out.Line(line);
  }
  out.Write("----------- End variable table dump -----------\r\n\r\n" + std::string(60, '*') + "\r\n\r\n");
  return out.Finish();
}

void DumpStructureStack(BDS *bds, int force) {
  if (!force && !TraceOn(bds)) return;
  TraceTarget out(bds);
  if (!out.ok()) return;
  out.Write("\r\n");
  out.Line("---------- Begin structure stack dump ----------");
  out.Line(CallStackText(bds, 1, 1));
  out.Line("-------- End structure stack dump --------");
}

void DumpKeywordLookup(BDS *bds) {
  if (!TraceOn(bds)) return;
  TraceTarget out(bds);
  if (!out.ok()) return;
  static const char *const kStates[] = {"QuickLook structure not yet initialized.", "QuickLook structure is okay.",
                                        "QuickLook structure has been damaged!"};
  out.Write("\r\n");
  out.Line("------- Begin keyword lookup debug dump -------");
  // The answer is used directly as an index, so CheckQuickLook must return 0, 1 or 2, in the order
  // of these texts.
  out.Line(kStates[CheckQuickLook()]);
  char line[400];
  // Paired by position with names below; a number added or moved here needs the same change there
  // and in the loop count.
  const long numbers[] = {kVarNameMax, 1000, 4000, 10000, kBuiltinKeywordCount};
  const char *const names[] = {"VARNAMESIZE:          %ld", "PARENTSTART:          %ld", "UDFSTART:             %ld",
                               "ADDONSTART:           %ld", "NKEYTOKENS:           %ld"};
  for (int i = 0; i < 5; ++i) {
    snprintf(line, sizeof line, names[i], numbers[i]);
    out.Line(line);
  }
  snprintf(line, sizeof line, "lpBDS->nNextExtEntry: %ld", static_cast<long>(bds->ext.nNextExtEntry));
  out.Line(line);
  snprintf(line, sizeof line, "lpBDS->delim_type:    %ld", static_cast<long>(bds->lex.delim_type));
  out.Line(line);
  // The rest of the line, masked as its trace record is when the line
  // hands a secret to a password or key function.
  std::string rest = bds->lex.prog ? bds->lex.prog : "";
  // The whole line is tested, not just the rest, because the lexer may already have passed the
  // function name that makes the line secret. Only without a current line is the rest itself
  // tested.
  if (LineHoldsSecret(bds, bds->run.line ? bds->run.line : rest.c_str())) rest = MaskedLine(rest.c_str());
  snprintf(line, sizeof line, "lpBDS->prog:          %.300s ", rest.c_str());
  out.Line(line);
  out.Line("-------- End keyword lookup debug dump --------");
}

void DumpSettingsIni(BDS *bds) {
  if (!TraceOn(bds)) return;
  TraceTarget out(bds);
  if (!out.ok()) return;
  out.Write("\r\n");
  out.Line("---------- Begin TAMBRELL.INI dump ----------");
  char dir[MAX_PATH];
  std::string text = "<File not found>";
  if (GetSettingsDir(dir, sizeof dir, 1)) {
    std::string path = std::string(dir) + kSettingsIni;
    // With all names null this call writes Windows' cached copy of the file to disk, so the read
    // below sees recent changes.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, path.c_str());
    // Keeps Windows from showing a critical-error box, for instance for a drive that is not ready.
    // The old mode is restored right after the open.
    UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS);
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, bds->settings.read_share_mode ? bds->settings.read_share_mode : FILE_SHARE_READ,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    SetErrorMode(mode);
    if (f != INVALID_HANDLE_VALUE) {
      DWORD size = GetFileSize(f, nullptr), got = 0;
      std::string data(size == INVALID_FILE_SIZE ? 0 : size, '\0');
      // Only a complete read is shown. A failed or short one gives the error text in place of
      // partial contents.
      text = ReadFile(f, &data[0], DWORD(data.size()), &got, nullptr) && got == data.size() ? data : "<Error reading file>";
      CloseHandle(f);
    }
  }
  out.Write(text + "\r\n");
  out.Write("----------- End TAMBRELL.INI dump -----------\r\n\r\n");
}

void DumpTraceHeader(BDS *bds, int force) {
  if (!force && !TraceOn(bds)) return;
  TraceTarget out(bds);
  if (!out.ok()) return;
  out.Write("\r\n");
  WriteHeader(bds, out);
}

void DumpInternalInfo(BDS *bds, const char *text, int force) {
  if (!force && !TraceOn(bds)) return;
  TraceTarget out(bds);
  if (!out.ok()) return;
  out.Write("\r\n");
  out.Line("---------- Begin internal info dump -----------");
  // Writes the answer to one request and tells whether the request was accepted; -999 means it was
  // not. The cell is cleared in either case.
  auto report = [&](int32_t request) {
    ExprCell cell{};
    InitValueCell(bds, &cell.v, CELL_EXPR, 0);
    int answer = IntControl77Report(bds, &cell, request, nullptr, 1);
    if (answer != -999 && (cell.v.flags & VAL_STRING) && cell.v.text)
      out.Write(reinterpret_cast<const char *>(HeapPtr(bds, cell.v.text)));
    ClearValueCell(bds, &cell.v, 0, CELL_EXPR);
    return answer != -999;
  };
  if (!text || !*text) {
    for (int32_t r : {0, 10, 11, 20, 21, 30, 31, 40, 41, 50, 51, 60, 70, 71, 80, 90, 91, 110, 111}) report(r);
  } else if (!IsIntString(text) || !report(StrToInt(text))) {
    out.Line(std::string("Invalid param: ") + text);
  }
  out.Line("----------- End internal info dump ------------");
}

void TraceExtenderLoaded(BDS *bds, const char *module_path) {
  if (!TraceOn(bds)) return;
  TraceTarget out(bds);
  if (!out.ok()) return;
  std::string version = "???";
  DWORD ignored = 0, size = GetFileVersionInfoSizeA(module_path, &ignored);
  std::string data(size, '\0');
  VS_FIXEDFILEINFO *fixed = nullptr;
  UINT length = 0;
  if (size && GetFileVersionInfoA(module_path, 0, size, &data[0]) &&
      VerQueryValueA(&data[0], "\\", reinterpret_cast<void **>(&fixed), &length) && fixed) {
    char text[100];
    // Each 32-bit half holds two parts of the version, high word first: 0x00050001 and 0x00020003
    // give 5.1.2.3. The pointer leads into data, which must live until the text is made.
    snprintf(text, sizeof text, "%u.%u.%u.%u", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
             HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
    version = text;
  }
  out.Write("\r\n----- Extender loaded: " + std::string(module_path) + " (file version: " + version + ")\r\n");
  bds->error.err = 0;
}

namespace {

// A full path for the trace file; "*DEBUGDATA*" is kept as it is.
void SetTraceFile(BDS *bds, const char *text) {
  if (!strcmp(text, kDebuggerTarget)) {
    lstrcpynA(bds->debug.trace_file, text, sizeof bds->debug.trace_file);
    return;
  }
  char full[MAX_PATH];
  // The file is opened anew by name for each record, so a relative name would follow every change
  // of the current directory and scatter the trace.
  if (!GetFullPathNameA(text, MAX_PATH, full, nullptr)) lstrcpynA(full, text, MAX_PATH);
  lstrcpynA(bds->debug.trace_file, full, sizeof bds->debug.trace_file);
}

// The debugger target is not a file, so it is left alone. DebugTraceCmd calls this after
// SetTraceFile, so the file removed is the newly chosen one.
void DeleteTraceFile(BDS *bds) {
  if (bds->debug.trace_file[0] && strcmp(bds->debug.trace_file, kDebuggerTarget)) DeleteFileA(bds->debug.trace_file);
}

// A missing text or one that reads as zero clears the bit; another number sets it. The other
// options keep their state.
void SetOption(BDS *bds, uint32_t bit, const char *number) {
  if (number && StrToInt(number)) bds->debug.trace_options |= bit;
  else bds->debug.trace_options &= ~bit;
}

}  // namespace

// Carries out one request and returns whether tracing was on before it, so a script can restore
// the old state. Failure also returns 0, with err set, so err is needed to tell the two apart.
// Request -1 only asks.
int DebugTraceCmd(BDS *bds, int32_t request, const char *text, const char *number) {
  int was_on = bds->debug.trace_mode != 0;
  text = text ? text : "";
  switch (request) {
    case -1: break;
    case 0: bds->debug.trace_mode = 0; break;
    case 1:
    case 10:
      bds->debug.trace_mode = 1;
      if (*text) SetTraceFile(bds, text);
      if (request == 10) DeleteTraceFile(bds);
      // The comma stores the error number first and then returns 0. The mode is already 1 by now,
      // but TraceOn stays false until a file is named.
      if (!bds->debug.trace_file[0]) return bds->error.err = kMsgDebugTraceFileNameNotSpecified, 0;
      break;
    case 2:
      bds->debug.trace_mode = 2;
      if (*text) SetTraceFile(bds, text);
      break;
    case 3: WriteTraceText(bds, 3, text, 0); break;
    case 4: WriteTraceText(bds, 4, text, 0); break;
    case 22:
      // Brings back the saved mode only inside a called script or UDF, and only if tracing is off
      // there.
      if ((bds->host.call_depth || bds->funcs.udf_call_depth) && !bds->debug.trace_mode) bds->debug.trace_mode = bds->debug.saved_trace_mode;
      break;
    // Chooses the file, and with 101 also deletes the old one, without changing the trace mode.
    case 100:
    case 101:
      if (!*text) return bds->error.err = kMsgDebugTraceFileNameNotSpecified, 0;
      SetTraceFile(bds, text);
      if (request == 101) DeleteTraceFile(bds);
      break;
    case 102: SetOption(bds, kTraceErrors, text); break;
    case 103: SetOption(bds, kTraceLookup, text); break;
    case 104: SetOption(bds, kTraceNoTimes, text); break;
    // Resets the mode and the options. A given text then becomes the new target; without one the
    // target is dropped.
    case 200:
      bds->debug.trace_mode = 0;
      bds->debug.trace_options = 0;
      if (*text) SetTraceFile(bds, text);
      else bds->debug.trace_file[0] = 0;
      break;
    // From here to 277 the requests pass force, so they write even while tracing is off, as long
    // as a target is set.
    case 203: WriteTraceText(bds, 3, text, 1); break;
    case 204: WriteTraceText(bds, 4, text, 1); break;
    case 205: DumpFunctionTable(bds, 1); break;
    case 206: DumpVariableTable(bds, 1); break;
    case 207: DumpStructureStack(bds, 1); break;
    case 208: DumpTraceHeader(bds, 1); break;
    case 277: DumpInternalInfo(bds, text, 1); break;
    default:
      return bds->error.err = kMsgInvalidRequestNumber, 0;
  }
  (void)number;
  return was_on;
}

namespace {

// Separates real errors from control codes: 1 to 8999 and 9013 to 9016 are errors, while 0, 9000
// to 9012 and numbers above 9016, such as 9999 for a cancelled run, are not.
bool IsRunError(uint32_t e) { return (e > 0 && e < 9000) || (e >= 9013 && e <= 9016); }

// True when the innermost open block is not in its running state, so that the line is read but not
// executed. With no open block the answer is false, and the index stays valid.
bool LinePassedOver(const BDS *bds) {
  return bds->stack.struct_depth > 0 && bds->stack.struct_stack[bds->stack.struct_depth - 1].state != SF_RUN;
}

}  // namespace

// Called before a line runs: it first records the previous line, whose result is still in place,
// and then remembers this one. In the other order the new text would appear beside the old result.
// Lines passed over are neither recorded nor remembered.
void TraceLineStart(BDS *bds, const char *line) {
  if (!TraceOn(bds) || LinePassedOver(bds)) return;
  WriteDebugTrace(bds, TRACE_LINE, 0);
  lstrcpynA(bds->debug.trace_last_line, line ? line : "", kScratchSlot);
}

void TraceLineEnd(BDS *bds, const char *line) {
  if (!bds->debug.trace_mode || !bds->debug.trace_file[0]) return;
  uint32_t e = bds->error.err;
  uint32_t saved_last = bds->error.last_err;
  bool error_tracing = bds->debug.trace_mode == 2 || (bds->debug.trace_mode == 1 && (bds->debug.trace_options & kTraceErrors));
  // Presents the error as terminal while the records are written: 3052 becomes 13052. The old
  // value is put back at the end, so every path has to reach that line.
  bds->error.last_err = e + kEndedRun;
  if (bds->debug.trace_mode == 1) {
    if (IsRunError(e)) {
      WriteDebugTrace(bds, TRACE_ERROR_END, 0);
      // For the error number that reports a failed UDF, the stack and settings dumps are left out.
      if (e != kReportedUdf) {
        DumpStructureStack(bds, 0);
        DumpSettingsIni(bds);
      }
      if (e == 3052) DumpFunctionTable(bds, 0);
    } else if (e) {
      WriteDebugTrace(bds, TRACE_CONTROL_END, 0);
    } else {
      WriteDebugTrace(bds, TRACE_END, 0);
    }
  }
  if (error_tracing && IsRunError(e) && e != kReportedUdf) {
    // In mode 2 TraceLineStart returns early and remembers nothing, so the failing line must be
    // stored here for the record to have its text.
    if (bds->debug.trace_mode == 2) lstrcpynA(bds->debug.trace_last_line, line ? line : "", kScratchSlot);
    // If nothing has been traced yet, this call writes only the heading and header block, and the
    // next one adds the failing line with its error.
    WriteDebugTrace(bds, TRACE_ERROR_DUMP, 0);
    WriteDebugTrace(bds, TRACE_ERROR_END, 0);
    // Forced, because in mode 2 TraceOn is false and the dump would otherwise write nothing.
    DumpVariableTable(bds, 1);
  }
  bds->error.last_err = saved_last;
}

// Passes level_changed on as bit 0 of number, which brings up the structure level warning when no
// UDF is running.
void TraceLoopEnd(BDS *bds, int level_changed) {
  if (TraceOn(bds)) WriteDebugTrace(bds, TRACE_END, level_changed ? 1 : 0);
}
