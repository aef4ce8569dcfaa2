// gpu/gpu_render_pass.cpp — the GPU's side of render passes: checkpoints of
// its registers and of the widescreen engine's per-frame state, so that one
// frame's drawing can run several times from the same start; the projective
// scope of the precision shadow; and the switches that decide whether the
// precision shadow runs at all (texture correction, native-wide projection
// correction, precise back-face decisions).
#include "gpu/gpu_precision.h"

#include "gpu/gpu.h"
#include "gpu/gpu_backend.h"
#include "gpu/gpu_display_internal.h"
#include "gpu/gpu_prim_internal.h"
#include "gpu/gpu_services.h"
#include "gpu/gpu_state.h"
#include "gpu/sw/sw_raster.h"
#include "gpu/ws/ws_hooks.h"
#include "gpu/ws/ws_prepass.h"
#include "gpu/ws/ws_state.h"
#include "gte/gte.h"
#include "gte/pgxp.h"
#include "runtime/include/psx_cycles.h"

#include <cstring>

using qv::gpu::GpuFrameTallies;
using qv::gpu::s_gpu;

using qv::gpu::ws::WsFrameTracking;
using qv::gpu::ws::WsUiPrepass;
using qv::gpu::ws::ws_ui;
using qv::gpu::ws::ws_tracking;

int s_render_projective = 0, s_render_scope = 0;

namespace {

constexpr size_t kRegsCap = 512;
constexpr uint64_t kFnvSeed = 0x14650FB0739D0383ull, kFnvPrime = 0x100000001B3ull;

PGXPProjectiveScope s_render_pgxp_scope{};

// What a pass must give back besides the registers, each part its owner's
// record copied whole; the tag tables and the scene decision keep their
// copies in their own files (ws_tags_checkpoint_save, ws_scene_checkpoint_save).
struct Checkpoint {
  uint8_t regs[kRegsCap];
  size_t regs_len = 0;  // 0: none held
  GpuFrameTallies tallies;
  qv::gpu::GpuSplitFrame split;
  WsUiPrepass prepass;
  WsFrameTracking tracking;
};
Checkpoint cp;

// Writes the register snapshot into buf; its length, or 0 when it does not
// fit or cannot be written.
size_t write_regs(uint8_t *buf) {
  const size_t n = gpu_snapshot_bytes();
  if (n > kRegsCap) return 0;
  return gpu_snapshot_write(buf) == n ? n : 0;
}

}  // namespace

extern "C" {

// ---- checkpoints ---------------------------------------------------------------
int gpu_pass_checkpoint_save(void) {
  uint8_t buf[kRegsCap];
  const size_t n = write_regs(buf);
  if (n == 0) return 0;
  std::memcpy(cp.regs, buf, n);
  cp.regs_len = n;
  cp.tallies = s_gpu.frame;
  cp.split = s_gpu.split.frame;
  cp.prepass = ws_ui;
  cp.tracking = ws_tracking;
  ws_tags_checkpoint_save();
  ws_scene_checkpoint_save();
  return 1;
}

void gpu_pass_checkpoint_restore(void) {
  if (cp.regs_len == 0) return;
  gpu_snap_parse(cp.regs, cp.regs_len);
  s_gpu.frame = cp.tallies;
  s_gpu.split.frame = cp.split;
  ws_ui = cp.prepass;
  ws_tags_checkpoint_restore();
  // The scene state goes back twice: the native-wide target below is
  // chosen by asking the scene decision, which must answer from the
  // checkpoint's state, and asking moves that state (the latch, the movie
  // answer, the backdrop veto, the retained hold), which must end as saved.
  gpu_pass_scene_transfer();
  gr_set_texture_window((uint32_t)s_gpu.texture_window_value);
  gr_set_draw_area(s_gpu.draw_area_left, s_gpu.draw_area_top, s_gpu.draw_area_right, s_gpu.draw_area_bottom);
  gr_set_draw_offset(s_gpu.draw_offset_x, s_gpu.draw_offset_y);
  gr_set_mask_bits(s_gpu.set_mask_bit, s_gpu.check_mask_bit);
  gr_set_dither(s_gpu.dither_enabled);
  ws_nw_sync_target();
  gpu_pass_scene_transfer();
  cp.regs_len = 0;
}

// The scene decision's inputs and state as the checkpoint holds them.
void gpu_pass_scene_transfer(void) {
  if (cp.regs_len == 0) return;
  ws_tracking = cp.tracking;
  ws_scene_checkpoint_restore();
}

uint64_t gpu_pass_state_hash(void) {
  uint8_t buf[kRegsCap];
  const size_t n = write_regs(buf);
  if (n == 0) return 0;
  uint64_t h = kFnvSeed;
  for (size_t i = 0; i < n; i++) h = (h ^ buf[i]) * kFnvPrime;
  return (h ^ s_gpu.frame.gpustat_poll_count) * kFnvPrime;
}

// ---- projective rendering ------------------------------------------------------
int gpu_render_projective_begin(void) {
  if (!s_render_projective || s_render_scope) return 1;
  if (!pgxp_projective_scope_begin(&s_render_pgxp_scope)) return 0;
  s_render_scope = 1;
  return 1;
}

void gpu_render_projective_end(void) {
  if (!s_render_scope) return;
  pgxp_projective_scope_end(&s_render_pgxp_scope);
  s_render_scope = 0;
}

int gpu_render_projective_enabled(void) {
  return s_render_projective && s_render_scope && g_psx_render_pass_active ? 1 : 0;
}

void psx_mod_set_render_projective(int flag) {
  s_render_projective = flag ? 1 : 0;
  pgxp_set_projection_tracking(s_render_projective || s_native_wide_projection_correction);
}

void psx_mod_set_native_wide_projection_correction(int flag) {
  s_native_wide_projection_vertices = 0;
  s_native_wide_projection_correction = flag ? 1 : 0;
  pgxp_set_projection_tracking(s_native_wide_projection_correction || s_render_projective);
  gpu_pgxp_rederive_enable();
}

int gpu_ws_native_wide_projection_correction(uint64_t *vertices) {
  if (vertices) *vertices = s_native_wide_projection_vertices;
  return s_native_wide_projection_correction;
}

void psx_mod_set_native_wide_near_clip(void) {}

// ---- correction switches ---------------------------------------------------------
// The precise back-face switch counts whatever the margin: the margin can
// grow later (a widescreen mode chosen in play) without a re-derivation.
void gpu_pgxp_rederive_enable(void) {
  pgxp_set_enabled(s_texture_correction_enabled || ws_precise_nclip_cfg ||
                   s_native_wide_projection_correction || gte_geometry_correction_enabled());
}

void gpu_texture_correction_set(int on) {
  s_texture_correction_enabled = on ? 1 : 0;
  gpu_pgxp_rederive_enable();
}

int gpu_texture_correction_enabled(void) { return s_texture_correction_enabled; }

uint64_t gpu_texture_correction_hits(void) { return sw_perspective_triangle_count(); }

void gpu_texture_correction_stats(uint64_t *prepared, uint64_t *weighted, uint64_t *disabled, uint64_t *no_source,
                                  uint64_t *no_depth) {
  uint64_t *out[5] = {prepared, weighted, disabled, no_source, no_depth};
  for (int i = 0; i < 5; i++)
    if (out[i]) *out[i] = s_texcorr[i];
}

int psx_mod_texture_banks_supported(void) {
  return gr_backend() == GPU_BACKEND_OPENGL && g_gpu_services.gl_texture_banks_supported() ? 1 : 0;
}

}  // extern "C"
