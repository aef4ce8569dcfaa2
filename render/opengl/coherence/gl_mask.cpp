// render/opengl/coherence/gl_mask.cpp — the mask-bit drawing state, the rebuild
// of stencil bit 0 from the colour alpha where the two may have drifted apart,
// and the drawing area and offset.
//
// Every writer of the surfaces keeps stencil bit 0 in step with the mask
// bit (uploads and copies in their two passes); only alpha writes without
// stencil maintenance make it stale. Rebuilds are lazy: only when mask
// checking is turned on while the stencil is marked invalid, limited to the
// stale rectangle above 1x, and tiled at 2048 x 2048 so the scratch stays
// within common size limits.
#include <algorithm>

#include "gpu/sw/sw_raster.h"
#include "render/opengl/batches/gl_batch.h"
#include "render/opengl/coherence/gl_coherence.h"
#include "render/opengl/coherence/gl_pass_guard.h"
#include "render/opengl/coherence/gl_vram_ops.h"
#include "render/opengl/draw_state/gl_depth_state.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/hiw/gl_hiw.h"
#include "render/opengl/wide/gl_wide.h"

namespace {
// Stores the mask bits, drawing area and drawing offset, passes each on to the software
// rasteriser, and brings stencil bit 0 back in line with colour alpha when mask checking needs it.
// Batches are flushed before the area, the offset or the check bit changes, because queued
// primitives belong to the old state. A rebuild copies the target's colour into a shared scratch
// texture and draws from that into the target's stencil, since sampling a texture while it is
// attached for drawing is undefined.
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
  // The clear obeys the scissor and the write mask: in a tiled rebuild only bit 0 of the current
  // tile becomes 0, and bit 1 survives.
  glClear(GL_STENCIL_BUFFER_BIT);
  glStencilFunc(GL_ALWAYS, 1, 0xFF);
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  // The triangle is drawn for its stencil effect alone, so the colour it is derived from must not
  // be overwritten.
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
  // The scissor test clips framebuffer blits too, and the tiled loop leaves it on after each tile,
  // which would cut the next copy.
  glDisable(GL_SCISSOR_TEST);
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, gl_renderer.obj.scratch_fbo);
  p_glBlitFramebuffer(x, y, x + w, y + h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

}  // namespace

void rebuild_target_stencil(GLuint fbo, int w, int h) {
  GlObjects &ob = gl_renderer.obj;
  if (ob.scratch_w < w || ob.scratch_h < h) {
    // The scratch only grows, so targets of different sizes can share it. Its old pixels are lost,
    // but the copy below fills the part that is used.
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
      // The last tile of a row or column is cut to what remains: a width of 5120 is handled as
      // 2048, 2048 and 1024.
      const int cw = std::min(tile_w, x + w - tx), ch = std::min(tile_h, y + h - ty);
      copy_to_scratch(fbo, tx, ty, cw, ch);
      p_glBindFramebuffer(GL_FRAMEBUFFER, fbo);
      // The viewport stays the whole target and the scissor selects the tile; the offset set below
      // says where in the target the scratch's origin lies.
      glViewport(0, 0, tw, th);
      glEnable(GL_SCISSOR_TEST);
      glScissor(tx, ty, cw, ch);
      p_glUseProgram(ob.stencil_prog);
      set_off(tx, ty);
      mark_from_scratch();
    }
  }
  // glUniform acts on the program in use, so the offset goes back to 0 before the program is
  // unbound.
  set_off(0, 0);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_SCISSOR_TEST);
  p_glBindVertexArray(0);
  p_glUseProgram(0);
  p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void rebuild_mask_stencils(void) {
  hiw_flush_rule();
  const int s = gl_renderer.hr_scale, o = gl_renderer.out_scale;
  if (o <= 1) {
    rebuild_target_stencil(gl_renderer.obj.hr_fbo, 1024 * s, 512 * s);
    gl_wide_rebuild_stencils(1);
  } else {
    const GlDirtyRect r = gl_coherence.stencil_stale;
    if (r.valid) {
      // The stale rectangle is inclusive and in native units: columns 64 to 127 at scale 4 become
      // x 256 and width (127 - 64 + 1) * 4 = 256.
      rebuild_target_stencil_tiled(gl_renderer.obj.hr_fbo, 1024 * s, 512 * s, r.x1 * s, r.y1 * s, (r.x2 - r.x1 + 1) * s,
                                   (r.y2 - r.y1 + 1) * s);
      if (gl_renderer.hiw) {
        for (int t = 0; t < s_hiw_n; ++t) {
          const GlHiwTile &tile = s_hiw_t[t];
          // A tile's x1 is exclusive, so the inclusive stale end gets 1 added first. Stale columns
          // 100 to 300 against a tile from 256 to 512 give 256 to 301, which is 45 columns from
          // the tile's left edge.
          const int c0 = std::max(r.x1, tile.x0), c1 = std::min(r.x2 + 1, tile.x1);
          if (c0 >= c1) continue;
          rebuild_target_stencil_tiled(tile.framebuffer, (tile.x1 - tile.x0) * o, 512 * o, (c0 - tile.x0) * o,
                                       r.y1 * o, (c1 - c0) * o, (r.y2 - r.y1 + 1) * o);
        }
      }
    }
    gl_wide_rebuild_stencils(wide_stencil_full() ? 2 : 0);
  }
  dirty_empty(gl_coherence.stencil_stale);
  gl_coherence.stencil_valid = 1;
}

void glb_set_mask_bits(int set_bit, int check_bit) {
  const int check = check_bit != 0;
  // Both sides are compared as 0 or 1, so repeating the same check bit, or changing the set bit
  // alone, causes no flush here.
  if (check != gl_coherence.mask_check) {
    gl_flush_batches(kSiteMaskCheck);
    if (check && gl_renderer.raster_ok) {
      // Queued uploads still have to change pixels and their mask bits, so they reach the surfaces
      // before a rebuild reads the alpha and before a checked draw tests the stencil.
      gl_flush_uploads_if_queued();
      if (!gl_coherence.stencil_valid && gl_renderer.raster_ok) rebuild_mask_stencils();
    }
  }
  gl_coherence.mask_check = check;
  gl_coherence.mask_set = set_bit != 0;
  sw_set_mask_bits(gl_coherence.mask_set, gl_coherence.mask_check);
}

void glb_set_draw_area(int x1, int y1, int x2, int y2) {
  // This compares with the old values, so it must run before they are overwritten. Setting the
  // same area again is not reported as a change, though the batches are flushed either way.
  if (x1 != gl_coherence.area_x1 || y1 != gl_coherence.area_y1 || x2 != gl_coherence.area_x2 || y2 != gl_coherence.area_y2) gl_depth_note_area_change();
  gl_flush_batches(kSiteDrawArea);
  gl_coherence.area_x1 = x1;
  gl_coherence.area_y1 = y1;
  gl_coherence.area_x2 = x2;
  gl_coherence.area_y2 = y2;
  sw_set_draw_area(x1, y1, x2, y2);
}

void glb_set_draw_offset(int x, int y) {
  gl_flush_batches(kSiteDrawOffset);
  gl_coherence.off_x = x;
  gl_coherence.off_y = y;
  sw_set_draw_offset(x, y);
}

void hr_begin(void) {
  int x1 = gl_coherence.area_x1, y1 = gl_coherence.area_y1, x2 = gl_coherence.area_x2, y2 = gl_coherence.area_y2;
  if (gl_pass.active) {
    x1 = std::max(x1, gl_pass.x);
    y1 = std::max(y1, gl_pass.y);
    // The drawing area has inclusive ends while the pass has a width, hence the 1 taken off.
    x2 = std::min(x2, gl_pass.x + gl_pass.w - 1);
    y2 = std::min(y2, gl_pass.y + gl_pass.h - 1);
  }
  const int s = gl_renderer.hr_scale;
  // Columns 0 to 319 at scale 2 give a width of 640. An area that ends before it starts gets size
  // 0 and draws nothing, whereas glScissor would reject a negative size and keep the previous box.
  glScissor(x1 * s, y1 * s, std::max(0, x2 - x1 + 1) * s, std::max(0, y2 - y1 + 1) * s);
}
