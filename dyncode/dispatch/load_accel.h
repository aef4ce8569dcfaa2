/* dyncode/dispatch/load_accel.h — vsync-query acceleration: one game
 * routine that reads its frame counter through the GPU status and root
 * counter 1 pointers, performed natively with its instruction timing, with
 * an optional jump to the next event while a CD-ROM load runs (the event
 * horizon) for calls from listed sites. Nothing configures the routine in
 * this product, so the translated function always runs. */
#ifndef QV_DYNCODE_LOAD_ACCEL_H
#define QV_DYNCODE_LOAD_ACCEL_H

#include <stddef.h>
#include <stdint.h>

#include "runtime/include/psx_cpu_state.h"

#ifdef __cplusplus
extern "C" {
#endif

void psx_vsync_query_hle_configure(uint32_t func, uint32_t counter, uint32_t gpustat_ptr, uint32_t timer1_ptr,
                                   uint32_t timer1_cache);
/* Non-zero when addr is the configured vsync-query routine and the call was
 * answered natively (pc is the return address; the compiled function must
 * then not run). The dispatcher asks it through the table this layer
 * registers (runtime/include/psx_dyncode_hooks.h). */
int psx_vsync_query_hle_try(CPUState *cpu, uint32_t addr);
int psx_vsync_query_hle_enter(CPUState *cpu, uint32_t func, uint32_t counter, uint32_t gpustat_ptr,
                              uint32_t timer1_ptr, uint32_t timer1_cache);
/* At most 48 sites per list; 0 and repeats are ignored. */
void psx_vsync_query_hle_add_event_horizon_site(uint32_t addr);
void psx_vsync_query_hle_add_extra_event_horizon_site(uint32_t addr);
int psx_vsync_query_hle_set_enabled(int on);
int psx_vsync_query_hle_set_horizon_enabled(int on);
int psx_vsync_query_hle_set_extra_horizon_enabled(int on);
int psx_vsync_query_hle_set_horizon_any(int on);
/* Members of a JSON object, without braces; the formatted length. */
int psx_vsync_query_hle_stats_json(char *buffer, size_t size);
/* Sums over both site lists; each output may be null. */
void psx_vsync_query_hle_horizon_totals(uint64_t *hits, uint64_t *cycles);
void psx_vsync_query_hle_reset_for_tests(void);

/* The site lists and horizon counters, kept apart from the replacement so
 * that start-up and the post-load probe link without the execution core:
 * the class of a caller's return address (1 horizon list, 2 extra list,
 * 0 neither) and the lists' lengths. */
int psx_vsync_query_hle_site_class(uint32_t ra);
void psx_vsync_query_hle_site_counts(uint32_t *horizon, uint32_t *extra);
typedef struct VsyncQueryHorizon {
  uint64_t hits, cycles, extra_hits, extra_cycles;
} VsyncQueryHorizon;
/* Counts a jump of the guest clock by cycles for a call from a site of the
 * class given (2 the extra list, else the horizon list). */
void psx_vsync_query_hle_horizon_note(int site_class, uint32_t cycles);
/* The jumps counted for each list since the last reset. */
VsyncQueryHorizon psx_vsync_query_hle_horizon_counts(void);
void psx_vsync_query_hle_sites_reset_for_tests(void);

#ifdef __cplusplus
}
#endif
#endif
