#include "dyncode/dirty_ram_interp.h"

#define QV_WEAK __attribute__((weak))

QV_WEAK uint32_t g_dirty_ram_exec_page_bitmap[PSX_DIRTY_RAM_PAGE_WORDS];
QV_WEAK uint32_t g_dirty_ram_exec_pc_bitmap[PSX_DIRTY_RAM_PC_WORDS];
QV_WEAK uint32_t g_dirty_ram_dispatch_pc_bitmap[PSX_DIRTY_RAM_PC_WORDS];
QV_WEAK uint32_t g_dirty_ram_dispatch_seg_bitmap[3 * PSX_DIRTY_RAM_PC_WORDS];
QV_WEAK uint32_t g_dirty_safe_resume_pc;
QV_WEAK int g_cosim_dirty_pump_site;
QV_WEAK uint32_t g_dirty_interp_active;
QV_WEAK uint32_t g_precise_mode;
QV_WEAK int g_idle_note_suppress;
QV_WEAK int g_call_unit_depth;
QV_WEAK uint32_t g_psx_precise_slice;
QV_WEAK int g_ls_mode;
QV_WEAK int g_ls_replay_active;
QV_WEAK int g_ls_suppress_record;

// The game-start rule lives in the dispatcher; referenced weakly so this
// layer links without it (tests, tools).
extern "C" void fntrace_maybe_mark_game_started(CPUState *cpu, uint32_t pc) __attribute__((weak));

extern "C" int dirty_ram_dispatch(CPUState *cpu, uint32_t addr, uint32_t) {
  if (fntrace_maybe_mark_game_started) fntrace_maybe_mark_game_started(cpu, addr);
  return 0;
}

extern "C" void dirty_ram_irq_ambient_resync_after_restore(void) {}
extern "C" void dirty_ram_ld_delay_discard(void) {}
extern "C" int psx_slice_block_impl(CPUState *, uint32_t, uint32_t, uint32_t) { return 0; }
extern "C" uint32_t ls_read_hook(uint32_t, int, uint32_t value) { return value; }
extern "C" void ls_write_hook(uint32_t, int, uint32_t) {}
extern "C" void ls_note_exception_entry(void) {}
extern "C" void ls_shadow_record_unreplayable(void) {}
