// render/opengl/stereo/gl_stereo_vr_draw.cpp — what a running VR session would
// ask of the renderer to fill its swapchain images: the colour copy program,
// mod surfaces drawn into an eye of the current stereo pair, the eye copy, and
// the copy of the native picture for its virtual screen. Without a VR runtime
// nothing calls them; they keep the GL state they touch as they found it.
#include <cmath>

#include "render/framegen/vr/vr_bridge.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/objects/gl_shader.h"
#include "render/opengl/present/gl_present.h"
#include "render/opengl/stereo/gl_stereo_internal.h"
#include "render/opengl/stereo/gl_stereo_vr.h"

namespace {

// Builds one triangle that covers the target from gl_VertexID alone, with no vertex buffer:
// vertices 0, 1 and 2 land at (-1,-1), (3,-1) and (-1,3). u_uv holds the texture coordinates of
// the lower left and upper right corners of the target, so swapping its y values flips the
// picture.
const char *const kColorVertex = R"(#version 330 core
uniform vec4 u_uv;
out vec2 v_uv;
void main() {
  vec2 p = vec2(float((gl_VertexID * 2) & 2), float(gl_VertexID & 2));
  v_uv = mix(u_uv.xy, u_uv.zw, p);
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";
// Gamma is applied first, on the encoded values, and the sRGB curve is undone after it. The mix
// picks a branch per channel: 0.5 takes the power branch and becomes about 0.214, while 0.02 is
// below the threshold and becomes 0.02 / 12.92, about 0.0015.
const char *const kColorFragment = R"(#version 330 core
uniform sampler2D u_tex;
uniform float u_gamma;
uniform int u_linear;
in vec2 v_uv;
out vec4 o;
void main() {
  vec4 c = texture(u_tex, v_uv);
  if (u_gamma != 1.0) c.rgb = pow(c.rgb, vec3(1.0 / u_gamma));
  if (u_linear != 0)
    c.rgb = mix(pow((c.rgb + 0.055) / 1.055, vec3(2.4)), c.rgb / 12.92, vec3(lessThan(c.rgb, vec3(0.04045))));
  o = c;
}
)";
// Negating y draws the surface upside down in the eye image, which matches the vertical flip
// openxr_copy_eye applies later. It also reverses the triangles' winding, which has no effect
// because plain_raster turns culling off.
const char *const kSurfaceVertex = R"(#version 330 core
layout(location = 0) in vec4 a_pos;
layout(location = 1) in vec2 a_uv;
out vec2 v_uv;
void main() {
  v_uv = a_uv;
  gl_Position = vec4(a_pos.x, -a_pos.y, a_pos.z, a_pos.w);
}
)";
const char *const kSurfaceFragment = R"(#version 330 core
uniform sampler2D u_tex;
in vec2 v_uv;
out vec4 o;
void main() { o = texture(u_tex, v_uv); }
)";

constexpr GLenum kSrgbSwapchain = 0x8C43;  // GL_SRGB8_ALPHA8

// Emulation thread; names made on first use, forgotten with the context.
struct VrDrawObjects {
  GLuint color_prog = 0, surface_prog = 0, surface_vbo = 0, surface_vao = 0, surface_tex = 0, native_tex = 0;
};
VrDrawObjects s;

// GL state a helper changes, saved and put back.
struct SavedState {
  GLint program, vao, viewport[4], active, texture, min_filter, mag_filter, fbo_draw, fbo_read, array_buffer;
  GLboolean mask[4], blend, depth, stencil, cull, scissor, srgb;
  void save() {
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    // Texture bindings belong to a unit, so the active unit is read first and unit 0 selected
    // afterwards. The binding and filters saved below are those of unit 0, the unit the helpers
    // draw with.
    p_glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min_filter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag_filter);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fbo_draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &fbo_read);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &array_buffer);
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    blend = glIsEnabled(GL_BLEND), depth = glIsEnabled(GL_DEPTH_TEST), stencil = glIsEnabled(GL_STENCIL_TEST);
    cull = glIsEnabled(GL_CULL_FACE), scissor = glIsEnabled(GL_SCISSOR_TEST), srgb = glIsEnabled(GL_FRAMEBUFFER_SRGB);
  }
  static void set(GLenum cap, GLboolean on) { on ? glEnable(cap) : glDisable(cap); }
  void restore() const {
    p_glUseProgram(GLuint(program));
    p_glBindVertexArray(GLuint(vao));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    p_glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, GLuint(texture));
    // The filters belong to the texture object that was bound at the save, so they are written
    // only after it is bound again, and only when there was one. They matter when a helper draws
    // that same texture, as openxr_color_draw sets its filters to linear.
    if (texture) {
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag_filter);
    }
    p_glActiveTexture(GLenum(active));
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(fbo_draw));
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(fbo_read));
    p_glBindBuffer(GL_ARRAY_BUFFER, GLuint(array_buffer));
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
    set(GL_BLEND, blend), set(GL_DEPTH_TEST, depth), set(GL_STENCIL_TEST, stencil), set(GL_CULL_FACE, cull);
    set(GL_SCISSOR_TEST, scissor), set(GL_FRAMEBUFFER_SRGB, srgb);
  }
};

// Turns off whatever could discard, blend or convert the pixels of a full copy, and opens all
// colour channels. Callers save the state first; openxr_surface_draw switches blending back on
// afterwards.
void plain_raster() {
  glDisable(GL_BLEND), glDisable(GL_DEPTH_TEST), glDisable(GL_STENCIL_TEST), glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST), glDisable(GL_FRAMEBUFFER_SRGB);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// Creates what is missing and keeps it for later calls; a program that could not be built is tried
// again next time. The vertex array and buffer may be left bound, so it must run between a save
// and a restore.
bool surface_objects() {
  if (!s.surface_prog) s.surface_prog = build_program(kSurfaceVertex, kSurfaceFragment);
  if (!s.surface_prog) return false;
  if (!s.surface_vao) {
    p_glGenVertexArrays(1, &s.surface_vao);
    p_glGenBuffers(1, &s.surface_vbo);
    p_glBindVertexArray(s.surface_vao);
    // The buffer has to be bound before the attribute pointers are set, since each pointer records
    // the buffer bound at that moment. A vertex is four position floats followed by two texture
    // coordinates, which puts the latter at byte 16.
    p_glBindBuffer(GL_ARRAY_BUFFER, s.surface_vbo);
    p_glBufferData(GL_ARRAY_BUFFER, 6 * sizeof(OpenXrSurfaceVertex), nullptr, GL_DYNAMIC_DRAW);
    p_glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(OpenXrSurfaceVertex), nullptr);
    p_glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(OpenXrSurfaceVertex),
                            reinterpret_cast<void *>(4 * sizeof(float)));
    p_glEnableVertexAttribArray(0);
    p_glEnableVertexAttribArray(1);
  }
  if (!s.surface_tex) glGenTextures(1, &s.surface_tex);
  return true;
}

// Uploads the pixels and six vertices anew for each surface. One texture and one buffer serve both
// surfaces because GL carries out commands in order: the first draw uses its data before the
// second upload replaces it.
void draw_surface(const OpenXrSurface &surface, const OpenXrSurfaceVertex v[6]) {
  glBindTexture(GL_TEXTURE_2D, s.surface_tex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(surface.width), GLsizei(surface.height), 0, GL_RGBA,
               GL_UNSIGNED_BYTE, surface.pixels);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  p_glBindBuffer(GL_ARRAY_BUFFER, s.surface_vbo);
  p_glBufferData(GL_ARRAY_BUFFER, 6 * sizeof(OpenXrSurfaceVertex), v, GL_DYNAMIC_DRAW);
  glDrawArrays(GL_TRIANGLES, 0, 6);
}

}  // namespace

extern "C" {

// Draws into whatever framebuffer the caller has bound and leaves that binding alone, which is how
// both copy functions direct it at the swapchain texture. It saves and restores for itself, so it
// can be called inside another helper's saved section. The texture passed in keeps linear
// filtering unless it was the one bound on entry.
int openxr_color_draw(uint32_t texture, int width, int height, int flip, float gamma, int linear) {
  if (!s.color_prog) s.color_prog = build_program(kColorVertex, kColorFragment);
  if (!s.color_prog) return 0;
  SavedState saved{};
  saved.save();
  plain_raster();
  glViewport(0, 0, width, height);
  p_glUseProgram(s.color_prog);
  p_glUniform1i(p_glGetUniformLocation(s.color_prog, "u_tex"), 0);
  p_glUniform1f(p_glGetUniformLocation(s.color_prog, "u_gamma"), gamma);
  p_glUniform1i(p_glGetUniformLocation(s.color_prog, "u_linear"), linear ? 1 : 0);
  const GLint uv = p_glGetUniformLocation(s.color_prog, "u_uv");
  // Unflipped, v runs from 0 at the bottom of the target to 1 at the top; flipped, from 1 to 0.
  flip ? p_glUniform4f(uv, 0, 1, 1, 0) : p_glUniform4f(uv, 0, 0, 1, 1);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // The shader reads no attributes, but a core profile context still needs a vertex array bound to
  // draw.
  p_glBindVertexArray(gl_renderer.obj.present_vao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  saved.restore();
  return 1;
}

int openxr_surface_draw(int eye) {
  OpenXrSurface surfaces[2];
  bool any = false;
  // The query stands before the || so that it runs for both slots even after the first one has
  // answered yes.
  for (uint32_t i = 0; i < 2; ++i) any = psx_openxr_surface_get(i, &surfaces[i]) || any;
  if (!any) return 1;
  const StereoPairSlot *pair = gl_stereo_current_pair();
  if (eye < 0 || eye > 1 || !pair) return 1;
  SavedState saved{};
  // Saved before surface_objects, which may bind its own vertex array and buffer on first use; its
  // failure path therefore restores too.
  saved.save();
  if (!surface_objects()) {
    saved.restore();
    return 0;
  }
  OpenXrStats st;
  gl_stereo_bridge_stats(&st);
  const float fov[4] = {st.eye_fov[eye][0], st.eye_fov[eye][1], st.eye_fov[eye][2], st.eye_fov[eye][3]};
  plain_raster();
  glEnable(GL_BLEND);
  // Colour is weighted by the surface's alpha, while alpha itself builds up coverage: 0.5 over 0.5
  // gives 0.5 + 0.5 * 0.5 = 0.75.
  p_glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  p_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
  // The target is the pair's own eye image, so the copy that follows picks the surfaces up with no
  // extra step. Surface 1 is drawn after surface 0 and covers it where they overlap.
  p_glBindFramebuffer(GL_FRAMEBUFFER, pair->eye_framebuffer[eye]);
  glViewport(0, 0, pair->eye_width[eye], pair->eye_height[eye]);
  p_glUseProgram(s.surface_prog);
  p_glUniform1i(p_glGetUniformLocation(s.surface_prog, "u_tex"), 0);
  p_glBindVertexArray(s.surface_vao);
  for (uint32_t i = 0; i < 2; ++i) {
    OpenXrSurfaceVertex v[6];
    if (psx_openxr_surface_get(i, &surfaces[i]) &&
        openxr_surface_vertices(&surfaces[i], st.eye_position, eye, st.eye_orientation[eye], fov, v))
      draw_surface(surfaces[i], v);
  }
  saved.restore();
  return 1;
}

// Surfaces are drawn first, then the eye image is flipped into the swapchain texture through a
// temporary framebuffer. The path depends on format and gamma. An sRGB texture at gamma 1 needs no
// change of values and is blitted; otherwise the shader applies gamma, and for a format other than
// sRGB it also converts to linear.
int openxr_copy_eye(int eye, uint32_t texture, int width, int height) {
  const StereoPairSlot *pair = gl_stereo_current_pair();
  if (eye < 0 || eye > 1 || !pair || !openxr_surface_draw(eye)) return 0;
  OpenXrStats st;
  gl_stereo_bridge_stats(&st);
  SavedState saved{};
  saved.save();
  GLuint fbo = 0;
  p_glGenFramebuffers(1, &fbo);
  p_glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  p_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  const bool ran = p_glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (ran) {
    plain_raster();
    // A gamma of zero or less counts as 1, which also keeps the shader from dividing by zero.
    const float gamma = gl_present_state.gamma > 0 ? gl_present_state.gamma : 1.0f;
    const bool srgb = st.swapchain_format == kSrgbSwapchain;
    if (srgb && gamma == 1.0f) {
      p_glBindFramebuffer(GL_READ_FRAMEBUFFER, pair->eye_framebuffer[eye]);
      // The destination's y runs from height down to 0, which flips the picture. With
      // GL_FRAMEBUFFER_SRGB off, the encoded values are stored unchanged.
      p_glBlitFramebuffer(0, 0, pair->eye_width[eye], pair->eye_height[eye], 0, height, width, 0,
                          GL_COLOR_BUFFER_BIT, GL_LINEAR);
    } else {
      openxr_color_draw(pair->eye_texture[eye], width, height, 1, gamma, srgb ? 0 : 1);
    }
    glFlush();
  }
  saved.restore();
  // Deleted after the restore, when the framebuffers bound on entry are already back in place.
  p_glDeleteFramebuffers(1, &fbo);
  return ran ? 1 : 0;
}

int openxr_copy_native(int, uint32_t texture, int width, int height) {
  int x = 0, y = 0, w = 0, h = 0;
  gl_stereo_native_rect(&x, &y, &w, &h);
  if (w < 1 || h < 1) return 0;
  OpenXrStats st;
  gl_stereo_bridge_stats(&st);
  SavedState saved{};
  saved.save();
  // Clears errors left by earlier calls, so the check at the end reports on this copy. The bound
  // ends the loop even if GL keeps returning an error.
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
  GLuint fbo = 0;
  p_glGenFramebuffers(1, &fbo);
  p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
  p_glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  plain_raster();
  if (st.swapchain_format == kSrgbSwapchain) {
    // The window's rows and the target's run the same way here, so unlike the eye copy nothing is
    // flipped.
    p_glBlitFramebuffer(x, y, x + w, y + h, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  } else {
    if (!s.native_tex) glGenTextures(1, &s.native_tex);
    glBindTexture(GL_TEXTURE_2D, s.native_tex);
    // Reads from the window through the read framebuffer bound above. The storage is redefined on
    // each copy, so a change in the picture's size needs no tracking.
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, x, y, w, h, 0);
    openxr_color_draw(s.native_tex, width, height, 0, 1.0f, 1);
  }
  const bool ok = glGetError() == GL_NO_ERROR;
  saved.restore();
  p_glDeleteFramebuffers(1, &fbo);
  return ok ? 1 : 0;
}

void gl_stereo_vr_release_objects(void) {
  if (s.color_prog && p_glDeleteProgram) p_glDeleteProgram(s.color_prog);
  if (s.surface_prog && p_glDeleteProgram) p_glDeleteProgram(s.surface_prog);
  if (s.surface_vbo) p_glDeleteBuffers(1, &s.surface_vbo);
  if (s.surface_vao) p_glDeleteVertexArrays(1, &s.surface_vao);
  if (s.surface_tex) glDeleteTextures(1, &s.surface_tex);
  if (s.native_tex) glDeleteTextures(1, &s.native_tex);
  // Zeroed names make the next use create new objects; an old number could mean nothing, or
  // another object, in a later context.
  s = VrDrawObjects{};
}

}  // extern "C"
