// render/opengl/wide_ops/gl_wide_targets.cpp — the widescreen engine's
// target operations on the native-wide surfaces (configure, select, disable,
// view), which draw what is batched first, the release of every surface
// (the window queue drawn first), and the centre copy of the fast path.
#include "render/opengl/wide_ops/gl_wide_ops.h"

#include <algorithm>

#include "render/opengl/batches/gl_batch.h"
#include "render/opengl/draw_state/gl_draw_passes.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/hiw/gl_hiw.h"
#include "render/opengl/wide/gl_wide.h"

namespace {
// A scale of 0 counts as 1, so pixel rectangles computed from it do not collapse to nothing.
int out_scale() { return std::max(gl_renderer.out_scale, 1); }

}  // namespace

void wide_free_all(void) {
  if (gl_renderer.ctx) hiw_flush_rule();
  for (int i = 0; i < kGlWideSlots; ++i) {
    if (gl_wide.fbo[i]) p_glDeleteFramebuffers(1, &gl_wide.fbo[i]);
    if (gl_wide.tex[i]) glDeleteTextures(1, &gl_wide.tex[i]);
    if (gl_wide.rb[i]) p_glDeleteRenderbuffers(1, &gl_wide.rb[i]);
    gl_wide.fbo[i] = gl_wide.tex[i] = gl_wide.rb[i] = 0;
    gl_wide.base[i] = -1;
    gl_wide.as[i] = 0;
    // An empty rectangle (x0 not below x1) makes wst_rebuild return at once, so a surface created
    // later in this slot does not inherit the old one's drawn area.
    gl_wide.wst_x0[i] = gl_wide.wst_y0[i] = gl_wide.wst_x1[i] = gl_wide.wst_y1[i] = 0;
  }
  // cur holds a copy of one of the names just deleted; 0 makes users such as
  // glb_wide_feedback_rect return until a target is selected again.
  gl_wide.cur = 0;
}

void glb_wide_configure(int width, int offset) {
  if (!gl_renderer.raster_ok) return;
  // Only a one-pixel line batch is drawn here; an open triangle batch stays
  // open, and its native-wide pass goes to the target current when it is
  // drawn.
  if (gl_batch.fb_n > 0 && gl_batch.fb_mode == 1) gl_flush_flat_batch(kSiteWideConfigure);
  gl_flush_tex_batch(kSiteWideConfigure);
  hiw_flush_rule();
  if (width < 1) {
    wide_free_all();
    gl_wide.w = gl_wide.off = 0;
    return;
  }
  // A change of offset alone keeps the surfaces and their contents; a new width drops them all and
  // leaves no target selected.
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
  // Drawn before cur changes, since the batched primitives belong to the target selected until
  // now.
  gl_flush_batches(kSiteWideTarget);
  gl_wide.cur = wide_fbo_for(base);
  gl_wide.cur_base = base;
}

void glb_wide_disable_target(void) {
  gl_flush_batches(kSiteWideDisable);
  gl_wide.cur = 0;
}

void glb_wide_set_view(int enabled, int shift, int pad_left, int pad_right) {
  const int e = enabled ? 1 : 0;
  // A disabled view is stored as all zeros, so disabling twice with different shifts or pads, say
  // (0, 5, 8, 8) then (0, 9, 0, 0), compares equal and costs no flush.
  const int v[4] = {e, e ? shift : 0, e ? pad_left : 0, e ? pad_right : 0};
  if (v[0] == gl_wide.view_enabled && v[1] == gl_wide.view_shift && v[2] == gl_wide.view_pad_left &&
      v[3] == gl_wide.view_pad_right)
    return;
  gl_flush_batches(kSiteWideView);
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

void wide_blit_center(GLuint fbo, int base) { wide_blit_center_rows(fbo, base, 0, 512); }

void wide_blit_center_rows(GLuint fbo, int base, int y, int rows) {
  const int cw = gl_wide.w - 2 * gl_wide.off;
  // Rows are cut to the 512 of VRAM: y = 500 with 40 rows gives 500 to 512, and a negative count
  // gives y1 = y0, which returns below.
  const int y0 = std::clamp(y, 0, 512), y1 = std::clamp(y + rows, y0, 512);
  if (!wide_fast_applies() || gl_wide.w < 1 || cw <= 0 || y1 <= y0) return;
  const int s = out_scale(), end = base + cw;
  const GLbitfield mask = s_bcls_on && gl_renderer.hiw ? GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT
                                                       : GL_COLOR_BUFFER_BIT;
  // The copy replaces the centre's pixels, so its mask stencil no longer follows from the draws;
  // recording the area makes wst_rebuild derive it again.
  for (int i = 0; i < kGlWideSlots; ++i)
    if (gl_wide.fbo[i] && gl_wide.fbo[i] == fbo) wst_add(i, gl_wide.off, y0, gl_wide.w - gl_wide.off, y1);
  // The scissor test also clips framebuffer blits, so one left on would cut the copy.
  glDisable(GL_SCISSOR_TEST);
  p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
  // Source columns count from the source's own left edge, destination columns from the wide
  // surface's; both are in unscaled VRAM pixels.
  auto blit_cols = [&](GLuint from, int src0, int src1, int src_scale, int dst_col) {
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    p_glBlitFramebuffer(src0 * src_scale, y0 * src_scale, src1 * src_scale, y1 * src_scale, dst_col * s, y0 * s,
                        (dst_col + src1 - src0) * s, y1 * s, mask, GL_NEAREST);
  };
  if (!gl_renderer.hiw) {
    blit_cols(gl_renderer.obj.hr_fbo, base, end, s, gl_wide.off);
  } else {
    const GlHiwTile *tile = gl_renderer.raster_ok ? hiw_ensure(base, end) : nullptr;
    // Bound again so that the copy does not depend on the binding hiw_ensure leaves behind.
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    if (tile && s_hiw_n > 0) {
      // Only the overlap of tile and centre is copied. With base 320, end 640, off 40 and a tile
      // over 256 to 512, columns 320 to 512 are read from tile columns 64 to 256 and land at 40 to
      // 232.
      const int c0 = std::max(base, tile->x0), c1 = std::min(end, tile->x1);
      if (c0 < c1) blit_cols(tile->framebuffer, c0 - tile->x0, c1 - tile->x0, s, c0 + gl_wide.off - base);
    } else {
      // The whole centre from the VRAM surface, scaled from its scale to
      // the output scale (nearest, so the stencil's bloom marks come along).
      p_glBindFramebuffer(GL_READ_FRAMEBUFFER, gl_renderer.obj.hr_fbo);
      const int h = gl_renderer.hr_scale;
      p_glBlitFramebuffer(base * h, y0 * h, end * h, y1 * h, gl_wide.off * s, y0 * s, (gl_wide.off + cw) * s, y1 * s,
                          mask, GL_NEAREST);
      // The tiles go on after the VRAM copy, which would otherwise cover them; where two overlap,
      // the later one wins.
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
