/* dyncode/dispatch/precise_slice.h — precise interrupt slicing: the
 * block-start hook and the report every slice rewrites, which diagnostics
 * read (the switch is read at start-up, dyncode/dyncode_session.h).
 *
 * PSX_PRECISE_SLICE=1 (first character "1") switches slicing on at start-up;
 * PSX_PRECISE_ALWAYS=1 slices every block; PSX_PRECISE_MARGIN adds cycles to
 * a block's length before it is compared with the next device event. */
#ifndef QV_DYNCODE_PRECISE_SLICE_H
#define QV_DYNCODE_PRECISE_SLICE_H

#include <stdint.h>

#include "runtime/include/psx_cpu_state.h"

#ifdef __cplusplus
extern "C" {
#endif

extern uint64_t g_slice_fired;     /* slices started */
extern uint64_t g_slice_irq_taken; /* interrupt services inside slices */
extern uint32_t g_slice_entry_deliverable;
extern uint32_t g_slice_last_block, g_slice_last_first_pc, g_slice_last_first_insn;
extern uint32_t g_slice_last_committed, g_slice_last_istat, g_slice_last_imask, g_slice_last_sr;
/* Why the last slice stopped: 1 an address the dispatcher can take, 2 a
 * refused instruction, 3 the bail flag, 4 the cap of 200,000 instructions. */
extern uint32_t g_slice_exit_reason, g_slice_exit_iter, g_slice_exit_want, g_slice_exit_pc;
extern uint32_t g_slice_exit_dispatchable, g_slice_exit_dirty, g_slice_exit_in_text;

/* The block-start hook translated code reaches through psx_slice_block_impl
 * (the core's table): runs the block by slicing when it would reach the
 * next device event or an interrupt is deliverable (1: skip the translated
 * block). */
int precise_slice_block(CPUState *cpu, uint32_t block_pc, uint32_t block_length, uint32_t force);

/* Forgets PSX_PRECISE_ALWAYS and PSX_PRECISE_MARGIN (tests only). */
void precise_slice_forget_switches(void);

#ifdef __cplusplus
}
#endif
#endif
