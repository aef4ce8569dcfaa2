/*
 * Joins the diagnostics to the layers above them by filling one table of addresses and functions
 * and registering it. Most entries point at global counters and state, so a reader sees the value
 * of the moment it looks, not the value at registration. Larger groups go through two reader
 * functions, which copy many separate globals and query results into one plain record on demand.
 * The table also carries calls in the other direction: the cycle sampler's installation and the
 * hooks that mods and the text translator run on dispatch.
 */
#include "frontend/boot/diag_registration.h"

#include "devices/mdec/mdec.h"
#include "diag/diag_sources.h"
#include "dyncode/compiler/autocompile.h"
#include "dyncode/dispatch/dirty_ram_dispatch.h"
#include "dyncode/dispatch/dirty_ram_interp.h"
#include "dyncode/dispatch/xprobe.h"
#include "dyncode/dyncode_diag.h"
#include "dyncode/dyncode_session.h"
#include "dyncode/interp/interp_logs.h"
#include "dyncode/loader/overlay_loader.h"

#include "dyncode/shadow/ls_shadow.h"
#include "frontend/services/host_services.h"
#include "frontend/video/diag/runtime_perf_diag.h"
#include "frontend/video/pacing/present_cadence.h"
#include "input/sio/sio_diag.h"
#include "mods/runtime/runtime_events.h"
#include "plugins/text_xlate.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_dispatch.h"
#include "runtime/include/psx_exception.h"
#include "runtime/include/psx_guest_tty.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/psx_timers.h"
#include "runtime/include/psx_traps.h"
#include "state/netplay/psx_netplay.h"

namespace {

uint64_t host_frame() { return s_frame_count; }

// A null hook forces the period to 0 whatever the caller passed: (null, 1000) stores null and 0.
// The sampler is thus switched off by both variables together and no old period stays behind.
void install_cycle_sampler(PsxDiagCycleSampleFn hook, uint32_t period) {
  psx_cycle_sample_hook = hook;
  psx_cycle_sample_period = hook ? period : 0;
}

// Fills the record from scratch on each call: it is zeroed first, so a field that no line below
// sets reads as 0 and not as the caller's old memory. The values are read one after another
// without a lock here, so they need not all belong to the same instant.
void read_vitals(PsxDiagVitals *v) {
  *v = PsxDiagVitals{};
  // The cooldown is delivered through a 64-bit variable while the record keeps 32 bits, so it
  // passes through this local and is narrowed afterwards.
  uint64_t cooldown = 0;
  psx_get_freeze_diag(&v->total_checks, &v->dispatch_count, &v->in_exception, &cooldown, &v->exception_entries,
                      &v->exception_reentry_blocks);
  v->post_exception_cooldown = static_cast<int32_t>(cooldown);
  sio_get_freeze_diag(&v->sio_irq_pending, &v->sio_irq_countdown, &v->sio_stat, &v->sio_ctrl, &v->sio_card_active);
  v->mc_max_state = static_cast<int32_t>(sio_get_mc_max_state());
  v->tx_writes = static_cast<int32_t>(sio_get_tx_writes());
  v->dirty_ram_blocks = g_dirty_ram_blocks_run;
  v->dirty_ram_insns = g_dirty_ram_insns_run;
  v->dirty_pump_max_gap_insns = g_dirty_pump_max_gap_insns;
  v->dirty_pump_count = g_dirty_pump_count;
  // The first argument selects timer 1, which is the one the record's t1 fields describe.
  timers_get_debug(1, &v->t1_count, &v->t1_target, &v->t1_mode, &v->t1_irq_fired);
  psx_bail_ledger_top(&v->bail_top_site_ra, &v->bail_top_wild_pc, &v->bail_top_site_sp, &v->bail_top_guest_sp,
                      &v->bail_top_count, &v->bail_unique_keys);
  v->ra_tw_latched = static_cast<uint32_t>(g_ra_tw_latched);
  v->ra_tw_site = g_ra_tw_site;
  v->ra_tw_pc = g_ra_tw_pc;
  v->ra_tw_prev_ra = g_ra_tw_prev_ra;
  v->ra_tw_frame = g_ra_tw_frame;
  v->ra_tw_in_exc = static_cast<uint32_t>(g_ra_tw_in_exc);
  v->ra_tw_sp = g_ra_tw_sp;
  v->vblank_raise_count = g_vblank_raise_count;
  v->vblank_deliver_count = g_vblank_deliver_count;
  v->vblank_ack_count = g_vblank_ack_count;
  v->irq_deliver_count = g_irq_deliver_count;
  v->bail_first = g_psx_bail_first;
  v->bail_resolved = g_psx_bail_resolved;
  v->bail_flattened = g_psx_bail_flattened;
  v->bail_anomaly = g_psx_bail_anomaly;
  v->present_slow_count = g_present_slow_count;
  v->present_vsync_disabled = g_present_vsync_disabled;
}

// The slower-changing companion of read_vitals: the state of the interpreter, the overlay loader
// and the last logged block. It too starts from a zeroed record.
void read_report_state(PsxDiagReportState *r) {
  *r = PsxDiagReportState{};
  r->dispatch_depth = g_psx_dispatch_depth;
  r->autocompile_degraded_reason = autocompile_degraded_reason();
  r->interp_midblock_count = g_dirty_ram_unsupported_midblock;
  r->interp_pc = g_dirty_ram_last_unsupported_pc;
  r->interp_insn = g_dirty_ram_last_unsupported_insn;
  r->interp_reason = g_dirty_ram_last_unsupported_reason;
  r->interp_block_entry = g_dirty_ram_last_unsupported_entry;
  r->interp_entry_ra = g_dirty_ram_last_unsupported_entry_ra;
  r->interp_entry_sp = g_dirty_ram_last_unsupported_entry_sp;
  r->interp_insns_into_block = static_cast<uint32_t>(g_dirty_ram_last_unsupported_insns);
  // The loader reports in two ways, a counter record and a list of out parameters. Both targets
  // start at zero, so a value the loader does not write is reported as 0.
  OverlayLoaderCounters c{};
  overlay_loader_get_counters(&c);
  int active = 0, valid = 0, checked = 0, file_found = 0;
  uint32_t last_crc = 0;
  // The three null and 0 pairs stand for text buffers with their capacities; this reader takes the
  // numbers alone.
  overlay_loader_get_status(&active, &valid, &checked, nullptr, 0, nullptr, 0, nullptr, 0, &last_crc, &file_found);
  r->loader_inprogress = overlay_loader_get_inprogress();
  r->loader_load_freeze = overlay_loader_load_frozen();
  r->loader_resimulating = psx_netplay_is_resimulating();
  r->loader_active = active;
  r->loader_valid_count = valid;
  r->loader_registered = overlay_loader_registered_count();
  r->loader_regions_checked = checked;
  r->loader_last_crc = last_crc;
  r->loader_last_file_found = file_found;
  r->loader_loads = c.loads;
  r->loader_invalidations = c.invalidations;
  r->loader_revalidations = c.revalidations;
  r->loader_stale_blocked = c.stale_blocked;
  r->loader_disp_native = c.native_dispatches;
  r->loader_disp_interp = c.interpreted_dispatches;
  const DirtyRamBlockLog &b = g_dirty_ram_block_log;
  // The running total comes from its own counter, while the sequence number on the next line is
  // the one stored in the logged block.
  r->block_log_total = g_dirty_ram_block_log_seq;
  r->block_log_seq = b.seq;
  r->block_log_target = b.target;
  r->block_log_ra = b.ra;
  r->block_log_a0 = b.a0;
  r->block_log_a1 = b.a1;
  r->block_log_frame = b.frame;
}

}  // namespace

// Each pointer set here refers to a global or a function, not to a local, so it stays valid for
// the life of the process. A new diagnostic value needs a field in PsxDiagSources and a line here
// before the registration call at the end.
void register_diag_sources() {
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
  // The diagnostics get the wrapper and not the two hook variables, which keeps the rule that no
  // hook means period 0.
  s.install_cycle_sampler = install_cycle_sampler;
  s.insn_log_frozen = &g_insn_log_frozen;
  s.load_in_progress = overlay_loader_get_inprogress;
  s.native_in_progress = overlay_loader_native_inprogress;
  s.interp_active = dirty_ram_interp_is_active;
  s.ls_suppress_begin = ls_suppress_begin;
  s.ls_suppress_end = ls_suppress_end;
  s.ram = &g_psx_ram;
  s.ram_mask = &g_psx_ram_mask;
  s.ram_size = &g_psx_ram_size;
  s.scratchpad = memory_get_scratchpad_ptr;
  s.read_vitals = read_vitals;
  s.read_report_state = read_report_state;
  s.mdec_recently_active = mdec_recently_active;
  s.segment_miss_total = psx_segment_miss_total;
  s.segment_miss_unique = psx_segment_miss_unique;
  s.segment_miss_summary = psx_segment_miss_summary;
  s.segment_miss_kind_name = psx_segment_miss_kind_name;
  s.stack_profile_json = stack_profile_json;
  // The committed plan's main-executable writes wait for the game's entry.
  s.mod_on_dispatch = mod_runtime_on_dispatch;
  // Then the translator, which may point a0..a3 at translated text.
  s.text_on_dispatch = text_xlate_on_dispatch;

  s.re954_json = dirty_ram_re954_json;
  s.xprobe_json = dirty_ram_xprobe_json;
  psx_diag_sources_register(&s);
}
