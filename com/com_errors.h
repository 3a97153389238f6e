// COM failures as script errors: the HRESULT-to-message table with its record
// in the settings file, exceptions raised by objects, and the EXCEPINFO an
// event handler hands back when its script function failed.
#pragma once
#include <windows.h>
#include <oaidl.h>
#include "engine/core/bds.h"

// Writes the failure record ("Function", "ErrorCode", "ErrorDesc" of section
// "COM & CLR Sub-system") and answers the message number of the HRESULT
// (1298 for one without a message of its own). The caller stores it.
uint16_t MapComError(BDS *bds, HRESULT hr, const char *label);
// The record writer alone.
void RecordComErrorInfo(BDS *bds, HRESULT hr, const char *label);
// Reports an exception an object raised: records it under the title and adds
// "title:\n\n    source\n    description" to the extended error information.
// Takes both BSTRs (either may be null) and frees them.
void ReportComException(BDS *bds, const char *title, BSTR source, BSTR description);
// Fills an EXCEPINFO from the pending script error; 1 when there is nothing to
// report (no record, or an error below 100), 0 when it was filled.
int FillExcepInfoFromError(BDS *bds, EXCEPINFO *info, SCODE scode);
// 1 when the pending error's text was composed at run time (extender and
// user-defined errors), so that the composed text is the one to hand on.
int ErrorHasCustomText(const BDS *bds);

// The description of an exception as it is recorded: converted to ANSI and
// cut, at a character boundary, so that the text, "..." and the terminator
// fit `size` bytes. Answers the length written.
int CutExceptionText(const wchar_t *text, char *buffer, int size);
