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

int s_render_projective = 0, s_render_scope = 0;

namespace {

constexpr size_t kRegsCap = 512;
constexpr uint64_t kFnvSeed = 0x14650FB0739D0383ull, kFnvPrime = 0x100000001B3ull;

PGXPProjectiveScope s_render_pgxp_scope{};

// The scene detection state of the widescreen configuration.
struct SceneStamps {
  int64_t gte_frame, gte_count, gte_prev_verts, last_gte, last_world3d, sust_world3d;
  int64_t ovh_frame, ovh_count, ovh_prev, last_ovh, sust_ovh;
};

struct Checkpoint {
  uint8_t regs[kRegsCap];
  size_t regs_len = 0;  // 0: none held
  uint32_t poll_count;
  int32_t doff_min, doff_max, doff_cnt;
  int split_left, split_right, split_w, split_h;
  WsUiPrepass prepass;
  int32_t shared_copy;
  int64_t last_tag_stamp;
  int bg_phase;
  int64_t bg_phase_frame;
  SceneStamps scene;
};
Checkpoint cp;

// Writes the register snapshot into buf; its length, or 0 when it does not
// fit or cannot be written.
size_t write_regs(uint8_t *buf) {
  const size_t n = gpu_snapshot_bytes();
  if (n > kRegsCap) return 0;
  return gpu_snapshot_write(buf) == n ? n : 0;
}

SceneStamps stamps_now() {
  return SceneStamps{ws_gte_frame,     ws_gte_count, ws_gte_prev_verts, ws_last_gte_stamp,
                     ws_last_world3d_stamp, ws_sust_world3d_stamp, ws_ovh_frame, ws_ovh_count,
                     ws_ovh_prev,      ws_last_ovh_stamp, ws_sust_ovh_stamp};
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
  cp.poll_count = s_gpu.gpustat_poll_count;
  cp.doff_min = s_gpu.s_offy_frame_min;
  cp.doff_max = s_gpu.s_offy_frame_max;
  cp.doff_cnt = s_gpu.s_offy_frame_count;
  cp.split_left = g_split_trace.frame_left;
  cp.split_right = g_split_trace.frame_right;
  cp.split_w = g_split_trace.frame_w;
  cp.split_h = g_split_trace.frame_h;
  ws_tags_checkpoint_save();
  cp.prepass = ws_ui;
  cp.shared_copy = ws_shared_ui_copy;
  cp.last_tag_stamp = ws_last_tag_stamp;
  cp.bg_phase = ws_bg2d_phase;
  cp.bg_phase_frame = ws_bg2d_phase_frame;
  cp.scene = stamps_now();
  ws_scene_checkpoint_save();
  return 1;
}

void gpu_pass_scene_transfer(void) {
  const SceneStamps &s = cp.scene;
  ws_gte_frame = s.gte_frame;
  ws_gte_count = s.gte_count;
  ws_gte_prev_verts = s.gte_prev_verts;
  ws_last_gte_stamp = s.last_gte;
  ws_last_world3d_stamp = s.last_world3d;
  ws_sust_world3d_stamp = s.sust_world3d;
  ws_ovh_frame = s.ovh_frame;
  ws_ovh_count = s.ovh_count;
  ws_ovh_prev = s.ovh_prev;
  ws_last_ovh_stamp = s.last_ovh;
  ws_sust_ovh_stamp = s.sust_ovh;
  ws_scene_checkpoint_restore();
}

void gpu_pass_checkpoint_restore(void) {
  if (cp.regs_len == 0) return;
  gpu_snap_parse(cp.regs, cp.regs_len);
  s_gpu.gpustat_poll_count = cp.poll_count;
  s_gpu.s_offy_frame_min = cp.doff_min;
  s_gpu.s_offy_frame_max = cp.doff_max;
  s_gpu.s_offy_frame_count = cp.doff_cnt;
  g_split_trace.frame_left = cp.split_left;
  g_split_trace.frame_right = cp.split_right;
  g_split_trace.frame_w = cp.split_w;
  g_split_trace.frame_h = cp.split_h;
  ws_tags_checkpoint_restore();
  ws_ui = cp.prepass;
  ws_shared_ui_copy = cp.shared_copy;
  ws_last_tag_stamp = cp.last_tag_stamp;
  ws_bg2d_phase = cp.bg_phase;
  ws_bg2d_phase_frame = cp.bg_phase_frame;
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

uint64_t gpu_pass_state_hash(void) {
  uint8_t buf[kRegsCap];
  const size_t n = write_regs(buf);
  if (n == 0) return 0;
  uint64_t h = kFnvSeed;
  for (size_t i = 0; i < n; i++) h = (h ^ buf[i]) * kFnvPrime;
  return (h ^ s_gpu.gpustat_poll_count) * kFnvPrime;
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
