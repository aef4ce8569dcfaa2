/* diag/parity_trace.h — the parity trace (guest state at chosen events).
 * Never armed yet: nothing is recorded. */
#ifndef QV_DIAG_PARITY_TRACE_H
#define QV_DIAG_PARITY_TRACE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Reads the guest word at addr for the trace; context is the caller's. */
typedef uint32_t (*ParityReadFn)(void *context, uint32_t addr);

int parity_trace_is_armed(void);
void parity_trace_record(int kind, uint32_t pc, uint32_t ra, uint32_t sp, uint32_t value,
                         ParityReadFn reader, void *context);
void parity_trace_note_write(uint32_t addr, uint32_t width, uint32_t store_pc);

#ifdef __cplusplus
}
#endif
#endif
