// render/opengl/present/gl_present_vram.cpp — presentation of the VRAM display
// area: the display rectangle of the internal-resolution surface (or of a
// high-resolution window tile) scaled into the window at the display
// aspect, letterboxed or pillarboxed on black, or a published stereo pair
// of the display in its place; the skip of presents that
// would show nothing new, with its probe counters; and the quad every
// present draws with.
#include <SDL.h>

#include <algorithm>

#include "diag/telemetry/latency_ring.h"
#include "diag/trace/gpu_timeline.h"
#include "render/opengl/batches/gl_batch.h"
#include "render/opengl/coherence/gl_coh_ring.h"
#include "render/opengl/coherence/gl_coherence.h"
#include "render/opengl/dyn/gl_dyn.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/hiw/gl_hiw.h"
#include "render/opengl/post/gl_post.h"
#include "render/opengl/present/gl_present.h"
#include "render/opengl/render_thread/gl_rt_bracket.h"
#include "render/opengl/vram/gl_depth24.h"
#include "render/opengl/vram/gl_vram_ops.h"

// Shows a rectangle of VRAM in the window and avoids redrawing a picture that has not changed. A
// present issues queued drawing, tests the dirty grid for its rectangle, then either skips, hands
// the picture to the stereo or interpolation callbacks, or draws one quad and swaps.
// gl_present_state remembers what was last shown, and present_may_skip compares the next request
// with it. Each path that shows or captures a picture must therefore clear its dirty marks and
// call present_note_drawn. Invalidation forgets the last path and forces a number of drawn
// presents.
GlPresentState gl_present_state = [] {
  GlPresentState p{};
  p.last_path = kPathNone;
  p.aspect_num = 4;
  p.aspect_den = 3;
  p.gamma = 1.0f;
  return p;
}();

namespace {
constexpr int kTimelinePresent = 6, kTimelineSkipped = 7;
constexpr int kTimelineVram = 2;

// Maps an inclusive column range to a 64-bit mask, one bit per 16 columns of the 1024. Columns 640
// to 959 set bits 40 to 59. Both ends must lie in 0..1023, since other values would shift out of
// range.
uint64_t column_bits(int x0, int x1) {
  const int b1 = x0 >> 4, b2 = x1 >> 4;
  // Bit 63 is a case of its own because shifting a 64-bit value by 64 is undefined.
  const uint64_t upto = b2 == 63 ? ~0ull : (1ull << (b2 + 1)) - 1;
  return upto & ~((1ull << b1) - 1);
}

bool ready() { return gl_renderer.ctx && gl_renderer.raster_ok; }
}  // namespace

int present_grid_dirty(int x0, int y0, int x1, int y1) {
  const uint64_t bits = column_bits(x0, x1);
  for (int band = y0 >> 4; band <= (y1 >> 4); ++band)
    if (s_present_dirty[band] & bits) return 1;
  return 0;
}

void present_grid_clear(int x0, int y0, int x1, int y1) {
  const uint64_t bits = column_bits(x0, x1);
  for (int band = y0 >> 4; band <= (y1 >> 4); ++band) s_present_dirty[band] &= ~bits;
}

// Tests whole bands across all 1024 columns, for callers that have a line range but no column
// range.
int present_rows_dirty(int y0, int y1) {
  for (int band = y0 >> 4; band <= (y1 >> 4); ++band)
    if (s_present_dirty[band]) return 1;
  return 0;
}

void present_rows_clear(int y0, int y1) {
  for (int band = y0 >> 4; band <= (y1 >> 4); ++band) s_present_dirty[band] = 0;
}

// While one of these three sources wants presents to keep coming, present_may_skip refuses to
// skip, even for an unchanged picture.
int present_cadence_owned(void) {
  return ov_needs_present() || gl_host_vsync_owns_cadence() || gl_renderer_interpolation_owns_cadence(0, 0);
}

void present_note_skip(int timeline_kind, int area) {
  ++gl_present_state.probe_skip;
  gpu_timeline_note(kTimelineSkipped, timeline_kind, area);
}

// The caller passes the dirty test's result as changed. The path is compared as well as the
// rectangle, because the same rectangle shown by another path is a different picture.
int present_may_skip(int path, int x, int y, int w, int h, int win_w, int win_h, int changed) {
  // A window of another size than the last drawn present's shows nothing
  // useful until drawn again, changed or not.
  return gl_present_state.force_remaining == 0 && gl_present_state.last_path == path && gl_present_state.last_dx == x && gl_present_state.last_dy == y &&
         gl_present_state.last_dw == w && gl_present_state.last_dh == h && gl_present_state.last_win_w == win_w && gl_present_state.last_win_h == win_h && !changed &&
         !present_cadence_owned();
}

void present_note_drawn(int path, int x, int y, int w, int h) {
  // Forced presents are used up by drawn presents, not by skipped ones.
  if (gl_present_state.force_remaining > 0) --gl_present_state.force_remaining;
  gl_present_state.last_path = path;
  present_window_size(&gl_present_state.last_win_w, &gl_present_state.last_win_h);
  // Other paths leave the remembered rectangle stale, which does no harm: last_path now differs,
  // so a following VRAM present cannot be skipped on it.
  if (path != kPathVram && path != kPathWide) return;
  gl_present_state.last_dx = x;
  gl_present_state.last_dy = y;
  gl_present_state.last_dw = w;
  gl_present_state.last_dh = h;
}

// Callbacks into other parts of the renderer, each of which may be null. Through the wrappers
// below, an unset question answers 0 and an unset notice does nothing. interp_capture is called
// without a null test, so it must be set whenever interp_takes_present can answer nonzero.
GlPresentAsks gl_present_asks;

int present_ask_interp_takes(void) {
  return gl_present_asks.interp_takes_present ? gl_present_asks.interp_takes_present() : 0;
}
void present_ask_interp_reset(void) {
  if (gl_present_asks.interp_reset) gl_present_asks.interp_reset();
}
void present_ask_stereo_picture(int x, int y, int width, int height) {
  if (gl_present_asks.stereo_native_picture) gl_present_asks.stereo_native_picture(x, y, width, height);
}

// Makes the next presents draw whatever the dirty grid says: all cells are marked, the last path
// is forgotten, and kGlForcedPresents presents must be drawn before skipping resumes. The held
// picture and the interpolation state are dropped too, as they show the old content.
void present_invalidate_state(void) {
  coh_mark_all_present_dirty();
  gl_present_state.last_path = kPathNone;
  gl_present_state.force_remaining = kGlForcedPresents;
  glhold.kind = kHoldNone;
  present_ask_interp_reset();
  if (gl_present_asks.generations_reset) gl_present_asks.generations_reset();
}

// Unlike an invalidation this forces no presents; forgetting the last path is enough to have the
// next one drawn. Aspect and gamma keep their values.
void present_reset_state(void) {
  gl_depth24_asks.present_invalidate = present_invalidate_state;
  gl_present_state.last_path = kPathNone;
  gl_present_state.force_remaining = 0;
  gl_present_state.last_dx = gl_present_state.last_dy = gl_present_state.last_dw = gl_present_state.last_dh = 0;
  gl_present_state.hiw_last_x0 = gl_present_state.hiw_last_x1 = 0;
  glhold.kind = kHoldNone;
}

void present_window_size(int *w, int *h) {
  *w = *h = 0;
  // The size is in pixels, as glViewport needs; on a high-density display it can differ from the
  // window's logical size. Without a window both stay 0.
  if (gl_renderer.win) SDL_GetWindowSizeInPixels(gl_renderer.win, w, h);
}

void present_begin_window(int win_w, int win_h, int clear) {
  p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // The scissor test also limits glClear, so it has to be off before the clear or parts of the
  // bars could keep old pixels.
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_DEPTH_TEST);
  glViewport(0, 0, win_w, win_h);
  if (!clear) return;
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

void present_finish(int timeline_kind, int area) {
  if (timeline_kind >= 0) gpu_timeline_note(kTimelinePresent, timeline_kind, area);
  // The capture comes before gl_swap_with_osd, which draws the on-screen layers and swaps; after a
  // swap the back buffer's content is undefined.
  hold_capture_drawable();
  latency_ring_mark(2);
  gl_swap_with_osd();
  latency_ring_mark(3);
  // Also counts a present whose frame gl_swap_with_osd stored for frame generation instead of
  // swapping at once.
  ++gl_present_state.probe_swap;
}

void present_target_quad(GLuint texture, float tex_w, float tex_h, int src_x, int src_y, int src_w, int src_h,
                         int smooth, int dst_x, int dst_y, int dst_w, int dst_h, int flip, int gamma_on,
                         int scale) {
  const int area = gl_present_area_resolve(scale, src_w, src_h, dst_w, dst_h);
  p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(dst_x, dst_y, dst_w, dst_h);
  p_glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  // Filters belong to the texture object and outlast this draw, so they are set each time. Area
  // resolve needs linear filtering even when smooth is off.
  const GLint filter = smooth || area ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  const float lines = flip ? tex_h : 0.0f, src_lines = flip ? float(src_h) : 0.0f;
  const float gamma = gamma_on ? gl_present_state.gamma : 1.0f;
  const GlPresentLocs &l = present_use_program(area ? 3 : 0, 0, present_scanline_active(lines, src_lines, float(dst_h)),
                                               gamma != 1.0f);
  // A location is negative when the chosen program variant lacks that uniform.
  if (l.tex >= 0) p_glUniform1i(l.tex, 0);
  if (l.gamma >= 0) p_glUniform1f(l.gamma, gamma);
  if (l.chroma >= 0) p_glUniform1i(l.chroma, 0);
  if (l.sharp >= 0) p_glUniform1i(l.sharp, area ? 3 : 0);
  if (area) {
    // The area resolve works in texels, not source units: a width of 1024 at scale 4 is passed as
    // 4096. The scale beside it is window pixels per texel, so 320 units at scale 4 drawn 960 wide
    // give 0.75.
    if (l.tex_size >= 0) p_glUniform2f(l.tex_size, tex_w * float(scale), tex_h * float(scale));
    if (l.sharp_scale >= 0)
      p_glUniform2f(l.sharp_scale, float(dst_w) / (float(src_w) * float(scale)),
                    float(dst_h) / (float(src_h) * float(scale)));
  }
  present_set_scanline(l.scanline, l.scanline_strength, l.scanline_lines, l.scanline_scale, lines, src_lines,
                       float(dst_h));
  float uv[4];
  gl_present_uv_rect(tex_w, tex_h, src_x, src_y, src_w, src_h, scale, flip, uv);
  if (l.uv_rect >= 0) p_glUniform4f(l.uv_rect, uv[0], uv[1], uv[2], uv[3]);
  p_glBindVertexArray(gl_renderer.obj.present_vao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  p_glBindVertexArray(0);
  p_glUseProgram(0);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void present_vram_impl(int x, int y, int w, int h, int smooth, int force_4_3) {
  // Off the render thread the call is recorded for it and returns at once. If the record is
  // refused, the present is bracketed and carries on in this thread.
  if (gl_rt_running() && !gl_rt_on_render_thread() && !gl_rt_held() && gl_rt_recording()) {
    const int args[6] = {x, y, w, h, smooth, force_4_3};
    if (gl_rt_record_present(kRtOpPresentVram, args, 6)) return;
    gl_rt_bracket("present_oversize");
  }
  if (!ready()) return;
  // Queued batches and uploads go out before the grid is read and the surface sampled, otherwise
  // the picture could miss them.
  gl_flush_batches(kSitePresent);
  gl_flush_uploads_if_queued();
  hiw_flush_rule();

  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  // Inclusive corners clipped to the 1024x512 VRAM. A rectangle wholly outside is empty and must
  // not reach the grid functions, whose shifts and indices need clipped values.
  const int x1 = std::min(x + w - 1, 1023), y1 = std::min(y + h - 1, 511);
  const bool empty = x1 < x0 || y1 < y0;
  const bool dirty = !empty && present_grid_dirty(x0, y0, x1, y1);
  const int area = int(uint32_t(x & 0xFFFF) | uint32_t(y) << 16);
  // A published, fresh pair of this display is shown in its place (a new
  // pair changes no VRAM, so this comes before the skip).
  if (gl_present_asks.stereo_present_displayed && gl_present_asks.stereo_present_displayed(w, h)) {
    if (!empty) present_grid_clear(x0, y0, x1, y1);
    // Recording the stereo path means the first VRAM present after the pair is gone gets drawn,
    // even if no cell changed.
    present_note_drawn(kPathStereo, x, y, w, h);
    return;
  }
  int ww = 0, wh = 0;
  present_window_size(&ww, &wh);
  if (present_may_skip(kPathVram, x, y, w, h, ww, wh, dirty)) {
    present_note_skip(kTimelineVram, area);
    return;
  }

  // Reached after the skip test, so a skipped present neither publishes the frame counters nor
  // asks for the depth buffer's per-frame clear.
  gl_perf_present_enter();
  const GlRect dst = gl_present_dest(ww, wh, gl_present_state.aspect_num, gl_present_state.aspect_den, force_4_3);
  const bool covers = dst.x <= 0 && dst.y <= 0 && dst.w >= ww && dst.h >= wh;

  GLuint tex = gl_renderer.obj.hr_tex, fbo = gl_renderer.obj.hr_fbo;
  float tex_w = 1024.0f, tex_h = 512.0f;
  int src_x = x, scale = gl_renderer.out_scale;
  if (gl_renderer.hiw) {
    gl_present_state.hiw_last_x0 = x;
    gl_present_state.hiw_last_x1 = x + w;
    // A tile covers columns x0 to x1, so the source is shifted to the tile's left edge. With a
    // tile from 300 to 700, a display at 320 is sampled from 20 in a texture 400 units wide. Lines
    // are not shifted.
    const GlHiwTile *tile = gl_renderer.raster_ok ? hiw_ensure(x, x + w) : nullptr;
    if (tile) {
      tex = tile->texture;
      fbo = tile->framebuffer;
      tex_w = float(tile->x1 - tile->x0);
      src_x = x - tile->x0;
    } else {
      // No tile for the rectangle: the 1x VRAM surface shows it.
      scale = gl_renderer.hr_scale;
      // A zero framebuffer also keeps this present out of the interpolation capture below.
      fbo = 0;
    }
  }

  present_begin_window(ww, wh, !covers);
  // Interpolation takes the picture over: it is captured rather than drawn or swapped here, yet
  // still noted as shown so that an unchanged one can be skipped.
  if (present_ask_interp_takes() && fbo && w > 0 && h > 0) {
    gl_present_asks.interp_capture(fbo, src_x, y, w, h, smooth, force_4_3, x, y, dirty ? 1 : 0, 0);
    hold_capture_native_fbo(fbo, src_x, y, w, h, force_4_3, smooth);
    if (!empty) present_grid_clear(x0, y0, x1, y1);
    present_note_drawn(kPathVram, x, y, w, h);
    return;
  }
  // Drawn before the picture, which then covers its middle, and left out when there are no bars to
  // fill.
  if (glhold.bezel_tex && ww > 0 && wh > 0 && !covers) present_bezel(ww, wh);
  // Enlarging the nominal size shrinks the coordinates to the drawn part. With hr_alloc 4 and
  // hr_scale 2 the width is 2048, so column 1024 maps to 0.5, the edge of what was drawn.
  if (tex == gl_renderer.obj.hr_tex && gl_renderer.hr_scale > 0 && gl_renderer.hr_scale < gl_renderer.hr_alloc) {
    // Dynamic resolution draws only the lower-left part of a larger surface.
    tex_w = 1024.0f * float(gl_renderer.hr_alloc) / float(gl_renderer.hr_scale);
    tex_h = 512.0f * float(gl_renderer.hr_alloc) / float(gl_renderer.hr_scale);
  }
  present_target_quad(tex, tex_w, tex_h, src_x, y, w, h, smooth, dst.x, dst.y, dst.w, dst.h, 1, 1, scale);
  postfx_note_source(fbo, tex, tex_w, tex_h, src_x, y, w, h);
  pres_record(kPresVram, x, y, w, h, dst.x, dst.y, dst.w, dst.h);
  present_ask_stereo_picture(dst.x, dst.y, dst.w, dst.h);
  present_finish(kTimelineVram, area);
  if (!empty) present_grid_clear(x0, y0, x1, y1);
  present_note_drawn(kPathVram, x, y, w, h);
  coh_record(kCohPresent, x, y, x + w - 1, y + h - 1);
}

extern "C" {

void gl_renderer_present_vram(int x, int y, int w, int h, int smooth, int force_4_3) {
  present_vram_impl(x, y, w, h, smooth, force_4_3);
  // Pending dynamic-resolution changes are left alone when a running render thread that is not
  // held owns the work and this is another thread.
  if (!(gl_rt_running() && !gl_rt_on_render_thread() && !gl_rt_held())) gl_dyn_apply_pending();
}

void gl_renderer_invalidate_present(void) {
  gl_rt_bracket("invalidate_present");
  present_invalidate_state();
}

void gl_renderer_present_probe_reset(void) {
  gl_rt_bracket("present_probe_reset");
  gl_present_state.probe_skip = gl_present_state.probe_swap = 0;
  s_probe_dirty_marks = 0;
}

// Each counter is reset as it is read; a null pointer leaves its counter running. The number of
// forced presents is reported without being changed.
void gl_renderer_present_probe_take(uint64_t *skips, uint64_t *swaps, uint64_t *dirty_marks, int *forced_left) {
  gl_rt_bracket("present_probe_take");
  if (skips) {
    *skips = gl_present_state.probe_skip;
    gl_present_state.probe_skip = 0;
  }
  if (swaps) {
    *swaps = gl_present_state.probe_swap;
    gl_present_state.probe_swap = 0;
  }
  if (dirty_marks) {
    *dirty_marks = s_probe_dirty_marks;
    s_probe_dirty_marks = 0;
  }
  if (forced_left) *forced_left = gl_present_state.force_remaining;
}

// Answers whether the clipped rectangle has a marked cell and leaves the marks set, so asking does
// not affect the next present's skip.
int gl_renderer_present_rect_dirty(int x, int y, int w, int h) {
  gl_rt_bracket("present_rect_dirty");
  if (!gl_renderer.raster_ok || w <= 0 || h <= 0) return 0;
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min(x + w - 1, 1023), y1 = std::min(y + h - 1, 511);
  if (x1 < x0 || y1 < y0) return 0;
  return present_grid_dirty(x0, y0, x1, y1);
}
}
