// render/opengl/present/gl_swap.cpp — the end of every present: the host's
// on-screen layers drawn over the picture, present shots, the real frame
// kept for frame generation, and the swap itself (through SDL, or handed to
// the present thread); the per-present diagnostic hooks and the swap
// interval.
#include <SDL.h>

#include <algorithm>

#include "diag/telemetry/video_telemetry.h"
#include "render/opengl/draw_state/gl_depth_state.h"
#include "render/opengl/dyn/gl_dyn.h"
#include "render/opengl/gl_host_hooks.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/objects/gl_shader.h"
#include "render/opengl/present/gl_present.h"
#include "render/opengl/render_thread/gl_rt_state.h"
#include "render/opengl/present_thread/gl_present_thread.h"
#include "render/opengl/render_thread/gl_rt_bracket.h"
#include "render/opengl/render_thread/render_thread.h"
#include "render/opengl/wide/gl_wide.h"
#include "state/rewind/psx_rewind.h"

uint64_t s_swaps_total = 0;
uint64_t s_rthf_swap_ns = 0;

extern "C" {
uint64_t g_bdg_applied = 0, g_bdg_prims = 0;
int g_bdg_cur = 0, g_bdg_base = 0, g_bdg_w = 0, g_bdg_off = 0;
uint32_t g_bdg_src_lo = 0xFFFFFFFFu, g_bdg_src_hi = 0;
}

namespace {
constexpr int kOsdBaseLines = 480; // the layers are drawn at whole multiples of a 480-line window
constexpr int kOsdMaxScale = 8;
constexpr int kOsdMarginPx = 8;
constexpr int kRewindMinLines = 8;

struct SwapState {
  GLuint osd_tex;
  int osd_tw, osd_th;
  double fg_swap_ema;   /* seconds, render thread only */
};
SwapState s_swap;

uint64_t now_ns() { return SDL_GetPerformanceCounter() * 1000000000ull / SDL_GetPerformanceFrequency(); }

// An image from a host slot; 0 without the slot or an image.
int host_image(int (*slot)(const uint32_t **, int *, int *), const uint32_t **px, int *w, int *h) {
  *px = nullptr;
  *w = *h = 0;
  return slot && slot(px, w, h) && *px && *w > 0 && *h > 0;
}

// The four overlay images of a present: from the present record the render
// thread executes, else asked of the host now.
struct Overlays {
  const uint32_t *px[kRtOverlays];
  int w[kRtOverlays], h[kRtOverlays];
  float slide;
};
Overlays overlays_now() {
  Overlays o{};
  const GlRtOverlaySet &rec = glrx.rth_ov;
  if (rt_on_render_thread() && rec.active) {
    for (int i = 0; i < kRtOverlays; ++i) {
      o.px[i] = rec.px[i];
      o.w[i] = rec.w[i];
      o.h[i] = rec.h[i];
    }
    o.slide = rec.slide;
    return o;
  }
  const GlHostHooks &h = g_gl_host_hooks;
  host_image(h.osd_image, &o.px[0], &o.w[0], &o.h[0]);
  host_image(h.osd_volume_image, &o.px[1], &o.w[1], &o.h[1]);
  host_image(psx_rewind_overlay_image, &o.px[2], &o.w[2], &o.h[2]);
  host_image(h.menu_overlay_image, &o.px[3], &o.w[3], &o.h[3]);
  o.slide = psx_rewind_slide();
  return o;
}

void draw_layers(int win_w, int win_h) {
  const int k = std::clamp(win_h / kOsdBaseLines, 1, kOsdMaxScale);
  const int m = kOsdMarginPx * k;
  const Overlays o = overlays_now();
  auto shown = [&](int i) { return o.px[i] && o.w[i] > 0 && o.h[i] > 0; };
  if (shown(0)) gl_draw_osd_image(o.px[0], o.w[0], o.h[0], o.w[0] * k, o.h[0] * k, m, m, win_w, win_h);
  if (shown(1)) {
    const int dw = o.w[1] * k, dh = o.h[1] * k;
    int x = win_w - m - dw, y = (win_h - dh) / 2;
    if (x < m) x = m;
    if (y < m) y = m;
    gl_draw_osd_image(o.px[1], o.w[1], o.h[1], dw, dh, x, y, win_w, win_h);
  }
  if (shown(2)) {
    int dh = int(int64_t(o.h[2]) * win_h / kOsdBaseLines);
    if (dh < kRewindMinLines) dh = o.h[2];
    const float slide = std::clamp(o.slide, 0.0f, 1.0f);
    const int y = win_h - int(float(dh) * slide + 0.5f);
    gl_draw_osd_image(o.px[2], o.w[2], o.h[2], win_w, dh, 0, y, win_w, win_h);
  }
  if (shown(3)) gl_draw_osd_image(o.px[3], o.w[3], o.h[3], win_w, win_h, 0, 0, win_w, win_h);
  const GlHostHooks &h = g_gl_host_hooks;
  if (h.hud_draw) h.hud_draw(win_w, win_h);
  if (h.overlay_draw) h.overlay_draw(win_w, win_h);
}
}  // namespace

void gl_draw_osd_image(const uint32_t *pixels, int width, int height, int draw_w, int draw_h, int x, int y,
                       int win_w, int win_h) {
  if (!pixels || width <= 0 || height <= 0 || draw_w <= 0 || draw_h <= 0 || win_w <= 0 || win_h <= 0) return;
  if (!gl_renderer.obj.present_prog) return;
  draw_w = std::min(draw_w, win_w - x);
  draw_h = std::min(draw_h, win_h - y);
  if (draw_w <= 0 || draw_h <= 0) return;
  p_glActiveTexture(GL_TEXTURE0);
  if (!s_swap.osd_tex) {
    glGenTextures(1, &s_swap.osd_tex);
    glBindTexture(GL_TEXTURE_2D, s_swap.osd_tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    s_swap.osd_tw = s_swap.osd_th = 0;
  }
  glBindTexture(GL_TEXTURE_2D, s_swap.osd_tex);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  if (width != s_swap.osd_tw || height != s_swap.osd_th) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    s_swap.osd_tw = width;
    s_swap.osd_th = height;
  } else {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
  }
  p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glViewport(x, win_h - y - draw_h, draw_w, draw_h);
  present_plain_quad();
}

int ov_needs_present(void) {
  if (rt_on_render_thread() && glrx.rth_ov.active) return int(glrx.rth_ov.needs_present);
  return g_gl_host_hooks.osd_needs_present ? g_gl_host_hooks.osd_needs_present() : 0;
}

void present_publish_frame_counters(void) {
  g_bdg_applied = gl_wide.bdg_applied;
  g_bdg_prims = gl_wide.bdg_prims;
  gl_wide.bdg_applied = gl_wide.bdg_prims = 0;
  g_bdg_cur = gl_wide.cur ? 1 : 0;
  g_bdg_base = gl_wide.cur_base;
  g_bdg_w = gl_wide.w;
  g_bdg_off = gl_wide.off;
  // A new presented frame starts with an empty depth buffer (only once a
  // triangle has been depth-tested).
  depth_request_clear(kDepthClearFrame);
}

void gl_perf_present_enter(void) {
  present_publish_frame_counters();
  // The widescreen gate's per-frame match figures for the debug reports. Its
  // counters belong to the emulation thread, so the render thread leaves them.
  if (!gl_rt_on_render_thread() && g_gl_host_hooks.ws_gate_frame_snapshot)
    (void)g_gl_host_hooks.ws_gate_frame_snapshot();
}
// No per-stage GPU timing is collected: the hooks stay where a profiler
// would time the present and the mirror draws, and do nothing.
void gl_perf_present_exit(void) {}
void gl_perf_mirror_begin(void) {}

void gl_swap_with_osd(void) {
  int ww = 0, wh = 0;
  present_window_size(&ww, &wh);
  // The picture just drawn, before the layers, to a VR native screen when
  // one is due (the number is this swap's).
  if (gl_present_asks.stereo_native_swap) gl_present_asks.stereo_native_swap(s_swaps_total + 1, ww, wh);
  if (gl_renderer.obj.present_prog && gl_renderer.ctx && ww > 0 && wh > 0) draw_layers(ww, wh);
  if (!gl_rt_on_render_thread() && g_gl_host_hooks.osd_present_done) g_gl_host_hooks.osd_present_done();
  present_shot_serve(ww, wh);
  // A real frame that cannot be kept is swapped now rather than lost.
  if (gl_present_asks.fg_keep_real_frame && gl_present_asks.fg_keep_real_frame() &&
      gl_present_asks.fg_store_real_frame(ww, wh))
    return;
  gl_swap_now();
}

double gl_fg_swap_ema(void) { return s_swap.fg_swap_ema; }

void gl_swap_now(void) {
  ++s_swaps_total;
  gl_perf_present_exit();
  const uint64_t t0 = SDL_GetPerformanceCounter();
  if (gl_rt_running() && gl_rt_on_render_thread()) {
    const uint64_t start = now_ns();
    gl_present_swap();
    const uint64_t took = now_ns() - start;
    s_rthf_swap_ns += took;
    const double seconds = double(took) / 1e9;
    s_swap.fg_swap_ema = s_swap.fg_swap_ema > 0.0 ? 0.1 * seconds + 0.9 * s_swap.fg_swap_ema : seconds;
  } else {
    gl_present_swap();
  }
  gl_dyn_note_swap(SDL_GetPerformanceCounter() - t0);
}

void gl_present_swap(void) {
  if (gl_present_thread_running()) return gl_present_thread_swap();
  SDL_GL_SwapWindow(gl_renderer.win);  // SDL2 reports no result for a swap
  psx_video_telemetry_present(1);
}

void gl_apply_swap_interval(void) {
  // SDL2 refuses adaptive vsync (a negative interval) on drivers without
  // it, which falls back to plain vsync.
  if (SDL_GL_SetSwapInterval(gl_renderer.swap_interval) != 0 && gl_renderer.swap_interval < 0) {
    SDL_GL_SetSwapInterval(1);
    gl_renderer.swap_interval = 1;
  }
}

void swap_release_objects(int context_current) {
  if (context_current && s_swap.osd_tex) glDeleteTextures(1, &s_swap.osd_tex);
  s_swap.osd_tex = 0;
  s_swap.osd_tw = s_swap.osd_th = 0;
}

extern "C" {

void gl_renderer_set_swap_interval(int interval) {
  gl_rt_bracket("set_swap_interval");
  gl_present_thread_note_interval(interval);
  gl_renderer.swap_interval = interval;
  if (gl_renderer.ctx) gl_apply_swap_interval();
}

int gl_renderer_get_swap_interval(void) {
  gl_rt_bracket("get_swap_interval");
  if (!gl_renderer.ctx) return -2;
  if (gl_present_thread_running()) return gl_renderer.swap_interval;
  // SDL2 answers 0 when it cannot tell; -1 is adaptive vsync.
  return SDL_GL_GetSwapInterval();
}
}
