// The script code page (the instance's `code_page`, 0 for the system's ANSI
// code page) and the conversions between text, hexadecimal text and UTF-16
// units; StrTypeInfo, the character classes of a text.
#pragma once
#include <cstdint>
#include <string>
#include "engine/core/bds.h"

// Request 0: the script code page; 1 the system's and 2 the user's default
// ANSI code page. Errors 1763 (the locale gave none), 1809 (other requests).
int32_t FnChrGetCodePage(BDS *bds, int32_t request);
// Sets the script code page (any value); answers the one it replaces.
int32_t FnChrSetCodePage(BDS *bds, int32_t code_page);

// ANSI text of the bytes written as hex digit pairs; a pair 00 ends it.
// Error 1819 for an odd length or a byte that is no hex digit.
void FnChrHexToString(BDS *bds, ExprCell *result, const char *hex);
// Two upper-case hex digits a byte of the ANSI text.
void FnChrStringToHex(BDS *bds, ExprCell *result, const char *text);
// Wide text of the units written as four hex digits each, the low byte's pair
// first with order 0, else the high byte's. Error 1819.
void FnChrHexToUnicode(BDS *bds, ExprCell *result, const char *hex, int32_t order);
// Four hex digits a unit, in the same orders.
void FnChrUnicodeToHex(BDS *bds, ExprCell *result, const wchar_t *text, int32_t order);
// The wide text (converted from ANSI by the gateway) as a wide string.
void FnChrStringToUnicode(BDS *bds, ExprCell *result, const wchar_t *text);
// The wide text converted to ANSI with the script code page.
void FnChrUnicodeToString(BDS *bds, ExprCell *result, const wchar_t *text);

// flag 0: the class bits every character has, 1: those any character has
// (decimal text); -1: the names of the bits in the number given as text.
// Errors 1822 (flag), 1824 (not an integer), 1825 (the platform failed).
void FnStrTypeInfo(BDS *bds, ExprCell *result, const char *text, int32_t flag);
void FnStrTypeInfoW(BDS *bds, ExprCell *result, const wchar_t *text, int32_t flag);

// Text in the script code page as UTF-16, and back; empty for a null or
// empty text.
std::wstring ScriptTextToWide(BDS *bds, const char *text);
// Text in the code page given (CP_ACP: the system's ANSI code page) as
// UTF-16; empty for a null or empty text.
std::wstring TextToWide(uint32_t code_page, const char *text);
std::string WideToScriptText(BDS *bds, const wchar_t *text);
