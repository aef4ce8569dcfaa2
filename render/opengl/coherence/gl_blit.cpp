// render/opengl/coherence/gl_blit.cpp — blit program set-up, quads and the
// mask-bit stencil passes.
#include "render/opengl/coherence/gl_blit.h"

#include "render/opengl/gl_internal.h"

namespace {
// Draws a rectangle of VRAM from a source texture in two passes over the same six vertices: the
// pass uniform selects texels without or with the mask bit, and stencil bit 0 is updated
// alongside. The expected order is a program from gl_blit_main or gl_blit_window, then
// gl_blit_use, gl_blit_quad, one of the pass functions and finally gl_blit_reset. The passes draw
// whatever the blit vertex buffer holds, so the quad has to be uploaded before them.
enum { kPassClearTexels = 1, kPassMaskTexels = 2 };

void set1i(GLint l, int v) {
  if (l >= 0) p_glUniform1i(l, v);
}

// Stencil bit 0 only: bit 1 marks bloom sources and is never touched here.
void stencil_pass(const GlBlitProgram &p, int pass, GLenum func, int ref, GLenum op) {
  // The compare mask of 1 keeps bit 1 out of the test too, so a bloom mark cannot make GL_EQUAL
  // fail.
  glStencilFunc(func, ref, 1);
  glStencilOp(GL_KEEP, GL_KEEP, op);
  set1i(p.pass, pass);
  glDrawArrays(GL_TRIANGLES, 0, 6);
}

void begin_passes() {
  glEnable(GL_STENCIL_TEST);
  glStencilMask(1);
}
}  // namespace

GlBlitProgram gl_blit_main(void) {
  const GlLocations &l = gl_renderer.loc;
  return GlBlitProgram{gl_renderer.obj.blit_prog, l.blit_src, l.blit_pass, l.blit_maskset, l.blit_src_div, l.blit_src_off};
}

GlBlitProgram gl_blit_window(void) {
  const GlLocations &l = gl_renderer.loc;
  return GlBlitProgram{gl_renderer.obj.blit_hi_prog, l.bh_src, l.bh_pass, l.bh_maskset, l.bh_src_div, l.bh_src_off};
}

void gl_blit_use(const GlBlitProgram &p, GLuint source, int src_div, int src_off_x, int src_off_y, int mask_set) {
  p_glUseProgram(p.prog);
  p_glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, source);
  set1i(p.src, 0);
  set1i(p.maskset, mask_set);
  set1i(p.src_div, src_div);
  if (p.src_off >= 0) p_glUniform2i(p.src_off, src_off_x, src_off_y);
  p_glBindVertexArray(gl_renderer.obj.blit_vao);
}

void gl_blit_quad(int x1, int y1, int x2, int y2) {
  const float a = float(x1), b = float(y1), c = float(x2), d = float(y2);
  // The triangles share one diagonal: (0, 0) to (16, 8) gives 0,0 16,0 0,8 and 16,0 16,8 0,8.
  const float v[12] = {a, b, c, b, a, d, c, b, c, d, a, d};
  p_glBindBuffer(GL_ARRAY_BUFFER, gl_renderer.obj.blit_vbo);
  p_glBufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STREAM_DRAW);
}

void gl_blit_upload_passes(const GlBlitProgram &p) {
  begin_passes();
  stencil_pass(p, kPassClearTexels, GL_ALWAYS, 0, GL_REPLACE);
  stencil_pass(p, kPassMaskTexels, GL_ALWAYS, 1, GL_REPLACE);
}

void gl_blit_copy_passes(const GlBlitProgram &p, int mask_check, int mask_set) {
  begin_passes();
  if (mask_check) {
    // Only where the destination's bit is clear; inverting it there sets it.
    stencil_pass(p, kPassClearTexels, GL_EQUAL, 0, mask_set ? GL_INVERT : GL_KEEP);
    // GL_REPLACE would write the reference, which has to be 0 here for the test, so GL_INVERT
    // turns the clear bit into 1.
    stencil_pass(p, kPassMaskTexels, GL_EQUAL, 0, GL_INVERT);
  } else {
    // With no check the reference is free to be the new bit itself, so mask_set gives 1 even to
    // texels that lack the mask bit.
    stencil_pass(p, kPassClearTexels, GL_ALWAYS, mask_set ? 1 : 0, GL_REPLACE);
    stencil_pass(p, kPassMaskTexels, GL_ALWAYS, 1, GL_REPLACE);
  }
}

void gl_blit_reset(void) {
  glDisable(GL_BLEND);
  p_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_SCISSOR_TEST);
  p_glBindVertexArray(0);
  p_glBindBuffer(GL_ARRAY_BUFFER, 0);
  p_glUseProgram(0);
  p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}
