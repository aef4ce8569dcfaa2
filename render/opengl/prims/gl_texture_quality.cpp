// render/opengl/prims/gl_texture_quality.cpp — the texture LOD, accurate
// blending and dithering settings and their uniforms.
//
// Each setter draws what was batched under the old value before storing
// the new one, then pushes the uniform into the primitive programs (with
// the program that was current put back). Without a context only the
// value is stored; start-up applies it.
#include "render/opengl/prims/gl_texture_quality.h"

#include "render/opengl/batches/gl_batch.h"
#include "render/opengl/draw_state/gl_texture_quality_values.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/hiw/gl_hiw.h"
#include "render/opengl/render_thread/gl_rt_bracket.h"

namespace {
// Looked up on first use; start-up sets them back to -1.
GLint s_uAniso = -1, s_uAccurate = -1, s_geo_uAccurate = -1, s_tex_uDither = -1, s_geo_uDither = -1;

void flush_for(uint32_t site) {
  if (!gl_renderer.ctx) return;
  gl_flush_batches(site);
  hiw_flush_rule();
}

void set_uniform(GLuint program, GLint &location, const char *name, int value) {
  if (!program) return;
  GLint current = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  if (location == -1) location = p_glGetUniformLocation(program, name);
  p_glUseProgram(program);
  if (location >= 0) p_glUniform1i(location, value);
  p_glUseProgram(GLuint(current));
}

void apply_lod() {
  if (gl_renderer.ctx) set_uniform(gl_renderer.obj.tex_prog, s_uAniso, "u_aniso", s_tex_aniso);
}
void apply_accurate() {
  if (!gl_renderer.ctx || !gl_renderer.obj.tex_prog) return;
  set_uniform(gl_renderer.obj.tex_prog, s_uAccurate, "u_accurate", s_accurate_blend);
  set_uniform(gl_renderer.obj.geo_prog, s_geo_uAccurate, "u_accurate", s_accurate_blend);
}
void apply_dither() {
  if (!gl_renderer.ctx || !gl_renderer.obj.tex_prog || !gl_renderer.obj.geo_prog) return;
  set_uniform(gl_renderer.obj.tex_prog, s_tex_uDither, "u_dither", s_dither_mode);
  set_uniform(gl_renderer.obj.geo_prog, s_geo_uDither, "u_dither", s_dither_mode);
}
}  // namespace

void gl_texture_quality_startup(void) {
  s_uAniso = s_uAccurate = s_geo_uAccurate = s_tex_uDither = s_geo_uDither = -1;
  apply_lod();
  apply_accurate();
  apply_dither();
}

extern "C" {

void gl_renderer_set_texture_lod(int on, int anisotropy) {
  gl_rt_bracket("texture_lod");
  flush_for(kSiteTextureLod);
  s_tex_lod = on ? 1 : 0;
  s_tex_aniso = anisotropy < 1 ? 1 : (anisotropy > 16 ? 16 : anisotropy);
  apply_lod();
}
int gl_renderer_texture_lod(void) { return s_tex_lod; }
int gl_renderer_anisotropy(void) { return s_tex_aniso; }

void gl_renderer_set_accurate_blending(int on) {
  gl_rt_bracket("accurate_blending");
  flush_for(kSiteAccurateBlend);
  s_accurate_blend = on ? 1 : 0;
  apply_accurate();
}
int gl_renderer_accurate_blending(void) { return s_accurate_blend; }

void gl_renderer_set_dithering(int mode) {
  gl_rt_bracket("dithering");
  const int m = (mode == 1 || mode == 2) ? mode : 0;
  if (m == s_dither_mode) return;
  flush_for(kSiteDithering);
  s_dither_mode = m;
  apply_dither();
}
int gl_renderer_dithering(void) { return s_dither_mode; }
}
