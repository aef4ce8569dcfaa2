// render/opengl/vram/gl_copy.cpp — VRAM-to-VRAM copies (GP0 80h): the
// backend slot's choice between the CPU copy and the surfaces, and the copy on
// the surfaces at internal resolution, window tiles included.
//
// On the surfaces a copy never wraps: it is cut at column 1023 and row
// 511. The source is captured whole into a scratch texture before anything
// is written, so overlapping copies move the old pixels, not a smeared
// repeat.
#include <algorithm>
#include <climits>
#include <cstring>

#include "gpu/sw/sw_raster.h"
#include "render/opengl/batches/gl_batch.h"
#include "render/opengl/coherence/gl_blit.h"
#include "render/opengl/coherence/gl_coh_ring.h"
#include "render/opengl/coherence/gl_coherence.h"
#include "render/opengl/coherence/gl_pass_guard.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/hiw/gl_hiw.h"
#include "render/opengl/vram/gl_depth24.h"
#include "render/opengl/vram/gl_vram_ops.h"
#include "render/opengl/vram/gl_write_guard.h"

using qv::gl::SwAuthorityScope;

namespace {
// 1 where a destination column's source lies inside a window tile.
uint8_t hi_src[1024];

// Scissoring would clip the blit's destination, so the test goes off first. It stays off and
// framebuffer 0 is left bound, so callers set their own target and scissor again before drawing.
void scissor_off_blit(GLuint read, GLuint draw, int sx0, int sy0, int sx1, int sy1, int dx0, int dy0, int dx1,
                      int dy1) {
  glDisable(GL_SCISSOR_TEST);
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
  p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
  p_glBlitFramebuffer(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// The window tiles' share of a copy whose source the surface scratch holds
// at 1x (the window keeps the full-VRAM surface at 1x).
void copy_window(int sx, int sy, int dx, int dy, int w, int h) {
  // g and e become the half-open span of destination columns that any tile covers; if no tile
  // meets the copy, g stays above e and nothing is drawn.
  hiw_flush_rule();
  if (s_hiw_n == 0) return;
  const int o = gl_renderer.out_scale;
  int g = INT_MAX, e = INT_MIN;
  for (int t = 0; t < s_hiw_n; ++t) {
    const int a = std::max(s_hiw_t[t].x0, dx), b = std::min(s_hiw_t[t].x1, dx + w);
    if (a < b) {
      g = std::min(g, a);
      e = std::max(e, b);
    }
  }
  if (g >= e) return;
  // A chunk is as many native columns as fit the texture limit at output scale: with a limit of
  // 4096 and o = 8 that is 512, so a span of 1000 columns takes two chunks. An unknown limit gives
  // a single chunk.
  const int chunk = std::max(gl_renderer.gl_max_dim > 0 ? gl_renderer.gl_max_dim / o : e - g, 1);
  const int chunks = (e - g + chunk - 1) / chunk;
  const int shift = sx - dx;  // source column = destination column + shift
  const GlBlitProgram prog = gl_blit_window();
  GlObjects &ob = gl_renderer.obj;
  for (int k = 0; k < chunks; ++k) {
    // Each chunk is captured and drawn before the next is captured, so the order matters when
    // source and destination overlap. Going left to right when the source is to the right, and
    // right to left otherwise, no chunk overwrites columns a later one still has to read.
    const int index = sx >= dx ? k : chunks - 1 - k;
    const int p = g + index * chunk, q = std::min(p + chunk, e);
    std::memset(hi_src + p, 0, size_t(q - p));
    for (int t = 0; t < s_hiw_n; ++t) {
      const GlHiwTile &tile = s_hiw_t[t];
      const int a = std::max(p + shift, tile.x0), b = std::min(q + shift, tile.x1);
      if (a >= b) continue;
      // If the scratch cannot grow, hi_src stays 0 for these columns and they are drawn from the
      // 1x scratch instead.
      if (!stage_tex_grow(ob.hiw_scratch_tex, &ob.hiw_scratch_w, &ob.hiw_scratch_h, (q - p) * o, h * o,
                          "high-resolution copy scratch", &gl_coherence.hiw_scratch_refused_logged))
        continue;
      const int at = (a - shift - p) * o;
      scissor_off_blit(tile.framebuffer, ob.hiw_scratch_fbo, (a - tile.x0) * o, sy * o, (b - tile.x0) * o,
                       (sy + h) * o, at, 0, at + (b - a) * o, h * o);
      // Marks are kept by destination column: with shift = -50, source columns 200 to 299 mark 250
      // to 349.
      std::memset(hi_src + (a - shift), 1, size_t(b - a));
    }
    for (int t = 0; t < s_hiw_n; ++t) {
      const GlHiwTile &tile = s_hiw_t[t];
      const int c0 = std::max(p, tile.x0), c1 = std::min(q, tile.x1);
      if (c0 >= c1) continue;
      // Neighbouring columns with the same kind of source are drawn as one run, since the two
      // scratches need different scales and offsets.
      for (int run = c0; run < c1;) {
        const uint8_t from_tile = hi_src[run];
        int end = run + 1;
        while (end < c1 && hi_src[end] == from_tile) ++end;
        // Column c is at (c - tile.x0) * o in the tile and at (c - p) * o in the scratch; the
        // offset is the difference.
        if (from_tile)
          hiw_blit_begin(&tile, ob.hiw_scratch_tex, 1, o * (tile.x0 - p), -(o * dy), gl_coherence.mask_set);
        else
          hiw_blit_begin(&tile, ob.scratch_tex, o, tile.x0 - dx, -dy, gl_coherence.mask_set);
        glScissor((run - tile.x0) * o, dy * o, (end - run) * o, h * o);
        gl_blit_quad(run, dy, end, dy + h);
        gl_blit_copy_passes(prog, gl_coherence.mask_check, gl_coherence.mask_set);
        run = end;
      }
      gl_blit_reset();
    }
  }
}
}  // namespace

void gpu_copy_rect(int sx, int sy, int dx, int dy, int w, int h) {
  if (w < 1 || h < 1) return;
  gl_flush_batches(kSiteCopy);
  gl_flush_uploads_if_queued();
  sx = std::max(sx, 0);
  sy = std::max(sy, 0);
  dx = std::max(dx, 0);
  dy = std::max(dy, 0);
  // An origin beyond the edge makes the size zero or negative, caught below; sx = 1000 with w = 64
  // leaves 24 columns.
  w = std::min({w, 1024 - sx, 1024 - dx});
  h = std::min({h, 512 - sy, 512 - dy});
  if (w < 1 || h < 1) return;
  const int s = gl_renderer.hr_scale;
  GlObjects &ob = gl_renderer.obj;
  if (!stage_tex_grow(ob.scratch_tex, &ob.scratch_w, &ob.scratch_h, w * s, h * s, "copy/stencil scratch",
                      &gl_coherence.scratch_refused_logged))
    return;
  scissor_off_blit(ob.hr_fbo, ob.scratch_fbo, sx * s, sy * s, (sx + w) * s, (sy + h) * s, 0, 0, w * s, h * s);

  p_glBindFramebuffer(GL_FRAMEBUFFER, ob.hr_fbo);
  glViewport(0, 0, 1024 * s, 512 * s);
  glEnable(GL_SCISSOR_TEST);
  glScissor(dx * s, dy * s, w * s, h * s);
  glDisable(GL_BLEND);
  const GlBlitProgram prog = gl_blit_main();
  // The scratch starts at the source corner, so the offset maps destination pixel dx * s to
  // scratch pixel 0.
  gl_blit_use(prog, ob.scratch_tex, 1, -(dx * s), -(dy * s), gl_coherence.mask_set);
  gl_blit_quad(dx, dy, dx + w, dy + h);
  gl_blit_copy_passes(prog, gl_coherence.mask_check, gl_coherence.mask_set);
  gl_blit_reset();

  // This relies on scratch_tex still holding the source as it was before the draw above.
  if (gl_renderer.hiw && s_hiw_n > 0) copy_window(sx, sy, dx, dy, w, h);

  gl_note_gpu_write(dx, dy, std::min(dx + w - 1, 1023), dy + h - 1);
  coh_record(kCohCopySrc, sx, sy, sx + w - 1, sy + h - 1);
  coh_record(kCohCopy, dx, dy, dx + w - 1, dy + h - 1);
}

// The copy runs on the surfaces alone only outside the 24-bit phase, and when the CPU copy lacks
// authority or a pass or fg_drawing is active. Otherwise the CPU copy is made first and the
// surfaces repeat it.
void glb_copy_rect(int src_x, int src_y, int dst_x, int dst_y, int w, int h) {
  if (pass_refuse_write("copy", dst_x, dst_y, w, h)) return;
  if (gl_renderer.raster_ok) {
    depth24_upload_policy();
    if (gl_renderer.raster_ok && !gl_coherence.depth24_skip_up && (!gl_cpu_authority() || gl_pass.active || gl_coherence.fg_drawing)) {
      gpu_copy_rect(src_x, src_y, dst_x, dst_y, w, h);
      return;
    }
  }
  {
    SwAuthorityScope scope;
    sw_copy_rect(src_x, src_y, dst_x, dst_y, w, h);
  }
  if (gl_renderer.raster_ok) gpu_copy_rect(src_x, src_y, dst_x, dst_y, w, h);
}
