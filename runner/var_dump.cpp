// Variable dump of a host's table.
#include "runner/var_dump.h"
#include "engine/core/bds.h"
#include "engine/core/arrays.h"
#include <algorithm>
#include <vector>

namespace {

// Renders a host's variables as sorted text rows. DumpVariables locks the instance record just
// long enough to learn the entry count, then walks the locked table and formats each cell by its
// flags. Several flags can be set at once, so the order of the tests decides: a cell with both the
// array and the int flag is an array here, and the value branches in DumpVariables must keep the
// same order. String values go through UTF-8 conversion and escaping, so that they cannot break a
// row.
const char *KindOf(uint32_t f) {
  if (f & VAL_ARRAY) return "array";
  if (f & VAL_VARIANT) return "variant";
  if (f & VAL_BINBUF) return "binbuf";
  if (f & VAL_FILE) return "file";
  if (f & VAL_FLOAT) return "float";
  if (f & VAL_INT) return "int";
  if (f & VAL_UNICODE) return "wstr";
  if (f & VAL_STRING) return "str";
  return "uninit";
}

// An array's dimensions from its header: the count of dimensions, then the
// sizes, as the array module lays them out.
std::string ArrayDims(const ValueCell &c);

}  // namespace

static std::string WideToUtf8(const wchar_t *text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // With length -1 the count includes the final zero: 0 is a failure and 1 an empty text. A
  // two-byte character gives 3, cut to 2 below.
  if (n <= 1) return std::string();
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
  out.resize(size_t(n - 1));
  return out;
}

static std::string AnsiToUtf8(const char *text) {
  int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (n <= 1) return std::string();
  std::vector<wchar_t> wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), n);
  return WideToUtf8(wide.data());
}

// Text as UTF-8 with backslash, CR, LF and TAB escaped.
static std::string EscapeText(const std::string &s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out;
}

namespace {
// The array lives in this process: its header gives the dimensions.
std::string ArrayDims(const ValueCell &c) {
  // For an array the cell holds the header's address itself, not an offset into the heap as for
  // strings.
  const auto *array = reinterpret_cast<const MyArray *>(uintptr_t(c.text));
  if (!array) return std::string();
  std::string dims;
  for (int d = 0; d < array->ndims && d < kMaxArrayDims; ++d) {
    if (d) dims += "x";
    dims += std::to_string(array->dims[d]);
  }
  return dims;
}
}  // namespace

std::string DumpVariables(const HostInstance &host) {
  auto *bds = static_cast<BDS *>(GlobalLock(host.bds));
  if (!bds) return std::string();
  // The live count applies while the host's table is the current segment; otherwise the count
  // stored with the first segment is used.
  uint32_t count = bds->vars.var_segments[0].table == host.var_table && bds->vars.cur_segment == 0
                       ? bds->vars.var_count
                       : bds->vars.var_segments[0].count;
  GlobalUnlock(host.bds);
  auto *entries = static_cast<VarEntry *>(GlobalLock(host.var_table));
  if (!entries) return std::string();
  std::vector<std::pair<std::string, std::string>> rows;
  for (uint32_t i = 1; i < count && i < host.var_capacity; ++i) {
    const VarEntry &e = entries[i];
    if (!e.cell.flags || !e.name[0]) continue;
    char name[32];
    memcpy(name, e.name, 31);
    // Ends the copy at 30 characters, even if the entry's name has no zero in its first 31 bytes.
    name[30] = 0;
    std::string value;
    const ValueCell &c = e.cell;
    const char *kind = KindOf(c.flags);
    char number[64];
    if (c.flags & VAL_ARRAY) {
      value = ArrayDims(c);
    } else if (c.flags & VAL_VARIANT) {
      snprintf(number, sizeof number, "vt=%u", unsigned(c.variant.vt));
      value = number;
    } else if (c.flags & (VAL_BINBUF | VAL_FILE)) {
      snprintf(number, sizeof number, "%d", c.integer);
      value = number;
    } else if (c.flags & VAL_FLOAT) {
      // Fifteen digits print 0.1 as 0.1; seventeen would show 0.10000000000000001.
      snprintf(number, sizeof number, "%.15g", c.real);
      value = number;
    } else if (c.flags & VAL_INT) {
      snprintf(number, sizeof number, "%d", c.integer);
      value = number;
    } else if ((c.flags & VAL_UNICODE) && c.wide) {
      // The cell holds an offset from the heap's start. Offset 0 skips this branch and leaves the
      // value empty.
      value = EscapeText(WideToUtf8(reinterpret_cast<const wchar_t *>(host.heap + c.wide)));
    } else if ((c.flags & VAL_STRING) && c.text) {
      value = EscapeText(AnsiToUtf8(reinterpret_cast<const char *>(host.heap + c.text)));
    }
    rows.emplace_back(name, std::string(name) + "\t" + kind + "\t" + value);
  }
  GlobalUnlock(host.var_table);
  // Pairs compare by name first and by the whole row when names are equal, so the order does not
  // depend on table positions.
  std::sort(rows.begin(), rows.end());
  std::string out;
  for (auto &r : rows) out += r.second + "\n";
  return out;
}
