// render/opengl/draw_state/gl_draw_passes.cpp — blend modes, the mask-bit stencil
// and the passes of a textured draw.
//
// Blend constants: with accurate blending the surface holds k x 8 / 255,
// so halving is 128/255 and quartering 64/255 (exact for 5-bit colours);
// otherwise 0.5 and 0.25. A pixel's mask bit is the colour's alpha and
// stencil bit 0: draws that keep both in step leave s_stencil_valid alone,
// the others clear it so mask checking rebuilds the stencil first.
#include "render/opengl/draw_state/gl_draw_passes.h"

#include "render/opengl/coherence/gl_coherence.h"
#include "render/opengl/draw_state/gl_texture_quality_values.h"
#include "render/opengl/gl_internal.h"

int s_bcls_on = 0;

namespace {
void set_semi(int pass) {
  if (gl_renderer.loc.tex_semipass >= 0) p_glUniform1i(gl_renderer.loc.tex_semipass, pass);
}
void set_tex_bcls(int v) {
  if (gl_renderer.loc.tex.bcls >= 0) p_glUniform1i(gl_renderer.loc.tex.bcls, v);
}
void set_geo_bcls(int v) {
  if (gl_renderer.loc.geo.bcls >= 0) p_glUniform1i(gl_renderer.loc.geo.bcls, v);
}
void set_geo_badd(int v) {
  if (gl_renderer.loc.geo_badd >= 0) p_glUniform1i(gl_renderer.loc.geo_badd, v);
}
void draw_tris(int n) { glDrawArrays(GL_TRIANGLES, 0, n); }

// Stencil test on, bit 0 only.
void stencil_bit0() {
  glEnable(GL_STENCIL_TEST);
  glStencilMask(1);
}
// Only pixels whose mask bit is clear; op decides whether drawn pixels
// gain the bit.
void check_stencil(bool invert) {
  glStencilFunc(GL_EQUAL, 0, 1);
  glStencilOp(GL_KEEP, GL_KEEP, invert ? GL_INVERT : GL_KEEP);
}
void write_stencil(int ref) {
  glStencilFunc(GL_ALWAYS, ref, 1);
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
}
void classify_begin() {
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glDisable(GL_BLEND);
  glEnable(GL_STENCIL_TEST);
  glStencilMask(2);
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
}
}  // namespace

void apply_psx_blend(int mode) {
  mode &= 3;
  glEnable(GL_BLEND);
  const bool acc = s_accurate_blend != 0;
  switch (mode) {
    case 0: {
      const float h = acc ? 128.0f / 255.0f : 0.5f;
      p_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
      p_glBlendFuncSeparate(GL_CONSTANT_COLOR, GL_CONSTANT_COLOR, GL_ONE, GL_ZERO);
      p_glBlendColor(h, h, h, h);
      break;
    }
    case 1:
      p_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
      p_glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ZERO);
      break;
    case 2:
      p_glBlendEquationSeparate(GL_FUNC_REVERSE_SUBTRACT, GL_FUNC_ADD);
      p_glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ZERO);
      break;
    default: {
      const float q = acc ? 64.0f / 255.0f : 0.25f;
      p_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
      p_glBlendFuncSeparate(GL_CONSTANT_COLOR, GL_ONE, GL_ONE, GL_ZERO);
      p_glBlendColor(q, q, q, q);
      break;
    }
  }
}

void mask_stencil_state(int m, int c) {
  stencil_bit0();
  if (c)
    check_stencil(m != 0);
  else
    write_stencil(m ? 1 : 0);
}

void bind_textured_resources(GLuint vram_tex, GLuint palette_tex, GLuint hd_tex) {
  const GlLocations &l = gl_renderer.loc;
  p_glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, vram_tex);
  if (l.tex_vram >= 0) p_glUniform1i(l.tex_vram, 0);
  p_glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, palette_tex);
  if (l.tex_palette >= 0) p_glUniform1i(l.tex_palette, 1);
  p_glActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_2D, hd_tex ? hd_tex : gl_renderer.obj.up_tex);
  if (l.tex_hd_texture >= 0) p_glUniform1i(l.tex_hd_texture, 2);
  p_glActiveTexture(GL_TEXTURE0);
}

namespace {

// Opaque texels: mask checking and setting decide the stencil passes.
void tex_opaque_passes(int n, int m, int mask_check, int track) {
  glDisable(GL_BLEND);
  stencil_bit0();
  if (mask_check && m == 0) {
    // Texels with bit 15 mark their pixels although the primitive does
    // not set the bit, in a stencil-only pass. A later triangle of the
    // batch must find those marks, so each triangle takes both passes
    // before the next.
    for (int first = 0; first < n; first += 3) {
      check_stencil(false);
      set_semi(0);
      glDrawArrays(GL_TRIANGLES, first, 3);
      glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
      check_stencil(true);
      set_semi(2);
      glDrawArrays(GL_TRIANGLES, first, 3);
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
  } else if (mask_check) {
    // Every drawn pixel gains the bit in the draw itself.
    check_stencil(true);
    set_semi(0);
    draw_tris(n);
  } else {
    write_stencil(m);
    set_semi(0);
    draw_tris(n);
    if (m == 0 && track) gl_coherence.stencil_valid = 0;
  }
}

// Blend modes 0, 1 and 3 in one pass: the fragment scales its colour and
// hands its destination factor over the second output.
void dual_source_blend() {
  glEnable(GL_BLEND);
  p_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
  p_glBlendFuncSeparate(GL_ONE, GL_SRC1_ALPHA, GL_ONE, GL_ZERO);
}

void tex_dual_source_pass(int n, int m, int track) {
  dual_source_blend();
  if (m) {
    stencil_bit0();
    write_stencil(1);
  } else {
    glDisable(GL_STENCIL_TEST);
    if (track) gl_coherence.stencil_valid = 0;
  }
  set_semi(0);
  draw_tris(n);
}

// Semi-transparent texels: the opaque ones first, then the blended ones.
void tex_two_passes(int n, int key, int m, int mask_check) {
  glDisable(GL_BLEND);
  stencil_bit0();
  if (!mask_check) {
    write_stencil(m);
    set_semi(1);
    draw_tris(n);
    apply_psx_blend(key);
    stencil_bit0();
    write_stencil(1);
  } else {
    check_stencil(m == 1);
    set_semi(1);
    draw_tris(n);
    apply_psx_blend(key);
    check_stencil(true);
  }
  set_semi(2);
  draw_tris(n);
}

// Bloom source classification: stencil bit 1 only.
void tex_classify_passes(int n, int key, int b3d) {
  classify_begin();
  if (key >= 0 || b3d == 1) {
    glStencilFunc(GL_ALWAYS, 2, 0xFF);
    set_tex_bcls(1);
    draw_tris(n);
  } else if (b3d == 0) {
    glStencilFunc(GL_ALWAYS, 0, 0xFF);
    set_tex_bcls(2);
    draw_tris(n);
  } else {
    glStencilFunc(GL_ALWAYS, 0, 0xFF);
    set_tex_bcls(2);
    draw_tris(n);
    glStencilFunc(GL_ALWAYS, 2, 0xFF);
    set_tex_bcls(1);
    draw_tris(n);
  }
  set_tex_bcls(0);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// The last colour pass's state again, after classification.
void restore_colour_pass(int key, int m, int mask_check, int last_semipass) {
  stencil_bit0();
  if (key < 0) {
    glDisable(GL_BLEND);
    if (mask_check)
      check_stencil(m == 1);
    else
      write_stencil(m);
  } else if (key == 4 && !mask_check) {
    dual_source_blend();
    if (m)
      write_stencil(1);
    else
      glDisable(GL_STENCIL_TEST);
  } else {
    apply_psx_blend(key);
    if (mask_check)
      check_stencil(true);
    else
      write_stencil(1);
  }
  set_semi(last_semipass);
}

}  // namespace

void tex_draw_passes_ex(int n, int key, int mask_set, int mask_check, int track, int b3d) {
  if (gl_renderer.loc.tex_semimode >= 0) p_glUniform1i(gl_renderer.loc.tex_semimode, key >= 0 ? key : 0);
  const int m = mask_set ? 1 : 0;
  int last_semipass = 0;  // of the last colour pass, set again after classification
  if (key < 0) {
    tex_opaque_passes(n, m, mask_check, track);
  } else if (key == 4 && !mask_check) {
    tex_dual_source_pass(n, m, track);
  } else {
    tex_two_passes(n, key, m, mask_check);
    last_semipass = 2;
  }
  if (!s_bcls_on || gl_coherence.fg_drawing) return;
  tex_classify_passes(n, key, b3d);
  restore_colour_pass(key, m, mask_check, last_semipass);
}

void geo_bcls_passes(int semi, int mask_set, int mask_check, int b3d, int depth_mode, void (*draw)(void *),
                     void *ctx) {
  if (!s_bcls_on || depth_mode == 2 || gl_coherence.fg_drawing) return;
  classify_begin();
  if (semi >= 0 || b3d == 1) {
    set_geo_badd(semi == 1 || semi == 3 ? 1 : 0);
    glStencilFunc(GL_ALWAYS, 2, 0xFF);
    set_geo_bcls(1);
    draw(ctx);
  } else if (b3d == 0) {
    set_geo_badd(0);
    glStencilFunc(GL_ALWAYS, 0, 0xFF);
    set_geo_bcls(2);
    draw(ctx);
  } else {
    set_geo_badd(0);
    glStencilFunc(GL_ALWAYS, 0, 0xFF);
    set_geo_bcls(2);
    draw(ctx);
    glStencilFunc(GL_ALWAYS, 2, 0xFF);
    set_geo_bcls(1);
    draw(ctx);
  }
  bcls_end_geo(semi, mask_set, mask_check);
}

void bcls_end_geo(int semi, int mask_set, int mask_check) {
  set_geo_bcls(0);
  set_geo_badd(0);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  if (semi >= 0)
    apply_psx_blend(semi);
  else
    glDisable(GL_BLEND);
  mask_stencil_state(mask_set, mask_check);
}

void prim_state_reset(void) {
  glDisable(GL_BLEND);
  p_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_SCISSOR_TEST);
  glStencilMask(0xFF);
  p_glBindVertexArray(0);
  p_glUseProgram(0);
  p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}
