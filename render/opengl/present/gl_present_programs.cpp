// render/opengl/present/gl_present_programs.cpp — specialised forms of the
// presentation program. The program start-up builds follows its uniforms
// for every stage (resolve mode, chroma smoothing, scanlines, gamma); a
// software driver (llvmpipe) runs every branch of it on every pixel, which
// makes a plain present of a 640 x 480 window cost several times a plain
// copy. Each present therefore draws with a program built for just the
// stages it uses, made from the same text on first use; the uniforms keep
// their meaning, so the picture is the same (the display tests compare the
// two forms pixel for pixel). A form that fails to build is not tried
// again; the full program serves instead.
#include <string>

#include "render/opengl/gl_internal.h"
#include "render/opengl/objects/gl_shader.h"
#include "render/opengl/present/gl_present.h"
#include "render/opengl/shaders/gl_shader_text.h"

namespace {
constexpr int kResolveModes = 4;
constexpr int kForms = kResolveModes * 8;  // resolve x chroma x scanlines x gamma

struct PresentForm {
  GLuint prog;
  int failed;
  GlPresentLocs loc;
};
PresentForm s_forms[kForms];

GlPresentLocs lookup(GLuint p) {
  GlPresentLocs l{};
  l.tex = p_glGetUniformLocation(p, "u_tex");
  l.uv_rect = p_glGetUniformLocation(p, "u_uv_rect");
  l.tex_size = p_glGetUniformLocation(p, "u_tex_size");
  l.sharp_scale = p_glGetUniformLocation(p, "u_sharp_scale");
  l.sharp = p_glGetUniformLocation(p, "u_sharp");
  l.gamma = p_glGetUniformLocation(p, "u_gamma");
  l.chroma = p_glGetUniformLocation(p, "u_chroma");
  l.scanline = p_glGetUniformLocation(p, "u_scanline");
  l.scanline_strength = p_glGetUniformLocation(p, "u_scanline_strength");
  l.scanline_lines = p_glGetUniformLocation(p, "u_scanline_lines");
  l.scanline_scale = p_glGetUniformLocation(p, "u_scanline_scale");
  return l;
}

// The full program's text with the stage choices defined after its
// version line.
std::string form_text(int resolve, int chroma, int scanline, int gamma) {
  const GlProgramSource &src = g_gl_program_sources[kGlProgPresent];
  std::string text = src.fragment;
  const size_t eol = text.find('\n');
  const std::string defines = "#define QV_RESOLVE " + std::to_string(resolve) + "\n#define QV_CHROMA " +
                              std::to_string(chroma) + "\n#define QV_SCANLINE " + std::to_string(scanline) +
                              "\n#define QV_GAMMA " + std::to_string(gamma) + "\n";
  text.insert(eol == std::string::npos ? text.size() : eol + 1, defines);
  return text;
}
}  // namespace

const GlPresentLocs &present_use_program(int resolve, int chroma, int scanline, int gamma) {
  if (resolve < 0 || resolve >= kResolveModes) resolve = 0;
  chroma = chroma ? 1 : 0;
  scanline = scanline ? 1 : 0;
  gamma = gamma ? 1 : 0;
  PresentForm &f = s_forms[resolve * 8 + chroma * 4 + scanline * 2 + gamma];
  if (!f.prog && !f.failed) {
    const std::string text = form_text(resolve, chroma, scanline, gamma);
    f.prog = build_program_ex(g_gl_program_sources[kGlProgPresent].vertex, text.c_str(), 0);
    if (f.prog)
      f.loc = lookup(f.prog);
    else
      f.failed = 1;
  }
  if (!f.prog) {
    p_glUseProgram(gl_renderer.obj.present_prog);
    return gl_renderer.loc.present;
  }
  p_glUseProgram(f.prog);
  return f.loc;
}

void present_plain_quad(void) {
  const GlPresentLocs &l = present_use_program(0, 0, 0, 0);
  if (l.tex >= 0) p_glUniform1i(l.tex, 0);
  if (l.gamma >= 0) p_glUniform1f(l.gamma, 1.0f);
  if (l.sharp >= 0) p_glUniform1i(l.sharp, 0);
  if (l.chroma >= 0) p_glUniform1i(l.chroma, 0);
  if (l.scanline >= 0) p_glUniform1i(l.scanline, 0);
  if (l.uv_rect >= 0) p_glUniform4f(l.uv_rect, 0.0f, 0.0f, 1.0f, 1.0f);
  p_glBindVertexArray(gl_renderer.obj.present_vao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  p_glBindVertexArray(0);
  p_glUseProgram(0);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void present_programs_release(int context_current) {
  for (PresentForm &f : s_forms) {
    if (context_current && f.prog && p_glDeleteProgram) p_glDeleteProgram(f.prog);
    f = PresentForm{};
  }
}
