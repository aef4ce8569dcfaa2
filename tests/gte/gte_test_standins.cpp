// tests/gte/gte_test_standins.cpp — the GTE's neighbours as the tests and the
// benchmark need them. The runtime, the GPU, the run-time code layer and the
// frontend define these in the program.
#include "tests/gte/gte_test_standins.h"

#include "gpu/gpu_widescreen.h"
#include "gte/gte.h"
#include "gte/gte_internal.h"
#include "gte/pgxp_internal.h"
#include "runtime/include/psx_cpu_state.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_dyncode_hooks.h"
#include "runtime/include/psx_host.h"
#include "runtime/include/psx_render_pass.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/psx_session.h"

namespace gte_test {

Standins g_standins;
uint64_t g_frames = 0;

namespace {
const PsxHostServices kHost = {&g_frames};
int32_t netplay_active(void) { return g_standins.netplay; }
int shadow_diff_active(void) { return g_standins.shadow_diff; }
}  // namespace

void reset_standins() {
  g_standins = Standins{};
  g_frames = 0;
  PsxSessionHooks session{};
  session.netplay_active = netplay_active;
  psx_session_register(&session);
  psx_host_register(&kHost);
  PsxDyncodeHooks dyncode{};
  dyncode.psx_overlay_shadow_diff_active = shadow_diff_active;
  psx_dyncode_register(&dyncode);

  // The precision shadow and the GTE's enhancement state back to start-up.
  while (gte_precision_checkpoint_rollback(), Quorvalen::GTE::s_gte.gck_depth > 0) {
  }
  while (Quorvalen::PGXP::s_pgxp.ck_depth > 0) pgxp_checkpoint_rollback();
  while (Quorvalen::GTE::s_gte.speculative_depth > 0) gte_precision_speculative_end();
  while (pgxp_suppress_end() > 0) {
  }
  gte_replay_side_effects_end();
  gte_geometry_correction_set(0);
  gte_fg_source_set(0);
  gte_postfx_projection_enable(0);
  const GTERenderPose no_pose{};
  gte_render_pose_set(&no_pose);
  pgxp_set_enabled(0);
  pgxp_set_cpu_mode(0);
  pgxp_set_projection_tracking(0);
  pgxp_set_tolerance(0.5f);
  pgxp_set_position_fallback(1);
  pgxp_set_preserve_projection(0);
  pgxp_set_culling(0);
  pgxp_mod_request(0, 0, 0);
  Quorvalen::PGXP::s_pgxp.stats = {};
  g_psx_ram_mask = 0x1FFFFF;
}

}  // namespace gte_test

using gte_test::g_standins;

extern "C" {

uint32_t g_debug_last_store_pc = 0;
uint32_t g_psx_last_fn_entry = 0;
int (*g_psx_projection_command)(CPUState *, uint32_t, bool) = nullptr;
int g_pgxp_active = 0;
void psx_fast_gate_refresh(void) {}
uint32_t g_psx_ram_mask = 0x1FFFFF;

void psx_gte_set(CPUState *, uint32_t latency) {
  ++g_standins.gte_set_calls;
  g_standins.gte_set_latency = latency;
}

// Each command's cycle count minus one, by opcode.
uint32_t psx_gte_cmd_latency(uint32_t cmd) {
  static const uint8_t kLatM1[64] = {
      14, 14, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 5, 0, 0, 0,    // 0x00-0x0F
      7, 7, 7, 18, 12, 0, 43, 0, 0, 0, 7, 16, 10, 0, 13, 0,  // 0x10-0x1F
      29, 0, 0, 0, 0, 0, 0, 0, 4, 7, 16, 0, 0, 4, 4, 0,     // 0x20-0x2F
      22, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 38};    // 0x30-0x3F
  return kLatM1[cmd & 63];
}

void psx_ws_note_gte_project(uint32_t vertices) { g_standins.projected_vertices += vertices; }
int gpu_ws_precise_nclip_enabled(void) { return g_standins.precise_nclip; }
int gpu_render_projective_enabled(void) { return g_standins.render_projective; }

// The GPU's rule: the shadow runs while texture correction, precise NCLIP
// signs or geometry correction need it.
void gpu_pgxp_rederive_enable(void) {
  pgxp_set_enabled(g_standins.texture_correction || g_standins.precise_nclip || gte_geometry_correction_enabled());
}
void gpu_texture_correction_set(int on) {
  g_standins.texture_correction = on ? 1 : 0;
  gpu_pgxp_rederive_enable();
}

// GPU-DMA memory from physical 0x00800000, in use up to gpu_dma_used bytes.
int psx_mod_gpu_dma_memory_contains(uint32_t guest_addr, uint32_t length) {
  const uint32_t p = guest_addr & 0x1FFFFFFFu;
  if (length == 0 || p < 0x00800000u) return 0;
  const uint64_t end = static_cast<uint64_t>(p - 0x00800000u) + length;
  return end <= g_standins.gpu_dma_used ? 1 : 0;
}

}  // extern "C"

int gpu_ws_present_native_43(void) { return g_standins.present_native_43; }
