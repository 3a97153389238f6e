// IntControl: the script's door to the processor's run-time settings. A
// request that the processor does not serve goes to the host's own
// "intcontrol" function, when the host offers one.
#pragma once
#include "engine/core/bds.h"


// IntControl(request, p1, p2, p3, p4): the result cell (preset to the
// integer 0) receives a text, for a setting its value before the call in
// decimal. Each parameter is also read as a number from its first 18
// characters. 1, or 0 with err.
int FnIntControl(BDS *bds, ExprCell *result, int32_t request, const char *p1, const char *p2, const char *p3,
                 const char *p4);
