#include "diag/fntrace.h"

uint32_t g_debug_current_func_addr = 0;

// The trace ring is not kept yet.
extern "C" void fntrace_record(CPUState *, uint32_t) {}
