// The language module: an INI-form file "VESTORIN.<language>" beside the
// processor whose section MAIN overrides message texts (key "X" + number).
#pragma once
#include "engine/core/bds.h"

// What one message loader found; looked up on first use and kept for the
// process.
struct LanguageModule {
  bool looked_up;
  char file[MAX_PATH];  // full name of the module; empty when there is none
};

// The loaders of ANSI and of wide texts keep their own lookup.
extern LanguageModule g_language_ansi;
extern LanguageModule g_language_wide;

// The module's file name ("" when none), looked up when not yet done or when
// refresh is set.
const char *LanguageModuleFile(BDS *bds, LanguageModule *lang, bool refresh);

// The module's text for a message number (100 and up); false when it has none.
bool LanguageModuleText(const char *file, int number, char *buffer, int size);
