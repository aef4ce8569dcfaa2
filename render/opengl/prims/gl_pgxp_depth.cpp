// render/opengl/prims/gl_pgxp_depth.cpp — precision depth: the per-triangle
// decision, the clears and the settings' public forms (the depth passes
// around a batch draw are draw_state/gl_depth_state.cpp's).
//
// The console draws in painter's order; the depth buffer only lets a nearer
// opaque 3D triangle win over a farther one drawn later. A depth-tested
// batch is drawn against the depth of earlier batches only (writes off,
// LEQUAL, biased nearer by u_zbias), then its own unbiased depth is written
// in a colourless second pass, so triangles of one batch never hide each
// other and a surface passes against itself and nearly coplanar neighbours.
#include "render/opengl/prims/gl_pgxp.h"

#include <algorithm>

#include "render/opengl/batches/gl_batch.h"
#include "render/opengl/coherence/gl_coherence.h"
#include "render/opengl/draw_state/gl_depth_state.h"
#include "render/opengl/draw_state/gl_draw_passes.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/prims/gl_prim_log.h"
#include "render/opengl/render_thread/gl_rt_bracket.h"

namespace {
void update_wanted() { pgxp_update_render_wanted(); }

// Two far-plane triangles over the drawing area, widened by a VRAM width on
// each side for native-wide drawing, in depth mode 2.
void draw_depth_clear() {
  gl_flush_batches(kSiteDepthClear);
  const float x1 = float(gl_coherence.area_x1 - 1024), x2 = float(gl_coherence.area_x2 + 1 + 1024);
  const float y1 = float(gl_coherence.area_y1), y2 = float(gl_coherence.area_y2 + 1);
  const float corners[2][3][2] = {{{x1, y1}, {x2, y1}, {x1, y2}}, {{x2, y1}, {x1, y2}, {x2, y2}}};
  for (const auto &tri : corners) {
    GpuGeoVertex *v = flat_join_triangle(-1, gl_coherence.mask_set, 0, kDepthClear, 0);
    for (int i = 0; i < 3; ++i) v[i] = GpuGeoVertex{tri[i][0], tri[i][1], 0.0f, 0.0f, 0.0f, GL_GEO_DEPTH_CLEAR_CODE};
  }
  batch_site_note(1, kSiteDepthClear);
  flush_flat_batch_impl();
}
}  // namespace

void pgxp_update_render_wanted(void) {
  gl_pgxp.render_wanted = (gl_pgxp.depth || gl_pgxp.cpersp || gl_pgxp.seam > 0 || s_bcls_on) ? 1 : 0;
}

// ---- what the triangle builders and batch flushes ask ----

int pgxp_tri_depth_mode(int semi) {
  if (!gl_pgxp.depth || semi >= 0 || !gl_draw.pc_valid || !gl_draw.pz_valid) return kDepthNone;
  const float nearest = std::min({gl_draw.pz[0], gl_draw.pz[1], gl_draw.pz[2]});
  return nearest >= pgxp_depth_near() ? kDepthTested : kDepthNone;
}

void depth_before_tri(void) {
  const float avg = (gl_draw.pz[0] + gl_draw.pz[1] + gl_draw.pz[2]) / 3.0f;
  if (gl_pgxp.used && gl_pgxp.depth_threshold > 0.0f && avg - gl_pgxp.last_avg >= gl_pgxp.depth_threshold) {
    gl_pgxp.need_clear = 1;
    gl_pgxp.need_reason = kDepthClearJump;
  }
  gl_pgxp.last_avg = avg;
  if (gl_pgxp.need_clear) {
    gl_pgxp.need_clear = 0;
    const int reason = std::clamp(gl_pgxp.need_reason, 0, kDepthClearReasons - 1);
    draw_depth_clear();
    ++gl_pgxp_counters.depth_clears;
    ++gl_pgxp_counters.clear_reason[reason];
    prim_log_depth_clear();
  }
  ++gl_pgxp_counters.depth_tris;
  gl_pgxp.used = 1;
}

// ---- settings and statistics ----
extern "C" {

void gl_renderer_set_pgxp_depth(int on) {
  gl_rt_bracket("set_pgxp_depth");
  gl_pgxp.depth = on ? 1 : 0;
  gl_pgxp.need_clear = 1;
  gl_pgxp.need_reason = kDepthClearSetting;
  gl_draw.pz_valid = 0;
  update_wanted();
}
int gl_renderer_get_pgxp_depth(void) { return gl_pgxp.depth; }

void gl_renderer_set_pgxp_color_perspective(int on) {
  gl_rt_bracket("set_pgxp_color_perspective");
  gl_pgxp.cpersp = on ? 1 : 0;
  update_wanted();
}
int gl_renderer_get_pgxp_color_perspective(void) { return gl_pgxp.cpersp; }

void gl_renderer_set_pgxp_seam(int level) {
  gl_rt_bracket("set_pgxp_seam");
  gl_pgxp.seam = std::clamp(level, 0, 2);
  update_wanted();
}
int gl_renderer_get_pgxp_seam(void) { return gl_pgxp.seam; }

void gl_renderer_set_pgxp_depth_threshold(float threshold) {
  gl_rt_bracket("set_pgxp_depth_threshold");
  gl_pgxp.depth_threshold = threshold;
}

// Asked by the GPU before each triangle; the bloom source pass may have been
// switched since the last setting, so it is read here too (nothing written).
int gl_renderer_pgxp_render_wanted(void) { return gl_pgxp.render_wanted || s_bcls_on ? 1 : 0; }

void gl_renderer_pgxp_depth_clear_reasons(uint64_t out[5]) {
  gl_rt_bracket("pgxp_depth_clear_reasons");
  if (!out) return;
  for (int i = 0; i < kDepthClearReasons; ++i) out[i] = gl_pgxp_counters.clear_reason[i];
}

void gl_renderer_pgxp_render_stats(uint64_t *tris_out, uint64_t *clears_out, uint64_t *seams_out) {
  gl_rt_bracket("pgxp_render_stats");
  if (tris_out) *tris_out = gl_pgxp_counters.depth_tris;
  if (clears_out) *clears_out = gl_pgxp_counters.depth_clears;
  if (seams_out) *seams_out = gl_pgxp_counters.seam_tris;
}
}
