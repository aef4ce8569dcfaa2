/*
 * Gives the diagnostics one table of addresses and functions through which they reach the console
 * core's counters, interrupt registers and cycle sampler.
 */
#include "frontend/diag_sources.h"

#include "diag/diag_sources.h"
#include "dyncode/dirty_ram_dispatch.h"
#include "dyncode/dirty_ram_interp.h"
#include "frontend/host_services.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_dispatch.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/psx_traps.h"

namespace {

uint64_t host_frame() { return s_frame_count; }

// A null hook also forces the period to 0, so no interval stays set without a hook to call.
void install_cycle_sampler(PsxDiagCycleSampleFn hook, uint32_t period) {
  psx_cycle_sample_hook = hook;
  psx_cycle_sample_period = hook ? period : 0;
}

}  // namespace

void register_diag_sources() {
  // Value-initialised, so a member not assigned below is null or zero rather than stack garbage.
  PsxDiagSources s{};
  s.clock = &psx_cycle_count;
  s.clock_batch = &g_psx_cyc_batch;
  s.clock_local_acc = &g_psx_cyc_local_acc;
  s.host_frame = host_frame;
  s.last_store_pc = &g_debug_last_store_pc;
  s.last_fn_entry = &g_psx_last_fn_entry;
  s.i_stat = &i_stat;
  s.i_mask = &i_mask;
  s.in_exception = psx_get_in_exception;
  s.bail_flattened = &g_psx_bail_flattened;
  s.bail_record = psx_bail_record;
  s.install_cycle_sampler = install_cycle_sampler;
  s.insn_log_frozen = &g_insn_log_frozen;
  s.interp_active = dirty_ram_interp_is_active;
  psx_diag_sources_register(&s);
}
