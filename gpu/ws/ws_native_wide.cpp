// gpu/ws/ws_native_wide.cpp — native-wide drawing: the renderer draws into a
// surface wider than the guest's display, the 4:3 picture in the middle and
// a margin of ws_nw_offset pixels at each side, filled by the geometry the
// widened 3D view reaches. The guest's own 2D drawing still thinks the
// screen is 320 wide, so this moves and stretches 2D commands into the
// margins: HUD commands to the new screen edges, full-screen backdrops and
// masks over the margins, tagged sprites repeated into them, and textured
// polygons the GPU's 11-bit coordinates cannot place drawn from precise
// projected coordinates. It also tells the backend how wide the surface is
// and which framebuffer receives the wide drawing. Whenever the frame is
// presented at 4:3 or a plugin reports a native scene, nothing here acts.
#include "gpu/gpu_widescreen.h"

#include "gpu/gpu.h"
#include "gpu/gpu_backend.h"
#include "gpu/gpu_prim_internal.h"
#include "gpu/gpu_services.h"
#include "gpu/gpu_state.h"
#include "gpu/ws/ws_hooks.h"
#include "gpu/ws/ws_state.h"
#include "gte/pgxp.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_mod_runtime.h"
#include "runtime/include/psx_runtime.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

using qv::gpu::s_gpu;

using qv::gpu::ws::ws_tracking;

namespace {

constexpr uint32_t kPhys = 0x1FFFFFFFu;
constexpr int kEdgeBand = 24;   // how close to an edge a backdrop quad reaches
constexpr int kMinBackdropHeight = 64;
constexpr int kMaxStrips = 128;

// Native-wide switches of [widescreen], set at start-up.
struct NwSwitches {
  int hud_corners = 0, hud_tag_rects = 0, backdrop = 0, flat_backdrop = 0, phase_backdrop = 0, textured_edges = 0;
  uint32_t left_hud_lo = 0, left_hud_hi = 0;
};
NwSwitches sw;

// The engine's stretch of full-screen backdrop quads, for the debug record.
struct NwStretchDebug {
  uint64_t prims = 0;
  int base = 0, off = 0;
  int64_t src_frame = -1;  // the frame the source range belongs to
  uint32_t src_lo = 0, src_hi = 0;
};
NwStretchDebug stretch_dbg;

inline bool source_known() { return s_gpu.gp0_cmd_source_addr != GP0_SOURCE_UNKNOWN; }

void note_stretch(int base, int off) {
  NwStretchDebug &d = stretch_dbg;
  ++d.prims;
  d.base = base;
  d.off = off;
  if (!source_known()) return;
  const uint32_t src = s_gpu.gp0_cmd_source_addr & kPhys;
  const int64_t f = ws_frame_now();
  if (d.src_frame != f) {
    d.src_frame = f;
    d.src_lo = d.src_hi = src;
  }
  d.src_lo = std::min(d.src_lo, src);
  d.src_hi = std::max(d.src_hi, src);
}

// Native-wide drawing applies to this frame: mode 2, no native scene, not
// presented at 4:3.
bool nw_now() { return ws_mode == 2 && !ws_native_scene() && !gpu_ws_present_native_43(); }

int anchor_shift(int anchor, int offset) { return anchor < 0 ? -offset : (anchor > 0 ? offset : 0); }

bool in_left_hud_range(uint32_t source) {
  const uint32_t s = source & kPhys;
  return sw.left_hud_lo < sw.left_hud_hi && s >= sw.left_hud_lo && s < sw.left_hud_hi;
}

// x scaled about c from width W to W + 2m, halves away from zero.
int stretch_x(int x, int c, int w, int m) {
  const int64_t n = (int64_t)(x - c) * (w + 2 * m);
  return c + (int)((n >= 0 ? n + w / 2 : n - w / 2) / w);
}

// 1 when left is one of the first four recorded framebuffer origins.
bool framebuffer_origin(int left) {
  for (int i = 0; i < s_gpu.ws_fb_n && i < WS_FB_BASE_CAP; i++)
    if (s_gpu.ws_fb_base[i] == left) return true;
  return false;
}

// Projective drawing is available: the OpenGL backend can take it.
bool gl_projective() {
  return gr_backend() == GPU_BACKEND_OPENGL && g_gpu_services.gl_projective_supported();
}

}  // namespace

extern "C" {

// ---- switches ------------------------------------------------------------------
void gpu_ws_set_nw_hud_corners(int flag) { sw.hud_corners = flag ? 1 : 0; }
int gpu_ws_set_nw_hud_tag_rects(int flag) { return sw.hud_tag_rects = flag ? 1 : 0; }
void gpu_ws_set_nw_left_hud_packet_range(uint32_t lo, uint32_t hi) {
  sw.left_hud_lo = lo & kPhys;
  sw.left_hud_hi = hi & kPhys;
}
void gpu_ws_set_nw_backdrop(int flag) { sw.backdrop = flag ? 1 : 0; }
void gpu_ws_set_nw_flat_backdrop(int flag) { sw.flat_backdrop = flag ? 1 : 0; }
int gpu_ws_nw_flat_backdrop_enabled(void) { return sw.flat_backdrop; }
void gpu_ws_set_nw_phase_backdrop(int flag) { sw.phase_backdrop = flag ? 1 : 0; }
int g_ws_tex_edge_pct = 0;
void gpu_ws_set_nw_textured_edges(int flag, int percentage) {
  sw.textured_edges = flag ? 1 : 0;
  g_ws_tex_edge_pct = percentage;
}

// ---- backdrop class -------------------------------------------------------------------
// The phase flag is the command executor's: cleared at a frame's first
// command, set by its first shaded polygon.
int psx_ws_prim_in_backdrop(void) {
  const uint8_t op = (uint8_t)(s_gpu.gp0_cmd_buf[0] >> 24);
  if (ws_background_tags_fresh() && ws_mode == 2 && !gpu_ws_present_native_43() && ws_background_tag_hit())
    return 1;
  if (ws_primitive_world_role()) return 0;
  if (sw.textured_edges && op >= 0x20 && op <= 0x3F && (op & 0x04)) return 2;
  if (sw.phase_backdrop) return ws_tracking.bg2d_phase ? 0 : 1;
  if (ws_tracking.bg2d_phase) return 0;
  return psx_ws_prim_is_tagged() ? 1 : 0;
}

int gpu_ws_background_stretch_active(void) {
  return ws_background_tags_fresh() && ws_mode == 2 && !ws_native_scene() && !gpu_ws_present_native_43() ? 1 : 0;
}

}  // extern "C"

void ws_nw_left_hud_packet_range(uint32_t *lo, uint32_t *hi) {
  *lo = sw.left_hud_lo;
  *hi = sw.left_hud_hi;
}

int ws_nw_offset(void) {
  if (ws_native_scene() || gpu_ws_present_native_43()) return 0;
  return ws_nw_configured_offset();
}

int ws_nw_hud_shift(int x, int w) {
  if (!nw_now()) return 0;
  if (ws_bg2d_host_arena_exists() && ws_primitive_world_role()) return 0;
  const int m = ws_nw_configured_offset();
  if (m < 1) return 0;
  int anchor = 0;
  if (ws_primitive_hud_role(&anchor) && anchor != 0) return anchor * m;
  if (ws_explicit_hud_anchor(&anchor)) return anchor_shift(anchor, ws_nw_offset());
  if (!(source_known() && in_left_hud_range(s_gpu.gp0_cmd_source_addr)) && !sw.hud_corners) return 0;
  if (ws_anchor_addr != 0 && !sw.hud_tag_rects && psx_ws_prim_is_tagged()) return 0;
  const int W = ws_disp_w();
  const int64_t s = 6 * (int64_t)x + 3 * (int64_t)w - 6 * (int64_t)ws_disp_x();
  if (s < 2 * W) return -m;
  if (s > 4 * W) return m;
  return 0;
}

void ws_nw_hud_shift_vertices(int count, int *x) {
  int anchor = 0, d;
  if (nw_now() && ws_explicit_hud_anchor(&anchor)) {
    d = anchor_shift(anchor, ws_nw_offset());
  } else if (ws_anchor_addr != 0) {
    return;
  } else {
    const int lo = *std::min_element(x, x + count), hi = *std::max_element(x, x + count);
    d = ws_nw_hud_shift(lo, hi - lo);
  }
  for (int k = 0; k < count; k++) x[k] += d;
}

void ws_nw_backdrop_stretch_quad(int x[4], int y[4]) {
  int anchor = 0;
  if (!sw.backdrop || !nw_now() || ws_explicit_hud_anchor(&anchor)) return;
  const int m = ws_nw_offset(), W = ws_disp_w(), D = ws_disp_x();
  if (m < 1 || W <= 0) return;
  const int x0 = *std::min_element(x, x + 4), x1 = *std::max_element(x, x + 4);
  const int y0 = *std::min_element(y, y + 4), y1 = *std::max_element(y, y + 4);
  if (x0 > D + kEdgeBand || x1 < D + W - kEdgeBand || y1 - y0 < kMinBackdropHeight) return;
  for (int k = 0; k < 4; k++) {
    const bool near_x = x[k] - x0 <= kEdgeBand || x1 - x[k] <= kEdgeBand;
    const bool near_y = y[k] - y0 <= kEdgeBand || y1 - y[k] <= kEdgeBand;
    if (!near_x || !near_y) return;
  }
  const int c = D + W / 2;
  for (int k = 0; k < 4; k++) x[k] = stretch_x(x[k], c, W, m);
  note_stretch(D, m);
}

void ws_nw_stretch_debug(GpuWsDebug *out) {
  out->stretch_prims = stretch_dbg.prims;
  out->stretch_base = stretch_dbg.base;
  out->stretch_off = stretch_dbg.off;
  out->stretch_src_lo = stretch_dbg.src_lo;
  out->stretch_src_hi = stretch_dbg.src_hi;
}

int ws_nw_radial_mask_transform(int x[4], int y[4]) {
  if (ws_mode != 2 || ws_native_scene() || gpu_ws_present_native_43() || psx_ws_x_margin() <= 0 || !source_known())
    return 0;
  float strength = 0;
  if (!ws_radial_mask_strength(&strength)) return 0;
  GpuDisplayInfo info;
  gpu_get_display_info(&info);
  const int W = ws_disp_w(), H = info.height ? info.height : 240;
  if (info.height < 0 || W < 1 || !std::isfinite(strength) || strength < 1.0f || strength > 64.0f) return 1;
  const double cx = W / 2.0, cy = H / 2.0;
  for (int k = 0; k < 4; k++) {
    x[k] = (int)std::llround((x[k] - cx) * strength + cx);
    y[k] = (int)std::llround((y[k] - cy) * strength + cy);
  }
  return 1;
}

int native_wide_projective_draw(void) {
  const bool pass_mode =
      s_render_projective && s_render_scope && g_psx_render_pass_active && gl_projective();
  const bool correction = !pass_mode && pgxp_projection_tracking() && s_native_wide_projection_correction &&
                          ws_mode == 2 && !gpu_ws_present_native_43() && ws_nw_offset() >= 1 && gl_projective();
  if (!(pass_mode || correction) || !source_known()) return 0;
  if (pass_mode) g_psx_mod_hooks.psx_mod_counter_add("vr.projective.packet", 1);

  const uint32_t w0 = s_gpu.gp0_cmd_buf[0];
  const uint8_t op = (uint8_t)(w0 >> 24);
  const bool gouraud = op & 0x10, quad = op & 0x08;
  const int n = quad ? 4 : 3, stride = gouraud ? 3 : 2;
  GpuProjectedVertex v[4];
  bool needed = pass_mode;
  for (int k = 0; k < n; k++) {
    const int index = 1 + k * stride;
    const uint32_t word = s_gpu.gp0_cmd_buf[index];
    float rec[4];
    if (!pgxp_load_projection(s_gpu.gp0_cmd_source_addr + 4u * (uint32_t)index, word, rec)) {
      if (pass_mode) {
        static const char *const kMiss[3] = {"vr.projective.miss0", "vr.projective.miss1", "vr.projective.miss2"};
        g_psx_mod_hooks.psx_mod_counter_add(kMiss[k < 2 ? k : 2], 1);
      }
      return 0;
    }
    int32_t rx, ry;
    parse_vertex(word, &rx, &ry);
    if (rec[2] < rec[3] || rx == -1024 || rx == 1023 || ry == -1024 || ry == 1023) needed = true;
    const uint32_t colour = (gouraud ? s_gpu.gp0_cmd_buf[k * stride] : w0) & 0xFFFFFF;
    const uint32_t uv = s_gpu.gp0_cmd_buf[index + 1];
    v[k].x = s_gpu.draw_offset_x * (double)rec[2] + rec[0];
    v[k].y = s_gpu.draw_offset_y * (double)rec[2] + rec[1];
    v[k].w = rec[2];
    v[k].u = uv & 0xFF;
    v[k].v = (uv >> 8) & 0xFF;
    v[k].r = (colour & 0xFF) / 255.0;
    v[k].g = ((colour >> 8) & 0xFF) / 255.0;
    v[k].b = ((colour >> 16) & 0xFF) / 255.0;
  }
  if (!needed) return 0;
  const uint32_t clut = s_gpu.gp0_cmd_buf[2] >> 16;
  const uint32_t page = s_gpu.gp0_cmd_buf[1 + stride + 1] >> 16;
  s_gpu.texpage_x = (int32_t)(page & 15);
  s_gpu.texpage_y = (int32_t)((page >> 4) & 1);
  s_gpu.semi_transparency = (int32_t)((page >> 5) & 3);
  s_gpu.texpage_colors = (int32_t)((page >> 7) & 3);
  const int clut_x = (int)(clut & 0x3F) * 16, clut_y = (int)((clut >> 6) & 0x1FF);
  const int raw = op & 1, blend = (op & 2) ? s_gpu.semi_transparency : -1;
  const int corrected = pass_mode ? 1 : s_texture_correction_enabled;
  const GpuProjectedVertex a[3] = {v[0], v[1], v[2]};
  g_gpu_services.gl_draw_projected_triangle(a, (int)(page & 0x1FF), clut_x, clut_y, raw, blend, corrected);
  if (quad) {
    const GpuProjectedVertex b[3] = {v[2], v[1], v[3]};
    g_gpu_services.gl_draw_projected_triangle(b, (int)(page & 0x1FF), clut_x, clut_y, raw, blend, corrected);
  }
  if (pass_mode) g_psx_mod_hooks.psx_mod_counter_add("vr.projective.draw", 1);
  return 1;
}

void ws_repeat_textured_rect_reveal(int x, int y, int w, int h, int u, int v, uint16_t clut, uint16_t texpage) {
  if (!nw_now() || !source_known()) return;
  const int m = ws_nw_offset(), W = ws_disp_w();
  if (m < 1 || m > 2048) return;
  const int left = s_gpu.draw_area_left;
  int target = 0;
  const bool wide_target = ws_local_viewport_draw_target(&target) || ws_display_viewport_draw_target(&target) ||
                           framebuffer_origin(left);
  if (!wide_target) return;
  const uint32_t src = s_gpu.gp0_cmd_source_addr;
  if ((src & 3) || (src & kPhys) >= 0x00800000u) return;
  int period = 0;
  if (!ws_repeat_rect_period(&period)) return;
  if (period < 1 || period > 4096 || x < -8192 || x > 8191 || w < 1 || w > 256 || u + w > 256) return;
  if (s_gpu.draw_area_right < left || s_gpu.draw_area_right - left + 1 != W || W > 1024 || left >= 1024) return;
  // Copies every period pixels; the parts in the margins become strips.
  struct Strip {
    int x, u, w;
  };
  Strip strips[kMaxStrips];
  int n = 0;
  auto add = [&](int lo, int hi) {  // margin [lo, hi) on screen
    const int k0 = (int)std::floor((double)(lo - x - w + 1) / period), k1 = (int)std::floor((double)(hi - 1 - x) / period);
    for (int k = k0; k <= k1; k++) {
      const int cx = x + k * period, a = std::max(cx, lo), b = std::min(cx + w, hi);
      if (k == 0 || a >= b) continue;
      if (n == kMaxStrips) return false;
      strips[n++] = {a, u + (a - cx), b - a};
    }
    return true;
  };
  if (!add(left - m, left) || !add(left + W, left + W + m)) return;
  // The drawing area widened by the margins and the view's shift, as
  // culling widens it.
  const auto b = draw_area_host_x_bounds();
  const int clut_x = (clut & 0x3F) * 16, clut_y = (clut >> 6) & 0x1FF;
  for (int i = 0; i < n; i++) {
    const Strip &s = strips[i];
    if (s.x + s.w <= b.left || s.x > b.right || y + h <= s_gpu.draw_area_top || y > s_gpu.draw_area_bottom) continue;
    gr_draw_textured_rect(s.x, y, s.w, h, s.u, v, (uint16_t)clut_x, (uint16_t)clut_y, texpage);
  }
}

void ws_nw_sync_target(void) {
  if (!nw_now()) {
    gr_wide_set_view(0, 0, 0, 0);
    gr_wide_disable_target();
    return;
  }
  const int m = ws_nw_configured_offset();
  int target_w = 0, x = 0;
  if (!ws_local_viewport_layout(nullptr, nullptr, &target_w, nullptr)) target_w = ws_disp_w() + 2 * m;
  gr_wide_configure(target_w, m);
  if (ws_local_viewport_draw_target(&x)) gr_wide_set_target(x);
  else if (ws_local_viewport_configured()) gr_wide_disable_target();
  else if (ws_display_viewport_draw_target(&x)) gr_wide_set_target(x);
  else if (framebuffer_origin(s_gpu.draw_area_left)) gr_wide_set_target(s_gpu.draw_area_left);
  else gr_wide_disable_target();
}
