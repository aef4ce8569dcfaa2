#include "dyncode/dyncode_session.h"

#include "diag/switches.h"

namespace {
constexpr int kMaxHorizonSites = 48;
struct HorizonSites {
  uint32_t addr[kMaxHorizonSites];
  int count = 0;
  void add(uint32_t a) {
    if (!a || count >= kMaxHorizonSites) return;
    for (int i = 0; i < count; ++i)
      if (addr[i] == a) return;
    addr[count++] = a;
  }
  bool has(uint32_t a) const {
    for (int i = 0; i < count; ++i)
      if (addr[i] == a) return true;
    return false;
  }
};
// The vsync-query routine's site lists and the horizon jumps taken for
// calls from them (the replacement in dispatch/load_accel.cpp counts them).
struct VsyncQuerySites {
  HorizonSites horizon, extra;
};
VsyncQuerySites s_vsync_sites;
VsyncQueryHorizon s_vsync_horizon_counters = {0, 0, 0, 0};
}  // namespace

extern "C" {

// The counters printed at exit live here, apart from the interpreter, so
// that the frontend's report links without the execution core.
uint64_t g_dirty_ram_insns_run = 0;
uint64_t g_slice_fired = 0, g_slice_irq_taken = 0;
uint32_t g_slice_entry_deliverable = 0;
uint32_t g_slice_last_block = 0, g_slice_last_first_pc = 0, g_slice_last_first_insn = 0;
uint32_t g_slice_last_committed = 0, g_slice_last_istat = 0, g_slice_last_imask = 0, g_slice_last_sr = 0;
uint32_t g_slice_exit_reason = 0, g_slice_exit_iter = 0, g_slice_exit_want = 0, g_slice_exit_pc = 0;
uint32_t g_slice_exit_dispatchable = 0, g_slice_exit_dirty = 0, g_slice_exit_in_text = 0;

uint32_t psx_precise_slice_init_from_env(void) {
  g_psx_precise_slice = psx_switch_rule("PSX_PRECISE_SLICE", PSX_SWITCH_ONLY_ONE) ? 1u : 0u;
  psx_fast_gate_refresh();
  return g_psx_precise_slice;
}

// The vsync-query routine's site lists and horizon counters live here too:
// start-up fills the lists and the post-load probe reads the totals
// without the execution core the replacement itself runs on.
void psx_vsync_query_hle_add_event_horizon_site(uint32_t addr) { s_vsync_sites.horizon.add(addr); }
void psx_vsync_query_hle_add_extra_event_horizon_site(uint32_t addr) { s_vsync_sites.extra.add(addr); }
int psx_vsync_query_hle_site_class(uint32_t ra) {
  return s_vsync_sites.horizon.has(ra) ? 1 : s_vsync_sites.extra.has(ra) ? 2 : 0;
}
void psx_vsync_query_hle_site_counts(uint32_t *horizon, uint32_t *extra) {
  if (horizon) *horizon = static_cast<uint32_t>(s_vsync_sites.horizon.count);
  if (extra) *extra = static_cast<uint32_t>(s_vsync_sites.extra.count);
}
void psx_vsync_query_hle_horizon_note(int site_class, uint32_t cycles) {
  VsyncQueryHorizon &h = s_vsync_horizon_counters;
  if (site_class == 2) {
    ++h.extra_hits;
    h.extra_cycles += cycles;
  } else {
    ++h.hits;
    h.cycles += cycles;
  }
}
VsyncQueryHorizon psx_vsync_query_hle_horizon_counts(void) { return s_vsync_horizon_counters; }
void psx_vsync_query_hle_horizon_totals(uint64_t *hits, uint64_t *cycles) {
  const VsyncQueryHorizon &h = s_vsync_horizon_counters;
  if (hits) *hits = h.hits + h.extra_hits;
  if (cycles) *cycles = h.cycles + h.extra_cycles;
}
void psx_vsync_query_hle_sites_reset_for_tests(void) {
  s_vsync_sites = VsyncQuerySites{};
  s_vsync_horizon_counters = VsyncQueryHorizon{0, 0, 0, 0};
}
}
