/* diag/diag_sources.h — what the diagnostics read from the layers above them,
 * as a table those layers register.
 *
 * The diagnostics sit below the console core, so they never call it: the
 * core (runtime/diag_sources.cpp) and anything else that owns a value the
 * rings record hands this table its variables and functions. Registering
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
  const uint32_t *last_fn_entry; /* translated function entered last */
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
