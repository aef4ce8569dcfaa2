// render/opengl/present/gl_hold.cpp — the held frame and the bezel. The held
// frame is a copy of the last presented picture, so the frontend can keep the
// window alive while the guest does not present (pause loops, menus, loading
// stalls); the bezel is an image drawn behind a picture that does not fill the
// window.
#include <algorithm>

#include "diag/telemetry/latency_ring.h"
#include "diag/trace/gpu_timeline.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/objects/gl_shader.h"
#include "render/opengl/present/gl_present.h"
#include "render/opengl/render_thread/gl_rt_bracket.h"

// Keeps a texture copy of the last picture, redraws it on request, and holds the bezel image. A
// capture sizes the texture through hold_ensure_tex, blits into it and records in glhold which
// kind of copy it is. A window copy already contains aspect and gamma, while a native copy gets
// both when it is drawn. gl_renderer_present_hold_last chooses by that kind, and after showing a
// native copy replaces it with a window copy. All of this shares glhold, and the GL work needs the
// context current.
GlHold glhold = {};

namespace {
constexpr int kTimelinePresent = 6, kTimelineHeld = 4;

// Acts on the texture bound at the time. The default minifying filter expects mipmaps, so a
// texture with a single level would be incomplete without this.
void nearest_clamped() {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}
}  // namespace

void hiw_capture_size(int w, int h, int force_4_3, int *out_w, int *out_h) {
  *out_w = w;
  *out_h = h;
  int ww = 0, wh = 0;
  // The full size is already in the outputs, so each early return leaves a usable answer.
  if (!gl_renderer.hiw) return;
  present_window_size(&ww, &wh);
  if (ww <= 0 || wh <= 0) return;
  const GlRect fit = gl_present_dest(ww, wh, gl_present_state.aspect_num, gl_present_state.aspect_den, force_4_3);
  // Areas are compared, in 64 bits so that large captures cannot overflow, and both sides are
  // replaced together. A 4096 x 2048 capture (8388608 texels) with a fit of 1440 x 1080 (1555200)
  // is cut to the fit.
  if (int64_t(fit.w) * fit.h < int64_t(w) * h) {
    *out_w = fit.w;
    *out_h = fit.h;
  }
}

// Makes the texture and framebuffer on first use and reallocates storage only when the size
// changes, which discards the old picture. A size below 1 is raised to 1.
void hold_ensure_tex(int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  const bool fresh = !glhold.tex;
  if (fresh) {
    glGenTextures(1, &glhold.tex);
    glhold.tw = glhold.th = 0;
  }
  if (fresh || width != glhold.tw || height != glhold.th) {
    glBindTexture(GL_TEXTURE_2D, glhold.tex);
    nearest_clamped();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glhold.tw = width;
    glhold.th = height;
    // An existing framebuffer is attached again after the reallocation. This leaves framebuffer 0
    // bound, so callers bind their read and draw targets after calling here.
    if (glhold.fbo) {
      p_glBindFramebuffer(GL_FRAMEBUFFER, glhold.fbo);
      p_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, glhold.tex, 0);
      p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
  }
  if (!glhold.fbo) make_fbo(&glhold.fbo, glhold.tex, 0);
}

// Reads the window's back buffer, so it has to run before the swap, after which those contents are
// undefined.
void hold_capture_drawable(void) {
  if (!gl_renderer.ctx) return;
  int ww = 0, wh = 0;
  present_window_size(&ww, &wh);
  if (ww <= 0 || wh <= 0) return;
  hold_ensure_tex(ww, wh);
  // The scissor test clips blits too; left on, it could leave part of the copy stale.
  glDisable(GL_SCISSOR_TEST);
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, glhold.fbo);
  p_glBlitFramebuffer(0, 0, ww, wh, 0, 0, ww, wh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glhold.kind = kHoldWindow;
  glhold.force_4_3 = glhold.linear = 0;
}

void hold_capture_native_fbo(GLuint framebuffer, int x, int y, int w, int h, int force_4_3, int linear) {
  if (!gl_renderer.ctx || !framebuffer || w <= 0 || h <= 0) return;
  // The rectangle is in native units and the framebuffer is out_scale times larger: 320 x 240 at
  // scale 4 is read as 1280 x 960 texels.
  const int s = std::max(gl_renderer.out_scale, 1);
  int cw = w * s, ch = h * s;
  hiw_capture_size(w * s, h * s, force_4_3, &cw, &ch);
  hold_ensure_tex(cw, ch);
  // Linear filtering is used only when hiw_capture_size changed the size; a one-to-one copy stays
  // nearest and exact.
  const bool scaled = cw != w * s || ch != h * s;
  glDisable(GL_SCISSOR_TEST);
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, glhold.fbo);
  p_glBlitFramebuffer(x * s, y * s, (x + w) * s, (y + h) * s, 0, 0, glhold.tw, glhold.th, GL_COLOR_BUFFER_BIT,
                      scaled && linear ? GL_LINEAR : GL_NEAREST);
  p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glhold.kind = kHoldNative;
  glhold.force_4_3 = force_4_3 ? 1 : 0;
  glhold.linear = linear ? 1 : 0;
}

// Fills the whole window with blending off, so it must be drawn before the picture or it would
// cover it.
void present_bezel(int win_w, int win_h) {
  if (!glhold.bezel_tex || !gl_renderer.obj.present_prog) return;
  p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glViewport(0, 0, win_w, win_h);
  p_glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, glhold.bezel_tex);
  present_plain_quad();
}

// The names are deleted first, because present_forget_objects then zeroes the record that holds
// them.
void present_release_objects(void) {
  if (glhold.fbo) p_glDeleteFramebuffers(1, &glhold.fbo);
  if (glhold.tex) glDeleteTextures(1, &glhold.tex);
  if (glhold.bezel_tex) glDeleteTextures(1, &glhold.bezel_tex);
  swap_release_objects(1);
  present_programs_release(1);
  present_forget_objects();
}

// Deletes none of the names in glhold, so it can also be used once the context is gone. Clearing
// the record sets the kind to none, and the bezel must be loaded again.
void present_forget_objects(void) {
  glhold = GlHold{};
  swap_release_objects(0);
  present_programs_release(0);
  gl_renderer.presented_w = gl_renderer.presented_h = 0;
}

extern "C" {

int gl_renderer_present_hold_last(void) {
  gl_rt_bracket("present_hold_last");
  // A return of 0 means nothing was drawn or swapped, here and for an empty window below.
  if (!gl_renderer.ctx || !gl_renderer.win || glhold.kind == kHoldNone || !glhold.tex) return 0;
  int ww = 0, wh = 0;
  present_window_size(&ww, &wh);
  if (ww <= 0 || wh <= 0) return 0;
  present_begin_window(ww, wh, 1);
  GlRect r{};
  if (glhold.kind == kHoldWindow) {
    // The window may have been resized since the copy was taken, so the copy is fitted to the
    // present size.
    r = gl_hold_fit_copy(glhold.tw, glhold.th, ww, wh);
    // A window copy: its first row is the window's bottom, and its gamma is
    // already applied.
    present_target_quad(glhold.tex, float(glhold.tw), float(glhold.th), 0, 0, glhold.tw, glhold.th, 0, r.x, r.y,
                        r.w, r.h, 0, 0, 1);
  } else {
    // The fit uses the current display aspect, so a change made after the capture still shows.
    // Unlike the window copy, this draw passes 1 for both flip and gamma.
    r = gl_hold_fit_native(ww, wh, glhold.force_4_3, gl_present_state.aspect_num, gl_present_state.aspect_den);
    present_target_quad(glhold.tex, float(glhold.tw), float(glhold.th), 0, 0, glhold.tw, glhold.th,
                        glhold.linear, r.x, r.y, r.w, r.h, 1, 1, 1);
    // Later held presents repeat this window image.
    hold_capture_drawable();
  }
  present_ask_stereo_picture(r.x, r.y, r.w, r.h);
  gpu_timeline_note(kTimelinePresent, kTimelineHeld, 0);
  latency_ring_mark(2);
  gl_swap_with_osd();
  latency_ring_mark(3);
  ++gl_present_state.held_presents;
  return 1;
}

int gl_renderer_set_bezel(const uint8_t *rgba, int width, int height) {
  gl_rt_bracket("set_bezel");
  // The old image goes before the new one is checked, so a failed load leaves no bezel.
  if (glhold.bezel_tex && gl_renderer.ctx) glDeleteTextures(1, &glhold.bezel_tex);
  glhold.bezel_tex = 0;
  // A null or empty image is the way to remove the bezel and counts as success; 0 is returned only
  // when an image was given but could not be loaded.
  if (!rgba || width <= 0 || height <= 0) return 1;
  if (!gl_renderer.ctx || !gl_renderer.raster_ok) return 0;
  glGenTextures(1, &glhold.bezel_tex);
  if (!glhold.bezel_tex) return 0;
  glBindTexture(GL_TEXTURE_2D, glhold.bezel_tex);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  // Unpack alignment is context state, so the GL default of 4 is put back for later uploads.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_2D, 0);
  return 1;
}

int gl_renderer_has_bezel(void) { return glhold.bezel_tex ? 1 : 0; }
}
