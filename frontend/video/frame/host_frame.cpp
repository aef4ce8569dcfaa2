// frontend/video/frame/host_frame.cpp — the per-vblank host frame.
#include "frontend/video/frame/host_frame.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <SDL2/SDL.h>

#include "config/game_options.h"
#include "devices/device_session.h"
#include "devices/mdec/mdec.h"
#include "diag/telemetry/host_span_ring.h"
#include "diag/telemetry/latency_ring.h"
#include "disc/disc_tray.h"
#include "dyncode/dyncode_session.h"
#include "frontend/video/display/window_objects.h"
#include "frontend/frontend_state.h"
#include "frontend/menu/fallback_menu.h"
#include "frontend/menu/host_overlay.h"
#include "frontend/menu/pause_service.h"
#include "frontend/netplay_frame/netplay_frame_steps.h"
#include "frontend/services/host_services.h"
#include "frontend/session_globals.h"
#include "frontend/video/diag/frame_diag.h"
#include "frontend/video/diag/post_load_probe.h"
#include "frontend/video/frame/frame_input.h"
#include "frontend/video/frame/frame_stages.h"
#include "frontend/video/frame/host_events.h"
#include "frontend/video/frame/load_acceleration.h"
#include "frontend/video/frame/pause_loops.h"
#include "frontend/video/osd/host_osd.h"
#include "frontend/video/pacing/frame_pacing.h"
#include "frontend/video/pacing/host_time.h"
#include "frontend/video/pacing/present_cadence.h"
#include "frontend/video/present/present_dispatch.h"
#include "frontend/video/present/present_rules.h"
#include "frontend/video/resolution/dynamic_resolution.h"
#include "frontend/audio/psx_sdl_audio.h"
#include "frontend/video/present/sw_present.h"
#include "frontend/vr/vr_ready_report.h"
#include "frontend/video/widescreen/widescreen_projection.h"
#include "frontend/video/display/window_rules.h"
#include "gpu/gpu.h"
#include "gpu/gpu_backend.h"
#include "gpu/gpu_diag.h"
#include "gpu/gpu_display24.h"
#include "gpu/gpu_widescreen.h"
#include "input/mouse/local_mouse.h"
#include "input/pad/pad_sample.h"
#include "render/opengl/present_thread/present_thread.h"
#include "render/opengl/render_thread/render_thread.h"
#include "mods/mod_runtime.h"
#include "frontend/renderer_host/renderer_host.h"
#include "runtime/include/psx_bios.h"
#include "runtime/include/psx_scheduler_run.h"
#include "state/netplay/psx_netplay.h"
#include "state/rewind/psx_rewind.h"
#include "state/selfcheck/psx_selfcheck.h"
#include "diag/log.h"

using qv::frontend::display::psx_adaptive_aspect;

namespace {
struct HostFrameState {
  int render_thread_tried = 0;  // this session's frames tried the render thread
  int exit_stop_registered = 0;
};
HostFrameState s;

// The frame's exit step, run on every way out of the body (an escape
// included): the end stamp and the post-load probe.
struct FrameExit {
  int turbo = 0;
  int reached = 0;
  ~FrameExit() {
    frame_diag_frame_end();
    post_load_probe_on_vblank(turbo, reached);
  }
};

void adaptive_display_aspect() {
  if (!g_frontend.ws_adaptive_view || !sdl_window) return;
  int w = 0, h = 0, num = 0, den = 0;
  SDL_GetWindowSize(sdl_window, &w, &h);
  if (!psx_adaptive_aspect(w, h, g_frontend.ws_adaptive_max_num, g_frontend.ws_adaptive_max_den, &num, &den)) return;
  if (g_frontend.ws_native_wide && 3 * num > 4 * den) {
    uint32_t wide_num = uint32_t(num);
    gl_host().fit_wide_aspect(gpu_ws_display_width(), &wide_num, &den);
    num = int(wide_num);
  }
  if (num == g_settings.video_aspect_num && den == g_settings.video_aspect_den) return;
  settings_set(&SettingsInForce::video_aspect_num, num);
  settings_set(&SettingsInForce::video_aspect_den, den);
  gl_host().set_display_aspect(num, den);
  vk_host().set_display_aspect(num, den);
  if (sdl_renderer) {
    g_logical_w = int(int64_t(num) * g_settings.video_scale * 480 / den);
    SDL_RenderSetLogicalSize(sdl_renderer, g_logical_w, g_settings.video_scale * 480);
  }
  refresh_widescreen_projection();
}

void pause_loops() {
  if (psx_runtime_menu_is_open()) runtime_menu_host_loop();
  if (savestate_menu_is_open()) savestate_menu_host_pause_loop();
  if (psx_rewind_is_open()) rewind_host_pause_loop();
  if (psx_host_pause_depth() > 0) host_pause_loop();
}

void pace_normal_frame() {
  if (g_settings.frame_interpolation && g_session.gl_active && gl_host().interpolation_owns_cadence(0, 0)) return;
  if (!(g_frame_period_ms > 0)) return;
  g_frame_report_wait_ticks += frame_pace_wait(g_frame_period_ms);
}

// A netplay frame's pacing, after its admit barrier.
void pace_netplay_frame() {
  pace_normal_frame();
  latency_ring_mark(1);
}

// The exit handler's bounds. The display connection can be lost while the
// threads run (the X server ends): the display library then calls exit()
// on whichever thread saw it first, holding the display's lock. On the
// render or present thread, which cannot stop themselves, the exit ends at
// once; on another thread a stop that does not finish (it waits for that
// lock) ends it after kExitStopSeconds. Either way with the display
// library's status, instead of hanging or aborting.
constexpr int kExitStopSeconds = 10;
constexpr int kExitLostStatus = 1;

void render_threads_stop_at_exit() {
  const GpuHostRenderer &gl = gl_host();
  if (!gl.render_thread_active || !gl.render_thread_active()) return;
  if (rt_on_render_thread() || pt_on_present_thread()) std::_Exit(kExitLostStatus);
  static std::atomic<bool> stopped{false};
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::seconds(kExitStopSeconds));
    if (!stopped.load()) std::_Exit(kExitLostStatus);
  }).detach();
  render_threads_stop_for_exit();
  stopped.store(true);
}

void render_thread_frame_work() {
  if (!g_settings.render_thread) return;
  if (!s.render_thread_tried) {
    s.render_thread_tried = 1;
    gl_host().set_present_thread(g_settings.present_thread, g_session.present_thread_slots);
    if (g_session.gl_active && gr_backend() == GPU_BACKEND_OPENGL && gl_host().render_thread_start(g_session.render_thread_frames)) {
      // Registered after every static that exists by now, so it runs
      // before their destructors; once, whatever the sessions.
      if (!s.exit_stop_registered) std::atexit(render_threads_stop_at_exit);
      s.exit_stop_registered = 1;
      apply_present_cadence();
      log_present_cadence();
      psx_log_out("quorvalen: render thread on (OpenGL, %d frame(s) in flight)\n", g_session.render_thread_frames);
      if (g_settings.frame_generation) {
        gl_host().set_frame_generation_method(g_settings.frame_generation_method);
        gl_host().set_frame_generation(1);
        psx_log_out("quorvalen: Smooth motion (frame generation) on (render thread, from surplus only)\n");
      }
    } else {
      psx_log_out(
          "quorvalen: render thread requested but not started (needs the OpenGL backend without netplay, frame "
          "interpolation or a 24-bit display)\n");
      if (g_settings.frame_generation) psx_log_out("quorvalen: Smooth motion (frame generation) needs the render thread; off\n");
    }
  }
  if (g_settings.frame_generation) {
    const double guest = g_guest_frame_period_ms > 0 ? 1000.0 / g_guest_frame_period_ms : 0;
    const double host = g_settings.video_vsync == 2 && g_host_refresh_max_hz > 0 ? g_host_refresh_max_hz : g_host_refresh_hz;
    gl_host().frame_gen_configure(host, guest);
  }
  gl_host().render_thread_frame_boundary();
}
}  // namespace

void render_threads_stop_for_exit() { gl_host().render_thread_stop(); }

void host_frame_session_reset() { s.render_thread_tried = 0; }

extern "C" void present_session_reset(void) {
  sw_present_session_reset();
  // The FPS readout takes the window's title as its base at its next start:
  // the title goes back to that base first, or each reset would keep the
  // old readout in the new base.
  if (sdl_window && !g_frontend.fps_base_title.empty()) SDL_SetWindowTitle(sdl_window, g_frontend.fps_base_title.c_str());
  frontend_set(&FrontendState::fps_base_title, {});
  frame_diag_session_reset();
  s_frame_pacer.deadline = 0;
  host_events_session_reset();
  audio_cancel_fade_in();
  movie_skip_reset();
  netplay_frame_steps_reset();
}

namespace {

// The frame's first steps: stamps, diagnostics and the disc tray.
void frame_begin(uint64_t frame, FrameExit *exit_step) {
  psx_scheduler_top_level_resume_clear();
  host_frame_stamp(int32_t(uint32_t(frame)), int32_t(uint32_t(g_dirty_ram_insns_run)), 0);
  psx_local_mouse_begin(sdl_window, local_mouse_live(0));
  openxr_ready_report_tick(frame);
  frame_diag_frame_start(frame);
  if (!psx_netplay_in_load_barrier()) fps_readout_frame(frame);
  stack_sample(frame, exit_step);
  frame_diag_capture_and_poll();
  int disc_arg = 0;
  const int disc_request = mod_runtime_disc_request(&disc_arg);
  if (psx_disc_tray_auto_poll(disc_request, disc_arg) > 0)
    host_osd_push("Disc unavailable. Open game menu to choose another.", 5000);
}

// Window events, hotkeys and the pause loops; false when the window closed.
bool frame_host_events(bool headless) {
  if (headless && psx_runtime_menu_is_open()) runtime_menu_host_loop();
  pad_hotkey_claims_update();
  if (!headless) {
    if (!drain_host_events()) return false;
    host_pause_service();
    gamepad_hotkeys_frame();
    psx_rewind_note_frame();
    psx_rewind_present_tick(SDL_GetTicks());
    pause_loops();
  } else if (psx_host_pause_depth() > 0) {
    host_pause_loop();
  }
  return true;
}

// The widescreen engine engages at the first frame of the game proper.
// (The game options file's values are never written into guest memory: the
// store filter offers them to translated code, which does not ask.)
void frame_game_state() {
  if (g_session.ws_engaged) {
    refresh_widescreen_projection();
  } else if (fntrace_is_game_started()) {
    g_session.ws_engaged = 1;
    g_ws_projection_mode = -1;
    refresh_widescreen_projection();
  }
}

// Input sampled again just before the present, for low latency; false when
// the window closed.
bool low_latency_resample() {
  SDL_GameControllerUpdate();
  if (psx_local_mouse_installed()) {
    psx_local_mouse_begin(sdl_window, local_mouse_live(0));
    if (!drain_host_events()) return false;
    host_pause_service();
    if (savestate_menu_is_open()) savestate_menu_host_pause_loop();
    if (psx_rewind_is_open()) rewind_host_pause_loop();
    if (psx_host_pause_depth() > 0) host_pause_loop();
    psx_local_mouse_begin(sdl_window, local_mouse_live(0));
  } else {
    SDL_PumpEvents();
  }
  frame_input_resample();
  latency_ring_restamp_input();
  return true;
}

// Pacing and the late input sample; false when the window closed.
bool pace_and_resample(FastForwardStep ff, int accel_paced) {
  if (psx_netplay_active() || psx_selfcheck_resim_active()) return true;
  if (ff == FastForwardStep::kOff && !accel_paced) pace_normal_frame();
  latency_ring_mark(1);
  if (g_settings.low_latency_input && !psx_selfcheck_input_locked()) return low_latency_resample();
  return true;
}

}  // namespace

HostFrameResult *sdl_vblank_present_body(HostFrameResult *r) {
  *r = HostFrameResult{};
  FrameExit exit_step;
  const uint64_t frame = ++s_frame_count;
  frame_begin(frame, &exit_step);
  const bool headless = g_frontend.headless != 0;
  if (!frame_host_events(headless)) return r;

  r->netplay_frame = psx_netplay_active() ? 1 : 0;
  if (r->netplay_frame) psx_netplay_finish_frame();
  else frame_input_step(headless);
  frame_rumble_step(headless);
  latency_ring_frame_begin();
  const bool resim = psx_netplay_is_resimulating() || psx_selfcheck_resim_active();
  if (!resim) cdrom_savestate_boost_vblank();

  const int turbo = load_accel_frame_turbo(uint32_t(frame));
  exit_step.turbo = turbo;
  const int movie_skip = movie_skip_frame_step();
  if (!resim) host_audio_frame_update(frame, turbo, movie_skip);
  s_presentation_fast_forward = turbo || movie_skip ? 1 : 0;
  run_mod_frame_hooks();
  adaptive_display_aspect();
  frame_game_state();
  if (headless) {
    r->no_present = 1;
    return r;
  }
  if (sdl_window) refresh_host_display_cadence(0, 0);

  const FastForwardStep ff = fast_forward_frame();
  if (ff == FastForwardStep::kSkip) {
    r->no_present = 1;
    return r;
  }
  int accel_paced = 0;
  if (load_accel_pace_and_thin(turbo, movie_skip, &accel_paced)) {
    r->no_present = 1;
    return r;
  }
  if (netplay_movie_thin_frame()) return r;  // ended, not skipped: netplay paces it
  frame_stages_mark(kStagePace, host_perf_counter());
  if (!pace_and_resample(ff, accel_paced)) return r;
  bool reached = false;
  const uint64_t presents = present_ring_total();
  frame_stages_mark(kStagePresent, host_perf_counter());
  present_dispatch_frame(&reached);
  frame_stages_mark(kStageHost, host_perf_counter());
  exit_step.reached = reached ? 1 : 0;
  PresentRingRecord presented{};
  if (present_ring_total() != presents && present_ring_get(present_ring_total() - 1, &presented))
    frame_stages_presented(presented.path);
  return r;
}

namespace {
// Closes the frame's stage split on every way out (an escape included).
struct FrameStagesScope {
  FrameStagesScope() { frame_stages_begin(host_perf_counter()); }
  ~FrameStagesScope() {
    uint64_t draws = 0;
    gpu_get_gp0_stats(nullptr, nullptr, &draws, nullptr, nullptr);
    frame_stages_end(host_perf_counter(), s_frame_count, draws);
  }
};
}  // namespace

extern "C" void sdl_vblank_present(void) {
  sync_guest_cadence_to_video_standard();
  FrameStagesScope stages;
  HostFrameResult result;
  sdl_vblank_present_body(&result);
  frame_stages_mark(kStageRender, host_perf_counter());
  render_thread_frame_work();
  frame_stages_mark(kStageHost, host_perf_counter());
  psx_selfcheck_flush_load();
  dynres_tick();
  if (!result.netplay_frame) return;
  netplay_frame_end(result.admit_arg, result.no_present, pace_netplay_frame);
}
