// frontend/video/resolution/dynamic_resolution.cpp — the dynamic-resolution
// driver bound to the program: the OpenGL renderer, the render thread, the
// frame loop's state and the devices whose activity holds the controllers.
//
// The renderer steps its internal scale between 1x and the ceiling it
// reports (the scale it started at; 0 while it cannot step: 1x, the
// high-resolution window, dual raster), keeps the present path's ledger and
// measures what each frame costs the render thread. Frame generation's
// counters are not kept yet; they read as zero.
#include "frontend/video/resolution/dynamic_resolution.h"

#include <SDL2/SDL.h>

#include "devices/mdec/mdec.h"
#include "dyncode/compiler/code_provider.h"
#include "frontend/video/display/window_objects.h"
#include "frontend/session_globals.h"
#include "frontend/video/pacing/host_time.h"
#include "frontend/video/pacing/present_cadence.h"
#include "frontend/video/display/window_icon.h"
#include "gpu/gpu.h"
#include "mods/runtime/guest_memory.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "runtime/include/psx_dispatch.h"
#include "state/netplay/psx_netplay.h"

namespace {

// MDEC activity within this many frames counts as a movie playing.
constexpr int kMovieRecentFrames = 2;

int opengl_active() { return g_session.gl_active; }

void stats(GlDynresStats *out) { gl_renderer_dynres_stats(out); }

int ceiling() {
  GlDynresStats s{};
  gl_renderer_dynres_stats(&s);
  return s.ceiling;
}

void host_ledger(DynresHostLedger *out) {
  GlHostLedger l{};
  gl_renderer_host_ledger(&l);
  *out = DynresHostLedger{l.idle_ticks, l.pass_ticks, l.interp_ticks, l.swap_ticks, l.interp_presents, l.swaps};
}

void render_thread_costs(DynresRenderThreadCosts *out) {
  uint64_t c[6] = {};
  gl_renderer_render_thread_costs(c);
  *out = DynresRenderThreadCosts{c[0], c[1], c[4], c[3], c[5]};
}

void frame_gen_counters(uint64_t *generated, uint64_t *cost_ns) {
  gl_renderer_frame_gen_costs(generated, nullptr, cost_ns);
}

// A light hold: the frame was over budget; otherwise the scale stepped down.
void frame_gen_hold(double seconds, int light) { gl_renderer_frame_gen_hold(light ? 1 : 0, seconds); }

int display_lines() { return psx_sdl_display_pixel_height(nullptr); }

int fast_forward() { return s_presentation_fast_forward != 0; }

int fmv_or_no_display() {
  GpuDisplayInfo info{};
  gpu_get_display_info(&info);
  return info.disabled || info.is24 || mdec_recently_active(kMovieRecentFrames);
}

int overlay_compile() {
  const CodeProvider *provider = code_provider_active();
  return provider && provider->busy && provider->busy();
}

void window_pixels(int *w, int *h) {
  *w = *h = 0;
  if (sdl_window) SDL_GetWindowSizeInPixels(sdl_window, w, h);
}

double frame_period_ms() { return g_frame_period_ms; }

const DynresHost kSystemHost = {
    opengl_active,
    ceiling,
    stats,
    gl_renderer_step_internal_scale_now,
    host_ledger,
    gl_renderer_render_thread_active,
    render_thread_costs,
    gl_renderer_render_thread_measure,
    rt_get_stats,
    frame_gen_counters,
    frame_gen_hold,
    host_perf_counter,
    host_perf_frequency,
    display_lines,
    psx_mod_internal_resolution_request,
    fntrace_is_game_started,
    fast_forward,
    fmv_or_no_display,
    overlay_compile,
    psx_netplay_is_resimulating,
    window_pixels,
    frame_period_ms,
};

}  // namespace

const DynresHost &dynres_system_host() { return kSystemHost; }

void dynres_setup() { dynres_driver_setup(kSystemHost); }
void dynres_tick() { dynres_driver_tick(kSystemHost); }
void dynres_apply_level(int level) { dynres_driver_apply_level(kSystemHost, level); }

extern "C" void psx_dynres_summary(int *enabled, int *level, int *floor, int *ceiling) {
  dynres_driver_summary(kSystemHost, enabled, level, floor, ceiling);
}
extern "C" int psx_dynres_force(int level) { return dynres_driver_force(kSystemHost, level); }
extern "C" void psx_dynres_status_json(char *text, size_t size) { dynres_driver_status_json(kSystemHost, text, size); }
