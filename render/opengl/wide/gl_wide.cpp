// render/opengl/wide/gl_wide.cpp — the native-wide surfaces and targets: their
// geometry, allocation and selection, the transform and scissor of a
// native-wide pass, the centre copy of the fast path, the aspect clamp the
// frontend asks for, and the two diagnostic controls.
//
// Index: state | surfaces | backend operations | pass bracket | centre copy |
// frontend and diagnostics entry points
#include "render/opengl/wide/gl_wide.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

#include "render/opengl/batches/gl_batch.h"
#include "render/opengl/coherence/gl_coherence.h"
#include "render/opengl/coherence/gl_pass_guard.h"
#include "render/opengl/draw_state/gl_draw_passes.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/hiw/gl_hiw.h"
#include "render/opengl/objects/gl_shader.h"
#include "render/opengl/render_thread/gl_rt_bracket.h"
#include "render/opengl/render_thread/gl_rt_state.h"
#include "render/opengl/timers/gl_perf_timers.h"

// ---- state ----
GlWideState gl_wide;
GlWideControls gl_wide_ctl;

namespace {
int out_scale() { return std::max(gl_renderer.out_scale, 1); }

void flush_pending_both() {
  if (gl_batch.fb_n > 0) flush_flat_batch_impl();
  if (gl_batch.tb_n > 0) flush_tex_batch_impl();
}

const GlPrimLocs &prim_locs(int textured) { return textured ? gl_renderer.loc.tex : gl_renderer.loc.geo; }
void set1f(GLint loc, float v) {
  if (loc >= 0) p_glUniform1f(loc, v);
}
}  // namespace

void wide_reset_state(void) { gl_wide = GlWideState{}; }

int wide_slot_of(int base) {
  if (gl_wide.w <= 0) return -1;
  for (int i = 0; i < kGlWideSlots; ++i)
    if (gl_wide.fbo[i] && gl_wide.base[i] == base) return i;
  return -1;
}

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
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return 1;
}

void wide_free_all(void) {
  if (gl_renderer.ctx) hiw_flush_rule();
  for (int i = 0; i < kGlWideSlots; ++i) {
    if (gl_wide.fbo[i]) p_glDeleteFramebuffers(1, &gl_wide.fbo[i]);
    if (gl_wide.tex[i]) glDeleteTextures(1, &gl_wide.tex[i]);
    if (gl_wide.rb[i]) p_glDeleteRenderbuffers(1, &gl_wide.rb[i]);
    gl_wide.fbo[i] = gl_wide.tex[i] = gl_wide.rb[i] = 0;
    gl_wide.base[i] = -1;
    gl_wide.as[i] = 0;
    gl_wide.wst_x0[i] = gl_wide.wst_y0[i] = gl_wide.wst_x1[i] = gl_wide.wst_y1[i] = 0;
  }
  gl_wide.cur = 0;
}

GLuint wide_fbo_for(int base) {
  if (gl_wide.w <= 0) return 0;
  const int found = wide_slot_of(base);
  if (found >= 0) return gl_wide.fbo[found];
  const int limit = gl_renderer.gl_max_dim;
  if (limit > 0) {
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
  if (slot < 0) return 0;
  if (!wide_alloc_surface(out_scale(), &gl_wide.tex[slot], &gl_wide.rb[slot], &gl_wide.fbo[slot])) return 0;
  gl_wide.as[slot] = out_scale();
  gl_wide.base[slot] = base;
  gl_wide.dyn_y0[slot] = gl_wide.dyn_y1[slot] = 0;
  gl_wide.wst_x0[slot] = gl_wide.wst_y0[slot] = gl_wide.wst_x1[slot] = gl_wide.wst_y1[slot] = 0;
  return gl_wide.fbo[slot];
}

// ---- backend operations ----
void glb_wide_configure(int width, int offset) {
  if (!gl_renderer.raster_ok) return;
  if (gl_batch.fb_n > 0 && gl_batch.fb_mode == 1) flush_flat_batch_impl();
  if (gl_batch.tb_n > 0) flush_tex_batch_impl();
  hiw_flush_rule();
  if (width < 1) {
    wide_free_all();
    gl_wide.w = gl_wide.off = 0;
    return;
  }
  if (width != gl_wide.w) {
    wide_free_all();
    gl_wide.refused_logged = 0;
  }
  gl_wide.w = width;
  gl_wide.off = offset;
}

void glb_wide_set_target(int base) {
  if (!gl_renderer.raster_ok) {
    gl_wide.cur = 0;
    return;
  }
  flush_pending_both();
  gl_wide.cur = wide_fbo_for(base);
  gl_wide.cur_base = base;
  if (gl_wide.cur) gl_perf_timers_note_wide_set();
}

void glb_wide_disable_target(void) {
  flush_pending_both();
  gl_wide.cur = 0;
}

void glb_wide_set_view(int enabled, int shift, int pad_left, int pad_right) {
  const int e = enabled ? 1 : 0;
  const int v[4] = {e, e ? shift : 0, e ? pad_left : 0, e ? pad_right : 0};
  if (v[0] == gl_wide.view_enabled && v[1] == gl_wide.view_shift && v[2] == gl_wide.view_pad_left &&
      v[3] == gl_wide.view_pad_right)
    return;
  flush_pending_both();
  gl_wide.view_enabled = v[0];
  gl_wide.view_shift = v[1];
  gl_wide.view_pad_left = v[2];
  gl_wide.view_pad_right = v[3];
}

void gl_wide_op_configure(int width, int offset) { glb_wide_configure(width, offset); }
void gl_wide_op_set_view(int enabled, int shift, int pad_left, int pad_right) {
  glb_wide_set_view(enabled, shift, pad_left, pad_right);
}
void gl_wide_op_set_target(int key) { glb_wide_set_target(key); }
void gl_wide_op_disable_target(void) { glb_wide_disable_target(); }

int gl_wide_target_current(void) { return gl_wide.cur != 0 && gl_wide.w > 0 ? 1 : 0; }

int gl_wide_target_span(int *left, int *right) {
  if (!gl_wide_target_current()) return 0;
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
  if (gl_pass.active) {
    y1 = std::max(y1, gl_pass.y);
    y2 = std::min(y2, gl_pass.y + gl_pass.h - 1);
  }
  const int y0 = std::max(y1, 0);
  const int h = std::max(std::min(y2, 511) - y0 + 1, 0);
  const int s = out_scale();
  glScissor(x * s, y0 * s, std::max(width, 0) * s, h * s);
}

void wide_target_begin(int xoff, int textured) {
  if (gl_wide_ctl.ablate != 3) p_glBindFramebuffer(GL_FRAMEBUFFER, gl_wide.cur);
  const GlPrimLocs &l = prim_locs(textured);
  if (gl_renderer.hiw) set1f(l.shift, gl_renderer.shift_hi);
  const int s = out_scale();
  glViewport(0, 0, gl_wide.w * s, 512 * s);
  wide_band_scissor_x(gl_wide.view_pad_left, gl_wide.w - gl_wide.view_pad_left - gl_wide.view_pad_right);
  set1f(l.xoff, float(xoff));
  set1f(l.xhalf, float(gl_wide.w) * 0.5f);
}

void wide_target_end(int textured) {
  const GlPrimLocs &l = prim_locs(textured);
  if (gl_renderer.hiw) set1f(l.shift, gl_renderer.shift_hr);
  set1f(l.xoff, 0.0f);
  set1f(l.xhalf, 512.0f);
  if (gl_wide_ctl.ablate != 3) p_glBindFramebuffer(GL_FRAMEBUFFER, gl_renderer.obj.hr_fbo);
}

// ---- centre copy ----
void wide_blit_center(GLuint fbo, int base) {
  const int cw = gl_wide.w - 2 * gl_wide.off;
  if (!wide_fast_applies() || gl_wide.w < 1 || cw <= 0) return;
  const int s = out_scale(), end = base + cw;
  const GLbitfield mask = s_bcls_on && gl_renderer.hiw ? GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT
                                                       : GL_COLOR_BUFFER_BIT;
  for (int i = 0; i < kGlWideSlots; ++i)
    if (gl_wide.fbo[i] && gl_wide.fbo[i] == fbo) wst_add(i, gl_wide.off, 0, gl_wide.w - gl_wide.off, 512);
  glDisable(GL_SCISSOR_TEST);
  p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
  auto blit_cols = [&](GLuint from, int src0, int src1, int src_scale, int dst_col) {
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    p_glBlitFramebuffer(src0 * src_scale, 0, src1 * src_scale, 512 * src_scale, dst_col * s, 0,
                        (dst_col + src1 - src0) * s, 512 * s, mask, GL_NEAREST);
  };
  if (!gl_renderer.hiw) {
    blit_cols(gl_renderer.obj.hr_fbo, base, end, s, gl_wide.off);
  } else {
    const GlHiwTile *tile = gl_renderer.raster_ok ? hiw_ensure(base, end) : nullptr;
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    if (tile && s_hiw_n > 0) {
      const int c0 = std::max(base, tile->x0), c1 = std::min(end, tile->x1);
      if (c0 < c1) blit_cols(tile->framebuffer, c0 - tile->x0, c1 - tile->x0, s, c0 + gl_wide.off - base);
    } else {
      // The whole centre from the VRAM surface, scaled from its scale to
      // the output scale (nearest, so the stencil's bloom marks come along).
      p_glBindFramebuffer(GL_READ_FRAMEBUFFER, gl_renderer.obj.hr_fbo);
      const int h = gl_renderer.hr_scale;
      p_glBlitFramebuffer(base * h, 0, end * h, 512 * h, gl_wide.off * s, 0, (gl_wide.off + cw) * s, 512 * s, mask,
                          GL_NEAREST);
      for (int t = 0; t < s_hiw_n; ++t) {
        const GlHiwTile &tl = s_hiw_t[t];
        const int c0 = std::max(base, tl.x0), c1 = std::min(end, tl.x1);
        if (c0 < c1) blit_cols(tl.framebuffer, c0 - tl.x0, c1 - tl.x0, s, c0 + gl_wide.off - base);
      }
    }
  }
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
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
  if (int64_t(512) * s <= limit && limit / s > 0) widest = limit / s;
  const int64_t n = *num, d = *den;
  int64_t need = display_width;
  if (n > 0 && d > 0 && 3 * n > 4 * d) need = display_width + 2 * ((4 * d + display_width * (3 * n - 4 * d)) / (8 * d));
  if (need <= widest) return 0;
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
