// render/opengl/present/gl_present_ring.cpp — the last step of every present
// before its swap: the post-effect chain over the drawn picture, the
// presentation telemetry and one entry in the ring of the last 4,096
// presents (with probed pixels under PSX_GL_PRESENT_PROBE); and the
// renderer's scale report.
#include <SDL.h>

#include <algorithm>

#include "diag/switches.h"
#include "diag/telemetry/video_telemetry.h"
#include "diag/trace/seq_ring.h"
#include "render/opengl/gl_host_hooks.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/hiw/gl_hiw.h"
#include "render/opengl/objects/gl_scale.h"
#include "render/opengl/post/gl_post.h"
#include "render/opengl/present/gl_present.h"
#include "render/opengl/render_thread/gl_rt_bracket.h"
#include "render/opengl/render_thread/gl_rt_state.h"

namespace {
// Each present passes through pres_record once its picture is in the window. That call reports
// sizes to telemetry, lets the post effects draw over the picture, then pushes a ring entry and,
// when asked, probes pixels into it, so a probe sees the effects' result. The query functions
// below bracket the render thread before they read, because pres_record may run there and writes
// the same ring.
constexpr uint64_t kPresRingEntries = 4096;
constexpr int kTelemetryOpenGl = 2;

qv::diag::SeqRing<GlPresEntry, kPresRingEntries> s_pres;

// Coordinates saturate rather than wrap: 40000 is stored as 32767, not -25536.
int16_t i16(int v) { return int16_t(std::clamp(v, -32768, 32767)); }

// The host frame counter at the present: the one its record carries when
// the render thread draws it, else the host's now.
uint32_t present_host_frame() {
  if (gl_rt_on_render_thread() && glrx.rth_ov.active) return glrx.rth_ov.host_frame;
  // Without a host hook the entry carries frame 0.
  return g_gl_host_hooks.host_frame ? g_gl_host_hooks.host_frame() : 0;
}

// One RGB pixel of the bound read framebuffer.
void read_pixel(int x, int y, uint8_t rgb[3]) {
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
}

// Reading the error flag also clears it, and the error may stem from a GL call well before this
// present. An empty destination keeps only that error. Past that check, framebuffer 0 is left as
// the read binding.
void probe(GlPresEntry &e, int kind, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh) {
  e.gl_error = uint16_t(glGetError());
  if (dw <= 0 || dh <= 0) return;
  uint8_t rgb[3] = {0, 0, 0};
  // Framebuffer 0 is the back buffer, or the present thread's slot through
  // the redirect.
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  read_pixel(dx + dw / 2, dy + dh / 2, rgb);
  e.win_r = rgb[0];
  e.win_g = rgb[1];
  e.win_b = rgb[2];
  if (kind != kPresVram || sw <= 0 || sh <= 0 || !gl_renderer.obj.hr_fbo) return;
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, gl_renderer.obj.hr_fbo);
  // Source coordinates are VRAM pixels and must be scaled to the surface: a 320 x 240 source at
  // 0,0 with scale 4 is read at 640,480.
  read_pixel((sx + sw / 2) * gl_renderer.hr_scale, (sy + sh / 2) * gl_renderer.hr_scale, rgb);
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  e.src_r = rgb[0];
  e.src_g = rgb[1];
  e.src_b = rgb[2];
  e.src_valid = 1;
}
}  // namespace

void pres_record(int kind, int src_x, int src_y, int src_w, int src_h, int dst_x, int dst_y, int dst_w,
                 int dst_h) {
  int ww = 0, wh = 0;
  present_window_size(&ww, &wh);
  psx_video_telemetry_compose(kTelemetryOpenGl, gl_renderer.out_scale, src_w, src_h, ww, wh, dst_w, dst_h);
  // CPU images and blank frames get no post effects. An interpolated present runs them with fresh
  // at 0.
  if ((kind == kPresVram || kind == kPresWide || kind == kPresInterp) && postfx_any_on())
    postfx_present(kind != kPresInterp, 1, dst_x, dst_y, dst_w, dst_h);
  GlPresEntry &e = s_pres.push();
  // A pushed slot may still hold an older present, so it is cleared; otherwise stale probe colours
  // and src_valid would survive when no probe runs.
  e = GlPresEntry{};
  e.frame = present_host_frame();
  e.time = SDL_GetTicks();
  e.kind = uint8_t(kind);
  e.src_x = i16(src_x);
  e.src_y = i16(src_y);
  e.src_w = i16(src_w);
  e.src_h = i16(src_h);
  e.dst_x = i16(dst_x);
  e.dst_y = i16(dst_y);
  e.dst_w = i16(dst_w);
  e.dst_h = i16(dst_h);
  // The probe is opt-in because glReadPixels makes the CPU wait for the GPU.
  if (psx_switch_rule("PSX_GL_PRESENT_PROBE", PSX_SWITCH_ONLY_ONE) && gl_renderer.ctx)
    probe(e, kind, src_x, src_y, src_w, src_h, dst_x, dst_y, dst_w, dst_h);
}

extern "C" {

uint64_t gl_renderer_pres_total(void) {
  gl_rt_bracket("pres_total");
  return s_pres.total;
}

int gl_renderer_pres_get(uint64_t index, GlPresEntry *out) {
  gl_rt_bracket("pres_get");
  return s_pres.get(index, out);
}

// Returns 1 only when the rasteriser is ready. On 0 with a non-null out, the requested scale and
// the limits are still filled in, while sizes that depend on surfaces stay 0.
int gl_renderer_scale_info(GlScaleInfo *out) {
  gl_rt_bracket("scale_info");
  if (!out) return 0;
  *out = GlScaleInfo{};
  const bool ready = gl_renderer.raster_ok != 0;
  out->requested_scale = gl_renderer.req_scale;
  out->output_scale = ready ? gl_renderer.out_scale : 0;
  out->gl_max_scale = gl_max_usable_scale(gl_renderer.gl_max_dim, gl_renderer.vram_budget);
  out->gl_max_dim = gl_renderer.gl_max_dim;
  out->gl_clamp_reason = gl_renderer.scale_clamp_reason;
  out->gl_alloc_retries = gl_renderer.scale_alloc_retries;
  out->gl_budget_mib = int(gl_renderer.vram_budget >> 20);
  // The size follows the allocation, not the scale drawn at: allocated at 8 and drawing at 4 gives
  // 8192 x 4096 with hr_scale 4.
  out->fbo_w = ready ? 1024 * gl_renderer.hr_alloc : 0;
  out->fbo_h = ready ? 512 * gl_renderer.hr_alloc : 0;
  if (gl_renderer.ctx) present_window_size(&out->window_w, &out->window_h);
  out->hr_scale = ready ? gl_renderer.hr_scale : 0;
  out->windowed = gl_renderer.hiw;
  out->alloc_scale = ready ? gl_renderer.dyn_alloc_scale : 0;
  if (s_hiw_n <= 0) return ready ? 1 : 0;
  // The tile reported is the first that holds all the columns last presented; if none does, tile 0
  // stands in.
  const GlHiwTile *tile = &s_hiw_t[0];
  for (int t = 0; t < s_hiw_n; ++t)
    if (s_hiw_t[t].x0 <= gl_present_state.hiw_last_x0 && gl_present_state.hiw_last_x1 <= s_hiw_t[t].x1) {
      tile = &s_hiw_t[t];
      break;
    }
  const int s = gl_renderer.out_scale;
  out->hires_window_x = tile->x0;
  out->hires_window_w = tile->x1 - tile->x0;
  out->hires_fbo_w = out->hires_window_w * s;
  out->hires_fbo_h = 512 * s;
  out->hires_window_grows = s_hiw_grows;
  out->hires_window_tiles = s_hiw_n;
  uint64_t bytes = 0;
  // Unlike the width above, this sums all tiles. A 320-column tile at scale 4 adds 320 * 16 * 4096
  // bytes, or 20 MiB. The cast on the first factor keeps the whole product in 64 bits.
  for (int t = 0; t < s_hiw_n; ++t) bytes += uint64_t(s_hiw_t[t].x1 - s_hiw_t[t].x0) * s * s * 4096;
  out->hires_window_mib = int(bytes >> 20);
  return ready ? 1 : 0;
}
}

// Tests: the ring emptied.
void pres_ring_reset(void) { s_pres.total = 0; }
