// COM error mapping and reporting; see com_errors.h.
#include "com/com_errors.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "engine/errors/error_info.h"
#include "engine/errors/message_ids.h"
#include "engine/errors/run_codes.h"
#include "engine/errors/messages.h"
#include "engine/core/settings.h"

namespace {

struct HresultMessage {
  uint32_t hr;
  uint16_t message;
};

// Codes the .NET layer makes for a type name and a member signature not found.
constexpr uint32_t kClrTypeNotFound = 0x80045848;
constexpr uint32_t kClrMemberNotFound = 0x80045851;

const HresultMessage kHresultMessages[] = {
    {0x80020001, kMsgOleUnknownInterface},   {0x80020003, kMsgOleMemberNotFound},
    {0x80020004, kMsgOleParamNotFound},      {0x80020005, kMsgOleTypeMismatch},
    {0x80020006, kMsgOleUnknownName},        {0x80020007, kMsgOleNoNamedArgs},
    {0x80020008, kMsgOleBadVariableType},    {0x80020009, kMsgOleException},
    {0x8002000A, kMsgOleOverflow},           {0x8002000B, kMsgOleBadIndex},
    {0x8002000C, kMsgOleUnknownLCID},        {0x8002000D, kMsgOleArrayLocked},
    {0x8002000E, kMsgOleBadParamCount},      {0x8002000F, kMsgOleParamNotOptional},
    {0x80020010, kMsgOleBadCallee},          {0x80020011, kMsgOleNotCollection},
    {0x80028016, kMsgOleBufferTooSmall},     {0x80028018, kMsgOleInvalidDataRead},
    {0x80028019, kMsgOleUnsupportedFormat},  {0x8002801C, kMsgOleRegistryAccessProblem},
    {0x8002801D, kMsgOleLibNotRegistered},   {0x80028027, kMsgOleUndefinedType},
    {0x80028028, kMsgOleQualifiedNameDisallowed}, {0x80028029, kMsgOleInvalidState},
    {0x8002802A, kMsgOleWrongTypeKind},      {0x8002802B, kMsgOleElementNotFound},
    {0x8002802C, kMsgOleAmbiguousName},      {0x8002802F, kMsgOleDLLFunctionNotFound},
    {0x800288BD, kMsgOleBadModuleKind},      {0x80028CA0, kMsgOleInvokeFunctionMismatch},
    {0x80028CA2, kMsgOleIOError},            {0x80028CA3, kMsgOleCannotCreateTempfile},
    {0x80029C4A, kMsgOleCannotLoadLibrary},  {0x800401F3, kMsgCOMInvalidClassString},
    {0x80040201, kMsgCOMObjectDoesNotSupportAny}, {0x80040202, kMsgCOMObjectDoesNotPermitLate},
    {kClrTypeNotFound, kMsgCLRTypeNameNotFound}, {kClrMemberNotFound, kMsgCLRMemberSignatureNotFound},
    {0x80070002, kMsgDllDLLFileNotFound},    {0x80070005, kMsgCOMAccessDenied},
    {0x8007000E, kMsgCOMOutMemoryBufferTooSmall}, {0x80070057, kMsgOleInvalidParameterS},
};

constexpr int kRecordedTextMax = 256;  // an exception's description: 255 bytes and the terminator
constexpr char kEllipsis[] = "...";

// An ANSI copy of a BSTR (CP_ACP); empty for none.
std::string Narrow(BSTR text) {
  if (!text || !*text) return std::string();
  int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return std::string();
  std::string out(size_t(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, -1, &out[0], size, nullptr, nullptr);
  out.resize(size_t(size - 1));
  return out;
}

}  // namespace

void RecordComErrorInfo(BDS *bds, HRESULT hr, const char *label) {
  char code[40];
  snprintf(code, sizeof code, "%u (0x%08lX)", unsigned(uint32_t(hr) & 0xFFFF), static_cast<unsigned long>(hr));
  SettingsIniWrite(bds, kSettingsComSection, "Function", label ? label : "");
  SettingsIniWrite(bds, kSettingsComSection, "ErrorCode", code);
  char desc[200];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, DWORD(hr), 0, desc,
                           sizeof desc, nullptr);
  if (n) {
    while (n && (desc[n - 1] == '\r' || desc[n - 1] == '\n')) desc[--n] = 0;
    SettingsIniWrite(bds, kSettingsComSection, "ErrorDesc", desc);
  } else {
    SettingsIniWrite(bds, kSettingsComSection, "ErrorDesc", nullptr);
  }
}

uint16_t MapComError(BDS *bds, HRESULT hr, const char *label) {
  RecordComErrorInfo(bds, hr, label);
  for (const HresultMessage &m : kHresultMessages)
    if (m.hr == uint32_t(hr)) return m.message;
  return kMsgOleErrorCodeNotRecognized;
}

int CutExceptionText(const wchar_t *text, char *buffer, int size) {
  buffer[0] = 0;
  if (!text || !*text || size < int(sizeof kEllipsis) + 1) return 0;
  int length = WideCharToMultiByte(CP_ACP, 0, text, -1, buffer, size, nullptr, nullptr);
  if (length > 0) return length - 1;  // it fits whole
  // Too long: convert one character at a time while the text, "..." and the
  // terminator still fit, so that no character is cut in half.
  int room = size - int(sizeof kEllipsis), used = 0;
  for (const wchar_t *p = text; *p;) {
    int units = (IS_HIGH_SURROGATE(*p) && IS_LOW_SURROGATE(p[1])) ? 2 : 1;
    char one[8];
    int n = WideCharToMultiByte(CP_ACP, 0, p, units, one, sizeof one, nullptr, nullptr);
    if (n <= 0 || used + n > room) break;
    memcpy(buffer + used, one, size_t(n));
    used += n;
    p += units;
  }
  memcpy(buffer + used, kEllipsis, sizeof kEllipsis);
  return used + int(sizeof kEllipsis) - 1;
}

void ReportComException(BDS *bds, const char *title, BSTR source, BSTR description) {
  if (source || description) {
    std::string from = Narrow(source);
    char what[kRecordedTextMax];
    CutExceptionText(description, what, sizeof what);
    if (!from.empty() || what[0]) {
      SettingsIniWrite(bds, title, from.c_str(), what);
      std::string text = std::string(title) + ":\n\n    " + from + "\n    " + what;
      StoreErrorInfo(bds, text.c_str());
    }
  }
  SysFreeString(source);
  SysFreeString(description);
}

int ErrorHasCustomText(const BDS *bds) {
  uint32_t e = bds->error.err == kRunReportedInCall ? bds->error.inner_err : bds->error.err;
  return HasRunTimeText(e) ? 1 : 0;
}

namespace {
BSTR ScriptBstr(const BDS *bds, const char *text) {
  int n = MultiByteToWideChar(bds->settings.code_page, 0, text, -1, nullptr, 0);
  if (n <= 0) return SysAllocString(L"");
  BSTR out = SysAllocStringLen(nullptr, UINT(n - 1));
  if (out) MultiByteToWideChar(bds->settings.code_page, 0, text, -1, out, n);
  return out;
}
}  // namespace

int FillExcepInfoFromError(BDS *bds, EXCEPINFO *info, SCODE scode) {
  if (!info) return 1;
  memset(info, 0, sizeof *info);
  if (bds->error.err < 100) return 1;
  char product[sizeof bds->host.host_product + 1];
  lstrcpynA(product, bds->host.host_product, sizeof product);
  info->bstrSource = ScriptBstr(bds, product);
  if (ErrorHasCustomText(bds)) {
    info->bstrDescription = ScriptBstr(bds, bds->error.err_text);
  } else {
    // An error a user-defined function reported itself is its failing line's.
    uint32_t number = bds->error.err == kRunReportedInUdf ? bds->error.last_err : bds->error.err;
    char text[2050];
    LoadMyString(bds, nullptr, int(number), text, sizeof text);
    info->bstrDescription = ScriptBstr(bds, text);
  }
  info->scode = scode;
  return 0;
}
