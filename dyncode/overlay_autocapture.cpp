// dyncode/overlay_autocapture.cpp — periodic automatic capture of run-time
// loaded code, ticked once per host frame.
//
// Least form: capture is not built, so a tick has nothing to look at.
#include "dyncode/dyncode_session.h"

extern "C" void overlay_autocapture_tick(void) {}
