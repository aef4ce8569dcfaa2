/* dyncode/dyncode_diag.h — the counters of run-time loaded code that the
 * frontend's diagnostics read (the runtime cadence line, the benchmark
 * window, the post-load probe).
 *
 * Each output may be null. */
#ifndef QV_DYNCODE_DYNCODE_DIAG_H
#define QV_DYNCODE_DYNCODE_DIAG_H

#include <stdint.h>

#include "runtime/include/psx_cpu_state.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct OverlayLoaderCounters {
  uint32_t loads;         /* shard libraries loaded */
  uint32_t invalidations;
  uint32_t unregistered;  /* calls into code without a manifest */
  uint64_t native_dispatches, interpreted_dispatches, stale_blocked;
  uint32_t revalidations;
  /* The last store that blacklisted a running shard entry. */
  uint32_t last_write_pc, last_write_addr, last_write_size;
} OverlayLoaderCounters;
void overlay_loader_get_counters(OverlayLoaderCounters *out);
/* The most-called native entry since the last take (0 none), which the take
 * clears, with its activations. */
uint32_t overlay_loader_take_hot_native(uint64_t *activations);
void overlay_loader_get_shadow_summary(uint64_t *calls, uint64_t *divergences, uint32_t *first_divergence);
/* Shard load times in microseconds: total, longest, last. */
void overlay_loader_get_load_timing(uint64_t *total_us, uint64_t *max_us, uint64_t *last_us);
/* The interrupt-check skips of shard code: call unit, suppressed, none
 * pending, status register, delivered, entered. */
void overlay_loader_get_ci_skip_diag(uint64_t out[6]);
/* The fingerprint log of native calls (PSX_OVERLAY_FP_LOG): the 34 words
 * r0..r31, HI, LO; one record per call. */
void overlay_regs_snap(uint32_t *record, const struct CPUState *cpu);
uint32_t overlay_regs_crc(const struct CPUState *cpu);
uint32_t overlay_fp_log(uint32_t addr, const uint32_t *before, const struct CPUState *cpu, int native);
/* The last 65,536 records, oldest first; the number written or -1. */
int overlay_loader_write_fp_file(const char *path);
/* The automatic capture's compile requests and last RAM-dispatch delta:
 * overlay_autocapture_get_status (dyncode/overlay_setup.h). */
/* The regions captured: overlay_capture_count (dyncode/capture/overlay_capture.h). */
/* Hits of the vsync-query event horizon and the cycles they skipped:
 * psx_vsync_query_hle_horizon_totals (dyncode/dispatch/load_accel.h). */

#ifdef __cplusplus
}
#endif
#endif
