// The engine of the two old Dialog() definition formats ("KAVRONIX,4.0" and
// "KAVRONIX,5.0"): dialog-level variables and up to 101 control definitions
// of eight types, a window of the class kq0wcdl2 with its own message loop,
// the controls' values stored into the script variables when a button
// closes it.
#pragma once
#include <windows.h>
#include <cstdint>
#include "engine/core/bds.h"

constexpr int kLegacyControlMax = 101;

// Runs the dialog named dialog_name (at most 19 characters: Dialog() has
// refused longer names). Any format word but the two current ones comes
// here; a word other than the two old ones is 3220. Answers the value of the
// button pressed; 0 with err set on a failure, 9999 on Cancel.
int RunLegacyDialog(BDS *bds, const char *dialog_name);

// The old formats' own words (compared without case).
bool IsLegacyDialogFormat(const char *format);

extern "C" LRESULT CALLBACK MyDialogWndProc2(HWND, UINT, WPARAM, LPARAM);

// One field of a control definition from *position on: double quotes group
// text and are dropped, blanks outside quotes and every TAB are dropped, a
// comma outside quotes ends the field. 0 at the end of the text, the field
// then reading "DEFAULT". out holds `capacity` characters.
int NextLegacyField(const char *definition, char *out, int capacity, int *position);

enum LegacyControlType : uint8_t {
  kLegacyStatic, kLegacyEdit, kLegacyRadio, kLegacyCheck, kLegacyVaryText, kLegacyFileList, kLegacyButton,
  kLegacyItemBox, kLegacyTypeNone = 0xFF
};

struct LegacyControl {
  char variable[30];
  int8_t link_a;     // edit: its file list; file list: its directory text; -100 none
  uint8_t type;      // LegacyControlType
  int8_t link_b;     // file list: its edit box; -100 none
  int16_t value;     // radio, check box, button: the value; file list, item box: the height
  int16_t x, y, width;
};

// The control definitions of the dialog being opened (pixels already):
// 1, or 0 with 3222-3225 in err.
int ParseLegacyControlDefs(BDS *bds, const char *dialog_name, LegacyControl *controls, int *count);
