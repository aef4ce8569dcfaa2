/*
 * Defines the execution phase variable; the trace getters return zero, and the dump and record
 * calls do nothing.
 */
#include "diag/crash_trace.h"

int g_exec_phase = 0;

extern "C" uint64_t crash_trace_dispatch_seq_get(void) { return 0; }
extern "C" uint32_t crash_trace_dispatch_ring_get(uint32_t) { return 0; }
extern "C" void psx_crash_trace_dump(const char *, const void *) {}
extern "C" void psx_unknown_dispatch_record(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
