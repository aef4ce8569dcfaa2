// render/opengl/stereo/gl_stereo_present.cpp — presenting the current stereo
// pair in place of the normal picture: when the presenter may (with the guest
// clock of the present being drawn), and the drawing (both eyes side by side in
// the largest centred rectangle of twice the display aspect, or what the VR
// desktop mirror selects).
#include <algorithm>

#include "render/framegen/render_pass/stereo_pair.h"
#include "render/framegen/vr/vr_bridge.h"
#include "render/opengl/coherence/gl_pass_guard.h"
#include "render/opengl/gl_host_hooks.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/present/gl_present.h"
#include "render/opengl/render_thread/gl_rt_bracket.h"
#include "render/opengl/render_thread/gl_rt_state.h"
#include "render/opengl/stereo/gl_stereo_internal.h"

namespace {

constexpr int kMirrorLeft = 1, kMirrorBoth = 2, kMirrorRight = 3;

struct Rect {
  int x, y, w, h;
};

// The largest rectangle of aspect num : den centred in the window.
Rect fit(int win_w, int win_h, int64_t num, int64_t den) {
  if (win_w < 1 || win_h < 1 || num < 1 || den < 1) return {0, 0, 0, 0};
  int w = win_w, h = int(int64_t(win_w) * den / num);
  if (h > win_h) {
    h = win_h;
    w = int(int64_t(win_h) * num / den);
  }
  return {(win_w - w) / 2, (win_h - h) / 2, w, h};
}

void draw_eye(const StereoPairSlot &pair, int eye, const Rect &r) {
  const int tw = pair.eye_width[eye], th = pair.eye_height[eye];
  present_target_quad(pair.eye_texture[eye], float(tw), float(th), 0, 0, tw, th, 1, r.x, r.y, r.w, r.h, 0, 0, 1);
}

}  // namespace

extern "C" {

int gl_stereo_present_wanted(int display_w, int display_h, uint64_t now_cycle, uint64_t frame_cycles) {
  const StereoPairSlot *pair = gl_stereo_current_pair();
  if (!pair || gl_stereo.mode != 1 || gl_pass.active) return 0;
  if (!render_pass_stereo_pair_fresh(pair->guest_cycle, now_cycle, frame_cycles)) return 0;
  const int scale = gl_renderer.hr_scale > 0 ? gl_renderer.hr_scale : 1;
  if (display_w != pair->src_w || display_h != pair->src_h || pair->eye_width[0] != scale * display_w) return 0;
  return gl_renderer_stereo_unavailable() == 0 ? 1 : 0;
}

void gl_stereo_pair_rect(int win_w, int win_h, int aspect_num, int aspect_den, int *x, int *y, int *w, int *h) {
  const Rect r = fit(win_w, win_h, int64_t(aspect_num) * 2, aspect_den);
  *x = r.x, *y = r.y, *w = r.w, *h = r.h;
}

int gl_stereo_present(int display_w, int display_h, uint64_t now_cycle, uint64_t frame_cycles) {
  if (!gl_stereo_present_wanted(display_w, display_h, now_cycle, frame_cycles)) {
    // The pair stands for too old a moment: the normal picture goes out.
    const StereoPairSlot *held = gl_stereo_current_pair();
    if (held && gl_stereo.mode == 1 && !render_pass_stereo_pair_fresh(held->guest_cycle, now_cycle, frame_cycles))
      ++gl_stereo.stale_frames;
    return 0;
  }
  const StereoPairSlot &pair = *gl_stereo_current_pair();
  gl_perf_present_enter();
  int ww = 0, wh = 0;
  present_window_size(&ww, &wh);
  present_begin_window(ww, wh, 1);
  const int num = std::max(1, gl_present_state.aspect_num), den = std::max(1, gl_present_state.aspect_den);
  const int mirror = xr_mirror_active() ? xr_mirror_mode() : 0;
  Rect drawn{};
  if (mirror == kMirrorLeft || mirror == kMirrorRight) {
    drawn = fit(ww, wh, pair.eye_width[0], pair.eye_height[0]);
    draw_eye(pair, mirror == kMirrorRight ? 1 : 0, drawn);
  } else {
    gl_stereo_pair_rect(ww, wh, num, den, &drawn.x, &drawn.y, &drawn.w, &drawn.h);
    const Rect left = {drawn.x, drawn.y, drawn.w / 2, drawn.h};
    draw_eye(pair, 0, left);
    draw_eye(pair, 1, {drawn.x + left.w, drawn.y, drawn.w - left.w, drawn.h});
  }
  pres_record(kPresStereo, pair.src_x, pair.src_y, pair.src_w, pair.src_h, drawn.x, drawn.y, drawn.w, drawn.h);
  // The presenter's own end: the on-screen layers over the pair, present
  // shots, the held frame, then the swap.
  present_finish(-1, 0);
  gl_stereo_note_present();
  return 1;
}

int gl_stereo_present_displayed(int display_w, int display_h) {
  if (!gl_stereo.valid || gl_stereo.mode != 1) return 0;  // the common case, before the clock is asked
  uint64_t now_cycle = 0, frame_cycles = 0;
  const GlRtOverlaySet &rec = glrx.rth_ov;
  if (gl_rt_on_render_thread() && rec.active) {
    if (!rec.clock_valid) return 0;
    now_cycle = rec.guest_cycle;
    frame_cycles = rec.frame_cycles;
  } else if (!g_gl_host_hooks.guest_clock || !g_gl_host_hooks.guest_clock(&now_cycle, &frame_cycles)) {
    return 0;
  }
  return gl_stereo_present(display_w, display_h, now_cycle, frame_cycles);
}

}  // extern "C"
