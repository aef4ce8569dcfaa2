// frontend/video/pacing/present_cadence.cpp — present cadence on the live
// window and renderers.
#include "frontend/video/pacing/present_cadence.h"

#include <cstdio>

#include <SDL2/SDL.h>

#include "diag/switches.h"
#include "diag/telemetry/latency_ring.h"
#include "frontend/frontend_state.h"
#include "frontend/renderer_host/renderer_host.h"
#include "frontend/video/display/window_icon.h"
#include "frontend/video/display/window_objects.h"
#include "runtime/include/psx_timers.h"
#include "state/netplay/psx_netplay.h"
#include "diag/log.h"

extern "C" {
// Keeps the pacing period, the guest's period and the host refresh rate as globals and turns them
// into one swap interval for the live renderers. A change of the guest's video standard resets
// both periods and forces a refresh probe; the probe may then move the pacing period to the
// panel's own and apply the interval again. The decisions are made by the cadence rules, which get
// their values through present_cadence_inputs. Store the globals before calling
// apply_present_cadence, because it reads them back.
double g_frame_period_ms = kNtscFramePeriodMs;
double g_guest_frame_period_ms = kNtscFramePeriodMs;
double g_host_refresh_hz = 0;
double g_host_refresh_max_hz = 0;
int g_present_vsync_disabled = 0;
uint32_t g_present_slow_count = 0;
}
int s_presentation_fast_forward = 0;

namespace {
// The refresh probe's memory and the guest video-timing generation last
// handled (only this file reads them).
int g_host_refresh_display_idx = -2;  // -2: never probed
// 0 means no probe has run yet.
uint64_t g_host_refresh_last_probe_ms = 0;
int g_video_timing_generation_seen = 0;

// True only when all the conditions hold: renderer setting 1, a live OpenGL session with its
// render thread, an NVIDIA driver and a fullscreen mode other than 2. PSX_TRUST_DRIVER_VSYNC
// switches the exclusion off, unless its value is empty or starts with 0.
bool nvidia_exclusion() {
  const char *trust = psx_env_value("PSX_TRUST_DRIVER_VSYNC");
  if (trust && trust[0] && trust[0] != '0') return false;
  return g_settings.video_renderer == 1 && g_session.gl_active && s_window_fullscreen.mode != 2 &&
         gl_host().render_thread_active() && gl_host().vendor_is_nvidia();
}

void print_line(const std::string &line) {
  psx_log_out("%s", line.c_str());
}

// PSX_GUEST_PACE_HZ: a positive rate at which the guest's vertical blanks
// are paced instead of its video standard's, so the game runs slower (or
// faster) than on the console: for measurements and tests that need the
// host to have time to spare in every guest frame. 0 when unset; read once.
double guest_pace_override_ms() {
  static double ms = -1;
  // -1 marks the variable as not read yet; an unset one is stored as 0, so it is not read again. A
  // value of 30 gives 33.33 ms.
  if (ms < 0) {
    const double hz = cadence_parse_rate(psx_env_value("PSX_GUEST_PACE_HZ"));
    ms = hz > 0 ? 1000.0 / hz : 0.0;
  }
  return ms;
}
}  // namespace

CadenceInputs present_cadence_inputs() {
  CadenceInputs in;
  in.vsync = g_settings.video_vsync;
  in.netplay_vsync_forced_off = g_session.netplay_vsync_forced_off;
  in.frame_interpolation = g_settings.frame_interpolation;
  in.present_vsync_disabled = g_present_vsync_disabled;
  in.netplay_active = psx_netplay_active() != 0;
  in.nvidia_exclusion = nvidia_exclusion();
  in.frame_period_ms = g_frame_period_ms;
  in.guest_frame_period_ms = g_guest_frame_period_ms;
  in.host_refresh_hz = g_host_refresh_hz;
  return in;
}

extern "C" int psx_present_vsync_owns_cadence(void) { return cadence_vsync_owns(present_cadence_inputs()); }

int present_effective_swap_interval() { return cadence_swap_interval(present_cadence_inputs()); }

extern "C" void apply_present_cadence(void) {
  const int interval = present_effective_swap_interval();
  if (g_session.gl_active) gl_host().set_swap_interval(interval);
  if (g_session.vk_active) vk_host().set_swap_interval(interval);
  // SDL takes only on or off here, so the adaptive interval -1 is passed as 1 too.
  if (sdl_renderer) SDL_RenderSetVSync(sdl_renderer, interval != 0 ? 1 : 0);
  latency_ring_set_present_mode(interval);
}

void refresh_host_display_cadence(int flags, int force) {
  uint64_t now = SDL_GetTicks64();
  int display = 0;
  double rate = 0, max_rate = 0;
  // The display index is cheap; the mode list is read only when a probe runs.
  const int d = sdl_window ? SDL_GetWindowDisplayIndex(sdl_window) : 0;
  if (!cadence_probe_due(now, g_host_refresh_last_probe_ms, force, d, g_host_refresh_display_idx)) return;
  // A probe at tick 0 is stored as 1, since 0 would make the next one due at once.
  g_host_refresh_last_probe_ms = now ? now : 1;
  psx_window_display_refresh(sdl_window, &display, &rate, &max_rate);
  // The overrides replace the measured rates before the decision, so the pacing period follows
  // them as well.
  if (const double v = cadence_parse_rate(psx_env_value("PSX_HOST_REFRESH_HZ")); v > 0) rate = v;
  if (const double v = cadence_parse_rate(psx_env_value("PSX_HOST_REFRESH_MAX_HZ")); v > 0) max_rate = v;
  g_host_refresh_max_hz = rate > max_rate ? rate : max_rate;
  const CadenceProbeResult r =
      cadence_probe_decide(display, flags, rate, g_host_refresh_display_idx, g_host_refresh_hz, g_guest_frame_period_ms);
  // The stored rate is left as it was, so slow drift is measured against the last accepted rate
  // and not against the last sample.
  if (!r.changed) return;
  g_host_refresh_display_idx = display;
  g_host_refresh_hz = rate;
  g_frame_period_ms = r.frame_period_ms;
  print_line(r.line);
  apply_present_cadence();
}

void log_present_cadence() { print_line(cadence_log_line(present_cadence_inputs())); }

extern "C" void sync_guest_cadence_to_video_standard(void) {
  const int generation = int(psx_video_timing_generation());
  const double paced = guest_pace_override_ms();
  // This is the usual way out. A PSX_GUEST_PACE_HZ period that is not in force yet gets past it
  // even when the timing generation has not changed.
  if (generation == g_video_timing_generation_seen && !(paced > 0 && paced != g_guest_frame_period_ms)) return;
  g_video_timing_generation_seen = generation;
  if (g_session.mod.mod_native_vblank_rate) return;
  const bool pal = psx_video_timing_is_pal() != 0;
  const double period = paced > 0 ? paced : pal ? kPalFramePeriodMs : kNtscFramePeriodMs;
  // Compared with the guest period, not the pacing period, which a matching panel may have moved
  // away from it.
  if (period == g_guest_frame_period_ms) return;
  g_guest_frame_period_ms = period;
  g_frame_period_ms = period;
  char line[128];
  if (paced > 0)
    std::snprintf(line, sizeof line, "quorvalen: guest video standard %s: pacing %.2f Hz (PSX_GUEST_PACE_HZ)\n",
                  pal ? "PAL" : "NTSC", 1000.0 / paced);
  else
    std::snprintf(line, sizeof line, "quorvalen: guest video standard %s: pacing %.2f Hz\n", pal ? "PAL" : "NTSC",
                  pal ? 50.0 : 59.94);
  print_line(line);
  if (sdl_window) {
    // Force skips the one-second gap, and flag 1 makes the decision count as changed on the same
    // display and rate. Without both, the pacing period would not be derived again from the new
    // guest period.
    refresh_host_display_cadence(1, 1);
    log_present_cadence();
  }
  // Comes after the probe so that interpolation gets the final refresh rate and pacing period.
  if (g_settings.frame_interpolation && g_session.gl_active)
    gl_host().set_interpolation(g_settings.frame_interpolation, g_host_refresh_hz, g_settings.frame_interpolation_fps,
                                  1000.0 / g_frame_period_ms, g_session.mod.frame_interpolation_blend);
}
