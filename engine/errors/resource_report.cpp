// The resource report of IntControl 77 and of the trace's internal dump.
#include "engine/errors/resource_report.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "com/collections.h"
#include "engine/core/heap.h"
#include "engine/core/value_cell.h"
#include "engine/errors/call_stack.h"
#include "engine/errors/message_ids.h"
#include "engine/exec/udf.h"
#include "engine/lex/keyword_table.h"

namespace {

// Capacity from which request 51 subtracts the entries in use: with 20 loaded it answers 481.
constexpr int kExtenderFunctionSlots = 501;
constexpr int kDdeSlots = 10;
// Upper bound for the walk over the host's table, which otherwise ends at the first entry whose
// name_len is 0.
constexpr int kHostTableMax = 999;

// Pairs a request number with its printf format. Each format must take exactly one long, because
// the report passes a single count.
struct Count {
  int32_t request;
  const char *line;
};

// Also decides what kind a request is: a line found here means a count, while null sends
// IntControl77Report on to the lists. A new count needs an entry here as well as a case in
// CountOf.
const char *CountLine(int32_t request) {
  static const Count kLines[] = {
      {0, "Total memory allocated for strings, in bytes: %ld\r\n"},
      {10, "Number of variables assigned: %ld\r\n"},
      {11, "Number of variable slots available: %ld\r\n"},
      {20, "Number of files open: %ld\r\n"},
      {21, "Number of file slots available: %ld\r\n"},
      {30, "Number of binary buffers open: %ld\r\n"},
      {31, "Number of binary buffer slots available: %ld\r\n"},
      {40, "Number of extenders loaded: %ld\r\n"},
      {41, "Number of extender slots available: %ld\r\n"},
      {50, "Number of extender functions loaded: %ld\r\n"},
      {51, "Number of extender function slots available: %ld\r\n"},
      {60, "Number of OLE objects open: %ld\r\n"},
      {61, "Number of OLE object slots available: %ld\r\n"},
      {63, "Reference count of specified OLE object: %ld\r\n"},
      {70, "Current structure depth: %ld\r\n"},
      {71, "Current structure slots remaining: %ld\r\n"},
      {80, "Current Call level depth: %ld\r\n"},
      {90, "Number of UDF's defined: %ld\r\n"},
      {91, "Number of UDF slots available: %ld\r\n"},
      {110, "Number of DDE conversations open: %ld\r\n"},
      {111, "Number of DDE conversations available: %ld\r\n"},
  };
  for (const Count &c : kLines)
    if (c.request == request) return c.line;
  return nullptr;
}

// Must know every request that ListItems accepts, since the report builds a string from the answer
// without testing it for null.
const char *ListHeading(int32_t request) {
  switch (request) {
    case 12: return "List of variables assigned:\r\n";
    case 42: return "List of extenders loaded:\r\n";
    case 62: return "List of OLE objects:\r\n";
    case 72: return "List of structure stack info:\r\n";
    case 100: return "List of ZYL function table entries:\r\n";
    case 101: return "List of parent application function table entries:\r\n";
    case 102: return "List of loaded extender function table entries:\r\n";
    case 103: return "List of UDF's:\r\n";
    default: return nullptr;
  }
}

// Slot 0 is left out, and a slot is in use when its cell's flags are not 0. A missing table gives
// 0.
int32_t VariablesInUse(const BDS *bds) {
  int32_t n = 0;
  for (uint32_t i = 1; i < bds->vars.var_count && bds->vars.var_table; ++i) n += bds->vars.var_table[i].cell.flags != 0;
  return n;
}

// The heap's own descriptor is preferred; the figure kept in the instance serves only when there
// is none.
uint32_t HeapCommitted(const BDS *bds) {
  auto *info = static_cast<const HostHeapInfo *>(bds->heap.heap_desc);
  return info ? info->committed : bds->heap.heap_committed;
}

// Files and buffers are counted up front for every request, and the switch then picks. "Available"
// answers are the capacity less the number in use. Request 63 has no case because it needs the
// object, which the caller handles.
int32_t CountOf(const BDS *bds, int32_t request) {
  int32_t files = 0, buffers = 0;
  for (const OpenFileSlot &f : bds->res.open_files) files += f.handle != nullptr;
  for (const BinaryBuffer &b : bds->res.bin_slots) buffers += b.hmem != nullptr;
  switch (request) {
    case 0: return int32_t(HeapCommitted(bds));
    case 10: return VariablesInUse(bds);
    case 11: return int32_t(bds->vars.var_capacity) - VariablesInUse(bds);
    case 20: return files;
    case 21: return kOpenFileSlots - files;
    case 30: return buffers;
    case 31: return kBinarySlots - buffers;
    case 40: return int32_t(bds->ext.extender_count);
    case 41: return kExtenderSlots - int32_t(bds->ext.extender_count);
    case 50: return int32_t(bds->ext.nNextExtEntry);
    case 51: return kExtenderFunctionSlots - int32_t(bds->ext.nNextExtEntry);
    // CountOpenObjects takes a non-const instance, hence the cast.
    case 60: return CountOpenObjects(const_cast<BDS *>(bds));
    // Request 61 answers a fixed -1 instead of a number of slots, and the report prints that -1 as
    // it stands.
    case 61: return -1;
    case 70: return bds->stack.struct_depth;
    case 71: return kMaxStructFrames - bds->stack.struct_depth;
    case 80: return int32_t(bds->host.call_depth);
    case 90: return int32_t(bds->funcs.udf_count);
    case 91: return kUdfMax - int32_t(bds->funcs.udf_count);
    case 110: return 0;  // DDE conversations are not kept in slots of this build
    case 111: return kDdeSlots;
    default: return 0;
  }
}

// Joins id, kind, argument code, counts, name length and name. The 64-bit argcode is printed as
// two halves of eight hex digits, so 0x100000002 becomes 0000000100000002. Items longer than 127
// characters are cut.
std::string KeywordItem(const KeywordEntry &e, char separator) {
  char item[128];
  uint32_t counts;
  // Copies the first four bytes of value as they lie in memory, which avoids reading the field
  // through a pointer of another type.
  memcpy(&counts, &e.value, 4);
  snprintf(item, sizeof item, "%d%c%d%c%08lX%08lX%c%lX%c%d%c%s", e.id, separator, e.kind, separator,
           static_cast<unsigned long>(e.argcode >> 32), static_cast<unsigned long>(e.argcode & 0xFFFFFFFFu),
           separator, static_cast<unsigned long>(counts), separator, e.name_len, separator, e.name);
  return item;
}

// The items of a list request; false for a request that is no list.
bool ListItems(BDS *bds, int32_t request, bool report, std::vector<std::string> *items, std::string *whole) {
  // Separates the fields inside one keyword item: a blank for reading, byte 0xFF for scripts. The
  // items themselves are joined later by IntControl77Report.
  const char separator = report ? ' ' : char(0xFF);
  switch (request) {
    case 12:
      // Slots without a name are skipped here but still counted by request 10, so the list can be
      // shorter than the count. At most 30 characters of a name are read, terminated or not.
      for (uint32_t i = 1; i < bds->vars.var_count && bds->vars.var_table; ++i)
        if (bds->vars.var_table[i].cell.flags && bds->vars.var_table[i].name[0])
          items->push_back(std::string(bds->vars.var_table[i].name, strnlen(bds->vars.var_table[i].name, 30)));
      return true;
    case 42:
      for (const ExtenderSlot &slot : bds->ext.extender_slots) {
        char path[MAX_PATH];
        if (slot.module && GetModuleFileNameA(slot.module, path, MAX_PATH)) items->push_back(path);
      }
      return true;
    case 62: {
      ExprCell list;
      InitValueCell(bds, &list.v, CELL_EXPR, 0);
      // The answer's text is an offset into the instance's heap, so it is copied into whole before
      // the cell is cleared. If the call fails or gives no string, whole stays empty and the
      // request still counts as a valid list.
      if (ListOpenObjects(bds, report ? 1 : 0, &list) && (list.v.flags & VAL_STRING))
        *whole = reinterpret_cast<const char *>(bds->heap.heap_base + list.v.text);
      ClearValueCell(bds, &list.v, 0, CELL_EXPR);
      return true;
    }
    // Like request 62, this fills whole with one finished text and leaves items empty; the caller
    // tells the two forms apart by request number.
    case 72:
      *whole = report ? CallStackText(bds, 1, 1) : CallStackText(bds, 0, 0);
      return true;
    case 100:
      for (const KeywordEntry &e : g_builtin_keywords) items->push_back(KeywordItem(e, separator));
      return true;
    case 101: {
      const auto *table = static_cast<const KeywordEntry *>(bds->host.host_keyword_table);
      for (int i = 0; table && i < kHostTableMax && table[i].name_len; ++i)
        items->push_back(KeywordItem(table[i], separator));
      return true;
    }
    case 102: {
      const auto *table = static_cast<const KeywordEntry *>(bds->ext.extender_keyword_table);
      // This table is bounded by the number of entries in use, not by an empty entry as the host's
      // table is.
      for (uint32_t i = 0; table && i < bds->ext.nNextExtEntry; ++i) items->push_back(KeywordItem(table[i], separator));
      return true;
    }
    case 103: {
      // UDF records are looked up only when at least one block exists; indexes for which UdfRecord
      // gives null are left out of the list.
      bool any_block = false;
      for (HGLOBAL block : bds->funcs.udf_blocks) any_block |= block != nullptr;
      for (uint32_t i = 0; any_block && i < bds->funcs.udf_count && i < uint32_t(kUdfMax); ++i)
        if (const UdfEntry *udf = UdfRecord(bds, int(i))) items->push_back(udf->name);
      return true;
    }
    default:
      return false;
  }
}

// The heap copy comes first, so when it fails the result cell is untouched and the answer is 0.
// The cell stores the text's heap offset, not a pointer.
int StoreText(BDS *bds, ExprCell *result, const std::string &text) {
  uint32_t offset = HeapStringCopy(bds, text.c_str(), uint32_t(text.size()));
  if (!offset) return 0;
  ClearValueCell(bds, &result->v, 0, CELL_EXPR);
  InitValueCell(bds, &result->v, CELL_EXPR, 0);
  result->v.text = offset;
  result->v.flags = VAL_STRING;
  return 1;
}

}  // namespace

// For a count the answer is the number itself, and result is filled only when report is set. For a
// list the text goes into result in both modes and the answer is 1, or 0 when it could not be
// stored. A count of 0 therefore looks the same as a failed store.
int IntControl77Report(BDS *bds, ExprCell *result, int32_t request, const ValueCell *object, int report) {
  if (const char *line = CountLine(request)) {
    // A null object is passed on as object number 0.
    int32_t count = request == 63 ? CountObjectReferences(bds, object ? uint32_t(object->integer) : 0)
                                  : CountOf(bds, request);
    if (!report) return count;
    char text[200];
    snprintf(text, sizeof text, line, static_cast<long>(count));
    if (text[0] && !StoreText(bds, result, text)) return 0;
    return count;
  }
  std::vector<std::string> items;
  std::string whole;
  if (!ListItems(bds, request, report != 0, &items, &whole)) {
    // Report mode signals an unknown request by -999 and leaves err alone; otherwise err is set
    // and the answer is 0.
    if (report) return -999;
    bds->error.err = kMsgIntControl77InvalidRequest;
    return 0;
  }
  std::string text;
  if (!report) {
    if (request == 72 || request == 62) text = whole;
    // The TAB goes before every item but the first, so items A and B give "A\tB" with nothing
    // trailing; no items give an empty string.
    for (size_t i = 0; i < items.size(); ++i) text += (i ? "\t" : "") + items[i];
  } else {
    // The heading already ends its own line, so the added line break leaves a blank line below it.
    // An empty list still gives this heading.
    text = std::string(ListHeading(request)) + "\r\n";
    if (request == 72 || request == 62) {
      if (!whole.empty()) text += "\r\n" + whole + "\r\n";
    } else {
      for (const std::string &item : items) text += item + "\r\n";
    }
  }
  return StoreText(bds, result, text) ? 1 : 0;
}
