// The built-in keyword table.
#include "engine/keyword_table.h"

KeywordEntry g_builtin_keywords[kBuiltinKeywordCount];

double FloatConstantValue(int) { return 0.0; }
const char *TextConstantValue(int) { return ""; }
