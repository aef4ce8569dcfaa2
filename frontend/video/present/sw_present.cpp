// frontend/video/present/sw_present.cpp — the software present path.
#include "frontend/video/present/sw_present.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "diag/switches.h"
#include "diag/telemetry/latency_ring.h"
#include "diag/telemetry/video_telemetry.h"
#include "diag/trace/gpu_timeline.h"
#include "frontend/video/display/window_objects.h"
#include "frontend/frontend_state.h"
#include "frontend/netplay_frame/netplay_frame_steps.h"
#include "frontend/session_globals.h"
#include "frontend/video/osd/osd_sdl.h"
#include "frontend/video/pacing/host_time.h"
#include "frontend/video/pacing/present_cadence.h"
#include "frontend/video/present/smooth60.h"
#include "gpu/gpu_backend.h"
#include "gpu/gpu_display24.h"
#include "gpu/gpu_widescreen.h"
#include "frontend/renderer_host/renderer_host.h"
#include "render/framegen/png_writer.h"
#include "diag/log.h"

extern "C" {
// Carries the picture from the CPU pixel buffer through a streaming texture to the SDL window.
// sw_present_frame blends if eligible, uploads, draws the picture and the OSD, then presents and
// times the result. It also remembers the rectangles it used, so that rewind_pause_present can
// draw the same texture again without new pixels. Screenshots go through a one-entry mailbox: a
// request leaves a path, the next software present takes it and reads the output back. The buffer
// and the texture grow on demand and are not shrunk here.
int sdl_texture_width = 0, sdl_texture_height = 0;
uint32_t *sdl_pixel_buf = nullptr;
uint64_t sdl_pixel_buf_capacity = 0;
int g_logical_w = 640;
}

// Set once a blank has been handled, so that sw_present_blank skips repeats;
// s_force_present_after_load lets one more through.
bool s_disabled_frame_presented = false;
bool s_force_present_after_load = false;
// Number of 24-bit scan-outs still to be painted black; depth24_stage_scanout counts it down.
int s_d24_cutover_blank = 0;
int s_d24_prev_mdec = 0;
int s_d24_saw_gap = 0;

bool netplay_scale_locked() {
  return g_session.netplay_sw_gpu_locked || g_session.netplay_gl_present || g_session.netplay_sim_native_scale;
}

namespace {
constexpr uint32_t kOpaqueBlack = 0xFF000000u;
constexpr int kTimelinePresent = 6;

struct SwPresentState {
  PresentRect hold_dst, hold_src;
  int hold_valid = 0;
  // Filter last set on the texture: 1 nearest, 0 linear.
  int scale_nearest = -1;  // unknown until first set
  std::vector<uint32_t> black_pad;
  // Screenshot mailbox (guarded by s_present_shot_mtx).
  bool shot_pending = false;
  char shot_path[512] = {};
  int shot_ok = 0;
  std::atomic<uint32_t> shot_seq{0};
};
SwPresentState s;

int present_scale() { return netplay_scale_locked() ? 1 : std::max(g_settings.video_scale, 1); }

void set_logical_presentation() {
  const int sc = present_scale();
  // Multiplying before dividing keeps precision: 16:9 at scale 1 gives 7680 / 9 = 853, and 4:3
  // gives 640. A zero denominator counts as 1, and a width that is not positive falls back to 640.
  int w = sc * g_settings.video_aspect_num * 480 / std::max(g_settings.video_aspect_den, 1);
  g_logical_w = w > 0 ? w : 640;
  SDL_RenderSetLogicalSize(sdl_renderer, g_logical_w, 480 * sc);
}

SDL_Rect to_sdl(const PresentRect &r) { return SDL_Rect{r.x, r.y, r.w, r.h}; }
}  // namespace

// The buffer may move when it grows, so a pointer taken from sdl_pixel_buf earlier must be read
// again after this call. On failure the old buffer and its capacity stay valid.
bool ensure_sdl_pixel_buf_capacity(uint64_t pixels) {
  if (sdl_pixel_buf_capacity >= pixels && sdl_pixel_buf) return true;
  // Keeps the byte count below from wrapping around in size_t.
  if (pixels > SIZE_MAX / 4) {
    psx_log("quorvalen: failed to allocate %zu present pixels\n", size_t(pixels));
    return false;
  }
  void *p = std::realloc(sdl_pixel_buf, size_t(pixels) * 4);
  if (!p) {
    psx_log("quorvalen: failed to allocate %zu present pixels\n", size_t(pixels));
    return false;
  }
  sdl_pixel_buf = static_cast<uint32_t *>(p);
  sdl_pixel_buf_capacity = pixels;
  return true;
}

int ensure_sdl_present_texture(int w, int h) {
  if (!sdl_renderer) return -1;
  if (sdl_texture && sdl_texture_width >= w && sdl_texture_height >= h) return 0;
  // Each side grows on its own, so alternating sizes settle on one texture: 640 x 576 asked for
  // 1280 x 480 becomes 1280 x 576.
  const int nw = std::max(w, sdl_texture_width), nh = std::max(h, sdl_texture_height);
  SDL_Texture *t = SDL_CreateTexture(sdl_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, nw, nh);
  if (!t) {
    psx_log("quorvalen: SDL_CreateTexture %dx%d failed: %s\n", w, h, SDL_GetError());
    return -1;
  }
  // The filter belongs to the texture, so a new one needs it set, and the cached value must follow
  // or sw_present_frame would skip a needed change.
  SDL_SetTextureScaleMode(t, g_settings.video_aa ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  s.scale_nearest = g_settings.video_aa ? 0 : 1;
  // The old texture goes only after the new one exists, so a failed creation leaves the present
  // usable. Its picture is not copied over; the caller has to upload again.
  if (sdl_texture) SDL_DestroyTexture(sdl_texture);
  sdl_texture = t;
  sdl_texture_width = nw;
  sdl_texture_height = nh;
  return 0;
}

// Creates whichever of renderer, texture and pixel buffer is absent, so it can be called
// repeatedly. Returns 0 when all three exist and -1 on failure, keeping what was already made.
int ensure_sw_sdl_present() {
  if (!sdl_window) return -1;
  if (!sdl_renderer) {
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
    sdl_renderer = SDL_CreateRenderer(sdl_window, -1, 0);
    const bool first = sdl_renderer != nullptr;
    if (!sdl_renderer) sdl_renderer = SDL_CreateRenderer(sdl_window, -1, 0);
    if (!sdl_renderer) {
      psx_log("quorvalen: netplay SW present: SDL_CreateRenderer failed: %s\n", SDL_GetError());
      return -1;
    }
    if (first && present_effective_swap_interval() != 0) SDL_RenderSetVSync(sdl_renderer, 1);
    set_logical_presentation();
  }
  const int sc = present_scale();
  if (!sdl_texture && ensure_sdl_present_texture(640 * sc, 576 * sc) != 0) {
    psx_log("quorvalen: netplay SW present: SDL_CreateTexture failed: %s\n", SDL_GetError());
    return -1;
  }
  if (!sdl_pixel_buf) {
    // The buffer's scale is capped at 4 while the texture above uses the full scale. At scale 2
    // this asks for 640 x 576 x 4 = 1474560 pixels.
    const uint64_t cs = uint64_t(std::min(sc, 4));
    if (!ensure_sdl_pixel_buf_capacity(640ull * 576ull * cs * cs)) {
      psx_log("quorvalen: netplay SW present: staging alloc failed\n");
      return -1;
    }
  }
  return 0;
}

void depth24_stage_scanout(const GpuDisplayInfo *info, uint32_t *buf, uint32_t width) {
  if (!info || !buf || width == 0) return;
  if (!gpu_depth24_stage_scanout(info, buf, int(width), g_settings.video_depth24_trailing_margin)) return;
  // Blanking happens after staging and overwrites the picture just written. Pictures narrower than
  // 8 pixels, and calls where staging returned zero, do not use up the count.
  if (width >= 8 && s_d24_cutover_blank > 0) {
    --s_d24_cutover_blank;
    std::fill(buf, buf + size_t(width) * size_t(std::max(info->frame_height, 0)), kOpaqueBlack);
  }
}

PresentRingRecord *present_ring_commit(uint8_t path, uint16_t source_w, uint16_t source_h, uint16_t presented_w) {
  GpuWsDebug dbg;
  gpu_ws_get_debug(&dbg);
  PresentRingWs ws;
  ws.frame = dbg.frame;
  ws.last_tagged_frame = dbg.last_tag_stamp;
  ws.native_wide_extra = dbg.native_wide_extra;
  ws.game_mode = dbg.gameplay;
  ws.native_43 = dbg.native_43;
  ws.gte_vertices = dbg.gte_prev_verts;
  ws.overhead_prims = dbg.prev_overhang;
  ws.backdrop_veto = dbg.backdrop_veto;
  return present_ring_commit_with(path, source_w, source_h, presented_w, ws);
}

// Has to run after drawing and before SDL_RenderPresent, because the back buffer's contents are
// undefined after a present. Taking the request clears it, so a failure is not retried; once
// taken, every outcome ends in present_shot_done.
void software_present_capture(SDL_Renderer *renderer) {
  char path[512];
  if (!present_shot_take(path, int(sizeof path))) return;
  bool ok = false;
  int w = 0, h = 0;
  if (renderer && SDL_GetRendererOutputSize(renderer, &w, &h) == 0 && w > 0 && h > 0) {
    std::vector<uint32_t> argb(size_t(w) * size_t(h));
    // SDL2 reads only the viewport, which the logical size letterboxes: read
    // the whole output, bars included, then put the logical size back.
    int lw = 0, lh = 0;
    SDL_RenderGetLogicalSize(renderer, &lw, &lh);
    SDL_RenderSetLogicalSize(renderer, 0, 0);
    SDL_RenderSetViewport(renderer, nullptr);
    const int read = SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, argb.data(), w * 4);
    if (lw > 0 && lh > 0) SDL_RenderSetLogicalSize(renderer, lw, lh);
    if (read == 0) {
      std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
      for (size_t i = 0; i < argb.size(); ++i) {
        // Unpacks ARGB to bytes in R, G, B order: 0xFF123456 becomes 0x12, 0x34, 0x56.
        rgb[i * 3] = uint8_t(argb[i] >> 16);
        rgb[i * 3 + 1] = uint8_t(argb[i] >> 8);
        rgb[i * 3 + 2] = uint8_t(argb[i]);
      }
      ok = png_write_rgb(path, rgb.data(), w, h);
    }
  }
  present_shot_done(ok ? 1 : 0);
}

void software_present_with_telemetry(SDL_Renderer *renderer) {
  if (!renderer) return;
  software_present_capture(renderer);
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(renderer, &ow, &oh);
  psx_video_telemetry_compose(1, gr_scale(), 0, 0, ow, oh, 0, 0);
  SDL_RenderPresent(renderer);  // SDL2 reports no result for a present
  psx_video_telemetry_present(1);
}

// Expects w x h pixels packed at the start of sdl_pixel_buf, with no gap between rows. The blend
// changes that buffer in place, so it must come before the upload.
void sw_present_frame(int w, int h, bool pillar, int lines, bool depth24, bool canonical, int scan_scale) {
  if (!sdl_pixel_buf || w <= 0 || h <= 0) return;
  // PSX_FRAME_BLEND is read once; the switches keep the answer.
  const bool blend_on = psx_switch_rule("PSX_FRAME_BLEND", PSX_SWITCH_ONLY_ONE) != 0;
  if (frame_blend_eligible(blend_on, gr_backend() == GPU_BACKEND_SOFTWARE, canonical, scan_scale,
                           g_frontend.smooth_60fps != 0, int64_t(w) * h))
    frame_blend_apply(sdl_pixel_buf, w * h);
  if ((!sdl_renderer || !sdl_texture) && ensure_sw_sdl_present() != 0) return;
  if (ensure_sdl_present_texture(std::max(1, w), std::max(1, h)) != 0) return;
  // The texture may be larger than the picture, so both the upload and the copy are limited to its
  // top left w x h.
  const SDL_Rect src{0, 0, w, h};
  SDL_UpdateTexture(sdl_texture, &src, sdl_pixel_buf, w * 4);
  GpuDisplayInfo info;
  gpu_get_display_info(&info);
  // Packs the display origin with y in the high half: x = 320, y = 16 gives 0x00100140.
  gpu_timeline_note(kTimelinePresent, 3, int32_t(uint32_t(info.y) << 16 | uint32_t(info.x & 0xFFFF)));
  const int sc = present_scale();
  if (sw_present_needs_pad_row(w, h, sc)) {
    // The row is black throughout, so one made for a wider picture also serves narrower ones.
    if (int(s.black_pad.size()) < w) s.black_pad.assign(size_t(w), kOpaqueBlack);
    const SDL_Rect pad{0, h, w, 1};
    SDL_UpdateTexture(sdl_texture, &pad, s.black_pad.data(), w * 4);
  }
  const PresentRect dst = sw_present_dest_rect(g_logical_w, sc, pillar, lines);
  // 24-bit pictures are drawn with nearest filtering whatever video_aa says.
  const int nearest = depth24 ? 1 : (g_settings.video_aa ? 0 : 1);
  if (nearest != s.scale_nearest) {
    SDL_SetTextureScaleMode(sdl_texture, nearest ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    s.scale_nearest = nearest;
  }
  SDL_SetRenderDrawColor(sdl_renderer, 0, 0, 0, 255);
  SDL_RenderClear(sdl_renderer);
  const SDL_Rect d = to_sdl(dst);
  SDL_RenderCopy(sdl_renderer, sdl_texture, &src, &d);
  host_osd_draw_sdl(sdl_renderer);
  // Only the rectangles are saved; the pixels stay in sdl_texture until the next upload.
  s.hold_src = PresentRect{0, 0, w, h};
  s.hold_dst = dst;
  s.hold_valid = 1;
  latency_ring_mark(2);
  const uint64_t t0 = host_perf_counter();
  software_present_with_telemetry(sdl_renderer);
  const uint64_t t1 = host_perf_counter();
  latency_ring_mark(3);
  netplay_glue().note_present();
  const double ms = double(t1 - t0) * 1000.0 / double(host_perf_frequency());
  // The flag is set only if SDL accepts the change, so after a refusal the next slow present tries
  // again.
  if (slow_present_note(g_present_slow_count, g_present_vsync_disabled, ms) &&
      SDL_RenderSetVSync(sdl_renderer, 0) == 0)
    g_present_vsync_disabled = 1;
}

// Smoothing is forgotten and a ring record written on every call, even when nothing is presented,
// so a later picture is not mixed with one from before the blank. The held rectangles are left
// alone.
void sw_present_blank(uint16_t display_w, uint16_t display_h) {
  smooth_60_present(nullptr, 0, 0, false);
  present_ring_commit(0, display_w, display_h, 0);
  // The screen is already black, so repeats stop here unless a load asked for one more present.
  if (s_disabled_frame_presented && !s_force_present_after_load) return;
  s_disabled_frame_presented = true;
  s_force_present_after_load = false;
  if (g_session.gl_active) {
    gl_host().present_blank();
    return;
  }
  if (g_session.vk_active) {
    vk_host().present_blank();
    return;
  }
  if ((!sdl_renderer || !sdl_texture || !sdl_pixel_buf) && ensure_sw_sdl_present() != 0) return;
  SDL_SetRenderDrawColor(sdl_renderer, 0, 0, 0, 255);
  SDL_RenderClear(sdl_renderer);
  host_osd_draw_sdl(sdl_renderer);
  software_present_with_telemetry(sdl_renderer);
}

bool sw_present_holds_frame() { return s.hold_valid != 0; }

// Draws the whole frame anew, since a present does not preserve the back buffer. Without a held
// picture it shows the OSD on black.
void rewind_pause_present() {
  if (!sdl_renderer) return;
  SDL_SetRenderDrawColor(sdl_renderer, 0, 0, 0, 255);
  SDL_RenderClear(sdl_renderer);
  if (s.hold_valid && sdl_texture) {
    const SDL_Rect src = to_sdl(s.hold_src), dst = to_sdl(s.hold_dst);
    SDL_RenderCopy(sdl_renderer, sdl_texture, &src, &dst);
  }
  host_osd_draw_sdl(sdl_renderer);
  software_present_with_telemetry(sdl_renderer);
}

// Returning 1 means the request is queued, not that a file exists. A second request before the
// first is taken replaces its path.
extern "C" int present_shot_request(const char *path) {
  if (!path || !path[0] || g_frontend.headless || g_session.vk_active) return 0;
  std::lock_guard<std::mutex> g(s_present_shot_mtx);
  std::snprintf(s.shot_path, sizeof s.shot_path, "%s", path);  // cut to 511 characters
  s.shot_pending = true;
  return 1;
}

extern "C" int psx_video_telemetry_capture(const char *path) {
  // An overlong path is refused here, where present_shot_request would cut it: 511 characters
  // pass, 512 do not. A null path goes on and is refused there.
  if (path && std::strlen(path) >= sizeof s.shot_path) return 0;
  return present_shot_request(path);
}
uint32_t present_shot_seq() { return s.shot_seq.load(); }
int present_shot_ok() { return s.shot_ok; }

extern "C" int present_shot_take(char *path, int capacity) {
  if (!path || capacity <= 0) return 0;
  std::lock_guard<std::mutex> g(s_present_shot_mtx);
  if (!s.shot_pending) return 0;
  std::snprintf(path, size_t(capacity), "%s", s.shot_path);
  s.shot_pending = false;
  return 1;
}

extern "C" void present_shot_done(int ok) {
  // The result is written before the counter moves, so a caller that waits for a new
  // present_shot_seq then finds it in present_shot_ok. Failures advance the counter too.
  s.shot_ok = ok ? 1 : 0;
  s.shot_seq.fetch_add(1);
}

// Forgets per-session picture state but keeps the renderer, texture, pixel buffer and any queued
// screenshot. Clearing hold_valid stops a rewind pause from showing the previous session's
// picture.
void sw_present_session_reset() {
  s_disabled_frame_presented = false;
  s_force_present_after_load = false;
  s.hold_valid = 0;
  s_d24_prev_mdec = 0;
  s_d24_saw_gap = 0;
  s_d24_cutover_blank = 0;
  gpu_vblank_clear_deferred_present();
  smooth_60_reset(g_smooth_60_state);
}
