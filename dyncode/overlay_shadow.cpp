// dyncode/overlay_shadow.cpp — the shadow comparison of native shard code
// against the interpreter.
//
// Least form: a compared call runs natively, nothing is compared or
// recorded.
#include "dyncode/overlay_loader_internal.h"

namespace qv::dyncode::loader {

int cand_selected_for_diff(int ci) {
  if (g_ld.diff_addr == 0) return 1;
  const Candidate &c = g_ld.cand[ci];
  const uint32_t a = g_ld.diff_addr & kPhys;
  if (c.entry == a) return 1;
  for (int r = 0; r < c.nranges; ++r)
    if (a >= c.start[r] && a - c.start[r] < c.length[r]) return 1;
  return 0;
}

void run_shadow_diff(CPUState *cpu, int ci, uint32_t addr) { native_run(cpu, ci, addr, true); }
bool shadow_running() { return false; }
bool shadow_replaying(int) { return false; }
void shadow_escape_from(uint32_t) {}

}  // namespace qv::dyncode::loader

using namespace qv::dyncode::loader;

extern "C" {

int overlay_loader_set_diff_mode(int on) {
  g_ld.diff_mode = on != 0;
  return g_ld.diff_mode ? 1 : 0;
}
int psx_overlay_shadow_diff_active(void) { return 0; }
int overlay_loader_shadow_native_thread_switch_bail(void) { return 0; }
void overlay_loader_get_shadow_summary(uint64_t *calls, uint64_t *divergences, uint32_t *first_divergence) {
  if (calls) *calls = 0;
  if (divergences) *divergences = 0;
  if (first_divergence) *first_divergence = 0;
}

}  // extern "C"
