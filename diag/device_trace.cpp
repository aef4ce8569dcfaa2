/*
 * Discards each note, so tracing call sites have no effect.
 */
#include "diag/device_trace.h"

extern "C" void device_trace_note(int32_t, int32_t) {}
