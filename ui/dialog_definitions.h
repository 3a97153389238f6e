// Reading a Dialog() definition of the formats "KAVRONIX,6.1" and
// "KAVRONIX,6.2" from the script's variables: the dialog-level variables,
// the control definitions with their fields, fonts, colours and bitmaps.
#pragma once
#include <windows.h>
#include <string>
#include "engine/core/bds.h"
#include "ui/dialog_records.h"

// The format word without blanks: 62, 61, or 0 for any other.
int DialogFormatVersion(const std::string &word);

// Reads the dialog-level variables of the dialog named in dialog_name into
// a new instance: 1, or 0 with the error reported and no instance.
int ReadDialogVars(BDS *bds, uint32_t version, DialogInstance **out);
// Reads the control definitions into the instance's arrays (tab order):
// 1, or 0 with the error reported (what was read stays in the instance).
int ReadControlDefs(BDS *bds, DialogInstance *dlg);

// The next comma-separated field of source from *position into out; false
// when there is none. keep_tabs keeps TABs inside quotes (an ITEMBOX's
// items); text_field turns two quotes inside quotes into one.
bool NextControlField(bool keep_tabs, bool text_field, const std::string &source, std::string *out,
                      size_t *position);
// 1-19 for a control keyword (any case), 0 for an unknown one; the menu and
// report types need version 62.
int ControlTypeFromKeyword(const std::string &keyword, uint32_t version);
// "face|size|style|pitch-and-family" into a new font; false when bad.
bool FontFromDescription(const std::string &description, HFONT *font);
// "r|g|b", each 0..255; false when bad.
bool ParseColorDescription(const std::string &description, COLORREF *color);
// A bitmap file found by its name part as a DIB section, or null.
HBITMAP LoadDialogBitmap(BDS *bds, const std::string &file);
