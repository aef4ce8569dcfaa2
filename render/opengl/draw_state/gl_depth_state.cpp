// render/opengl/draw_state/gl_depth_state.cpp — the precision-depth settings
// record and counters, the environment values and the GL depth state of a
// batch draw.
#include "render/opengl/draw_state/gl_depth_state.h"

#include <algorithm>
#include <cstdlib>

#include "diag/switches.h"
#include "render/opengl/gl_internal.h"

// Draws a depth-tested batch twice: depth_apply_ex prepares a colour pass that tests depth without
// writing it, then depth_restore_ex repeats the vertices to write depth alone. Both calls need the
// same mode and textured values, with the batch's program, vertex array and buffer still bound.
// Clear requests are only noted in gl_pgxp, whose need_clear starts at 1 so that one is pending
// from the outset.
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

void set_zbias(int textured, float bias) {
  const GLint loc = textured ? gl_renderer.loc.tex.zbias : gl_renderer.loc.geo.zbias;
  if (loc >= 0) p_glUniform1f(loc, bias);
}

}  // namespace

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
    // t == t fails only for NaN, which strtof can return and clamp would let through. A setting of
    // 0.9 becomes 0.5, and -1 becomes 0.
    gl_pgxp.depth_tol = t == t ? std::clamp(t, 0.0f, kMaxTol) : kDefaultTol;
    gl_pgxp.depth_tol_read = 1;
  }
  return gl_pgxp.depth_tol;
}

float pgxp_fine_px(void) {
  if (!gl_pgxp.fine_px_read) {
    const float f = env_float("PSX_PGXP_SEAM_PX", kDefaultFinePx);
    // Negative values and NaN both fail the comparison and give 0.
    gl_pgxp.fine_px = f > 0.0f ? f : 0.0f;
    gl_pgxp.fine_px_read = 1;
  }
  return gl_pgxp.fine_px;
}

void pgxp_env_reset(void) { gl_pgxp.depth_near_read = gl_pgxp.depth_tol_read = gl_pgxp.fine_px_read = 0; }

void depth_request_clear(int reason) {
  if (!gl_pgxp.used) return;
  gl_pgxp.need_clear = 1;
  // The latest request wins: a fill followed by an area change leaves reason 1.
  gl_pgxp.need_reason = reason;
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
    // GL writes depth only while the depth test is enabled, so the clear keeps it on and lets
    // every fragment pass.
    glDepthFunc(GL_ALWAYS);
    glDisable(GL_STENCIL_TEST);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  }
}

void depth_restore_ex(int mode, int textured, int count) {
  if (mode == kDepthTested) {
    // The bias belongs to the colour pass; the depth stored below must be the unbiased one.
    set_zbias(textured, 0.0f);
    if (textured && gl_renderer.loc.tex_semipass >= 0) p_glUniform1i(gl_renderer.loc.tex_semipass, 0);
    // The colour pass may have just set mask bits, and a stencil check would then reject those
    // same pixels. Both states are put back afterwards for whatever follows.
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
