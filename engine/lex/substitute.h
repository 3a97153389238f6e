// %variable% substitution in a script line before it runs.
#pragma once
#include "engine/core/bds.h"

// Rewrites the line in place: 1 nothing substituted, 2 at least one name
// replaced, 0 error (err set).
int SubstituteVars(BDS *bds, char *line);
