/* Generated code is C11: every public header of the execution core must
 * compile as such on its own. */
#include "runtime/include/psx_runtime.h"
#include "runtime/include/psx_bios.h"
#include "runtime/include/psx_code_tracking.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_dma.h"
#include "runtime/include/psx_guest_tty.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_mod_memory.h"
#include "runtime/include/psx_host.h"
#include "runtime/include/psx_data_shards.h"
#include "runtime/include/psx_dirty_ram.h"
#include "runtime/include/psx_overlay_loader.h"
#include "runtime/include/psx_dyncode_hooks.h"
#include "runtime/include/psx_mod_runtime.h"
#include "runtime/include/psx_render_pass.h"
#include "runtime/include/psx_timers.h"
#include "runtime/include/psx_bios_hle.h"
#include "runtime/include/psx_bios_modules.h"
#include "runtime/include/psx_bios_registry.h"
#include "runtime/include/psx_bios_threads.h"
#include "runtime/include/psx_dispatch.h"
#include "runtime/include/psx_dispatch_layout.h"
#include "runtime/include/psx_escape.h"
#include "runtime/include/psx_exception.h"
#include "runtime/include/psx_idle_skip.h"
#include "runtime/include/psx_overrides.h"
#include "runtime/include/psx_scheduler_run.h"
#include "runtime/include/psx_selectors.h"
#include "runtime/include/psx_traps.h"
#include "runtime/include/psx_gte.h"
#include "runtime/include/psx_pgxp.h"
#include "runtime/include/psx_unaligned.h"
#include "runtime/include/psx_ws_sites.h"
#include "runtime/include/qv_assert.h"

/* A translated block in miniature: the inline routines must compile as C. */
uint32_t runtime_c11_block(CPUState *cpu);
uint32_t runtime_c11_block(CPUState *cpu) {
  g_psx_cyc_bb_defer++;
  psx_cyc_step(cpu, 1u << 4);
  uint32_t v = psx_cyc_load_word(cpu, 0x80000100u, 5, 1u << 29);
  v = psx_lwl(cpu, 0x80000103u, v, 5, 1u << 29);
  psx_cyc_charge(2);
  psx_cyc_batch_flush();
  psx_cyc_bb_defer_end();
  return v;
}

/* The assertions from C: assert_test.cpp calls it with failing values. */
int runtime_c11_checked(int v, int *hot_evaluated);
int runtime_c11_checked(int v, int *hot_evaluated) {
  QV_ASSERT(v > 0);
  QV_ASSERT_HOT(v > 1 && ++*hot_evaluated);
  return v;
}
