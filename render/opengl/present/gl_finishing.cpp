// render/opengl/present/gl_finishing.cpp — the display finishing settings every
// presenter reads: scanlines, the display aspect, the presentation gamma, the
// filter and chroma smoothing of full-motion video, the host's live picture
// settings and the note that the next picture is in 24-bit colour; and the
// scanline stage of the presentation program.
#include <algorithm>
#include <cmath>

#include "gpu/gpu_backend.h"
#include "render/opengl/coherence/gl_coh_ring.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/present/gl_present.h"
#include "render/opengl/render_thread/gl_rt_bracket.h"

namespace {
// A gamma within 0.005 of 1 is stored as exactly 1, so a slider resting at 1.004 gives 1.0 and an
// exact comparison with 1 can tell that no gamma is wanted.
constexpr float kGammaMin = 0.5f, kGammaMax = 3.0f, kGammaSnap = 0.005f;
constexpr int kGammaForcedPresents = 2;
}  // namespace

// Every field but the strength starts at zero: scanlines and chroma smoothing off, FMV filter 0.
// The strength has a usable value before the host sets one.
GlFinishing glfin = [] {
  GlFinishing f{};
  f.scanline_strength = 0.5f;
  return f;
}();

// All three sizes must be above zero, which also keeps the division by src_px in
// present_set_scanline valid. A NaN fails the comparisons and gives 0.
int present_scanline_active(float lines, float src_px, float dst_px) {
  return glfin.scanline_on && lines > 0.0f && src_px > 0.0f && dst_px > 0.0f ? 1 : 0;
}

void present_set_scanline(GLint loc_on, GLint loc_strength, GLint loc_lines, GLint loc_scale, float lines,
                          float src_px, float dst_px) {
  if (loc_on < 0) return;
  if (!present_scanline_active(lines, src_px, dst_px)) {
    // Uniforms keep their values between draws of a program, so the off state has to be written
    // too. The program must already be bound.
    p_glUniform1i(loc_on, 0);
    return;
  }
  p_glUniform1i(loc_on, 1);
  if (loc_strength >= 0) p_glUniform1f(loc_strength, glfin.scanline_strength);
  if (loc_lines >= 0) p_glUniform1f(loc_lines, lines);
  // Window pixels per source pixel: 240 source pixels shown over 960 give 4.
  if (loc_scale >= 0) p_glUniform1f(loc_scale, dst_px / src_px);
}

extern "C" {

void gl_renderer_set_post_gamma(float gamma) {
  gl_rt_bracket("set_post_gamma");
  // A NaN would slip through both range comparisons below. Infinity also becomes 1 here, not the
  // upper limit.
  if (!std::isfinite(gamma)) gamma = 1.0f;
  if (gamma < kGammaMin) gamma = kGammaMin;
  if (gamma > kGammaMax) gamma = kGammaMax;
  if (std::fabs(gamma - 1.0f) <= kGammaSnap) gamma = 1.0f;
  // Setting the same value again returns here, so it forces no redraw and keeps the held frame.
  if (gamma == gl_present_state.gamma) return;
  gl_present_state.gamma = gamma;
  // The guest's picture has not changed, so the next present could be skipped and the old gamma
  // stay on screen. Forgetting the path and forcing at least two presents prevents that; a larger
  // count already pending is kept.
  gl_present_state.last_path = kPathNone;
  if (gl_present_state.force_remaining < kGammaForcedPresents) gl_present_state.force_remaining = kGammaForcedPresents;
  // A held window copy has the old gamma in its pixels, so it is dropped;
  // gl_renderer_present_hold_last returns 0 until the next capture.
  glhold.kind = kHoldNone;
  coh_mark_all_present_dirty();
}

float gl_renderer_get_post_gamma(void) { return gl_present_state.gamma; }

int gl_renderer_set_scanlines(bool on, float strength) {
  gl_rt_bracket("set_scanlines");
  glfin.scanline_on = on ? 1 : 0;
  // A strength that is not a number leaves the one kept.
  if (!std::isnan(strength)) glfin.scanline_strength = std::clamp(strength, 0.0f, 1.0f);
  return glfin.scanline_on;
}

int gl_renderer_get_scanlines(float *strength) {
  if (strength) *strength = glfin.scanline_strength;
  return glfin.scanline_on;
}

void gl_renderer_set_display_aspect(int num, int den) {
  gl_rt_bracket("set_display_aspect");
  // One bad term replaces both, so 16:0 becomes 4:3, not 16:3.
  if (num <= 0 || den <= 0) {
    num = 4;
    den = 3;
  }
  // The picture moves in the window: the next present draws.
  if (num != gl_present_state.aspect_num || den != gl_present_state.aspect_den) gl_present_state.last_path = kPathNone;
  gl_present_state.aspect_num = num;
  gl_present_state.aspect_den = den;
}

void gl_renderer_set_fmv_filter(int filter) {
  gl_rt_bracket("set_fmv_filter");
  // A value outside 0 to 3 leaves the filter as it was.
  if (filter >= 0 && filter <= 3) glfin.fmv_filter = filter;
}

void gl_renderer_set_live_video(const GpuLiveVideo *video) {
  if (!video) return;
  // Going through the two setters applies their range checks to the record; the smoothing is
  // stored as given.
  gl_renderer_set_fmv_filter(video->fmv_filter);
  gl_renderer_set_scanlines(video->scanlines != 0, video->scanline_strength);
  glfin.smooth = video->smooth;
}

int gl_renderer_live_smooth(void) { return glfin.smooth; }

int gl_renderer_set_fmv_chroma_smoothing(int on) {
  gl_rt_bracket("fmv_chroma");
  glfin.fmv_chroma = on ? 1 : 0;
  return glfin.fmv_chroma;
}

int gl_renderer_fmv_chroma_smoothing(void) { return glfin.fmv_chroma; }

int gl_renderer_note_present_depth24(int flag) {
  gl_rt_bracket("present_d24");
  glfin.present_d24 = flag ? 1 : 0;
  return glfin.present_d24;
}

uint64_t gl_renderer_fmv_chroma_frames(void) {
  gl_rt_bracket("fmv_chroma_stats");
  return glfin.fmv_chroma_frames;
}
}
