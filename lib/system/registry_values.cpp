// Registry values: reading every common type as text, writing them from
// text, deleting them, testing them and asking their type.
#include "lib/system/registry.h"
#include "lib/system/registry_api.h"
#include "engine/core/result_cell.h"
#include "engine/errors/message_ids.h"
#include "engine/lex/keyword_ids.h"
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The char and wchar_t entry points at the end forward to templates in the unnamed namespace, so
// both text forms share one logic. A call splits the key text into subkey and value name in a
// ValueTarget, opens the subkey unless the handle itself serves, then works on the target's key.
// Reading asks for the size, fetches the data, checks its type against the calling function and
// turns it into text. Writing converts its text before the key is opened or created, so text that
// does not convert leaves the registry as it was. Failures with a message leave it in bds->err and
// return 0.
constexpr int32_t kHexFlag = 1;  // RegQueryDword/RegSetDword: hexadecimal, the rest of the word the view

// Returns 0 so that a caller can set the message and leave in one statement.
int Fail(BDS *bds, uint16_t number) {
  bds->err = number;
  return 0;
}

// The key a value function works on: the handle itself when the text has
// no subkey, else the subkey opened (or created) for the call.
template <class Ch>
struct ValueTarget {
  Ch subkey[kRegNameCapacity];
  Ch value[kRegNameCapacity];
  // Stays unused when the text names no subkey, because key is then the handle the caller passed
  // in.
  OpenedKey opened;
  // Null until OpenParsed has returned kOk; use it only after that.
  HKEY key = nullptr;
};

// kNoKey comes without a message from OpenParsed, so each caller decides whether an absent key is
// an error or just a negative answer.
enum class Opened { kParseError, kNoKey, kOk };

template <class Ch>
int Parse(BDS *bds, const Ch *text, ValueTarget<Ch> &t) {
  // The branch is chosen at compile time and the other one is discarded; with a plain if, both
  // calls would have to compile for either character type.
  if constexpr (sizeof(Ch) == 1) return ParseRegKeyValue(bds, text, t.subkey, kRegNameCapacity, t.value, kRegNameCapacity);
  else return ParseRegKeyValueW(bds, text, t.subkey, kRegNameCapacity, t.value, kRegNameCapacity);
}

template <class Ch>
int View(BDS *bds, int32_t view, const Ch *subkey, int32_t handle, REGSAM *flags) {
  uint32_t kind = RegKeyTableLookup(bds, uint32_t(handle));
  if constexpr (sizeof(Ch) == 1) return CheckRegView(bds, view, subkey, kind, flags);
  else return CheckRegViewW(bds, view, subkey, kind, flags);
}

// Opens the subkey after the text was parsed.
template <class Ch>
Opened OpenParsed(BDS *bds, int32_t handle, int32_t view, REGSAM access, bool create, ValueTarget<Ch> &t) {
  // Without a subkey nothing is opened: view, access and create have no effect, and the rights are
  // those the handle already has.
  if (!*t.subkey) {
    t.key = KeyOf(handle);
    return Opened::kOk;
  }
  REGSAM flags = 0;
  if (!View(bds, view, t.subkey, handle, &flags)) return Opened::kParseError;
  // The view's bits from View are joined to the access rights, so a subkey is opened or created in
  // the requested view.
  LONG code = create ? RegApi<Ch>::Create(KeyOf(handle), t.subkey, access | flags, t.opened.Out())
                     : RegApi<Ch>::Open(KeyOf(handle), t.subkey, access | flags, t.opened.Out());
  if (code != ERROR_SUCCESS) return Opened::kNoKey;
  t.key = t.opened.get();
  return Opened::kOk;
}

template <class Ch>
Opened OpenValue(BDS *bds, int32_t handle, const Ch *keyval, int32_t view, REGSAM access, ValueTarget<Ch> &t) {
  // A zero from Parse is a failure only together with a message in err; a zero alone goes on to
  // the opening.
  if (!Parse(bds, keyval, t) && bds->err) return Opened::kParseError;
  return OpenParsed(bds, handle, view, access, false, t);
}

template <class Ch>
int DelExistValue(BDS *bds, int id, int32_t handle, const Ch *keyval, int32_t view) {
  bool del = id == KW_REGDELVALUE;
  ValueTarget<Ch> t;
  switch (OpenValue(bds, handle, keyval, view, del ? KEY_SET_VALUE : KEY_QUERY_VALUE, t)) {
    case Opened::kParseError: return 0;
    // Deleting below an absent key is an error, while testing for a value there is simply answered
    // with 0.
    case Opened::kNoKey: return del ? Fail(bds, kMsgREGFunctionsUnableOpenCreateSpecified) : 0;
    case Opened::kOk: break;
  }
  // A value that cannot be deleted gives 0 without a message, unlike a key that cannot be opened.
  if (del) return RegApi<Ch>::DeleteValue(t.key, t.value) == ERROR_SUCCESS;
  DWORD size = 0;
  // Neither type nor data is asked for, so a value of whatever type counts as existing, even one
  // with no data.
  return RegApi<Ch>::Query(t.key, t.value, nullptr, nullptr, &size) == ERROR_SUCCESS;
}

template <class Ch>
int EntryType(BDS *bds, int32_t handle, const Ch *keyval, int32_t view) {
  ValueTarget<Ch> t;
  switch (OpenValue(bds, handle, keyval, view, KEY_QUERY_VALUE, t)) {
    case Opened::kParseError: return 0;
    case Opened::kNoKey: return Fail(bds, kMsgREGFunctionsUnableOpenCreateSpecified);
    case Opened::kOk: break;
  }
  DWORD type = 0, size = 0;
  if (RegApi<Ch>::Query(t.key, t.value, &type, nullptr, &size) != ERROR_SUCCESS)
    return Fail(bds, kMsgRegEntryTypeUnableAccessRegistryValue);
  // The registry's own type number, for example 1 for REG_SZ and 4 for REG_DWORD. REG_NONE is 0,
  // so only err tells that answer from a failure.
  return int(type);
}

// The types each query accepts; 0 when the value's type is refused, with
// the refusal's message set.
int CheckQueryType(BDS *bds, int id, DWORD type) {
  // Each case here returns, so just an id without a case goes on to the second switch, where the
  // refusals point to the type found.
  switch (id) {
    case KW_REGQUERYBIN: return type == REG_BINARY ? 1 : Fail(bds, kMsgRegQueryBinRegistryValueNotBinary);
    case KW_REGQUERYDWORD:
      return (type == REG_DWORD || type == REG_DWORD_BIG_ENDIAN) ? 1
                                                                 : Fail(bds, kMsgRegQueryDwordRegistryValueNotDWORD);
    case KW_REGQUERYEXPSZ:
      return type == REG_EXPAND_SZ ? 1 : Fail(bds, kMsgRegQueryExpSzRegistryValueNotREGEXPAND);
    case KW_REGQUERYMULSZ:
      return type == REG_MULTI_SZ ? 1 : Fail(bds, kMsgRegQueryMulSzRegistryValueNotREGMULTI);
    case KW_REGQUERYQWORD: return type == REG_QWORD ? 1 : Fail(bds, kMsgRegQueryQwordRegistryValueNotQWORD);
    case KW_REGQUERYSTR:
      return (type == REG_SZ || type == REG_EXPAND_SZ) ? 1 : Fail(bds, kMsgRegQueryStrRegistryValueNotREGSZ);
  }
  switch (type) {  // RegQueryValue
    case REG_SZ: case REG_DWORD: case REG_DWORD_BIG_ENDIAN: return 1;
    case REG_EXPAND_SZ: return Fail(bds, kMsgRegQueryValueRegistryValueREGEXPANDSZ);
    case REG_BINARY: return Fail(bds, kMsgRegQueryValueRegistryValueBinaryUseRegQueryBin);
    case REG_MULTI_SZ: return Fail(bds, kMsgRegQueryValueRegistryValueREGMULTISZ);
    case REG_QWORD: return Fail(bds, kMsgRegQueryValueRegistryValueQWORDUseRegQueryQword);
  }
  // Reached by types without a case above, such as REG_NONE.
  return Fail(bds, kMsgRegQueryValueRegistryValueCouldNotConverted);
}

template <class Ch>
using Text = std::basic_string<Ch>;

template <class Ch>
void Append(Text<Ch> &text, const char *ascii) {
  while (*ascii) text.push_back(Ch(*ascii++));
}

// Bytes as "%02X" pairs separated by one blank; sized by the data itself.
template <class Ch>
Text<Ch> BytePairs(const uint8_t *data, DWORD size) {
  Text<Ch> text;
  // Three units a byte is enough, since the first pair has no blank: 01 FF 0A gives "01 FF 0A", 8
  // units of the 9 reserved.
  text.reserve(size_t(size) * 3);
  char pair[4];
  for (DWORD i = 0; i < size; ++i) {
    snprintf(pair, sizeof pair, i ? " %02X" : "%02X", data[i]);
    Append(text, pair);
  }
  return text;
}

template <class Ch>
Text<Ch> DwordText(const uint8_t *data, DWORD type, bool hex) {
  uint32_t value;
  memcpy(&value, data, 4);
  // Puts the first stored byte highest: 00 00 01 02 gives 258, where the plain copy on a
  // little-endian machine would give 33619968.
  if (type == REG_DWORD_BIG_ENDIAN) value = uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 | uint32_t(data[2]) << 8 | data[3];
  // The longest decimal text, 4294967295, takes 10 digits and a terminator.
  char digits[12];
  snprintf(digits, sizeof digits, hex ? "%lX" : "%lu", static_cast<unsigned long>(value));
  Text<Ch> text;
  Append(text, digits);
  return text;
}

// The strings of a multi-string value joined by the delimiter.
template <class Ch>
Text<Ch> JoinedStrings(const Ch *data, size_t units, Ch delimiter) {
  while (units && !data[units - 1]) --units;  // the list's terminators
  // Built with an explicit length so that the nulls between the strings are kept for the loop to
  // replace. The five units a 0 b 0 0 are first trimmed to a 0 b, then become a, delimiter, b.
  Text<Ch> text(data, units);
  for (Ch &c : text)
    if (!c) c = delimiter;
  return text;
}

int SetTypedResult(BDS *bds, ExprCell *result, const char *text) { return SetTextResult(bds, result, text); }
// Measures up to the first null, so whatever a stored string holds behind it is left out of the
// result.
int SetTypedResult(BDS *bds, ExprCell *result, const wchar_t *text) {
  return SetWideResult(bds, result, text, uint32_t(wcslen(text)));
}
template <class Ch>
int SetTypedResult(BDS *bds, ExprCell *result, const Text<Ch> &text) {
  // Passes the length along instead of looking for a terminator.
  if constexpr (sizeof(Ch) == 1) return SetTextResult(bds, result, text.data(), uint32_t(text.size()));
  else return SetWideResult(bds, result, text.data(), uint32_t(text.size()));
}

template <class Ch>
int Expanded(BDS *bds, ExprCell *result, const Ch *text) {
  // The first call just asks for the needed length; when it reports 0, the text is returned
  // unexpanded.
  DWORD length = RegApi<Ch>::Expand(text, nullptr, 0);
  if (!length) return SetTypedResult(bds, result, text);
  RegBlock block((size_t(length) + 1) * sizeof(Ch));
  if (!block) return Fail(bds, kMsgREGFunctionsUnableAllocateLockMemory);
  RegApi<Ch>::Expand(text, block.As<Ch>(), length + 1);
  return SetTypedResult(bds, result, block.As<Ch>());
}


template <class Ch>
int Query(BDS *bds, ExprCell *result, int id, int32_t handle, const Ch *keyval, const Ch *delimiter, int32_t flags) {
  bool dword = id == KW_REGQUERYDWORD;
  ValueTarget<Ch> t;
  // For RegQueryDword bit 0 is the hexadecimal flag and must not reach the view check: flags of
  // 257 give the view 256.
  switch (OpenValue(bds, handle, keyval, dword ? flags & ~kHexFlag : flags, KEY_QUERY_VALUE, t)) {
    case Opened::kParseError: return 0;
    case Opened::kNoKey: return Fail(bds, kMsgREGFunctionsUnableOpenCreateSpecified);
    case Opened::kOk: break;
  }
  DWORD type = 0, size = 0;
  if (RegApi<Ch>::Query(t.key, t.value, &type, nullptr, &size) != ERROR_SUCCESS)
    return Fail(bds, kMsgRegQueryValueFunctionFailed);
  // Room for a DWORD of any stored size and for the terminator that text
  // data may lack, so the data is always read within its own size.
  RegBlock data(size_t(size) + 4 + 2 * sizeof(Ch));
  if (!data) return Fail(bds, kMsgREGFunctionsUnableAllocateLockMemory);
  // The size offered is the stored one, not the larger block, so the extra room is not filled by
  // the call. A value that has grown since the first query fails here instead of being cut short.
  DWORD read = size;
  if (RegApi<Ch>::Query(t.key, t.value, &type, data.As<void>(), &read) != ERROR_SUCCESS)
    return Fail(bds, kMsgRegQueryValueFunctionFailed);
  // Tested after the read, so an absent key or value is reported ahead of a bad delimiter, and a
  // bad delimiter ahead of a wrong type.
  if (id == KW_REGQUERYMULSZ && (!delimiter || RegApi<Ch>::Len(delimiter) != 1))
    return Fail(bds, kMsgRegQueryMulSzRegSetMulSzInvalidDelimiter);
  if (!CheckQueryType(bds, id, type)) return 0;
  const uint8_t *bytes = data.As<uint8_t>();
  switch (type) {
    case REG_BINARY:
    case REG_QWORD: return SetTypedResult(bds, result, BytePairs<Ch>(bytes, read));
    case REG_DWORD:
    // RegQueryValue also gets here, but its flags are all view, so bit 0 counts only when dword is
    // set.
    case REG_DWORD_BIG_ENDIAN: return SetTypedResult(bds, result, DwordText<Ch>(bytes, type, (flags & kHexFlag) && dword));
    case REG_MULTI_SZ:
      if (read < 2 * sizeof(Ch)) return SetTypedResult(bds, result, data.As<Ch>());
      // CheckQueryType lets REG_MULTI_SZ through for RegQueryMulSz alone, whose delimiter was
      // checked above, so it can be dereferenced here.
      return SetTypedResult(bds, result, JoinedStrings(data.As<Ch>(), read / sizeof(Ch), *delimiter));
    case REG_EXPAND_SZ:
      // RegQueryStr replaces the environment variables; RegQueryExpSz leaves the switch and
      // returns the text as stored, names in percent signs included.
      if (id == KW_REGQUERYSTR) return Expanded(bds, result, data.As<Ch>());
      break;
  }
  return SetTypedResult(bds, result, data.As<Ch>());
}

template <class Ch>
bool IsBlank(Ch c) {
  return c == ' ' || c == '\t';
}

template <class Ch>
int HexDigit(Ch c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Hexadecimal byte pairs separated by blanks or tabs; false on a group that
// is not exactly two hexadecimal digits.
template <class Ch>
bool ParseBytePairs(const Ch *text, Text<uint8_t> &out) {
  while (IsBlank(*text)) ++text;
  while (*text) {
    int high = HexDigit(text[0]);
    // The second unit is looked at only after a valid first digit, so a text ending here is not
    // read past its terminator.
    int low = high < 0 ? -1 : HexDigit(text[1]);
    if (low < 0) return false;
    text += 2;
    // Refuses a longer group: "0A1" stops at the 1. "0A 1" fails a round later, when the
    // terminator is no digit.
    if (*text && !IsBlank(*text)) return false;
    while (IsBlank(*text)) ++text;
    // "4F" becomes 4 * 16 + 15 = 79.
    out.push_back(uint8_t(high << 4 | low));
  }
  // Text that is empty or all blanks also ends here, with no bytes, so RegSetBin can store an
  // empty value.
  return true;
}

// DWORD text: decimal with an optional sign, or (hex) hexadecimal digits
// with an optional sign that negates them; blanks around it ignored.
template <class Ch>
bool ParseDword(const Ch *text, bool hex, uint32_t *value) {
  while (IsBlank(*text)) ++text;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  // Unsigned, so arithmetic wraps at 32 bits: 4294967295 still fits, 4294967296 becomes 0, and
  // "-1" is stored as FFFFFFFF.
  uint32_t total = 0;
  int digits = 0;
  for (;; ++text, ++digits) {
    int d = hex ? HexDigit(*text) : (*text >= '0' && *text <= '9' ? *text - '0' : -1);
    if (d < 0) break;
    total = total * (hex ? 16 : 10) + uint32_t(d);
  }
  while (hex && IsBlank(*text)) ++text;
  // A lone sign has no digits and is refused, as is "0x10" even in hexadecimal, because the x ends
  // the digits.
  if (!digits || *text) return false;
  *value = negative ? 0u - total : total;
  return true;
}

template <class Ch>
int Set(BDS *bds, int id, int32_t handle, const Ch *keyval, const Ch *value, const Ch *delimiter, int32_t flags) {
  // A null value is written like an empty text.
  if (!value) value = EmptyText<Ch>();
  ValueTarget<Ch> t;
  if (!Parse(bds, keyval, t) && bds->err) return 0;
  bool dword = id == KW_REGSETDWORD;
  DWORD type = REG_SZ;
  Text<uint8_t> bytes;
  Text<Ch> strings;
  switch (id) {
    case KW_REGSETEXPSZ: type = REG_EXPAND_SZ; [[fallthrough]];
    // The terminator is counted in, as the registry stores it with the string: "ab" makes 3 units.
    case KW_REGSETVALUE: strings.assign(value, RegApi<Ch>::Len(value) + 1); break;
    case KW_REGSETDWORD: {
      uint32_t number = 0;
      if (!ParseDword(value, flags & kHexFlag, &number)) return Fail(bds, kMsgRegSetDwordInvalidDWORDValue);
      type = REG_DWORD;
      // Copies the number in the machine's byte order, which is what REG_DWORD means on Windows:
      // 258 is stored as 02 01 00 00.
      bytes.assign(reinterpret_cast<uint8_t *>(&number), 4);
      break;
    }
    case KW_REGSETBIN:
    case KW_REGSETQWORD:
      type = id == KW_REGSETBIN ? REG_BINARY : REG_QWORD;
      if (!ParseBytePairs(value, bytes))
        return Fail(bds, id == KW_REGSETBIN ? kMsgRegSetBinInvalidBinaryValueString : kMsgRegSetQwordInvalidQWORDValueString);
      break;
    case KW_REGSETMULSZ: {
      if (!delimiter || RegApi<Ch>::Len(delimiter) != 1) return Fail(bds, kMsgRegQueryMulSzRegSetMulSzInvalidDelimiter);
      type = REG_MULTI_SZ;
      size_t length = RegApi<Ch>::Len(value);
      strings.assign(value, length);
      if constexpr (sizeof(Ch) == 1) {
        for (size_t i = 0; i < strings.size(); i = size_t(CharNextA(strings.c_str() + i) - strings.c_str()))
          if (strings[i] == *delimiter) strings[i] = 0;
      } else {
        for (Ch &c : strings)
          if (c == *delimiter) c = 0;
      }
      // Each string needs its own terminator and the list one more. Wide "a;b" split at ";"
      // becomes a 0 b 0 0; "a;b;" already ends in a null and gives the same units. Empty text gets
      // two nulls.
      if (length && value[length - 1] != *delimiter) strings.push_back(0);
      strings.push_back(0);
      if (!length) strings.push_back(0);
      break;
    }
  }
  // Creates a missing subkey, which is why parsing and conversion come first. A message already
  // set while opening is kept; otherwise the general one is used.
  if (OpenParsed(bds, handle, dword ? flags & ~kHexFlag : flags, KEY_SET_VALUE, true, t) != Opened::kOk)
    return bds->err ? 0 : Fail(bds, kMsgREGFunctionsUnableOpenCreateSpecified);
  bool raw = type == REG_BINARY || type == REG_QWORD || type == REG_DWORD;
  const void *data = raw ? static_cast<const void *>(bytes.data()) : strings.data();
  // The size is in bytes, so text units are scaled: wide "ab" with its terminator is 3 * 2 = 6.
  DWORD size = DWORD(raw ? bytes.size() : strings.size() * sizeof(Ch));
  if (RegApi<Ch>::Set(t.key, t.value, type, data, size) != ERROR_SUCCESS) return Fail(bds, kMsgRegSetValueFunctionFailed);
  return 1;
}

}  // namespace

// The character type of the template is deduced from keyval, here and in the wrappers below.
int FnRegDelExistValue(BDS *bds, int id, int32_t handle, const char *keyval, int32_t view) {
  return DelExistValue(bds, id, handle, keyval, view);
}
int FnRegDelExistValueW(BDS *bds, int id, int32_t handle, const wchar_t *keyval, int32_t view) {
  return DelExistValue(bds, id, handle, keyval, view);
}
int FnRegEntryType(BDS *bds, int32_t handle, const char *keyval, int32_t view) {
  return EntryType(bds, handle, keyval, view);
}
int FnRegEntryTypeW(BDS *bds, int32_t handle, const wchar_t *keyval, int32_t view) {
  return EntryType(bds, handle, keyval, view);
}
// The delimiter matters to RegQueryMulSz alone and may be null for the other ids.
int FnRegQuery(BDS *bds, ExprCell *result, int id, int32_t handle, const char *keyval, const char *delimiter,
               int32_t flags) {
  return Query(bds, result, id, handle, keyval, delimiter, flags);
}
int FnRegQueryW(BDS *bds, ExprCell *result, int id, int32_t handle, const wchar_t *keyval,
                const wchar_t *delimiter, int32_t flags) {
  return Query(bds, result, id, handle, keyval, delimiter, flags);
}
// Gives 1 once the value is written, else 0 with a message in err.
int FnRegSet(BDS *bds, int id, int32_t handle, const char *keyval, const char *value, const char *delimiter,
             int32_t flags) {
  return Set(bds, id, handle, keyval, value, delimiter, flags);
}
int FnRegSetW(BDS *bds, int id, int32_t handle, const wchar_t *keyval, const wchar_t *value,
              const wchar_t *delimiter, int32_t flags) {
  return Set(bds, id, handle, keyval, value, delimiter, flags);
}
