// frontend/video/pacing/present_cadence_rules.cpp — cadence decisions.
#include "frontend/video/pacing/present_cadence_rules.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {
// Works out the cadence from the values it is handed, without touching a window or renderer. Two
// questions are kept apart: whether the panel is fast enough for synchronized swaps, and whether
// it is so close to the guest rate that vsync can be the clock. The log line tests the same
// conditions in the same sense as both, so a change to one of them has to be made there too. The
// probe functions decide when to measure the panel and which period follows from it.
constexpr double kMatchFraction = 0.02;   // panel within 2 % of the guest rate
constexpr double kSwapFraction = 0.98;    // panel at least 98 % of the pacing rate
constexpr double kRateChangeHz = 0.05;    // smaller changes are noise

// With a single conversion in fmt, b is ignored.
std::string format(const char *fmt, double a, double b = 0) {
  char buf[192];
  std::snprintf(buf, sizeof buf, fmt, a, b);
  return buf;
}

double guest_rate(const CadenceInputs &in) {
  return in.guest_frame_period_ms > 0 ? 1000.0 / in.guest_frame_period_ms : 0;
}

// The tolerance scales with the guest rate: at 59.94 Hz it is about 1.2 Hz, so 60 and 61 Hz match
// and 62 Hz does not.
bool panel_matches_guest(double rate, double guest) { return std::fabs(rate - guest) <= kMatchFraction * guest; }
}  // namespace

int cadence_swap_interval(const CadenceInputs &in) {
  if (in.netplay_vsync_forced_off) return 0;
  if (in.frame_interpolation || in.present_vsync_disabled || in.netplay_active) return 0;
  if (in.nvidia_exclusion) return 0;
  // Written as a negated comparison so that NaN is turned away along with zero and negative
  // periods.
  if (!(in.frame_period_ms > 0)) return 0;
  if (in.vsync != 1 && in.vsync != -1) return 0;
  const double pace = 1000.0 / in.frame_period_ms;
  if (!(pace > 0) || !(in.host_refresh_hz > 0)) return 0;
  // At a pace of 59.94 Hz the panel needs about 58.74 Hz. A 144 Hz panel passes; a 50 Hz panel
  // gets 0, because waiting for its refresh would slow the game down.
  return in.host_refresh_hz >= kSwapFraction * pace ? in.vsync : 0;
}

// Stricter than the swap interval: a 144 Hz panel gets synchronized swaps at 59.94 Hz pacing, but
// the wall-clock pacer stays the clock, as one refresh is far shorter than a frame.
int cadence_vsync_owns(const CadenceInputs &in) {
  if (in.vsync == 0 || in.vsync == 2) return 0;
  if (in.present_vsync_disabled) return 0;
  if (in.nvidia_exclusion) return 0;
  if (!(in.frame_period_ms > 0) || in.frame_interpolation || in.netplay_vsync_forced_off || in.netplay_active)
    return 0;
  if (!(in.host_refresh_hz > 0) || !(in.guest_frame_period_ms > 0)) return 0;
  return panel_matches_guest(in.host_refresh_hz, guest_rate(in)) ? 1 : 0;
}

std::string cadence_log_line(const CadenceInputs &in) {
  const double p = in.frame_period_ms;
  const std::string uncapped = "quorvalen: present cadence: uncapped (no pacer, no vsync)\n";
  const std::string plain = format("quorvalen: present cadence: wall-clock pacer (%.4f ms/frame)\n", p);
  // The first reason that applies is named. Active netplay has no text of its own: it makes the
  // swap interval 0 and so ends in one of the two last lines.
  auto detailed = [&]() -> std::string {
    if (in.frame_interpolation || in.netplay_vsync_forced_off) return plain;
    if (in.nvidia_exclusion) {
      char buf[256];
      std::snprintf(buf, sizeof buf, "quorvalen: present cadence: wall-clock pacer (%.4f ms/frame); driver vsync off (%s)\n",
                    p, kNvidiaExclusionReason);
      return buf;
    }
    if (cadence_swap_interval(in) != 0)
      return format("quorvalen: present cadence: wall-clock pacer (%.4f ms/frame); synchronized swaps on %.0f Hz panel\n",
                    p, in.host_refresh_hz);
    if (in.host_refresh_hz > 0)
      return format("quorvalen: present cadence: wall-clock pacer (%.4f ms/frame); driver vsync off on %.0f Hz panel\n",
                    p, in.host_refresh_hz);
    return format("quorvalen: present cadence: wall-clock pacer (%.4f ms/frame); driver vsync off (host refresh unknown)\n",
                  p);
  };
  auto no_driver = [&]() -> std::string {
    if (!(p > 0)) return uncapped;
    if (in.vsync == 0) return plain;
    return detailed();
  };
  if (in.vsync == 0 || in.vsync == 2 || in.present_vsync_disabled || in.nvidia_exclusion) return no_driver();
  if (!(p > 0)) return uncapped;
  // The conditions here and above are those of cadence_vsync_owns, so the driver vsync line is
  // printed exactly when that returns 1.
  if (!in.frame_interpolation && !in.netplay_vsync_forced_off && !in.netplay_active && in.host_refresh_hz > 0 &&
      in.guest_frame_period_ms > 0 && panel_matches_guest(in.host_refresh_hz, guest_rate(in)))
    return format("quorvalen: present cadence: driver vsync (%.1f Hz panel; wall-clock cap %.4f ms/frame)\n",
                  in.host_refresh_hz, p);
  return no_driver();
}

bool cadence_probe_due(uint64_t now_ms, uint64_t last_probe_ms, int force, int display, int probed_display) {
  if (force || display != probed_display) return true;
  // The order test comes before the subtraction, which would wrap around for a last probe later
  // than now. 999 ms after a probe is too early, 1000 ms is due.
  if (last_probe_ms != 0 && last_probe_ms <= now_ms && now_ms - last_probe_ms <= 999) return false;
  return true;
}

CadenceProbeResult cadence_probe_decide(int display, int flags, double rate, int probed_display, double probed_rate,
                                        double guest_frame_period_ms) {
  CadenceProbeResult r;
  if (display == probed_display && (flags & 1) == 0 && std::fabs(rate - probed_rate) <= kRateChangeHz) return r;
  r.changed = true;
  r.frame_period_ms = guest_frame_period_ms;
  const double g = guest_frame_period_ms > 0 ? 1000.0 / guest_frame_period_ms : 0;
  // Without a usable rate the period stays the guest's, and only the log line tells of it.
  if (!(rate > 0)) {
    r.line = format("quorvalen: host refresh unknown; keeping %.2f Hz pacing\n", g);
  } else if (!(guest_frame_period_ms > 0)) {
    r.line = format("quorvalen: host panel %.1f Hz does not match guest cadence; keeping %.2f Hz pacing\n", rate, 0);
  } else if (panel_matches_guest(rate, g)) {
    // On a 60 Hz panel an NTSC guest gets 16.6667 ms instead of 16.6834 ms: it runs about 0.1 %
    // fast, and in return its frames keep step with the panel.
    r.frame_period_ms = 1000.0 / rate;
    r.line = format("quorvalen: sync-to-host-refresh: pacing to %.1f Hz panel (%.4f ms/frame)\n", rate,
                    r.frame_period_ms);
  } else {
    r.line = format("quorvalen: host panel %.1f Hz does not match guest cadence; keeping %.2f Hz pacing\n", rate, g);
  }
  return r;
}

double cadence_parse_rate(const char *text) {
  if (!text || !text[0]) return 0;
  char *end = nullptr;
  const double v = std::strtod(text, &end);
  // strtod stops at the first character that is no part of a number, so "60Hz" gives 60. Negative
  // numbers, infinity and NaN give 0.
  if (end == text || !(v > 0) || !std::isfinite(v)) return 0;
  return v;
}
