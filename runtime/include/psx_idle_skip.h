/* runtime/include/psx_idle_skip.h — skipping guest polling loops.
 *
 * A loop that waits for an interrupt makes the same interrupt check again
 * and again with nothing pending. Once four iterations in a row took the
 * same cycles and changed nothing but a loop counter (one register counting
 * down by one, or with audited store-counter sites a memory word counting
 * down), the guest clock jumps over as many whole iterations as fit before
 * the next observable device event, and the counter is adjusted as the loop
 * would have. Off unless enabled; never during netplay, the self-check,
 * load-store replay or inside exceptions. Compiles as C11 and C++. */
#ifndef PSX_IDLE_SKIP_H
#define PSX_IDLE_SKIP_H

#include <stdint.h>

#include "psx_cpu_state.h"
#include "psx_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PSX_IDLE_SITES_MAX 16
#define PSX_IDLE_MAX_SKIP_CYCLES 1200000u
#define PSX_IDLE_MAX_QUANTUM 32768u

/* Tri-states: -1 until decided (then from PSX_IDLE_SKIP / PSX_IDLE_SKIP_EXT
 * beginning with "1"), 0 off, 1 on; the frontend sets them at start-up.
 * g_idle_skip_enabled is declared in psx_runtime.h (the inline check reads it). */
extern int32_t g_idle_skip_ext;

/* Statistics. */
extern uint64_t g_idle_skip_count, g_idle_skip_cycles;
extern uint32_t g_idle_skip_last_pc, g_idle_skip_last_quantum;

typedef void (*PsxIdleHostWriteFn)(uint32_t addr, uint32_t value);

/* Called by the interrupt check when nothing is pending, with the latched
 * resume pc. */
void psx_idle_note_check(CPUState *cpu, uint32_t pc);
/* 0 during netplay or the self-check, else the switch. */
int32_t psx_idle_skip_is_enabled(void);
/* How a memory loop counter is written back (psx_host_write_word). */
void psx_idle_skip_set_host_writer(PsxIdleHostWriteFn fn);
/* The bus's store tracker: a flag that switches tracking on, the address
 * (0xFFFFFFFF: no store) and value of the last guest store. Null pointers
 * leave the tracker absent. */
void psx_idle_skip_set_store_tracker(int *flag, uint32_t *last_addr, uint32_t *last_value);
/* The audited store-counter loop sites; at most 16 are used; a null list or
 * negative count clears them. */
void psx_idle_skip_set_store_counter_sites(const uint32_t *pcs, int32_t count);

#ifdef __cplusplus
}
#endif
#endif
