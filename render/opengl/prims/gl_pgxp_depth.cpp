// render/opengl/prims/gl_pgxp_depth.cpp — precision depth: the settings, the
// per-triangle decision, the clears and the depth passes around a batch
// draw.
//
// The console draws in painter's order; the depth buffer only lets a nearer
// opaque 3D triangle win over a farther one drawn later. A depth-tested
// batch is drawn against the depth of earlier batches only (writes off,
// LEQUAL, biased nearer by u_zbias), then its own unbiased depth is written
// in a colourless second pass, so triangles of one batch never hide each
// other and a surface passes against itself and nearly coplanar neighbours.
#include "render/opengl/prims/gl_pgxp.h"

#include <algorithm>
#include <cstdlib>

#include "diag/switches.h"
#include "render/opengl/batches/gl_batch.h"
#include "render/opengl/batches/gl_draw_passes.h"
#include "render/opengl/coherence/gl_coherence.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/prims/gl_prim_log.h"
#include "render/opengl/render_thread/gl_rt_bracket.h"

GlPgxpState gl_pgxp = [] {
  GlPgxpState s{};
  s.depth_threshold = 4096.0f;
  s.need_clear = 1;
  return s;
}();
GlPgxpCounters gl_pgxp_counters = {};

namespace {
constexpr float kDefaultNear = 1024.0f;
constexpr float kDefaultTol = 0.02f;
constexpr float kMaxTol = 0.5f;
constexpr float kDefaultFinePx = 1.0f;

// A decimal number, or fallback when the variable is unset or empty.
float env_float(const char *name, float fallback) {
  const char *v = psx_env_value(name);
  if (!v || !*v) return fallback;
  return std::strtof(v, nullptr);
}

void update_wanted() { pgxp_update_render_wanted(); }

void set_zbias(int textured, float bias) {
  const GLint loc = textured ? gl_renderer.loc.tex.zbias : gl_renderer.loc.geo.zbias;
  if (loc >= 0) p_glUniform1f(loc, bias);
}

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

float pgxp_depth_near(void) {
  if (!gl_pgxp.depth_near_read) {
    gl_pgxp.depth_near = env_float("PSX_PGXP_DEPTH_NEAR", kDefaultNear);
    gl_pgxp.depth_near_read = 1;
  }
  return gl_pgxp.depth_near;
}

float pgxp_depth_tol(void) {
  if (!gl_pgxp.depth_tol_read) {
    const float t = env_float("PSX_PGXP_DEPTH_TOL", kDefaultTol);
    gl_pgxp.depth_tol = t == t ? std::clamp(t, 0.0f, kMaxTol) : kDefaultTol;
    gl_pgxp.depth_tol_read = 1;
  }
  return gl_pgxp.depth_tol;
}

float pgxp_fine_px(void) {
  if (!gl_pgxp.fine_px_read) {
    const float f = env_float("PSX_PGXP_SEAM_PX", kDefaultFinePx);
    gl_pgxp.fine_px = f > 0.0f ? f : 0.0f;
    gl_pgxp.fine_px_read = 1;
  }
  return gl_pgxp.fine_px;
}

void pgxp_env_reset(void) { gl_pgxp.depth_near_read = gl_pgxp.depth_tol_read = gl_pgxp.fine_px_read = 0; }

void depth_request_clear(int reason) {
  if (!gl_pgxp.used) return;
  gl_pgxp.need_clear = 1;
  gl_pgxp.need_reason = reason;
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

void depth_apply_ex(int mode, int textured) {
  if (mode == kDepthTested) {
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_LEQUAL);
    set_zbias(textured, pgxp_depth_tol());
  } else if (mode == kDepthClear) {
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_ALWAYS);
    glDisable(GL_STENCIL_TEST);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  }
}

void depth_restore_ex(int mode, int textured, int count) {
  if (mode == kDepthTested) {
    set_zbias(textured, 0.0f);
    if (textured && gl_renderer.loc.tex_semipass >= 0) p_glUniform1i(gl_renderer.loc.tex_semipass, 0);
    const GLboolean stencil = glIsEnabled(GL_STENCIL_TEST), blend = glIsEnabled(GL_BLEND);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_BLEND);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_TRUE);
    glDrawArrays(GL_TRIANGLES, 0, count);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (stencil) glEnable(GL_STENCIL_TEST);
    if (blend) glEnable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glDisable(GL_DEPTH_TEST);
  } else if (mode == kDepthClear) {
    glDepthMask(GL_TRUE);
    glDisable(GL_DEPTH_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  }
}

void depth_note_fill(void) { depth_request_clear(kDepthClearFill); }
void gl_depth_note_area_change(void) { depth_request_clear(kDepthClearArea); }
int gl_pgxp_color_perspective(void) { return gl_pgxp.cpersp; }
int gl_pgxp_seam_level(void) { return gl_pgxp.seam; }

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
