// render/opengl/wide/gl_wide.cpp — the native-wide surfaces and targets: their
// geometry, allocation and selection, the transform and scissor of a
// native-wide pass, the aspect clamp the frontend asks for, and the two
// diagnostic controls.
//
// Index: state | surfaces | pass bracket | frontend and diagnostics entry
// points (the backend operations and the centre copy are
// wide_ops/gl_wide_targets.cpp's)
#include "render/opengl/wide/gl_wide.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

#include "render/opengl/coherence/gl_coherence.h"
#include "render/opengl/coherence/gl_pass_guard.h"
#include "render/opengl/draw_state/gl_draw_passes.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/objects/gl_shader.h"
#include "render/opengl/render_thread/gl_rt_bracket.h"
#include "render/opengl/render_thread/gl_rt_state.h"

// ---- state ----
GlWideState gl_wide;
// Kept apart from gl_wide so that wide_reset_state leaves both settings alone.
GlWideControls gl_wide_ctl;

namespace {
int out_scale() { return std::max(gl_renderer.out_scale, 1); }


const GlPrimLocs &prim_locs(int textured) { return textured ? gl_renderer.loc.tex : gl_renderer.loc.geo; }
// A uniform the program does not have has location -1 and is skipped.
void set1f(GLint loc, float v) {
  if (loc >= 0) p_glUniform1f(loc, v);
}
}  // namespace

// Only the names are forgotten; no GL object is deleted here.
void wide_reset_state(void) { gl_wide = GlWideState{}; }

int wide_slot_of(int base) {
  if (gl_wide.w <= 0) return -1;
  for (int i = 0; i < kGlWideSlots; ++i)
    if (gl_wide.fbo[i] && gl_wide.base[i] == base) return i;
  return -1;
}

// With off 56, view_shift 0 and cur_base 320 this is -264, so VRAM column 320 lands on wide column
// 56, just past the left margin.
int wide_cur_xoff(void) { return gl_wide.off + gl_wide.view_shift - gl_wide.cur_base; }

int wide_fast_applies(void) {
  return gl_wide_ctl.fast == 1 && gl_ws_local_viewport_width() <= 0 && !gl_ws_background_full_composite() &&
                 !gl_wide.view_enabled
             ? 1
             : 0;
}

// ---- surfaces ----
int wide_alloc_surface(int scale, GLuint *tex, GLuint *rb, GLuint *fbo) {
  if (!gl_alloc_target(gl_wide.w * scale, 512 * scale, tex, rb, fbo)) return 0;
  p_glBindFramebuffer(GL_FRAMEBUFFER, *fbo);
  // glClear obeys the scissor test, so a leftover scissor would leave part of the new surface
  // uncleared. The test stays off and framebuffer 0 stays bound on return.
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return 1;
}

GLuint wide_fbo_for(int base) {
  if (gl_wide.w <= 0) return 0;
  const int found = wide_slot_of(base);
  if (found >= 0) return gl_wide.fbo[found];
  const int limit = gl_renderer.gl_max_dim;
  if (limit > 0) {
    // The limit is tested at the larger of the two scales, although the slot is allocated at the
    // output scale. At scale 9 the 512 rows need 4608 pixels, too many for a limit of 4096.
    const int s = std::max(gl_renderer.out_scale, gl_renderer.dyn_alloc_scale);
    if (int64_t(gl_wide.w) * s > limit || int64_t(512) * s > limit) {
      if (!gl_wide.refused_logged)
        std::printf("quorvalen: GL native-wide surface %dx%d at %dx exceeds the GPU limit %d; presenting 4:3\n",
                    gl_wide.w * s, 512 * s, s, limit);
      gl_wide.refused_logged = 1;
      return 0;
    }
  }
  int slot = -1;
  for (int i = 0; i < kGlWideSlots && slot < 0; ++i)
    if (!gl_wide.fbo[i]) slot = i;
  // With all four slots taken the request fails; no surface is evicted.
  if (slot < 0) return 0;
  if (!wide_alloc_surface(out_scale(), &gl_wide.tex[slot], &gl_wide.rb[slot], &gl_wide.fbo[slot])) return 0;
  gl_wide.as[slot] = out_scale();
  gl_wide.base[slot] = base;
  gl_wide.dyn_y0[slot] = gl_wide.dyn_y1[slot] = 0;
  gl_wide.wst_x0[slot] = gl_wide.wst_y0[slot] = gl_wide.wst_x1[slot] = gl_wide.wst_y1[slot] = 0;
  return gl_wide.fbo[slot];
}

int gl_wide_target_current(void) { return gl_wide.cur != 0 && gl_wide.w > 0 ? 1 : 0; }

int gl_wide_target_span(int *left, int *right) {
  if (!gl_wide_target_current()) return 0;
  // The inverse of the drawing offset: xoff -264 and width 432 give 264..696, with the right end
  // exclusive.
  const int xoff = wide_cur_xoff();
  *left = -xoff;
  *right = gl_wide.w - xoff;
  return 1;
}

int gl_ws_ablate(void) { return gl_wide_ctl.ablate; }

// ---- pass bracket ----
void wide_band_scissor_x(int x, int width) {
  glEnable(GL_SCISSOR_TEST);
  int y1 = gl_coherence.area_y1, y2 = gl_coherence.area_y2;
  // The drawing area has inclusive rows, hence the -1 when the pass rectangle is intersected with
  // it.
  if (gl_pass.active) {
    y1 = std::max(y1, gl_pass.y);
    y2 = std::min(y2, gl_pass.y + gl_pass.h - 1);
  }
  const int y0 = std::max(y1, 0);
  // An empty or inverted row range becomes height 0, because glScissor rejects negative sizes.
  const int h = std::max(std::min(y2, 511) - y0 + 1, 0);
  const int s = out_scale();
  glScissor(x * s, y0 * s, std::max(width, 0) * s, h * s);
}

void wide_target_begin(int xoff, int textured) {
  // The matching program must already be in use, since the uniforms go to the current one.
  // Ablation 3 keeps the bound framebuffer, and wide_target_end makes the same test.
  if (gl_wide_ctl.ablate != 3) p_glBindFramebuffer(GL_FRAMEBUFFER, gl_wide.cur);
  const GlPrimLocs &l = prim_locs(textured);
  if (gl_renderer.hiw) set1f(l.shift, gl_renderer.shift_hi);
  const int s = out_scale();
  glViewport(0, 0, gl_wide.w * s, 512 * s);
  wide_band_scissor_x(gl_wide.view_pad_left, gl_wide.w - gl_wide.view_pad_left - gl_wide.view_pad_right);
  set1f(l.xoff, float(xoff));
  set1f(l.xhalf, float(gl_wide.w) * 0.5f);
}

// Puts back the uniforms and the framebuffer of the VRAM surface, 512 being half of its 1024
// columns. Viewport and scissor keep their wide values, so the next VRAM pass must set its own.
void wide_target_end(int textured) {
  const GlPrimLocs &l = prim_locs(textured);
  if (gl_renderer.hiw) set1f(l.shift, gl_renderer.shift_hr);
  set1f(l.xoff, 0.0f);
  set1f(l.xhalf, 512.0f);
  if (gl_wide_ctl.ablate != 3) p_glBindFramebuffer(GL_FRAMEBUFFER, gl_renderer.obj.hr_fbo);
}

// ---- frontend and diagnostics entry points ----
extern "C" {

int gl_renderer_set_wide_fast(int on) {
  gl_rt_bracket("set_wide_fast");
  gl_wide_ctl.fast = on ? 1 : 0;
  return gl_wide_ctl.fast;
}
int gl_renderer_get_wide_fast(void) { return gl_wide_ctl.fast; }

int gl_renderer_set_ws_ablate(unsigned value) {
  gl_rt_bracket("set_ws_ablate");
  gl_wide_ctl.ablate = value < 4 ? int(value) : 0;
  return 0;
}
int gl_renderer_get_ws_ablate(void) { return gl_wide_ctl.ablate; }

int gl_renderer_fit_wide_aspect(int display_width, uint32_t *num, int *den) {
  const int limit = gl_renderer.gl_max_dim;
  if (!gl_renderer.raster_ok || limit <= 0 || display_width <= 0 || !num || !den) return 0;
  const int s = std::max({gl_renderer.out_scale, gl_renderer.dyn_alloc_scale, 1});
  int widest = 1;
  // If even the 512 rows do not fit, widest stays 1 and the request ends at 4:3.
  if (int64_t(512) * s <= limit && limit / s > 0) widest = limit / s;
  const int64_t n = *num, d = *den;
  int64_t need = display_width;
  // Each margin is display_width * (3n - 4d) / (8d), and adding 4d rounds it to the nearest
  // column. For 16:9 and 320 columns it is 53, so need is 426.
  if (n > 0 && d > 0 && 3 * n > 4 * d) need = display_width + 2 * ((4 * d + display_width * (3 * n - 4 * d)) / (8 * d));
  if (need <= widest) return 0;
  // One column is held back for that rounding: aiming at 513 from 320 gives margins of 96.5,
  // rounded to 97, and a total of 514. With widest 512 the result is 511/240.
  if (display_width < widest - 1) {
    int64_t a = 4 * int64_t(widest - 1), b = 3 * int64_t(display_width);
    const int64_t g = std::gcd(a, b);
    *num = uint32_t(a / g);
    *den = int(b / g);
  } else {
    *num = 4;
    *den = 3;
  }
  return 1;
}

void gl_renderer_note_wide_triangle_recovery(int kept) {
  // A successfully recorded call is not counted here; if recording fails, it falls through and is
  // counted directly.
  if (rt_can_record() && rth_record_mode()) {
    const uint32_t word = uint32_t(kept);
    if (rth_record_words(kOpWideRecovery, 0, &word, 1)) return;
  }
  if (kept && gl_renderer.raster_ok && gl_wide_target_current()) ++gl_wide.recovery_count;
}

int gl_renderer_wide_triangle_recovery_count(void) {
  gl_rt_bracket("wide_triangle_recovery_count");
  return gl_wide.recovery_count;
}

}  // extern "C"
