// render/opengl/vram/gl_pack.cpp — bringing drawn pixels back from
// internal resolution into raw VRAM words, lazily: only the rectangle drawn
// since the last pack, and only when something samples or reads it.
//
// Each native word is made from the top-left pixel of its S x S block, no
// averaging: the upload widens components by x 8 and the pack narrows them
// back, so uploaded pixels survive the round trip exactly.
#include "diag/switches.h"
#include "render/opengl/batches/gl_batch.h"
#include "render/opengl/coherence/gl_coh_ring.h"
#include "render/opengl/coherence/gl_coherence.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/hiw/gl_hiw.h"
#include "render/opengl/vram/gl_vram_ops.h"

namespace {
bool rects_meet(int ax1, int ay1, int ax2, int ay2, int bx1, int by1, int bx2, int by2) {
  return !(ax2 < bx1 || bx2 < ax1 || ay2 < by1 || by2 < ay1);
}

// With HD native authority the CPU copy is the truth: its words go
// straight into the raw texture.
void upload_raw_from_cpu(int x1, int y1, int w, int h) {
  if (!gl_draw.vram) return;
  const uint16_t *first = gl_draw.vram + size_t(y1) * 1024 + size_t(x1);
  p_glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, gl_renderer.obj.raw_tex);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 1024);
  if (psx_switch("PSX_GL_PBO_UPLOAD")) {
    GLuint &pbo = gl_renderer.obj.raw_pbo;
    if (!pbo) p_glGenBuffers(1, &pbo);
    const size_t words = size_t(h - 1) * 1024 + size_t(w);
    p_glBindBuffer(GL_PIXEL_UNPACK_BUFFER, pbo);
    p_glBufferData(GL_PIXEL_UNPACK_BUFFER, GLsizeiptr(words * 2), first, GL_STREAM_DRAW);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x1, y1, w, h, GL_RED_INTEGER, GL_UNSIGNED_SHORT, nullptr);
    p_glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  } else {
    glTexSubImage2D(GL_TEXTURE_2D, 0, x1, y1, w, h, GL_RED_INTEGER, GL_UNSIGNED_SHORT, first);
  }
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void pack_on_gpu(int x1, int y1, int w, int h) {
  p_glBindFramebuffer(GL_FRAMEBUFFER, gl_renderer.obj.raw_fbo);
  glViewport(0, 0, 1024, 512);
  glEnable(GL_SCISSOR_TEST);
  glScissor(x1, y1, w, h);
  glDisable(GL_BLEND);
  glDisable(GL_STENCIL_TEST);
  p_glUseProgram(gl_renderer.obj.pack_prog);
  p_glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, gl_renderer.obj.hr_tex);
  if (gl_renderer.loc.pack_hr >= 0) p_glUniform1i(gl_renderer.loc.pack_hr, 0);
  if (gl_renderer.loc.pack_scale >= 0) p_glUniform1i(gl_renderer.loc.pack_scale, gl_renderer.hr_scale);
  p_glBindVertexArray(gl_renderer.obj.empty_vao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  p_glBindVertexArray(0);
  p_glUseProgram(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_SCISSOR_TEST);
  p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void flush_and_pack() {
  gl_flush_batches(kSitePack);
  if (gl_coherence.pack_dirty.valid && !gl_coherence.fg_drawing) pack_flush();
}
}  // namespace

void pack_flush(void) {
  hiw_flush_rule();
  const GlDirtyRect r = gl_coherence.pack_dirty;
  dirty_empty(gl_coherence.pack_dirty);
  coh_record(kCohPack, r.x1, r.y1, r.x2, r.y2);
  const int w = r.x2 - r.x1 + 1, h = r.y2 - r.y1 + 1;
  if (w < 1 || h < 1) return;
  if (gl_coherence.hd_native_authority)
    upload_raw_from_cpu(r.x1, r.y1, w, h);
  else
    pack_on_gpu(r.x1, r.y1, w, h);
}

int pack_sampling_hits(int x1, int y1, int x2, int y2, int page_x, int page_y, int depth, int clut_x, int clut_y) {
  if (page_x != -1) {
    const int width = depth == 0 ? 64 : depth == 1 ? 128 : 256;
    const int last_row = page_y == 0 ? 255 : 511;
    if (rects_meet(page_x, page_y, page_x + width - 1, last_row, x1, y1, x2, y2)) return 1;
  }
  if (depth == 0 || depth == 1) {
    const int entries = depth == 0 ? 16 : 256;
    if (rects_meet(clut_x, clut_y, clut_x + entries - 1, clut_y, x1, y1, x2, y2)) return 1;
  }
  return 0;
}

void flush_pack_if_sampling(int page_x, int page_y, int depth, int clut_x, int clut_y) {
  const GlDirtyRect &d = gl_coherence.pack_dirty;
  if (!d.valid) return;
  if (pack_sampling_hits(d.x1, d.y1, d.x2, d.y2, page_x, page_y, depth, clut_x, clut_y)) flush_and_pack();
}
