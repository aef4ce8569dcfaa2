// render/opengl/rt_backend/gl_rt_lifecycle.cpp — the render thread of the
// OpenGL renderer switched on and off, the context handed between the two
// threads at frame boundaries, the VRAM copies each works on, the backend table
// the GPU's dispatcher gets, the ring's callback, and the statistics text.
//
// While the render thread runs it works on a private copy of CPU VRAM and
// the emulation thread keeps the GPU's own array. The context passes to the
// emulation thread whenever that needs an answer at once (the acquire
// bracket) and goes back at the next frame boundary at which the renderer
// is eligible, when the private copy is refreshed from the GPU's array. The
// copies are made only while the render thread is parked or stopped.
//
// The GPU's array also takes over the rows the render thread wrote (CPU
// transfers and single words) whenever the context comes back to the
// emulation thread: without that, under GPU authority the emulation would
// never see the words it transferred while the render thread ran, since
// read-backs cover only what the surfaces drew.
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "gpu/gpu_backend.h"
#include "gpu/gpu_display24.h"
#include "gpu/sw/sw_raster.h"
#include "render/framegen/vr/vr_bridge.h"
#include "render/opengl/batches/gl_batch.h"
#include "render/opengl/coherence/gl_coherence.h"
#include "render/opengl/coherence/gl_pass_guard.h"
#include "render/opengl/fg/gl_fg.h"
#include "render/opengl/fg/gl_interp.h"
#include "render/opengl/gl_backend.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/present_thread/gl_present_thread.h"
#include "render/opengl/render_thread/gl_rt_bracket.h"
#include "render/opengl/rt_backend/gl_rt.h"
#include "render/opengl/rt_exec/gl_rt_cost.h"
#include "render/opengl/rt_exec/gl_rt_exec.h"
#include "render/opengl/vram/gl_vram_ops.h"
#include "state/netplay/psx_netplay.h"
#include "textures/gpu_hd_textures.h"

namespace {
constexpr uint64_t kRingBytes = 33554432;  // a full-VRAM upload fits with room to spare
constexpr int kFramesAheadMax = 8;
constexpr size_t kVramWords = 1024 * 512;
constexpr int kJsonAcquires = 16;

int clamp_frames(int frames) { return frames < 1 ? 1 : (frames > kFramesAheadMax ? kFramesAheadMax : frames); }

// Appends to a JSON buffer with snprintf semantics; false once the text
// written so far is empty or reaches the buffer's end.
struct JsonOut {
  char *buf;
  uint64_t size;
  int len = 0;
  template <typename... Args>
  bool put(const char *fmt, Args... args) {
    if (len < 0 || uint64_t(len) >= size) return false;
    const int n = std::snprintf(buf + len, size_t(size - uint64_t(len)), fmt, args...);
    if (n < 0) return false;
    len += n;
    return len > 0 && uint64_t(len) < size;
  }
};

double ms(uint64_t ns) { return double(ns) / 1e6; }
}  // namespace

// The texture packs read the copy the drawing thread works on. Only the
// pointer moves: both copies hold the same words at every hand-over, so the
// uploads tracked so far stay matched (a reset here would forget them at
// every acquisition, and no replacement would ever be found).
void rth_use_vram(uint16_t *arr) {
  gl_draw.vram = arr;
  sw_renderer_rebind_vram(arr);
  gpu_hd_textures_bind_vram(arr);
}

void rth_publish_private_rows(void) {
  uint16_t *pub = glrt.rth_vram_pub, *priv = glrt.rth_vram_priv;
  GlDirtyRect &rows = glrx.cpu_written;
  if (pub && priv && pub != priv) {
    if (gl_coherence.hd_native_authority)
      std::memcpy(pub, priv, kVramWords * 2);
    else if (rows.valid)
      std::memcpy(pub + size_t(rows.y1) * 1024, priv + size_t(rows.y1) * 1024,
                  size_t(rows.y2 - rows.y1 + 1) * 1024 * 2);
  }
  dirty_empty(rows);
}

int gl_rth_eligible(void) {
  return gl_renderer.raster_ok && gl_renderer.ctx && !gl_coherence.cpu_auth_dual && !gl_coherence.depth24_skip_up &&
         !(gl_coherence.hd_native_authority && glrt.rth_a0_open) && !gpu_display_is_depth24() && !gl_interp_enabled() &&
         !gl_pass.active && !psx_netplay_active() && !psx_openxr_session_active(0, 0) &&
         gr_backend() == GPU_BACKEND_OPENGL;
}

int gl_rth_ctx(void *, int on) {
  SDL_Window *win = gl_renderer.win;
  if (on) return SDL_GL_MakeCurrent(win, static_cast<SDL_GLContext>(gl_renderer.ctx)) == 0;
  const int render_thread = rt_on_render_thread();
  if (render_thread && glfg.on) fg_context_leaving();
  glFlush();
  SDL_GL_MakeCurrent(win, nullptr);
  if (render_thread) rthf_taint();
  return 1;
}

// The ring's callback: every record to frame generation's capture while it
// is on, else present records to their handling and the rest to the
// executor's dispatcher (direct calls: this runs per record).
void gl_rth_exec(void *, const RenderCommandHeader *header, const void *payload) {
  const int flags = uint16_t(header->flags);
  glrx.rthx_prim = flags & 1;
  glrx.rthx_tagged = (flags >> 1) & 1;
  glrx.rthx_backdrop = (flags >> 2) & 3;
  const int op = header->opcode;
  if (op == kOpFrameMark) {
    rthf_close();
  } else {
    const int fg_on = glfg.on;
    rthf_open_if_wanted(fg_on);
    if (!(fg_on && fg_capture_step(op, flags, payload, header->payload_size))) {
      if (op != kOpPresentVramRec && op != kOpPresentWideRec)
        rth_execute(op, payload, header->payload_size);
      else if (fg_on)
        fg_plan_present(op, payload);
      else if (!rth_present_stale())
        rth_present_payload(op, payload);
    }
  }
  glrx.rthx_prim = 0;
}

// ---- what the renderer's other modules ask (render_thread/gl_rt_bracket.h) ----
void rth_fill_bracket_table(void) {
  gl_rt_shared.ops = GlRtBracketTable{rth_bracket, rth_bracket_keep_public, rth_record_mode, rth_record_present};
}
void gl_render_thread_shutdown(void) {
  gl_renderer_render_thread_stop();
  // The measurement's queries go with the context.
  rthf_forget();
}

extern "C" {

const GpuRenderBackend *gl_backend_get(void) { return gl_rt_shared.running ? &GL_RT_BACKEND : &GL_BACKEND; }

int gl_renderer_render_thread_active(void) { return gl_rt_shared.running; }

int gl_renderer_render_thread_start(int frames_in_flight) {
  if (gl_rt_shared.running) return 1;
  if (!gl_renderer.ctx || !gl_renderer.raster_ok || !gl_draw.vram || !gl_rth_eligible()) return 0;
  uint16_t *priv = new (std::nothrow) uint16_t[kVramWords];
  if (!priv) return 0;
  SDL_SetHint("SDL_MAC_OPENGL_ASYNC_DISPATCH", "1");
  gl_flush_batches(kSiteRenderThreadStart);
  gl_flush_uploads_if_queued();
  std::memcpy(priv, gl_draw.vram, kVramWords * 2);
  rth_load_mirrors(1);
  glrt.rth_vram_pub = gl_draw.vram;
  glrt.rth_vram_priv = priv;
  rth_use_vram(priv);
  rth_fill_bracket_table();
  gl_rt_shared.running = 1;
  glrt.rth_presents = 0;
  glrx.rth_presents_stale = 0;
  glrx.skipped_last = 0;
  glrx.rths_flat_bd = glrx.rths_vp_w = glrx.rths_bg_full = 0;
  dirty_empty(glrx.cpu_written);
  fg_render_thread_start();
  const bool present_started = gl_present_thread_wanted() && !gl_present_thread_running() && gl_renderer.win && gl_renderer.ctx &&
                               gl_present_thread_begin();
  RenderThreadConfig config{};
  config.ring_bytes = kRingBytes;
  config.frames_ahead = clamp_frames(frames_in_flight);
  config.exec = gl_rth_exec;
  config.ctx = gl_rth_ctx;
  config.user = nullptr;
  config.tick = fg_tick;
  if (rt_start(&config)) {
    gr_refresh_backend();
    return 1;
  }
  if (present_started) pt_end();
  gl_rt_shared.running = 0;
  rth_use_vram(glrt.rth_vram_pub);
  glrt.rth_vram_priv = nullptr;
  delete[] priv;
  return 0;
}

void gl_renderer_render_thread_stop(void) {
  if (!gl_rt_shared.running) return;
  const int held = rt_held();
  rt_stop();
  fg_release_capture();
  if (gl_present_thread_running()) pt_end();
  if (!held) rth_publish_private_rows();
  gl_rt_shared.running = 0;
  rth_use_vram(glrt.rth_vram_pub);
  delete[] glrt.rth_vram_priv;
  glrt.rth_vram_priv = nullptr;
  gr_refresh_backend();
}

void gl_renderer_render_thread_frame_boundary(void) {
  if (!gl_rt_shared.running) return;
  fg_frame_boundary();
  if (rt_held() && gl_rth_eligible()) {
    std::memcpy(glrt.rth_vram_priv, glrt.rth_vram_pub, kVramWords * 2);
    dirty_empty(glrx.cpu_written);
    rth_use_vram(glrt.rth_vram_priv);
    rth_load_mirrors(0);
    rt_release();
  }
  if (!rt_held() && !gl_rth_eligible()) rth_bracket("ineligible");
  if (!rt_held() && (gl_rthf_wanted() || glfg.on)) {
    const uint32_t mark = 0;
    rth_record_words(kOpFrameMark, 0, &mark, 1);
  }
  rt_frame_end();
}

void gl_renderer_render_thread_sync(const char *reason) { rth_bracket(reason); }

int gl_renderer_render_thread_json(char *buffer, uint64_t size) {
  if (!buffer || size == 0) return 0;
  RenderThreadStats st{};
  rt_get_stats(&st);
  JsonOut j{buffer, size};
  typedef unsigned long long ull;
  if (!j.put("\"active\":%d,\"held\":%d,\"max_frames\":%d,\"records\":%llu,\"bytes\":%llu,\"frames_produced\":%llu,"
             "\"frames_consumed\":%llu,\"presents\":%llu,\"presents_stale\":%llu,\"acquires\":%llu,\"releases\":%llu,"
             "\"oversize\":%llu,\"backpressure_waits\":%llu,\"backpressure_ms\":%.3f,\"ring_full_waits\":%llu,"
             "\"ring_full_ms\":%.3f,\"acquire_ms\":%.3f,\"render_busy_ms\":%.3f,\"render_idle_ms\":%.3f,"
             "\"ring_high_water\":%llu,\"recent_acquires\":[",
             gl_rt_shared.running, st.held, st.frames_limit, ull(st.records_committed), ull(st.bytes_committed),
             ull(st.frames_produced), ull(st.frames_consumed), ull(glrt.rth_presents), ull(glrx.rth_presents_stale),
             ull(st.acquisitions), ull(st.releases), ull(st.oversize_refusals), ull(st.frame_limit_waits),
             ms(st.frame_limit_wait_ns), ull(st.ring_full_waits), ms(st.ring_full_wait_ns), ms(st.acquire_wait_ns),
             ms(st.busy_ns), ms(st.idle_ns), ull(st.ring_high_water)))
    return j.len;
  RenderAcquireEvent events[kJsonAcquires];
  const int n = rt_acquire_events(events, kJsonAcquires);
  for (int i = 0; i < n; ++i)
    if (!j.put("%s{\"frame\":%llu,\"wait_us\":%.1f,\"reason\":\"%s\"}", i == 0 ? "" : ",", ull(events[i].frame),
               double(events[i].wait_ns) / 1e3, events[i].reason))
      return j.len;
  if (!j.put("],")) return j.len;
  if (uint64_t(j.len) < size) {
    const int n2 = gl_renderer_present_thread_json(buffer + j.len, size - uint64_t(j.len));
    if (n2 > 0) j.len += n2;
  }
  return j.len;
}
}
