/* diag/diag_sources.h — what the diagnostics read from the layers above them,
 * as a table those layers register.
 *
 * The diagnostics sit below the console core, so they never call it: the
 * program (register_diag_sources in frontend/boot/diag_registration.cpp,
 * for the console core, run-time code and the frame loop, called at boot from
 * mount_memory_cards in frontend/boot/boot_sequence.cpp before the CPU is
 * bound) and anything else that owns a value the rings record hands this
 * table its variables and functions. Registering
 * merges: every non-null entry replaces the one held, null entries keep it,
 * so several owners may each register their part. Until an entry is
 * registered it answers neutrally: counters and addresses read 0, hooks do
 * nothing. Every entry of g_psx_diag is therefore always readable or
 * callable, and the hot paths use it without a test.
 *
 * Owner: written on the main thread before the guest runs (boot, tests);
 * read by every thread without a lock afterwards. */
#ifndef QV_DIAG_DIAG_SOURCES_H
#define QV_DIAG_DIAG_SOURCES_H

#include <stdint.h>

#include "runtime/include/psx_cpu_state.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The scheduler's guest-cycle sampling hook: the cycle it ran at and the
 * sampling periods the sample stands for (the third value is the sample
 * point that fell due, unused here). */
typedef void (*PsxDiagCycleSampleFn)(uint64_t now, uint32_t periods, uint64_t first_due);

/* The machine's vital values, read in one call by the freeze watchdog every
 * 100 ms and printed by the freeze dumps (zeros until registered). */
typedef struct PsxDiagVitals {
  /* interrupt check and exceptions */
  uint64_t total_checks;
  uint32_t dispatch_count;
  int32_t in_exception;
  int32_t post_exception_cooldown; /* cycles */
  uint64_t exception_entries, exception_reentry_blocks;
  /* serial port and memory cards */
  int32_t sio_irq_pending, sio_irq_countdown;
  uint16_t sio_stat, sio_ctrl;
  int32_t sio_card_active;
  int32_t mc_max_state;
  int32_t tx_writes;
  /* run-time code interpreter */
  uint64_t dirty_ram_blocks, dirty_ram_insns, dirty_pump_max_gap_insns, dirty_pump_count;
  /* root counter 1 */
  uint32_t t1_count, t1_target, t1_mode;
  uint64_t t1_irq_fired;
  /* the dispatcher's bail ledger, first bail and return-address tripwire */
  uint32_t bail_top_site_ra, bail_top_wild_pc, bail_top_site_sp, bail_top_guest_sp;
  uint64_t bail_top_count;
  uint32_t bail_unique_keys;
  uint32_t bail_first_site_ra, bail_first_wild_pc, bail_first_frame, bail_first_in_exc;
  uint32_t ra_tw_latched, ra_tw_site, ra_tw_pc, ra_tw_prev_ra, ra_tw_frame, ra_tw_in_exc, ra_tw_sp;
  uint64_t vblank_raise_count, vblank_deliver_count, vblank_ack_count, irq_deliver_count;
  uint64_t bail_first, bail_resolved, bail_flattened, bail_anomaly;
  /* the frame loop's presentation */
  uint32_t present_slow_count;
  int32_t present_vsync_disabled;
} PsxDiagVitals;

/* What the crash report prints of the layers above (zeros and null texts
 * until registered). */
typedef struct PsxDiagReportState {
  int32_t dispatch_depth;
  const char *autocompile_degraded_reason; /* null: not degraded */
  /* the interpreter's last unsupported instruction */
  uint64_t interp_midblock_count;
  uint32_t interp_pc, interp_insn;
  const char *interp_reason; /* null: none */
  uint32_t interp_block_entry, interp_entry_ra, interp_entry_sp, interp_insns_into_block;
  /* the run-time code loader */
  uint32_t loader_inprogress;
  int32_t loader_load_freeze, loader_resimulating, loader_active, loader_valid_count, loader_registered;
  int32_t loader_regions_checked;
  uint32_t loader_last_crc;
  int32_t loader_last_file_found;
  uint32_t loader_loads, loader_invalidations, loader_revalidations;
  uint64_t loader_stale_blocked, loader_disp_native, loader_disp_interp;
  uint32_t recursion_func;
  /* the interpreter's block log: its total and newest record */
  uint64_t block_log_total;
  uint64_t block_log_seq;
  uint32_t block_log_target, block_log_ra, block_log_a0, block_log_a1, block_log_frame;
} PsxDiagReportState;

typedef struct PsxDiagSources {
  /* ---- Guest clock and host frame ------------------------------------- */
  /* The guest clock in its three parts, read in line on the dispatch path
   * (psx_diag_cycle_count): the folded count, the open batch, and the
   * block-local accumulator (the pointer it is reached through; null inside
   * while there is none). */
  const uint64_t *clock;
  const uint32_t *clock_batch;
  uint32_t *const *clock_local_acc;
  uint64_t (*host_frame)(void); /* the host frame counter (u64) */

  /* ---- Execution core ------------------------------------------------- */
  const uint32_t *last_store_pc; /* guest pc of the last store */
  uint32_t *last_fn_entry;       /* translated function entered last */
  const uint32_t *i_stat;        /* interrupt status and mask registers */
  const uint32_t *i_mask;
  int32_t (*in_exception)(void);
  const uint64_t *bail_flattened; /* the dispatcher's flattened-bail count */
  void (*bail_record)(uint32_t site_ra, uint32_t site_sp, uint32_t found_ra, uint32_t found_sp);
  /* Installs the sampling hook and period (0: off) of the device scheduler. */
  void (*install_cycle_sampler)(PsxDiagCycleSampleFn hook, uint32_t period);

  /* ---- Run-time loaded code ------------------------------------------- */
  uint32_t *insn_log_frozen;           /* the interpreter's instruction-log freeze flag */
  uint32_t (*load_in_progress)(void);  /* guest address of the code load in progress */
  uint32_t (*native_in_progress)(void);/* guest address of the shard code running */
  uint32_t (*interp_active)(void);     /* non-zero while the interpreter runs */
  /* Bracket a debug command, so its guest reads stay out of the dirty-RAM
   * interpreter's load/store recording. */
  void (*ls_suppress_begin)(void);
  void (*ls_suppress_end)(void);

  /* ---- Guest memory the reports peek at (read without the bus) --------- */
  uint8_t *const *ram;        /* main RAM buffer (null inside: none) */
  const uint32_t *ram_mask;
  const uint32_t *ram_size;
  uint8_t *(*scratchpad)(void); /* the 1 KiB scratchpad, null when none */

  /* ---- The reports' values from the layers above ------------------------ */
  void (*read_vitals)(PsxDiagVitals *out);
  void (*read_report_state)(PsxDiagReportState *out);
  int (*mdec_recently_active)(int frames); /* null: no query (a spin stays a spin) */
  uint64_t (*segment_miss_total)(void);
  uint32_t (*segment_miss_unique)(void);
  /* The most frequent missed addresses, most first; returns how many. */
  uint32_t (*segment_miss_summary)(uint32_t *addrs, uint32_t *homes, uint64_t *counts, uint32_t *kinds, uint32_t max);
  const char *(*segment_miss_kind_name)(uint32_t kind);
  /* JSON side texts (length written; 0 or less: none). */
  int (*stack_profile_json)(char *text, int capacity);
  int (*re954_json)(char *text, int capacity);
  int (*xprobe_json)(char *text, int capacity);

  /* ---- Mods and text translation, at every dispatch (null: none) -------- */
  void (*mod_on_dispatch)(uint32_t pc);
  void (*text_on_dispatch)(CPUState *cpu, uint32_t pc);
} PsxDiagSources;

/* Merges a table in (non-null entries replace); null does nothing. */
void psx_diag_sources_register(const PsxDiagSources *sources);
/* Back to the neutral table (tests). */
void psx_diag_sources_reset(void);

/* The merged table; every entry is readable or callable, except the two
 * dispatch hooks, which are null until registered. */
extern PsxDiagSources g_psx_diag;

/* The guest cycle count with the cycles still pending in the open batch. */
static inline uint64_t psx_diag_cycle_count(void) {
  const uint32_t *acc = *g_psx_diag.clock_local_acc;
  const uint64_t c = *g_psx_diag.clock + *g_psx_diag.clock_batch;
  return acc ? c + *acc : c;
}

#ifdef __cplusplus
}
#endif
#endif
