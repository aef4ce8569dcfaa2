/*
 * Reports the trace as unarmed and ignores records and write notes, never calling the reader.
 */
#include "diag/parity_trace.h"

extern "C" int parity_trace_is_armed(void) { return 0; }
extern "C" void parity_trace_record(int, uint32_t, uint32_t, uint32_t, uint32_t, ParityReadFn,
                                    void *) {}
extern "C" void parity_trace_note_write(uint32_t, uint32_t, uint32_t) {}
