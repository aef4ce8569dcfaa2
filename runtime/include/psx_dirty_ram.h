/* runtime/include/psx_dirty_ram.h — dispatch of guest code that the translated
 * tables do not serve, the MIPS interpreter, precise interrupt slicing and
 * the load/store shadow, as the console core sees them.
 *
 * dirty_ram_dispatch (dyncode/dispatch/dirty_ram_interp.h) runs such code: still-valid
 * compiled game code first, then a native shard, a plausibility test of clean
 * RAM, a mod function-entry hook, and finally the interpreter
 * (dyncode/interp/interp.h), one basic block after another, until compiled code can
 * take over again. The core reaches it and the load/store shadow through the
 * table dyncode/ registers (psx_dyncode_hooks.h).
 *
 * The flags and bitmaps are the execution core's (runtime/hooks/run_flags.cpp):
 * the core and translated code read them on hot paths; dyncode/ sets them.
 * Translated code calls psx_slice_block_impl, which passes the call to
 * dyncode/'s entry of that table. The flags translated code reads
 * (g_psx_store_page, g_psx_precise_slice, g_ls_mode, g_ls_replay_active)
 * and psx_slice_block_impl are declared in psx_runtime.h. */
#ifndef PSX_DIRTY_RAM_H
#define PSX_DIRTY_RAM_H

#include "psx_cpu_state.h"
#include "psx_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Execution bitmaps over the 8 MiB physical RAM space: one bit per 4 KiB
 * page, and one bit per instruction word (a row of 1,024 bits per page);
 * the dispatch-segment bitmap holds three such planes (KUSEG, KSEG0, KSEG1).
 * The bus clears a page's bits when a store hits an executed page. */
#define PSX_DIRTY_RAM_PAGES 2048u
#define PSX_DIRTY_RAM_PAGE_WORDS (PSX_DIRTY_RAM_PAGES / 32u)       /* 64 */
#define PSX_DIRTY_RAM_PC_WORDS (PSX_DIRTY_RAM_PAGES * 1024u / 32u) /* 65,536 */
extern uint32_t g_dirty_ram_exec_page_bitmap[PSX_DIRTY_RAM_PAGE_WORDS];
extern uint32_t g_dirty_ram_exec_pc_bitmap[PSX_DIRTY_RAM_PC_WORDS];
extern uint32_t g_dirty_ram_dispatch_pc_bitmap[PSX_DIRTY_RAM_PC_WORDS];
extern uint32_t g_dirty_ram_dispatch_seg_bitmap[3 * PSX_DIRTY_RAM_PC_WORDS];

/* Marks the instruction word at physical RAM address phys executed: its bits
 * in the word and page bitmaps, and its page no longer a plain store target
 * (a store there must clear the page's rows). phys < the RAM size. */
static inline void dirty_ram_note_executed(uint32_t phys) {
  g_dirty_ram_exec_pc_bitmap[phys >> 7] |= 1u << ((phys >> 2) & 31);
  g_dirty_ram_exec_page_bitmap[phys >> 17] |= 1u << ((phys >> 12) & 31);
  g_psx_store_page[phys >> 12] = 0;
}

extern uint32_t g_dirty_safe_resume_pc;  /* interpreter's safe resume pc; 0 none */
extern int g_cosim_dirty_pump_site;      /* check site running an interrupt check; 0 none */
extern uint32_t g_dirty_interp_active;   /* 1 while interpreted code runs */
extern uint32_t g_precise_mode;          /* 1 while a precise slice runs */
extern int g_idle_note_suppress;         /* idle-loop notes suppressed while non-zero */
extern int g_call_unit_depth;            /* nested call-unit depth */

/* Load/store recording: mode 1 record, 2 replay; while either is set timed
 * loads take the slow path. The interrupt check raises the suppression count
 * on entry and lowers it on exit. */
extern int g_ls_suppress_record;

#ifdef __cplusplus
}
#endif
#endif
