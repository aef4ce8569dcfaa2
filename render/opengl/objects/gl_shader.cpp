// render/opengl/objects/gl_shader.cpp — shader, program and framebuffer
// helpers.
#include "render/opengl/objects/gl_shader.h"

#include "diag/log.h"

// Shader text becomes linked programs here, and textures become checked framebuffers, through GL
// calls on the current context. Program building compiles both stages first and releases whatever
// was made when a later step fails. The framebuffer helper records its completeness status in this
// variable, which each call overwrites. The texture and framebuffer helpers change GL bindings and
// do not restore the earlier ones.
GLenum s_last_fbo_status = 0;

namespace {
// Driver logs are cut to this many bytes (terminator included).
constexpr GLsizei kInfoLogBytes = 1024;
}  // namespace

GLuint compile_shader(GLenum type, const char *source) {
  const GLuint shader = p_glCreateShader(type);
  p_glShaderSource(shader, 1, &source, nullptr);
  p_glCompileShader(shader);
  GLint ok = GL_FALSE;
  p_glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok) return shader;
  // Starts empty so that the message still prints a valid string if the driver writes no log.
  char log[kInfoLogBytes] = "";
  p_glGetShaderInfoLog(shader, kInfoLogBytes, nullptr, log);
  psx_log_out(QV_LOG "GL shader compile failed: %s\n", log);
  p_glDeleteShader(shader);
  return 0;
}

GLuint build_program_ex(const char *vertex_text, const char *fragment_text, int dual_source) {
  const GLuint vs = compile_shader(GL_VERTEX_SHADER, vertex_text);
  if (!vs) return 0;
  const GLuint fs = compile_shader(GL_FRAGMENT_SHADER, fragment_text);
  if (!fs) {
    // The vertex shader belongs to no program yet, so it must be deleted here or it would leak.
    p_glDeleteShader(vs);
    return 0;
  }
  const GLuint program = p_glCreateProgram();
  p_glAttachShader(program, vs);
  p_glAttachShader(program, fs);
  // Output locations take effect at link time, so both bindings must be made before
  // p_glLinkProgram.
  if (dual_source) {
    p_glBindFragDataLocationIndexed(program, 0, 0, "frag");
    p_glBindFragDataLocationIndexed(program, 0, 1, "blend_factor");
  }
  p_glLinkProgram(program);
  // The program keeps the shaders alive as long as it needs them.
  p_glDeleteShader(vs);
  p_glDeleteShader(fs);
  GLint ok = GL_FALSE;
  p_glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok) return program;
  char log[kInfoLogBytes] = "";
  p_glGetProgramInfoLog(program, kInfoLogBytes, nullptr, log);
  psx_log_out(QV_LOG "GL program link failed: %s\n", log);
  if (p_glDeleteProgram) p_glDeleteProgram(program);
  return 0;
}

GLuint build_program(const char *vertex_text, const char *fragment_text) {
  return build_program_ex(vertex_text, fragment_text, 0);
}

int make_fbo(GLuint *fbo_out, GLuint texture, GLuint depth_stencil) {
  p_glGenFramebuffers(1, fbo_out);
  p_glBindFramebuffer(GL_FRAMEBUFFER, *fbo_out);
  p_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  if (depth_stencil)
    p_glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_stencil);
  // Read while the new framebuffer is still bound, since the check applies to the bound one.
  s_last_fbo_status = p_glCheckFramebufferStatus(GL_FRAMEBUFFER);
  // Framebuffer 0 is left bound on success and failure alike; a caller drawing elsewhere must bind
  // its own target again.
  p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (s_last_fbo_status == GL_FRAMEBUFFER_COMPLETE) return 1;
  psx_log_out(QV_LOG "GL FBO incomplete (0x%X)\n", unsigned(s_last_fbo_status));
  return 0;
}

GLuint new_surface_texture(void) {
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  // The default minifying filter expects mipmaps, and a texture with only level 0 would be
  // incomplete under it. No storage is allocated here; the caller must still give the texture its
  // size and format.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return t;
}

bool gl_drain_errors(void) {
  // GL may hold several error flags and each glGetError call clears one, hence the loop until none
  // is left.
  bool any = false;
  while (glGetError() != GL_NO_ERROR) any = true;
  return any;
}
