/* runtime/include/psx_cycles.h — the guest clock as the rest of the system sees it.
 *
 * One 64-bit count of guest CPU cycles (psx_cycle_count, declared with the
 * inline charging routines in psx_runtime.h) drives every device. The device
 * scheduler keeps a single deadline, never more than 16,384 cycles ahead, and
 * steps the devices in pieces that end exactly on their events. Observers read
 * psx_get_cycle_count(), which includes cycles still pending in the batch.
 *
 * Also here: the guest cycle scale and the frozen, uncharged and replay
 * windows; the multiply/divide and GTE latencies; the instruction cache; the
 * snapshot sections of these (6 cycle counter, 16 instruction-cache tags,
 * 19 guest cycle scale, 20 pipeline timing). Compiles as C11 and C++. */
#ifndef PSX_CYCLES_H
#define PSX_CYCLES_H

#include <stddef.h>
#include <stdint.h>

#include "psx_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Device scheduler ---------------------------------------------------- */
#define PSX_DEVICE_STEP_CAP 16384u      /* the deadline is never further ahead */
#define PSX_CYCLES_NONE 0xFFFFFFFFu     /* a device query's "no event" */

extern uint64_t g_psx_cycle_fast_limit;
typedef void (*PsxCycleSampleHook)(uint64_t now, uint32_t periods, uint64_t first_due);
extern uint32_t psx_cycle_sample_period;
extern PsxCycleSampleHook psx_cycle_sample_hook;
extern int g_boot_state_cpu_timing_restored; /* set by the pipeline-timing section loader */

/* Cycle-advance diagnostics of the frontend's post-load probe, counted by the
 * device service only while g_plp_cycle_diag is set: services that moved
 * the devices (calls), the cycles they moved (sum), the largest such chunk
 * and every service call. */
typedef struct PsxCycleAdvanceDiag {
  uint64_t calls, sum, services;
  uint32_t max_chunk;
} PsxCycleAdvanceDiag;
extern int g_plp_cycle_diag;
extern PsxCycleAdvanceDiag g_psx_cycle_advance_diag;

uint64_t psx_devices_recompute_deadline(void);
void psx_devices_mmio_sync(void);
/* Folds the batch and the local accumulator into the clock (servicing at the
 * deadline) without a full device synchronisation. */
void psx_cycles_fold_pending(void);
void psx_event_step_conservative_env_init(void);
uint32_t psx_idle_cycles_to_next_observable_event(void);
uint32_t cycles_to_next_event(void);
void psx_cycles_reset_for_boot(void);
void psx_cycles_resync_after_restore(CPUState *cpu);
void psx_cycles_watchdog_fire(void);
void psx_cycles_pc_sample_fire(void);
uint64_t psx_devices_synced_cycle(void);
/* Non-zero: the scheduler asks each device and steps it through the plain
 * calls, one per query and advance, and a register access folds the batch
 * before it services, instead of its fast form (fewer calls, the same
 * queries, steps and results). For tests and benchmarks. */
void psx_devices_use_reference_form(int32_t on);

/* Section 6: the u64 clock, 8 bytes. */
size_t psx_cycles_snapshot_bytes(void);
size_t psx_cycles_snapshot_write(uint8_t *out, size_t cap);
int psx_cycles_snapshot_validate(const uint8_t *in, size_t len);
int psx_cycles_snapshot_read(const uint8_t *in, size_t len);

/* ---- Guest cycle scale and windows -------------------------------------- */
#define PSX_GCS_MAX 64u
#define PSX_GCS_RAM_GATES 8u

typedef uint32_t (*PsxGcsRamReader)(uint32_t addr, uint32_t size);
typedef void (*PsxFreezeOverrunFn)(void);

extern int32_t g_psx_guest_time_frozen;
extern int32_t g_psx_render_pass_active;

/* Save record of a frozen or uncharged window; allocated by the caller. */
typedef struct PsxCycleWindowSave {
  uint64_t cycle_count;
  uint64_t deadline;
  uint64_t fast_limit;
  uint32_t batch;
  uint32_t batch_limit;
  uint32_t *local_acc;
  uint32_t local_acc_value;
  uint32_t in_service;
  uint32_t bb_defer;
  uint32_t gcs_frac;
  uint32_t mod_gate_open;
  uint32_t ram_gate_open;
} PsxCycleWindowSave;

/* The power-on scale: 1, no gates, no carried fraction. The RAM reader
 * stays registered. */
void psx_guest_cycle_scale_reset(void);
void psx_guest_cycle_scale_set(uint32_t n);
void psx_guest_cycle_scale_set_gated(int32_t gated);
uint32_t psx_guest_cycle_scale_gate_open(int32_t open);
uint32_t psx_mod_set_guest_cycle_scale_gate(int32_t open);
void psx_guest_cycle_scale_set_ram_reader(PsxGcsRamReader fn);
int32_t psx_guest_cycle_scale_ram_gate_add(uint32_t addr, uint32_t size, uint32_t mask, uint32_t value);
void psx_guest_cycle_scale_ram_gate_clear(void);
void psx_guest_cycle_scale_vblank(void);
uint32_t psx_guest_cycle_scale(void);
uint32_t psx_mod_guest_cycle_scale(void);
uint32_t psx_guest_cycle_scale_config(void);
/* Scales c cycles with the carried fraction (c itself at scale 1). */
uint32_t psx_guest_cycle_scale_apply(uint32_t c);
/* Section 19 (12 bytes); present only when the configured scale is not 1. */
size_t psx_guest_cycle_scale_snapshot_bytes(void);
size_t psx_guest_cycle_scale_snapshot(uint8_t *out, size_t cap);
int psx_guest_cycle_scale_snapshot_validate(const uint8_t *in, size_t len);
int psx_guest_cycle_scale_restore(const uint8_t *in, size_t len);

int32_t psx_cycle_freeze_begin(PsxCycleWindowSave *save, uint64_t limit, PsxFreezeOverrunFn overrun);
void psx_cycle_freeze_end(PsxCycleWindowSave *save);
int32_t psx_cycle_uncharged_begin(PsxCycleWindowSave *save, uint64_t limit);
uint64_t psx_cycle_uncharged_counted(void);
int32_t psx_cycle_uncharged_end(PsxCycleWindowSave *save);
int32_t psx_cycle_replay_begin(uint64_t start);
uint64_t psx_cycle_replay_end(void);
int32_t psx_cycle_replay_active(void);
/* After cycles were added while frozen: push the deadline, apply the limit. */
void psx_cycle_frozen_after_charge(void);

/* ---- Multiply, divide and GTE latency (host side) ------------------------ */
void psx_gte_set(CPUState *cpu, uint32_t latency);
uint32_t psx_gte_cmd_latency(uint32_t cmd);
/* Section 20: pipeline timing, 48 bytes. */
size_t psx_pipeline_timing_snapshot_bytes(void);
size_t psx_pipeline_timing_snapshot_write(const CPUState *cpu, uint8_t *out, size_t cap);
int psx_pipeline_timing_snapshot_validate(const uint8_t *in, size_t len);
int psx_pipeline_timing_snapshot_read(CPUState *cpu, const uint8_t *in, size_t len);

/* ---- Instruction cache ---------------------------------------------------- */
#define PSX_ICACHE_WORDS 1024u
void psx_icache_fetch_fn(CPUState *cpu, uint32_t addr);
void psx_icache_isc_store(uint32_t cache_ctrl, uint32_t addr, uint32_t value);
void psx_icache_reset(void);
int32_t psx_icache_enabled(void);
int32_t psx_icache_shadow_record_begin(void);
int32_t psx_icache_shadow_replay_begin(void);
void psx_icache_shadow_replay_end(void);
void psx_icache_shadow_abort(void);
/* Section 16: the 1,024 tags, 4,096 bytes. */
size_t psx_icache_snapshot_bytes(void);
size_t psx_icache_snapshot_write(uint8_t *out, size_t cap);
int psx_icache_snapshot_validate(const uint8_t *in, size_t len);
int psx_icache_snapshot_read(const uint8_t *in, size_t len);

/* Forgets every environment switch the execution core cached (tests only). */
void psx_runtime_switches_reset(void);

#ifdef __cplusplus
}
#endif
#endif
