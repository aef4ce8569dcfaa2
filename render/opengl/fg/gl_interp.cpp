// render/opengl/fg/gl_interp.cpp — frame interpolation presentation: every
// picture the presenter shows is captured into a texture, and over the guest
// frame's interval the window is presented at the target rate with a blend
// of the previous and the newest capture weighted by time. The guest's
// frames are thereby shown one frame late.
//
// Runs on the emulation thread: while interpolation is on the render thread
// is not eligible. The schedule and the flip tracker are frame
// generation's (render/framegen/fg/frame_interpolation.h).
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "diag/log.h"
#include "diag/switches.h"
#include "diag/telemetry/latency_ring.h"
#include "platform/clock.h"
#include "render/framegen/fg/frame_interpolation.h"
#include "render/framegen/vr/vr_bridge.h"
#include "render/opengl/dyn/gl_dyn.h"
#include "render/opengl/fg/gl_interp.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/objects/gl_shader.h"
#include "render/opengl/post/gl_post_api.h"
#include "render/opengl/present/gl_present.h"
#include "render/opengl/render_thread/gl_rt_bracket.h"
#include "render/opengl/render_thread/gl_rt_state.h"
#include "render/opengl/render_thread/render_thread.h"

// Keeps the last two pictures handed to the presenter in a pair of textures and shows weighted
// blends of them until the current source interval ends. Each picture enters through
// interp_capture: capture() stores it or finds it a duplicate, then
// interp_present_source_interval() waits for each due time from the schedule, draws and swaps, so
// the call blocks while it paces. Both halves share s_interp, and a change that makes the stored
// pictures unusable goes through reset(). The hooks in this table let render passes observe the
// timing or show their own image instead; each one is optional and tested before its call.
GlInterpPassAsks gl_interp_pass_asks;

namespace {

constexpr double kMinHz = 1.0, kMaxHz = 1000.0;
constexpr uint64_t kSleepAboveUs = 300, kWakeEarlyUs = 200;
constexpr double kDiagPeriodS = 5.0;

// valid counts the usable captures: 0 none, 1 only cur, 2 both cur and prev. cur and prev index
// gl_renderer.obj.interp_tex and mean nothing beyond that count.
struct GlInterpState {
  /* settings */
  int enabled;
  // target_hz and source_hz are 0 while interpolation is off; host_hz keeps what the caller
  // passed.
  double host_hz, target_hz, source_hz;
  int blend_mode, hold, suspended, source, diag;
  /* captures */
  int cur, prev, valid;
  int w, h;         /* capture size */
  int src_w, src_h; /* captured area in surface pixels */
  int linear, force_4_3, source_path;
  GLuint fbo;
  FrameFlipTracker flip;
  // The part of the source interval the next presents cover, 0 to 1 for all of it. The flip
  // tracker narrows it when one picture spans several calls.
  double phase_lo, phase_hi;
  // Display origin of the last picture seen, duplicates included; -1 before the first.
  int origin_x, origin_y;
  int crop_x, crop_y, crop_w, crop_h; /* VRAM rectangle of the last capture; crop_w 0: none */
  FrameInterpolationSchedule schedule;
  int vr_active;
  /* counters */
  uint64_t captures, duplicates, swaps;
  /* the diagnostics line */
  uint64_t diag_t0, diag_captures, diag_swaps;
};
GlInterpState s_interp = [] {
  GlInterpState s{};
  s.source_path = -1;
  s.origin_x = s.origin_y = -1;
  s.phase_hi = 1.0;
  return s;
}();

uint64_t host_counter() { return SDL_GetPerformanceCounter(); }
uint64_t host_frequency() { return SDL_GetPerformanceFrequency(); }
void host_sleep(uint64_t ns) { qv::platform::sleep_ns(ns); }
constexpr GlInterpClock kHostClock = {host_counter, host_frequency, host_sleep};
// All timing here goes through this clock, so ticks and frequency must come from the same source.
GlInterpClock s_clock = kHostClock;

uint64_t counter() { return s_clock.now(); }
uint64_t frequency() { return s_clock.frequency(); }

// Forgets the captures but keeps settings, counters and textures. The zeroed size and the path of
// -1 make the next capture differ from the stored one, so the textures are allocated again before
// use.
void reset() {
  GlInterpState &s = s_interp;
  s.valid = s.cur = s.prev = 0;
  s.w = s.h = s.src_w = s.src_h = 0;
  s.source_path = -1;
  frame_interpolation_schedule_reset(&s.schedule);
  frame_flip_tracker_reset(&s.flip);
  s.origin_x = s.origin_y = -1;
  s.phase_lo = 0.0;
  s.phase_hi = 1.0;
  s.crop_w = s.crop_h = 0;
  if (gl_interp_pass_asks.generations_reset) gl_interp_pass_asks.generations_reset();
}

// VR output for the view; a change forgets the captures.
bool vr_active(int view) {
  const int on = psx_openxr_session_active(0, view) ? 1 : 0;
  // Asking is not free of effects: a change of VR state empties the captures and the schedule,
  // even when the question comes from inside the present loop.
  if (on != s_interp.vr_active) {
    s_interp.vr_active = on;
    reset();
  }
  return on != 0;
}

// Accepts 1 to 1000 Hz with the target no lower than the source; a NaN fails the comparisons and
// is refused.
bool rates_ok(double source, double target) {
  return source >= kMinHz && source <= target && target <= kMaxHz;
}

// Waits until the counter reaches due: coarse sleeps while more than 300
// microseconds remain, a spin for the rest. The ticks waited.
uint64_t wait_until(uint64_t due) {
  const uint64_t t0 = counter(), f = frequency();
  for (uint64_t now = t0; now < due; now = counter()) {
    const uint64_t left_us = (due - now) * 1000000ull / f;
    // Waking 200 microseconds early leaves room for a late wake-up: with 1000 left it sleeps 800,
    // and at 300 or less it spins.
    if (left_us > kSleepAboveUs) s_clock.sleep_ns((left_us - kWakeEarlyUs) * 1000ull);
  }
  const uint64_t t1 = counter();
  return t1 > t0 ? t1 - t0 : 0;
}

// Leaves the given unit active. The filter is set on each bind because it is stored in the texture
// and the smoothing choice can change between captures. A capture has only level 0, so a mipmapped
// minifying filter would make it incomplete.
void bind_capture(int unit, GLuint texture) {
  p_glActiveTexture(GLenum(GL_TEXTURE0 + unit));
  glBindTexture(GL_TEXTURE_2D, texture);
  const GLint f = s_interp.linear ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
}

// Render passes present their generation images through the same draw.
void present_textures(GLuint prev, GLuint cur, float weight, int blend_mode) {
  const uint64_t t0 = counter();
  int ww = 0, wh = 0;
  present_window_size(&ww, &wh);
  const GlRect r = gl_present_dest(ww, wh, gl_present_state.aspect_num, gl_present_state.aspect_den,
                                   s_interp.force_4_3);
  // Tells whether the picture hides the whole window. A 1440x1080 picture at x 240 in a 1920x1080
  // window does not, so the window is cleared and the bezel, if loaded, is drawn first.
  const bool covers = r.x <= 0 && r.y <= 0 && r.w >= ww && r.h >= wh;
  present_begin_window(ww, wh, !covers);
  if (!covers && glhold.bezel_tex && ww > 0 && wh > 0) present_bezel(ww, wh);
  p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(r.x, r.y, r.w, r.h);
  bind_capture(0, prev);
  bind_capture(1, cur);
  const GlInterpLocs &l = gl_renderer.loc.interp;
  p_glUseProgram(gl_renderer.obj.interp_prog);
  if (l.prev >= 0) p_glUniform1i(l.prev, 0);
  if (l.curr >= 0) p_glUniform1i(l.curr, 1);
  if (l.alpha >= 0) p_glUniform1f(l.alpha, weight);
  if (l.blend_mode >= 0) p_glUniform1i(l.blend_mode, blend_mode);
  if (l.gamma >= 0) p_glUniform1f(l.gamma, gl_present_state.gamma);
  // The whole texture is sampled, since the capture already cut out the displayed area.
  if (l.uv_rect >= 0) p_glUniform4f(l.uv_rect, 0.0f, 0.0f, 1.0f, 1.0f);
  // Uses src_h, the height at surface scale, which differs from the texture height h when the
  // capture was resized.
  present_set_scanline(l.scanline, l.scanline_strength, l.scanline_lines, l.scanline_scale, float(s_interp.src_h),
                       float(s_interp.src_h), float(r.h));
  p_glBindVertexArray(gl_renderer.obj.present_vao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  p_glBindVertexArray(0);
  p_glUseProgram(0);
  // Unit 1 is still active here, so it is unbound first; unit 0 is then unbound and left active
  // for later code.
  glBindTexture(GL_TEXTURE_2D, 0);
  p_glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  pres_record(kPresInterp, 0, 0, s_interp.w, s_interp.h, r.x, r.y, r.w, r.h);
  // Taken before the swap, so time blocked in the swap does not count as drawing time.
  const uint64_t drawn = counter() - t0;
  if (gl_interp_pass_asks.note_present) gl_interp_pass_asks.note_present(drawn);
  gl_swap_with_osd();
  ++s_interp.swaps;
  gl_dyn_note_interp(0, drawn, 1);
}

// One interpolated present of two captured pictures; 1, it always presents.
int interp_present_pair(int prev, int cur, float weight, int blend_mode) {
  present_textures(gl_renderer.obj.interp_tex[prev], gl_renderer.obj.interp_tex[cur], weight, blend_mode);
  return 1;
}

// Takes the picture when it is a new guest frame; true then.
bool capture(GLuint src_fbo, int x, int y, int w, int h, int linear, int force_4_3, int path, int disp_x,
             int disp_y, int hint) {
  GlInterpState &s = s_interp;
  const int S = gl_renderer.out_scale > 0 ? gl_renderer.out_scale : 1;
  // Guest coordinates become surface pixels: a 320x240 area at scale 4 is read as 1280x960.
  const int sx = x * S, sy = y * S, sw = w * S, sh = h * S;
  int cw = sw, ch = sh;
  if (gl_renderer.hiw) hiw_capture_size(sw, sh, force_4_3, &cw, &ch);
  const bool same = cw == s.w && ch == s.h && sw == s.src_w && sh == s.src_h && path == s.source_path &&
                    force_4_3 == s.force_4_3;
  // Both textures are resized together and the history is dropped, so a blend never mixes two
  // sizes, paths or aspect settings.
  if (!same) {
    s.w = cw;
    s.h = ch;
    s.src_w = sw;
    s.src_h = sh;
    s.valid = s.cur = s.prev = 0;
    for (GLuint t : gl_renderer.obj.interp_tex) {
      glBindTexture(GL_TEXTURE_2D, t);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, cw, ch, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  if (s.source == 1) {
    // Read after the resize above, which sets valid to 0, so a resized picture also counts as a
    // first one.
    const int first = s.valid == 0;
    const int fresh = frame_flip_is_new_frame(!same, first, hint, disp_x, disp_y, s.origin_x, s.origin_y);
    frame_flip_tracker_vblank(&s.flip, fresh, &s.phase_lo, &s.phase_hi);
    s.origin_x = disp_x;
    s.origin_y = disp_y;
    // A duplicate leaves both textures alone, but the phase and origin have already moved on, so
    // the caller presents the next part of the interval from the same pair.
    if (!fresh) {
      ++s.duplicates;
      return false;
    }
  } else {
    s.phase_lo = 0.0;
    s.phase_hi = 1.0;
    s.origin_x = disp_x;
    s.origin_y = disp_y;
  }
  // Overwrites the older picture. The first capture goes to texture 0 and the second to 1; at the
  // third, cur is 1 and prev is 0, so 0 is reused and the pair becomes prev 1, cur 0.
  const int target = s.valid == 0 ? 0 : s.valid == 1 ? (s.cur == 0 ? 1 : 0) : s.prev;
  const GLuint tex = gl_renderer.obj.interp_tex[target];
  // Equal sizes allow a direct copy; otherwise a blit scales the picture, which needs a
  // framebuffer around the target texture.
  if (cw == sw && ch == sh) {
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, src_fbo);
    glBindTexture(GL_TEXTURE_2D, tex);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, sx, sy, sw, sh);
    glBindTexture(GL_TEXTURE_2D, 0);
  } else {
    if (!s.fbo) p_glGenFramebuffers(1, &s.fbo);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.fbo);
    p_glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, src_fbo);
    // The scissor test would clip the blit's destination.
    glDisable(GL_SCISSOR_TEST);
    p_glBlitFramebuffer(sx, sy, sx + sw, sy + sh, 0, 0, cw, ch, GL_COLOR_BUFFER_BIT,
                        linear ? GL_LINEAR : GL_NEAREST);
  }
  p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (s.valid == 0) {
    s.valid = 1;
  } else {
    // Must run before cur takes the new index, or both would name the same texture.
    s.prev = s.cur;
    s.valid = 2;
  }
  s.cur = target;
  s.linear = linear;
  s.force_4_3 = force_4_3;
  s.source_path = path;
  s.crop_x = disp_x, s.crop_y = disp_y, s.crop_w = w, s.crop_h = h;
  ++s.captures;
  return true;
}

void diag_line(uint64_t now) {
  GlInterpState &s = s_interp;
  if (!s.diag) return;
  // The first call only records a baseline. Later calls report averages once at least five seconds
  // have passed: 300 captures in 5.0 seconds print as 60.00.
  if (!s.diag_t0) {
    s.diag_t0 = now;
    s.diag_captures = s.captures;
    s.diag_swaps = s.swaps;
    return;
  }
  const double secs = double(now - s.diag_t0) / double(frequency());
  if (secs < kDiagPeriodS) return;
  psx_log_out(QV_LOG "GL temporal-blend cadence: %.2f captures/s, %.2f presents/s (single context)\n",
              double(s.captures - s.diag_captures) / secs, double(s.swaps - s.diag_swaps) / secs);
  std::fflush(stdout);
  s.diag_t0 = now;
  s.diag_captures = s.captures;
  s.diag_swaps = s.swaps;
}

// Presents the blended frames of the current source interval and returns
// at its end.
void interp_present_source_interval() {
  GlInterpState &s = s_interp;
  const uint64_t f = frequency();
  // When the schedule has no interval to start, this returns at once without waiting or
  // presenting.
  if (!frame_interpolation_schedule_begin_phase(&s.schedule, counter(), f, s.source_hz, s.target_hz, s.phase_lo,
                                                s.phase_hi))
    return;
  uint64_t due = 0;
  float weight = 0.0f;
  while (frame_interpolation_schedule_next(&s.schedule, counter(), &due, &weight)) {
    const uint64_t waited = wait_until(due);
    gl_dyn_note_interp(waited, 0, 0);
    if (gl_interp_pass_asks.note_wait) gl_interp_pass_asks.note_wait(waited);
    latency_ring_mark(2);
    // Hold replaces the time-based weight with a constant 1, so the presents between two captures
    // do not fade.
    if (s.hold) weight = 1.0f;
    // A nonzero answer means the hook has already presented for this due time, so the blend is
    // skipped.
    if (gl_interp_pass_asks.gen_present && gl_interp_pass_asks.gen_present(due)) {
      // a render-pass image or blend was shown
    } else if (gl_renderer.ctx && s.enabled && !vr_active(0) && !s.suspended && s.valid > 0) {
      // With a single capture both inputs are the same texture. valid is tested after vr_active(),
      // so a reset made by that call is noticed before the draw.
      interp_present_pair(s.valid == 2 ? s.prev : s.cur, s.cur, weight, s.blend_mode);
    }
    latency_ring_mark(3);
  }
  // The last present usually comes before the interval is over; waiting out the rest keeps the
  // caller at the source rate. An end of 0 means there is nothing to wait for.
  const uint64_t end = frame_interpolation_schedule_end(&s.schedule);
  if (end) {
    const uint64_t waited = wait_until(end);
    gl_dyn_note_interp(waited, 0, 0);
    if (gl_interp_pass_asks.note_wait) gl_interp_pass_asks.note_wait(waited);
  }
  diag_line(counter());
}

}  // namespace

int gl_interp_enabled(void) { return s_interp.enabled; }

int interp_takes_present(void) {
  return gl_renderer.ctx && s_interp.enabled && !vr_active(0) && !s_interp.suspended ? 1 : 0;
}

void interp_capture(GLuint framebuffer, int src_x, int src_y, int src_w, int src_h, int smooth, int force_4_3,
                    int vram_x, int vram_y, int changed, int wide) {
  const int path = wide ? kPathWide : kPathVram;
  // The hooks hear only of new pictures, while the presents below also run for duplicates, which
  // still have their share of the interval to fill.
  if (capture(framebuffer, src_x, src_y, src_w, src_h, smooth, force_4_3, path, vram_x, vram_y, changed)) {
    if (gl_interp_pass_asks.note_interval) gl_interp_pass_asks.note_interval();
    // The last argument is the source frame's length in clock ticks: 10,000,000 ticks per second
    // at 50 Hz gives 200,000. The test on source_hz prevents a division by zero.
    if (s_interp.source_hz > 0.0 && gl_interp_pass_asks.gen_on_frame)
      gl_interp_pass_asks.gen_on_frame(vram_x, vram_y, path, s_interp.w, s_interp.h,
                                       double(frequency()) / s_interp.source_hz);
  }
  interp_present_source_interval();
}

GlInterpView gl_interp_view(void) {
  const GlInterpState &s = s_interp;
  GlInterpView v{};
  v.enabled = s.enabled, v.suspended = s.suspended, v.source = s.source;
  v.source_hz = s.source_hz;
  v.valid = s.valid;
  v.hold = s.hold, v.blend_mode = s.blend_mode;
  v.w = s.w, v.h = s.h;
  v.source_path = s.source_path;
  // The rectangle is reported as known only for captures from the VRAM path, although it is stored
  // for wide ones too.
  v.crop_known = s.valid > 0 && s.crop_w > 0 && s.source_path == kPathVram;
  v.crop_x = s.crop_x, v.crop_y = s.crop_y, v.crop_w = s.crop_w, v.crop_h = s.crop_h;
  // Each capture call adds to exactly one of the two counters, so the sum is the number of calls.
  v.vblanks = s.captures + s.duplicates;
  return v;
}

// Points at the live schedule, which reset() clears in place.
FrameInterpolationSchedule *gl_interp_schedule(void) { return &s_interp.schedule; }
uint64_t interp_counter(void) { return counter(); }
uint64_t interp_frequency(void) { return frequency(); }
void interp_present_textures(GLuint lower, GLuint upper, float weight, int blend_mode) {
  present_textures(lower, upper, weight, blend_mode);
}

void interp_reset_state(void) { reset(); }

// The clock is copied, so the caller's struct need not outlive the call; null brings back the host
// clock.
void interp_set_clock(const GlInterpClock *clock) { s_clock = clock ? *clock : kHostClock; }

void interp_release_objects(int context_current) {
  // Without a current context the framebuffer cannot be deleted, so only its name is forgotten.
  // The capture textures belong to gl_renderer.obj and are not deleted here.
  if (context_current && s_interp.fbo) p_glDeleteFramebuffers(1, &s_interp.fbo);
  s_interp.fbo = 0;
  reset();
}

extern "C" {

void gl_renderer_set_interpolation(int enable, double host_hz, double target_hz, double source_hz, int blend) {
  gl_rt_bracket("set_interpolation");
  GlInterpState &s = s_interp;
  // A target of 0 or less means the host rate, and the result is raised to at least the source
  // rate: host 144, target 0 and source 60 give 144, while target 30 and source 60 give 60.
  double target = target_hz > 0.0 ? target_hz : host_hz;
  target = std::max(target, source_hz);
  const int on = enable && rates_ok(source_hz, target) ? 1 : 0;
  s.diag = psx_switch("PSX_GL_INTERP_DIAG") ? 1 : 0;
  const double new_target = on ? target : 0.0, new_source = on ? source_hz : 0.0;
  // Only a change of state or rate drops the captures; a new blend mode alone keeps them.
  if (on != s.enabled || new_source != s.source_hz || new_target != s.target_hz) reset();
  s.host_hz = host_hz;
  s.blend_mode = blend == 1 ? 1 : 0;
  s.hold = blend == 2 ? 1 : 0;
  s.enabled = on;
  s.target_hz = new_target;
  s.source_hz = new_source;
  if (on) {
    const char *mode = blend == 1   ? "change-adaptive blend"
                       : blend == 2 ? "hold, in-between frames from render passes"
                                    : "linear blend";
    psx_log_out(QV_LOG "GL temporal frame blending enabled: %.1f presents/s from %.3f guest frames/s on the render "
                       "thread (%s; no motion vectors)\n",
                target, source_hz, mode);
  } else {
    psx_log_out(QV_LOG "GL temporal frame blending disabled (host %.1f Hz)\n", host_hz);
  }
}

// Takes effect at the next present without dropping captures, and returns whether hold is now on.
int gl_renderer_set_interpolation_blend(int mode) {
  gl_rt_bracket("set_interpolation_blend");
  s_interp.blend_mode = mode == 1 ? 1 : 0;
  s_interp.hold = mode == 2 ? 1 : 0;
  return s_interp.hold;
}

void gl_renderer_set_interpolation_suspended(int suspended) {
  suspended = suspended ? 1 : 0;
  // Off the render thread, while commands are being recorded, the change is queued so that it
  // keeps its place among them. If no payload can be had, it is applied directly below.
  if (gl_rt_running() && !gl_rt_on_render_thread() && !gl_rt_held() && gl_rt_recording()) {
    void *payload = rt_cmd_begin(kOpInterpSuspend, 0, 4);
    if (payload) {
      const uint32_t word = uint32_t(suspended);
      std::memcpy(payload, &word, sizeof word);
      rt_cmd_commit();
      return;
    }
  }
  // Resets on suspending and on resuming, so the first picture after a pause is not blended with
  // one from before it.
  if (suspended != s_interp.suspended) reset();
  s_interp.suspended = suspended;
}

void gl_renderer_set_interpolation_source(int source) {
  gl_rt_bracket("set_interpolation_source");
  const int flip_aware = source == 1 ? 1 : 0;
  // The flip history and phase belong to the old mode, so switching starts afresh.
  if (flip_aware != s_interp.source) reset();
  s_interp.source = flip_aware;
  if (s_interp.enabled && flip_aware)
    psx_log_out(QV_LOG "GL temporal blending follows guest frame flips (flip-aware source)\n");
}

int gl_renderer_interpolation_owns_cadence(int, int view) {
  if (!gl_renderer.ctx || !s_interp.enabled) return 0;
  // The same conditions as interp_takes_present(), but for the caller's view; like there, the VR
  // check can reset the captures.
  return !vr_active(view) && !s_interp.suspended ? 1 : 0;
}

void gl_renderer_interpolation_diag(int *enabled, int *suspended, int *history, double *host_hz, double *target_hz,
                                    uint64_t *swaps) {
  gl_rt_bracket("interpolation_diag");
  // Each output may be null when the caller does not want it. The history value is the count of
  // usable captures, 0 to 2.
  if (enabled) *enabled = s_interp.enabled;
  if (suspended) *suspended = s_interp.suspended;
  if (history) *history = s_interp.valid;
  if (host_hz) *host_hz = s_interp.host_hz;
  if (target_hz) *target_hz = s_interp.target_hz;
  if (swaps) *swaps = s_interp.swaps;
}

void gl_renderer_interpolation_source_diag(int *flip_aware, int *flip_period, uint64_t *captures,
                                           uint64_t *duplicates) {
  gl_rt_bracket("interpolation_source_diag");
  if (flip_aware) *flip_aware = s_interp.source;
  if (flip_period) *flip_period = int(s_interp.flip.interval);
  if (captures) *captures = s_interp.captures;
  if (duplicates) *duplicates = s_interp.duplicates;
}

}  // extern "C"
