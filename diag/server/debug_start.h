/* diag/server/debug_start.h — what the debug server's start arms from the
 * environment, and the state those switches leave for the commands that
 * read it.
 *
 * Read once, when a test starts the server (nothing else does):
 * PSX_DEBUG_INITIAL_PAD_TYPE, PSX_RECORD_FRAME, PSX_READ_WATCH,
 * PSX_ND_INTRO_PROBE with PSX_PC_PROBE and PSX_CYC_WATCH with
 * PSX_CYC_WATCH_N before the socket opens; PSX_FNTRACE_ARM, PSX_FN_FILTER
 * and PSX_WTRACE_BOOT_RANGES after it opened. An absent or empty switch
 * leaves its feature off. The layers above hand the start one hook
 * (debug_start_set_ring_hook) that allocates the rings they own. */
#ifndef QV_DIAG_DEBUG_START_H
#define QV_DIAG_DEBUG_START_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DEBUG_PC_PROBE_MAX 16u
#define DEBUG_CYC_WATCH_RING 1024u
#define DEBUG_WTRACE_ENV_RANGES_MAX 8
#define DEBUG_WTRACE_BUILTIN_RANGES 22

typedef struct DebugStartState {
  /* the PC probe */
  uint32_t probe_pcs[DEBUG_PC_PROBE_MAX];
  uint32_t probe_count;
  int32_t probe_armed;
  uint32_t probe_sample_limit;
  /* the cycle watch */
  int32_t cyc_armed;
  uint32_t cyc_anchor, cyc_anchor_phys, cyc_end, cyc_end_phys;
  uint32_t cyc_limit, cyc_hits, cyc_last_phys;
  int64_t cyc_last_cycle;
  int32_t cyc_in_region;       /* inside an anchor-to-end measurement */
  uint64_t cyc_region_start;   /* cycle at the anchor */
  /* the function-trace filter */
  int32_t fn_filter_active;
  uint32_t fn_filter_lo, fn_filter_hi;
  /* the write-trace range counts */
  uint32_t wtrace_ranges, wtrace_boot_ranges, wtrace_trans_ranges, wtrace_env_ranges;
  char wtrace_env_error[96];
} DebugStartState;

const DebugStartState *debug_start_state(void);
/* The same record for the debug commands that re-arm the probe, the cycle
 * watch and the function filter (emulation thread). */
DebugStartState *debug_start_state_edit(void);
/* Adds to the PC probe (physical addresses, no repeats, at most 16): the
 * built-in list that PSX_ND_INTRO_PROBE's value selects (2 to 5 their own,
 * any other value the general one), or a list of numbers separated by
 * commas or blanks as PSX_PC_PROBE gives it. */
void debug_start_probe_add_intro(long which);
void debug_start_probe_add_list(const char *text);
/* The built-in write-trace ranges, lo-hi pairs of physical addresses. */
extern const uint32_t kDebugWtraceBuiltin[DEBUG_WTRACE_BUILTIN_RANGES][2];

/* The switches read before the socket opens. */
void debug_start_read_switches(void);
/* The rings and switches armed after it opened. */
void debug_start_arm_rings(void);
/* Called by debug_start_arm_rings to allocate the rings above this layer. */
void debug_start_set_ring_hook(void (*hook)(void));

void debug_start_reset_for_tests(void);

#ifdef __cplusplus
}
#endif
#endif
