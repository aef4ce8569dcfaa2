// frontend/video/pacing/present_cadence_rules.h — how presentation is paced:
// the swap interval every renderer gets, whether the driver's vsync is the
// clock of presentation, the host-refresh probe's decision and the cadence log
// line, as pure functions of the cadence values.
#pragma once

#include <cstdint>
#include <string>

constexpr double kNtscFramePeriodMs = 16.683350016683352;  // 1000 / 59.94
constexpr double kPalFramePeriodMs = 20.0;

struct CadenceInputs {
  int vsync = 1;                     // g_settings.video_vsync: 0 off, 1 on, -1 adaptive, 2 variable refresh
  int netplay_vsync_forced_off = 0;  // g_session.netplay_vsync_forced_off
  int frame_interpolation = 0;       // g_settings.frame_interpolation
  int present_vsync_disabled = 0;    // g_present_vsync_disabled (slow presents)
  int netplay_active = 0;
  int nvidia_exclusion = 0;  // the OpenGL render thread on NVIDIA outside exclusive fullscreen
  double frame_period_ms = kNtscFramePeriodMs;
  double guest_frame_period_ms = kNtscFramePeriodMs;
  double host_refresh_hz = 0;
};

constexpr const char *kNvidiaExclusionReason = "Windows GL, NVIDIA render thread: DWM composes";

// The swap interval to request: the vsync setting (1 or -1) when the panel
// keeps up with the pacing rate (at least 98 % of it), else 0.
int cadence_swap_interval(const CadenceInputs &in);
// 1 when the driver's vsync, not the wall-clock pacer, clocks presentation:
// the panel within 2 % of the guest rate.
int cadence_vsync_owns(const CadenceInputs &in);
// The one-line cadence decision (with its newline).
std::string cadence_log_line(const CadenceInputs &in);

// Whether the host refresh is to be probed now: always when forced or on
// another display, else when the last probe is zero, in the future or at
// least 1000 ms old.
bool cadence_probe_due(uint64_t now_ms, uint64_t last_probe_ms, int force, int display, int probed_display);

struct CadenceProbeResult {
  bool changed = false;        // store display and rate, re-apply the swap interval
  double frame_period_ms = 0;  // the new pacing period when changed
  std::string line;            // the log line when changed
};
// The probe's decision for a measured rate on display. Unchanged when the
// display is the probed one, flags bit 0 is clear and the rate moved by at
// most 0.05 Hz. Otherwise the pacing period restarts from the guest period
// and switches to the panel's own period when the panel is within 2 % of
// the guest rate.
CadenceProbeResult cadence_probe_decide(int display, int flags, double rate, int probed_display, double probed_rate,
                                        double guest_frame_period_ms);

// A positive number from an override variable, else 0 (non-numeric values
// count as 0).
double cadence_parse_rate(const char *text);
