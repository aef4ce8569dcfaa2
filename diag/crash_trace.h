/* diag/crash_trace.h — the crash and exit report, and the traces it reads.
 *
 * The report writer is not built yet: dumping writes nothing, the dispatch
 * trace is empty and unknown dispatches are not kept. g_exec_phase exists
 * (diagnostics own it; the console core sets it). */
#ifndef QV_DIAG_CRASH_TRACE_H
#define QV_DIAG_CRASH_TRACE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Current execution phase shown in crash reports (the GPU sets 4 while it
 * handles a GP0 word, and restores the previous value). */
extern int g_exec_phase;

uint64_t crash_trace_dispatch_seq_get(void);           /* always 0 */
uint32_t crash_trace_dispatch_ring_get(uint32_t index); /* index mod 65,536 */

/* Writes the crash and exit report with the reason text; extra is the
 * fault context or NULL. */
void psx_crash_trace_dump(const char *reason, const void *extra);

void psx_unknown_dispatch_record(uint32_t addr, uint32_t phys, uint32_t ra, uint32_t a0, uint32_t a1);

#ifdef __cplusplus
}
#endif
#endif
