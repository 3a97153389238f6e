// The debug trace: a running account of a script written to a text file
// (or the debugger output): every executed line with what it did, errors
// and how the run ended, a header block describing the processor and the
// script, and dumps of the interpreter's tables on request.
#pragma once
#include <cstdint>
#include <string>
#include "engine/core/bds.h"

// Record kinds of WriteDebugTrace.
enum TraceRecord {
  TRACE_LINE = 1,        // the line just executed
  TRACE_END = 2,         // the end of a run
  TRACE_ERROR_END = 3,   // a line, then the end block
  TRACE_CONTROL_END = 4,
  TRACE_ERROR_DUMP = 5,  // a line; the heading of an error dump first
  TRACE_CALL = 6,        // a line at a Call or function change
  TRACE_ERROR_MODE = 7,
  TRACE_MESSAGE = 8,     // the text of the message given as number
};

constexpr uint32_t kTraceNoTimes = 1;
constexpr uint32_t kTraceErrors = 2;
constexpr uint32_t kTraceLookup = 4;
constexpr char kDebuggerTarget[] = "*DEBUGDATA*";

// DebugTrace(request [, file or text [, number]]): 1 when tracing was on
// before the call, else 0; 0 with err 1771 or 1809.
int DebugTraceCmd(BDS *bds, int32_t request, const char *text, const char *number);
// Writes one record (kinds above) when tracing is on and a target is set.
// For the end kinds, number bit 1 says the structure level is not 0.
int WriteDebugTrace(BDS *bds, int kind, int number);
// 1 when tracing is on (mode 1) with a target.
bool TraceOn(const BDS *bds);

// The dumps; without force only while tracing is on (mode 1). The table
// dumps answer 1 when they were written, 0 when nothing was.
int DumpFunctionTable(BDS *bds, int force);
int DumpVariableTable(BDS *bds, int force);
void DumpStructureStack(BDS *bds, int force);
void DumpSettingsIni(BDS *bds);
// The keyword lookup's state, written before a lookup while tracing (mode
// 1) asks for it.
void DumpKeywordLookup(BDS *bds);
void DumpTraceHeader(BDS *bds, int force);
void DumpInternalInfo(BDS *bds, const char *text, int force);
// A text alone (kind 3) or between two runs of "$" (kind 4).
void WriteTraceText(BDS *bds, int kind, const char *text, int force);
// The extender a script loaded, with its file version.
void TraceExtenderLoaded(BDS *bds, const char *module_path);

// The words of a value's type ("INT", "STRING/UNICODE", "VARIANT_VT_I4"...).
std::string TypeFlagsText(uint32_t flags, uint16_t variant_type);

// What a line did, as the trace and the step dialog show it: the record of
// the statement class (with_types: the value's type words too) and the
// error heading; "" when there is none.
std::string StatementRecord(BDS *bds, bool with_types);
std::string ErrorRecord(BDS *bds);
// A line as shown: the five bytes of every resolved jump (within its first
// 2042 characters) written as "goto " or "gosub" again.
std::string ShownLine(const char *line);
// 1 when the line calls a function whose arguments or value are secret (a
// password prompt, a digest's key or pass phrase), or names a variable that
// holds such a value: the trace then writes its texts masked.
bool LineHoldsSecret(BDS *bds, const char *line);

// The trace's part in running a line: before it runs, the record of the
// line before it (when the line is not passed over); after a run ends in
// this line (answer 0 or -1), the final records and dumps by the error.
void TraceLineStart(BDS *bds, const char *line);
void TraceLineEnd(BDS *bds, const char *line);
// The end of a line loop that ran to its end: the end block, with the
// warning when the structure level differs from the level at its start.
void TraceLoopEnd(BDS *bds, int level_changed);
