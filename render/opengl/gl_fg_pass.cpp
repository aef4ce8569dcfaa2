// render/opengl/gl_fg_pass.cpp — the OpenGL renderer's side of render-pass
// transactions as far as this renderer can run them: whether passes are
// possible (and why not), the refusals of a begin with their diagnosis, the
// refused-write count, the forced refusal, and the table handed to the
// transaction (render/framegen/render_pass.h).
//
// Plain passes need frame interpolation sourced from guest frame flips;
// this renderer's interpolation presenter is not built (gl_interp_enabled is
// 0), so the availability answers 1 and every begin is refused with
// "gl_status" before any backup or generation is made. The backups,
// generation images and their presentation are dormant until then.
#include <cstdlib>

#include "diag/log.h"
#include "render/framegen/render_pass.h"
#include "render/opengl/gl_coherence.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gl_neighbours.h"
#include "render/opengl/gl_present_neighbours.h"
#include "render/opengl/gpu_gl_renderer.h"

namespace {

// Owned by the emulation thread; the forced refusal is read once.
struct GlPassSide {
  int force_refuse = -1;  // -1 until PSX_RENDER_PASS_REFUSE was read
  RenderPassBeginDiag diag{};
};
GlPassSide s_side;

bool env_on(const char *name) {
  const char *v = std::getenv(name);
  return v && v[0] && v[0] != '0';
}

int availability() {
  if (s_side.force_refuse < 0) {
    s_side.force_refuse = env_on("PSX_RENDER_PASS_REFUSE") ? 1 : 0;
    if (s_side.force_refuse)
      psx_log_out(QV_LOG "render passes refused by the backend (PSX_RENDER_PASS_REFUSE, debug)\n");
  }
  if (!gl_renderer.ctx || !gl_renderer.raster_ok || !gl_interp_enabled()) return RENDER_PASS_CANNOT;
  if (gl_coherence.hd_native_authority || (gl_coherence.cpu_auth_dual && !render_pass_netplay_enabled()) ||
      s_side.force_refuse || gl_renderer.hiw)
    return RENDER_PASS_REFUSED;
  // Interpolation without a valid frame (busy) is the presenter's to tell.
  return RENDER_PASS_AVAILABLE;
}

// The begin's first two steps; what follows them needs the interpolation
// presenter, so a begin that passes them is refused as well.
int transaction_begin(int x, int y, int w, int h, int open_generation, int kind) {
  RenderPassBeginDiag &d = s_side.diag;
  d = RenderPassBeginDiag{};
  d.status = uint32_t(availability());
  d.active = gl_pass.active;
  d.hr_scale = gl_renderer.hr_scale;
  d.out_scale = gl_renderer.out_scale;
  d.open_gen = open_generation;
  d.generation = -1;
  d.source_path = -1;
  if (d.status || kind != 0) d.reason = "gl_status";
  else if (gl_pass.active) d.reason = "gl_active";
  else if (x < 0 || y < 0 || w < 1 || h < 1 || x + w > 1024 || y + h > 512) d.reason = "rect_range";
  else d.reason = "gl_status";
  if (!d.status) d.status = RENDER_PASS_CANNOT;
  return 0;
}

int pass_unavailable() {
  gl_rt_bracket("pass_unavailable");
  return availability();
}
int pass_begin(int x, int y, int w, int h, int open_generation, uint32_t, int) {
  gl_rt_bracket("pass_begin");
  return transaction_begin(x, y, w, h, open_generation, 0);
}
int local_view_begin(int x, int y, int w, int h) {
  gl_rt_bracket("local_view_begin");
  return transaction_begin(x, y, w, h, 0, 2);
}
int stereo_begin(int x, int y, int w, int h, int) {
  gl_rt_bracket("stereo_begin");
  return transaction_begin(x, y, w, h, 0, 1);
}
uint64_t pass_leaks() { return gl_pass_refusals; }
void begin_diag(RenderPassBeginDiag *dst) {
  if (dst) *dst = s_side.diag;
}

}  // namespace

extern "C" {

int gl_renderer_pass_unavailable(void) { return pass_unavailable(); }
int gl_renderer_pass_ready(void) { return pass_unavailable() == RENDER_PASS_AVAILABLE ? 1 : 0; }

int gl_renderer_pass_force_refuse(int flag) {
  gl_rt_bracket("pass_force_refuse");
  s_side.force_refuse = flag ? 1 : 0;
  return s_side.force_refuse;
}

uint64_t gl_renderer_pass_leaks(void) { return gl_pass_refusals; }

void gl_renderer_pass_begin_diag(RenderPassBeginDiag *dst) {
  gl_rt_bracket("pass_begin_diag");
  begin_diag(dst);
}

void gl_renderer_register_render_passes(void) {
  static const RenderPassRenderer kSide = {
      pass_unavailable, pass_unavailable, pass_unavailable, pass_begin, local_view_begin, stereo_begin,
      nullptr,          nullptr,          nullptr,          pass_leaks, nullptr,          begin_diag,
      nullptr,          nullptr,          nullptr,          nullptr,    gl_renderer_perf_ticks,
      gl_renderer_perf_frequency};
  render_pass_register_renderer(&kSide);
}

}  // extern "C"
