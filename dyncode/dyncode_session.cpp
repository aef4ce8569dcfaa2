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
};
HorizonSites s_horizon, s_horizon_extra;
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
  return g_psx_precise_slice;
}

void psx_vsync_query_hle_add_event_horizon_site(uint32_t addr) { s_horizon.add(addr); }
void psx_vsync_query_hle_add_extra_event_horizon_site(uint32_t addr) { s_horizon_extra.add(addr); }
}
