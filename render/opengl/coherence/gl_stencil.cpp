// render/opengl/coherence/gl_stencil.cpp — one target's stencil bit 0 rebuilt
// from its colour alpha (whole, or tiled at 2048 x 2048 so the scratch stays
// within common size limits), and the surface's scissor from the drawing
// area.
#include "render/opengl/coherence/gl_stencil.h"

#include <algorithm>

#include "render/opengl/coherence/gl_coherence.h"
#include "render/opengl/coherence/gl_pass_guard.h"
#include "render/opengl/gl_internal.h"

namespace {
// Rebuilds stencil bit 0 of one framebuffer from its own alpha, and sets the scissor for draws on
// the main surface. Both rebuild functions copy colour into the shared scratch texture and then
// draw a stencil-only triangle that samples it, one for the whole target and the other tile by
// tile over a clipped rectangle. A finished rebuild leaves the stencil and scissor tests off and
// no program, vertex array or framebuffer bound, so a caller has to bind its own again.
constexpr int kStencilTile = 2048;

void set_off(int x, int y) {
  if (gl_renderer.loc.stencil_off >= 0) p_glUniform2i(gl_renderer.loc.stencil_off, x, y);
}

// Stencil bit 0 := 1 where the scratch's alpha is set, inside the bound
// target's current viewport and scissor.
void mark_from_scratch() {
  glDisable(GL_BLEND);
  glEnable(GL_STENCIL_TEST);
  glStencilMask(1);
  glClearStencil(0);
  glClear(GL_STENCIL_BUFFER_BIT);
  // The test always passes, so each fragment the program lets through writes the reference 1, of
  // which the write mask stores bit 0 only.
  glStencilFunc(GL_ALWAYS, 1, 0xFF);
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  p_glUseProgram(gl_renderer.obj.stencil_prog);
  p_glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, gl_renderer.obj.scratch_tex);
  if (gl_renderer.loc.stencil_src >= 0) p_glUniform1i(gl_renderer.loc.stencil_src, 0);
  p_glBindVertexArray(gl_renderer.obj.empty_vao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void copy_to_scratch(GLuint fbo, int x, int y, int w, int h) {
  glDisable(GL_SCISSOR_TEST);
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, gl_renderer.obj.scratch_fbo);
  // The copied rectangle lands at the scratch's origin wherever it came from, which is why set_off
  // has to supply its corner for the draw.
  p_glBlitFramebuffer(x, y, x + w, y + h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

}  // namespace

void rebuild_target_stencil(GLuint fbo, int w, int h) {
  GlObjects &ob = gl_renderer.obj;
  // One side too small is enough to allocate again, and the other side then keeps its larger size.
  if (ob.scratch_w < w || ob.scratch_h < h) {
    ob.scratch_w = std::max(ob.scratch_w, w);
    ob.scratch_h = std::max(ob.scratch_h, h);
    p_glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, ob.scratch_tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, ob.scratch_w, ob.scratch_h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  copy_to_scratch(fbo, 0, 0, w, h);
  p_glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glViewport(0, 0, w, h);
  glDisable(GL_SCISSOR_TEST);
  p_glUseProgram(ob.stencil_prog);
  set_off(0, 0);
  mark_from_scratch();
  glDisable(GL_STENCIL_TEST);
  p_glBindVertexArray(0);
  p_glUseProgram(0);
  p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void rebuild_target_stencil_tiled(GLuint fbo, int tw, int th, int x, int y, int w, int h) {
  // Clipping comes before the tile size is chosen, so the scratch is sized for the part inside the
  // target only.
  gl_clip_rect(tw, th, &x, &y, &w, &h);
  if (w <= 0 || h <= 0) return;
  const int tile_w = std::min(w, kStencilTile), tile_h = std::min(h, kStencilTile);
  GlObjects &ob = gl_renderer.obj;
  if (!stage_tex_grow(ob.scratch_tex, &ob.scratch_w, &ob.scratch_h, tile_w, tile_h, "copy/stencil scratch",
                      &gl_coherence.scratch_refused_logged))
    return;
  p_glUseProgram(ob.stencil_prog);
  for (int ty = y; ty < y + h; ty += tile_h) {
    for (int tx = x; tx < x + w; tx += tile_w) {
      // A height of 3000 is done as 2048 rows and then 952.
      const int cw = std::min(tile_w, x + w - tx), ch = std::min(tile_h, y + h - ty);
      copy_to_scratch(fbo, tx, ty, cw, ch);
      p_glBindFramebuffer(GL_FRAMEBUFFER, fbo);
      glViewport(0, 0, tw, th);
      glEnable(GL_SCISSOR_TEST);
      // This limits both the stencil clear and the triangle to the tile, so tiles already rebuilt
      // keep their result.
      glScissor(tx, ty, cw, ch);
      p_glUseProgram(ob.stencil_prog);
      set_off(tx, ty);
      mark_from_scratch();
    }
  }
  set_off(0, 0);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_SCISSOR_TEST);
  p_glBindVertexArray(0);
  p_glUseProgram(0);
  p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void hr_begin(void) {
  int x1 = gl_coherence.area_x1, y1 = gl_coherence.area_y1, x2 = gl_coherence.area_x2, y2 = gl_coherence.area_y2;
  // An active pass can only narrow the drawing area: area columns 0 to 319 with a pass at x 100
  // and width 50 leave 100 to 149.
  if (gl_pass.active) {
    x1 = std::max(x1, gl_pass.x);
    y1 = std::max(y1, gl_pass.y);
    x2 = std::min(x2, gl_pass.x + gl_pass.w - 1);
    y2 = std::min(y2, gl_pass.y + gl_pass.h - 1);
  }
  const int s = gl_renderer.hr_scale;
  // The inclusive ends need the added 1. A pass that misses the drawing area makes the difference
  // negative, and the clamp turns that into an empty box.
  glScissor(x1 * s, y1 * s, std::max(0, x2 - x1 + 1) * s, std::max(0, y2 - y1 + 1) * s);
}
