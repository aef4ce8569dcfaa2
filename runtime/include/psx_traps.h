/* runtime/include/psx_traps.h — fatal guest traps, unknown dispatch and the
 * call-bail diagnostics.
 *
 * Translated code calls the traps (psx_break, psx_arith_overflow,
 * psx_unaligned_access) and the dispatcher calls psx_unknown_dispatch; those
 * are declared in psx_runtime.h. Every fatal case writes its message and a
 * newline to "psx_crash.txt" in the current folder and stops through the
 * fatal-halt service. Compiles as C11 and C++. */
#ifndef PSX_TRAPS_H
#define PSX_TRAPS_H

#include <stdint.h>

#include "psx_escape.h"
#include "psx_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PSX_CRASH_NOTE_FILE "psx_crash.txt"
#define PSX_BAIL_LEDGER_SLOTS 1024u
#define PSX_BAIL_LEDGER_PROBES 16u

/* Writes message and a newline to psx_crash.txt (replacing it), then stops
 * through the fatal-halt service. */
PSX_NORETURN void trap_crash(const char *message);

/* Why pc was last set to 0 by the run loop, the thread layer or unknown
 * dispatch (4: an unknown dispatch was given up). */
extern int g_pc0_reason;

/* Counters of the sentinel handling in unknown dispatch. */
extern uint64_t g_sentinel_reach_traps;
extern uint32_t g_sentinel_reach_async;
extern uint64_t g_async_rfe_fire_count;
/* The asynchronous RFE resume pc of exception return; 0 when none. */
extern uint32_t g_async_rfe_resume_pc;

/* Bail ledger: nested guest calls that came back with another ra or sp. */
void psx_bail_record(uint32_t site_ra, uint32_t site_sp, uint32_t found_ra, uint32_t found_sp);
/* The slot with the highest count (first in slot order among equals) and the
 * number of used slots; every output may be null; all zero when empty. */
void psx_bail_ledger_top(uint32_t *site_ra, uint32_t *found_ra, uint32_t *site_sp, uint32_t *found_sp,
                         uint64_t *count, uint32_t *unique);
/* Forgets the ledger, the first-bail latch, the tripwire and the reason pc
 * last became 0 (tests only). */
void psx_traps_reset_diagnostics(void);
/* Forgets the fail-fast switch the traps cached (tests only). */
void traps_forget_switches(void);

/* One-shot return-address tripwire. */
extern int32_t g_ra_tw_latched;
extern uint32_t g_ra_tw_site, g_ra_tw_prev_ra, g_ra_tw_pc, g_ra_tw_frame, g_ra_tw_sp;
extern int32_t g_ra_tw_in_exc;
uint32_t psx_ra_tripwire(CPUState *cpu, uint32_t site, uint32_t previous_ra, uint32_t pc);

/* Reads one guest word through the read_word of the CPUState passed as the
 * context: a reader for the parity trace (ParityReadFn). */
uint32_t traps_parity_rw(void *cpu, uint32_t addr);

#ifdef __cplusplus
}
#endif
#endif
