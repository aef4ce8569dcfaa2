/* dyncode/dispatch/dirty_ram_interp.h — the core's entries into this layer. This
 * folder holds them, run on the execution core: the dirty-RAM dispatch, the
 * calls interpreted code makes, precise interrupt slicing, vsync-query
 * acceleration and the boundary probe; they call the interpreter
 * (dyncode/interp/), the load/store shadow (dyncode/shadow/) and the shard
 * loader's entries (dyncode/loader/), never capture or the compiler.
 *
 * Here: dispatch of guest code the translated tables do not serve, which the
 * console core reaches through the table this layer registers
 * (runtime/include/psx_dyncode_hooks.h; the flags it shares with the core
 * are in runtime/include/psx_dirty_ram.h), and what only this layer and
 * those above use: span runs for render passes, the mixed-code nesting depth
 * and the slicing switch read at start-up. */
#ifndef QV_DYNCODE_DIRTY_RAM_INTERP_H
#define QV_DYNCODE_DIRTY_RAM_INTERP_H

#include "runtime/include/psx_dirty_ram.h"

#ifdef __cplusplus
extern "C" {
#endif

extern int32_t g_mixed_depth; /* compiled code entered from interpreted code */

/* Registers the dispatch road's calls with the parts below it that call up
 * into it: the interpreter's call road (dyncode/interp/interp_call_road.h)
 * and the shard loader's (dyncode/loader/overlay_interp_road.h).
 * dyncode_register_core_hooks (dyncode/dyncode_core_hooks.h) calls it. */
void dispatch_register_roads(void);

/* Runs guest code the tables do not serve. 1: handled, cpu->pc holds the
 * next address to dispatch (0 = back to the dispatcher); 0: not handled, the
 * caller keeps its own fallback. stop (0 = none) is the address at which the
 * caller wants control back: interpretation ends when the next sequential
 * address equals it. Stops the program when the dispatch loop nests deeper
 * than PSX_RECURSION_LIMIT (default 256, at least 32). */
int dirty_ram_dispatch(CPUState *cpu, uint32_t addr, uint32_t stop);
void dirty_ram_irq_ambient_resync_after_restore(void);

/* Interprets guest code from start until it reaches end (render-pass
 * spans); 1 when end was reached, 0 on failure (dirty_ram_span_last_failure). */
int dirty_ram_run_span(CPUState *cpu, uint32_t start, uint32_t end, uint32_t max_insns);
void dirty_ram_span_get(uint32_t *lo_out, uint32_t *hi_out);
void dirty_ram_span_set(uint32_t lo, uint32_t hi);
/* Why the last span run failed: 1 pc 0, 2 left the span without a call,
 * 3 bail, 4 instruction limit, 5 a dispatch refused, 6 bad arguments, 7 a
 * nested call returned elsewhere. */
typedef struct DirtyRamSpanFailure {
  uint32_t reason;
  uint32_t pc;
  uint32_t span_start;
  uint32_t span_end;
  uint32_t ra;
  uint32_t returned_pc; /* reason 7 only */
  uint64_t insns;
} DirtyRamSpanFailure;
void dirty_ram_span_last_failure(DirtyRamSpanFailure *out);
uint32_t dirty_ram_interp_is_active(void);
uint32_t psx_exec_phase(void);

#ifdef __cplusplus
}
#endif
#endif
