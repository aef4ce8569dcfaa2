// frontend/video/resolution/dynamic_resolution_driver.cpp — the
// dynamic-resolution driver: setup, the per-vblank tick, level changes, the
// trace and the diagnostic queries, on whatever binding it is given.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "diag/log.h"
#include "diag/switches.h"
#include "frontend/frontend_state.h"
#include "frontend/session_globals.h"
#include "frontend/video/resolution/dynamic_resolution.h"
#include "frontend/video/resolution/dynamic_resolution_controllers.h"

namespace {

constexpr int kDefaultRefLines = 240;
constexpr double kGameEntryHoldS = 5.0;
constexpr double kEventHoldS = 1.0;          // fast-forward, movies, compiles, resize
constexpr double kSavestateHoldS = 2.0;      // after a savestate load or a host pause loop
constexpr double kRenderThreadShortHoldS = 0.5;
constexpr double kModeSwitchHoldS = 1.0;
constexpr double kFrameGenHoldAfterDownS = 0.25;
constexpr double kFrameGenHoldOverBudgetS = 0.1;
constexpr size_t kUpBlockedCap = 256;
constexpr size_t kUpBlockedStop = 231;  // stop adding members once the object passes this length

struct LastChange {
  int from = 0, to = 0;
  double ms = 0.0;
  bool pending_trace = false;
  double interval_ms = 0.0;  // of the tick that followed it
};

struct DynresDriver {
  uint8_t enabled = 0;
  DynresController ft{};
  DynrtController rt{};
  bool have_baseline = false;
  uint64_t prev_ticks = 0;
  DynresHostLedger prev_ledger{};
  uint64_t level_change_ticks = 0;
  LastChange last;
  double pending_savestate_hold = 0.0;
  uint64_t pacer_wait_ticks = 0;
  int window_w = 0, window_h = 0;
  bool game_started = false;
  const char *hold_reason = "";
  bool rt_mode = false;
  DynresRenderThreadCosts prev_costs{};
  RenderThreadStats prev_rt{};
  uint64_t prev_fg_generated = 0, prev_fg_cost_ns = 0;
  double fg_cost_s = 0.0;  // generated-frame cost waiting for a sample with rendered frames
  double win_cpu_ms = 0.0, win_gpu_ms = 0.0;
  uint64_t win_frames = 0;
  double cpu_ms = 0.0, gpu_ms = 0.0;
  FILE *trace = nullptr;
  uint64_t start_ticks = 0;
  bool rt_trace_header = false;
};

DynresDriver g;

double seconds(const DynresHost &h, uint64_t ticks) {
  const uint64_t f = h.perf_frequency();
  return f ? static_cast<double>(ticks) / static_cast<double>(f) : 0.0;
}

int ref_lines() { return g_settings.video_ref_lines > 0 ? g_settings.video_ref_lines : kDefaultRefLines; }

bool requested() { return g_session.video_dynres_env >= 0 ? g_session.video_dynres_env != 0 : g_settings.video_dynres != 0; }

int current_stats_level(const DynresHost &h) {
  GlDynresStats s{};
  h.stats(&s);
  return s.scale;
}

void close_trace() {
  if (g.trace) std::fclose(g.trace);
  g.trace = nullptr;
}

void trace_line(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void trace_line(const char *fmt, ...) {
  if (!g.trace) return;
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(g.trace, fmt, ap);
  va_end(ap);
}

// The internal resolution in force: environment, then a plugin's request,
// then the setting.
int internal_lines(const DynresHost &h) {
  if (g_session.video_internal_res_env) return g_session.video_internal_res_env;
  if (const int mod = h.mod_internal_resolution()) return mod;
  return g_settings.video_internal_res;
}

// What holds the controllers this tick.
struct Hold {
  const char *reason = nullptr;
  double seconds = 0.0;
  bool skipped = false;
  bool savestate_longer = false;  // the savestate hold outlasted what came before it
};

Hold hold_reasons(const DynresHost &h) {
  Hold hold;
  auto set = [&](const char *reason, double s, bool skip) {
    hold.reason = reason;
    hold.seconds = s;
    hold.skipped |= skip;
  };
  const bool started = h.game_started() != 0;
  if (!started)
    set("boot", 0.0, true);
  else if (!g.game_started)
    set("game entry", kGameEntryHoldS, false);
  g.game_started = started;
  if (h.fast_forward()) set("fast-forward", kEventHoldS, true);
  if (h.fmv_or_no_display()) set("FMV or no display", kEventHoldS, true);
  if (h.overlay_compile()) set("overlay compile", kEventHoldS, true);
  if (h.resimulating()) set("resim", kEventHoldS, true);
  int w = 0, hgt = 0;
  h.window_pixels(&w, &hgt);
  if ((w != g.window_w || hgt != g.window_h) && (g.window_w || g.window_h)) set("window resize", kEventHoldS, false);
  g.window_w = w;
  g.window_h = hgt;
  if (g.pending_savestate_hold > 0.0) {
    hold.savestate_longer = g.pending_savestate_hold > hold.seconds;
    hold.seconds = std::max(hold.seconds, g.pending_savestate_hold);
    hold.reason = "savestate load";
    g.pending_savestate_hold = 0.0;
  }
  return hold;
}

bool arms_descent(const char *reason) {
  return reason && (std::strcmp(reason, "savestate load") == 0 || std::strcmp(reason, "game entry") == 0 ||
                    std::strcmp(reason, "window resize") == 0);
}

void update_hold_reason(const char *reason, double t, double hold_until) {
  if (reason)
    g.hold_reason = reason;
  else if (t >= hold_until)
    g.hold_reason = "";
}

void frame_time_tick(const DynresHost &h, double t, double p, double c, double busy, const Hold &hold) {
  if (g.rt_mode) {
    h.render_thread_measure(0);
    const DynresParams params = g.ft.p;
    const int forced = g.ft.forced, floor = g.ft.floor, ceiling = g.ft.ceiling;
    dynres_init(&g.ft, &params, floor, ceiling, current_stats_level(h));
    if (forced) dynres_force(&g.ft, forced);
    dynres_hold(&g.ft, t, std::max(kModeSwitchHoldS, hold.seconds));
    g.hold_reason = hold.reason ? hold.reason : "render thread stopped";
  } else {
    if (hold.seconds > 0.0) dynres_hold(&g.ft, t, hold.seconds);
    update_hold_reason(hold.reason, t, g.ft.hold_until);
  }
  const uint64_t windows = g.ft.windows, reasons = g.ft.reason_seq;
  const DynresSample s{p, c, busy, hold.skipped ? 1 : 0};
  dynres_sample(&g.ft, t, &s);
  if (g.ft.windows != windows && g.trace) {
    trace_line("%.3f,%d,%.3f,%d,%.2f,%s\n", t - seconds(h, g.start_ticks), g.ft.level, g.ft.load, g.ft.late,
               g.ft.vblank_hz, g.ft.reason_seq != reasons ? g.ft.last_reason : "");
    std::fflush(g.trace);
  }
}

void render_thread_baselines(const DynresHost &h) {
  h.render_thread_costs(&g.prev_costs);
  h.rt_stats(&g.prev_rt);
  h.frame_gen_counters(&g.prev_fg_generated, &g.prev_fg_cost_ns);
}

// short_hold: the render thread's 0.5 s in place of the hold (game entry, or
// a savestate load that outlasted the other reasons).
void render_thread_tick(const DynresHost &h, double t, double p, double c, const Hold &hold, bool short_hold) {
  const double hold_s = short_hold ? kRenderThreadShortHoldS : hold.seconds;
  if (!g.rt_mode) {
    h.render_thread_measure(1);
    const DynrtParams params = g.rt.p;
    const int forced = g.rt.forced, floor = g.rt.floor, ceiling = g.rt.ceiling;
    dynrt_init(&g.rt, &params, floor, ceiling, current_stats_level(h));
    if (forced) dynrt_force(&g.rt, forced);
    render_thread_baselines(h);
    g.fg_cost_s = 0.0;
    if (arms_descent(hold.reason)) dynrt_arm_descent(&g.rt);
    dynrt_hold(&g.rt, t, short_hold ? kRenderThreadShortHoldS : std::max(kModeSwitchHoldS, hold.seconds));
    g.hold_reason = hold.reason ? hold.reason : "render thread started";
    return;
  }
  if (arms_descent(hold.reason)) dynrt_arm_descent(&g.rt);
  if (hold_s > 0.0) dynrt_hold(&g.rt, t, hold_s);
  update_hold_reason(hold.reason, t, g.rt.hold_until);

  DynresRenderThreadCosts costs{};
  RenderThreadStats stats{};
  uint64_t fg_generated = 0, fg_cost_ns = 0;
  h.render_thread_costs(&costs);
  h.rt_stats(&stats);
  h.frame_gen_counters(&fg_generated, &fg_cost_ns);
  const uint64_t frames = costs.frames_measured - g.prev_costs.frames_measured;
  const double cost = (costs.cost_ns - g.prev_costs.cost_ns) * 1e-9;
  const double bp = (stats.ring_full_wait_ns - g.prev_rt.ring_full_wait_ns) * 1e-9;
  const uint64_t generated = fg_generated - g.prev_fg_generated;
  if (fg_generated && generated) g.fg_cost_s += generated * (fg_cost_ns * 1e-9 / fg_generated);
  g.win_cpu_ms += (stats.busy_ns - g.prev_rt.busy_ns) * 1e-6;
  g.win_gpu_ms += (costs.gpu_ns - g.prev_costs.gpu_ns) * 1e-6;
  g.win_frames += frames;
  g.prev_costs = costs;
  g.prev_rt = stats;
  g.prev_fg_generated = fg_generated;
  g.prev_fg_cost_ns = fg_cost_ns;

  if (hold.skipped) g.fg_cost_s = 0.0;
  if (!frames && !hold.skipped) return;  // the rendered frames come in a later tick
  const uint64_t windows = g.rt.windows, reasons = g.rt.reason_seq;
  const int before = g.rt.level;
  const DynrtSample s{p, c, static_cast<int>(frames), cost + g.fg_cost_s, bp, hold.skipped ? 1 : 0, g.fg_cost_s};
  g.fg_cost_s = 0.0;
  dynrt_sample(&g.rt, t, &s);
  if (g.rt.level < before)
    h.frame_gen_hold(kFrameGenHoldAfterDownS, 0);
  else if (g.rt.over_count > 0 && g.rt.load_no_fg >= 1.0 - g.rt.p.budget_margin)
    h.frame_gen_hold(kFrameGenHoldOverBudgetS, 1);

  if (g.rt.windows != windows) {
    if (g.win_frames) {
      g.cpu_ms = g.win_cpu_ms / g.win_frames;
      g.gpu_ms = g.win_gpu_ms / g.win_frames;
    }
    g.win_cpu_ms = g.win_gpu_ms = 0.0;
    g.win_frames = 0;
    if (g.trace) {
      if (!g.rt_trace_header) {
        trace_line("# render thread: t_s,level,load,bp_share,guest_hz,cpu_ms,gpu_ms,guest_bound,decision\n");
        g.rt_trace_header = true;
      }
      trace_line("%.3f,%d,%.3f,%.3f,%.2f,%.2f,%.2f,%d,%s\n", t - seconds(h, g.start_ticks), g.rt.level, g.rt.load,
                 g.rt.bp_share, g.rt.guest_hz, g.cpu_ms, g.gpu_ms, g.rt.guest_bound ? 1 : 0,
                 g.rt.reason_seq != reasons ? g.rt.last_reason : "");
      std::fflush(g.trace);
    }
  }
}

int active_level() { return g.rt_mode ? g.rt.level : g.ft.level; }

// A small bounded appender for the status text.
struct Out {
  char *text;
  size_t size, len = 0;
  void add(const char *fmt, ...) __attribute__((format(printf, 2, 3))) {
    if (!size || len >= size - 1) return;
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(text + len, size - len, fmt, ap);
    va_end(ap);
    if (n > 0) len = std::min(size - 1, len + static_cast<size_t>(n));
  }
};

template <typename C, typename F>
void up_blocked_object(const C &c, double now, F blocked_s, char *buf) {
  size_t len = 0;
  buf[0] = '\0';
  bool first = true;
  for (int l = c.floor; l <= c.ceiling && len <= kUpBlockedStop; ++l) {
    const double left = blocked_s(&c, l, now);
    if (left <= 0.0) continue;
    const int n = std::snprintf(buf + len, kUpBlockedCap - len, "%s\"%d\":%.1f", first ? "" : ",", l, left);
    if (n < 0) break;
    len = std::min(kUpBlockedCap - 1, len + static_cast<size_t>(n));
    first = false;
  }
}

}  // namespace

void dynres_driver_setup(const DynresHost &h) {
  close_trace();
  g = DynresDriver{};
  const int ceiling = h.opengl_active() ? h.ceiling() : 0;
  if (ceiling > 1) {
    int display = h.display_lines();
    if (g_settings.video_match_max_lines > 0) display = std::min(display, g_settings.video_match_max_lines);
    const int lines = internal_lines(h);
    int min_lines = g_session.video_dynres_min_env ? g_session.video_dynres_min_env : g_settings.video_dynres_min;
    if (min_lines == -1) min_lines = lines > 0 ? lines : display;
    const int r = ref_lines();
    const int floor = (min_lines <= 1 || min_lines <= r) ? 1 : std::min((min_lines + r - 1) / r, ceiling);
    dynres_init(&g.ft, nullptr, floor, ceiling, ceiling);
    dynrt_init(&g.rt, nullptr, floor, ceiling, ceiling);
    g.enabled = ceiling > floor;
    const long long force = psx_env_int("PSX_DYNRES_FORCE", 0);
    if (force > 0) {
      g.enabled = 1;
      dynres_force(&g.ft, static_cast<int>(std::min<long long>(force, kDynresMaxLevel)));
      dynrt_force(&g.rt, static_cast<int>(std::min<long long>(force, kDynresMaxLevel)));
      h.step_now(g.ft.level);
    }
    if (const char *path = psx_env_value("PSX_DYNRES_TRACE"); path && path[0]) {
      g.trace = std::fopen(path, "w");
      trace_line("t_s,level,load,late,vblank_hz,decision\n");
    }
    g.start_ticks = h.perf_counter();
    psx_log_out("quorvalen: dynamic resolution %s: %dx..%dx (%d..%d lines)\n",
                ceiling > floor ? "on" : "inert (floor = ceiling)", floor, ceiling, floor * g_settings.video_ref_lines,
                ceiling * g_settings.video_ref_lines);
  } else if (requested() && h.opengl_active()) {
    psx_log_out(
        "quorvalen: dynamic resolution off: the internal scale is fixed here (1x, the high-resolution window, or "
        "dual raster)\n");
  }
}

void dynres_driver_tick(const DynresHost &h) {
  if (!g.enabled || !h.opengl_active()) return;
  const uint64_t now_ticks = h.perf_counter();
  const double t = seconds(h, now_ticks);
  DynresHostLedger ledger{};
  h.host_ledger(&ledger);
  if (!g.have_baseline) {
    g.have_baseline = true;
    g.prev_ticks = now_ticks;
    g.prev_ledger = ledger;
    g.pacer_wait_ticks = 0;
    g.level_change_ticks = 0;
    return;
  }
  const double c = seconds(h, now_ticks - g.prev_ticks);
  const double p = h.frame_period_ms() / 1000.0;
  g.prev_ticks = now_ticks;

  // Time the main thread spent waiting is not load.
  const uint64_t pairs = ledger.pairs - g.prev_ledger.pairs;
  const uint64_t pair_ticks = ledger.pair_ticks - g.prev_ledger.pair_ticks;
  const uint64_t pass_ticks = ledger.pass_ticks - g.prev_ledger.pass_ticks;
  uint64_t waits = g.pacer_wait_ticks + (ledger.interp_ticks - g.prev_ledger.interp_ticks) + pass_ticks +
                   g.level_change_ticks;
  if (pairs > 1) waits += pair_ticks * (pairs - 1) / pairs;
  // A late frame's swap is a wait only when a render pass ran: otherwise the
  // swap itself is where the late frame's work shows.
  if (!(c > g.ft.p.late_factor * p) || pass_ticks > 0) waits += ledger.swap_ticks - g.prev_ledger.swap_ticks;
  const double busy = c - seconds(h, waits);
  g.prev_ledger = ledger;
  g.pacer_wait_ticks = 0;
  g.level_change_ticks = 0;
  if (g.last.pending_trace) {
    g.last.pending_trace = false;
    g.last.interval_ms = c * 1000.0;
    trace_line("%.3f,%d,,,,step %d->%d %.2f ms interval %.2f ms\n", t - seconds(h, g.start_ticks), g.last.to,
               g.last.from, g.last.to, g.last.ms, g.last.interval_ms);
  }

  Hold hold = hold_reasons(h);
  const bool rt_mode = h.render_thread_active() != 0;
  if (rt_mode) {
    const bool short_hold =
        hold.reason && (std::strcmp(hold.reason, "game entry") == 0 ||
                        (std::strcmp(hold.reason, "savestate load") == 0 && hold.savestate_longer && !hold.skipped));
    render_thread_tick(h, t, p, c, hold, short_hold);
  } else {
    frame_time_tick(h, t, p, c, busy, hold);
  }
  g.rt_mode = rt_mode;
  dynres_driver_apply_level(h, active_level());
}

void dynres_driver_apply_level(const DynresHost &h, int level) {
  GlDynresStats s{};
  h.stats(&s);
  if (s.scale == level) return;
  const uint64_t t0 = h.perf_counter();
  if (!h.step_now(level)) return;
  const uint64_t took = h.perf_counter() - t0;
  dynres_note_step_cost(&g.ft, seconds(h, took));
  g.level_change_ticks += took;
  g.last.from = s.scale;
  g.last.to = level;
  g.last.ms = seconds(h, took) * 1000.0;
  g.last.pending_trace = true;
}

void dynres_driver_summary(const DynresHost &h, int *enabled, int *level, int *floor, int *ceiling) {
  GlDynresStats s{};
  h.stats(&s);
  if (enabled) *enabled = g.enabled;
  if (level) *level = s.scale;
  if (floor) *floor = g.enabled ? g.ft.floor : 0;
  if (ceiling) *ceiling = s.ceiling;
}

int dynres_driver_force(const DynresHost &h, int level) {
  if (!g.enabled) return -1;
  const int in_force = g.rt_mode ? dynrt_force(&g.rt, level) : dynres_force(&g.ft, level);
  dynres_driver_apply_level(h, in_force);
  return in_force;
}

void dynres_driver_status_json(const DynresHost &h, char *text, size_t size) {
  if (!text || !size) return;
  GlDynresStats s{};
  h.stats(&s);
  const double now = seconds(h, h.perf_counter());
  Out o{text, size};
  text[0] = '\0';
  char up[kUpBlockedCap];
  const int lines = g_settings.video_ref_lines * active_level();
  if (g.rt_mode) {
    const DynrtController &c = g.rt;
    up_blocked_object(c, now, dynrt_up_blocked_s, up);
    DynresRenderThreadCosts costs{};
    h.render_thread_costs(&costs);
    o.add("\"mode\":\"render_thread\",\"enabled\":%d,\"requested\":%d,\"ceiling\":%d,\"floor\":%d,\"level\":%d,"
          "\"internal_lines\":%d,\"forced\":%d,\"load\":%.3f,\"budget\":%.3f,\"bp_share\":%.3f,\"guest_hz\":%.2f,"
          "\"cpu_ms\":%.3f,\"gpu_ms\":%.3f,\"guest_bound\":%d,\"over\":%d,\"scaled_share\":%.3f,\"hold\":\"%s\","
          "\"hold_s\":%.2f,\"last_reason\":\"%s\",",
          g.enabled, requested() ? 1 : 0, c.ceiling, c.floor, c.level, lines, c.forced, c.load,
          1.0 - c.p.budget_margin, c.bp_share, c.guest_hz, g.cpu_ms, g.gpu_ms, c.guest_bound ? 1 : 0, c.over ? 1 : 0,
          c.scaled_share, g.hold_reason, std::max(0.0, c.hold_until - now), c.last_reason ? c.last_reason : "");
    o.add("\"downs\":%llu,\"ups\":%llu,\"undos\":%llu,\"relapses\":%llu,\"windows\":%llu,\"held_windows\":%llu,"
          "\"guest_bound_windows\":%llu,\"thin_windows\":%llu,\"steps\":%llu,\"last_from\":%d,\"last_to\":%d,"
          "\"last_ms\":%.3f,\"frames_measured\":%llu,\"gpu_frames\":%llu,\"frames_dropped\":%llu,"
          "\"down_blocked_s\":%.1f,\"up_blocked\":{%s},\"fast_downs\":%llu,\"descent_armed\":%d",
          (unsigned long long)c.downs, (unsigned long long)c.ups, (unsigned long long)c.undos,
          (unsigned long long)c.relapses, (unsigned long long)c.windows, (unsigned long long)c.held_windows,
          (unsigned long long)c.guest_bound_windows, (unsigned long long)c.thin_windows,
          (unsigned long long)s.steps_applied, s.last_from, s.last_to, s.last_total_ms,
          (unsigned long long)costs.frames_measured, (unsigned long long)costs.gpu_frames,
          (unsigned long long)costs.frames_dropped, std::max(0.0, c.down_blocked_until - now), up,
          (unsigned long long)c.fast_downs, c.descent_armed ? 1 : 0);
    return;
  }
  const DynresController &c = g.ft;
  up_blocked_object(c, now, dynres_up_blocked_s, up);
  o.add("\"enabled\":%d,\"requested\":%d,\"ceiling\":%d,\"floor\":%d,\"level\":%d,\"internal_lines\":%d,"
        "\"forced\":%d,\"load\":%.3f,\"late\":%d,\"vblank_hz\":%.2f,\"scaled_share\":%.3f,\"hold\":\"%s\","
        "\"hold_s\":%.2f,\"last_reason\":\"%s\",",
        g.enabled, requested() ? 1 : 0, s.ceiling, c.floor, s.scale, g_settings.video_ref_lines * s.scale, c.forced,
        c.load, c.late, c.vblank_hz, c.scaled_share, g.hold_reason, std::max(0.0, c.hold_until - now),
        c.last_reason ? c.last_reason : "");
  o.add("\"downs\":%llu,\"ups\":%llu,\"undos\":%llu,\"relapses\":%llu,\"windows\":%llu,\"held_windows\":%llu,"
        "\"steps\":%llu,\"deferred\":%llu,\"last_from\":%d,\"last_to\":%d,\"last_ms\":%.3f,\"last_interval_ms\":%.3f,"
        "\"last_prep_ms\":%.3f,\"last_seed_ms\":%.3f,\"last_rects_ms\":%.3f,\"last_wide_ms\":%.3f,"
        "\"hr_reallocs\":%llu,\"wide_reallocs\":%llu,\"step_cost_ms\":%.3f,\"down_blocked_s\":%.1f,"
        "\"up_blocked\":{%s}",
        (unsigned long long)c.downs, (unsigned long long)c.ups, (unsigned long long)c.undos,
        (unsigned long long)c.relapses, (unsigned long long)c.windows, (unsigned long long)c.held_windows,
        (unsigned long long)s.steps_applied, (unsigned long long)s.steps_deferred, s.last_from, s.last_to,
        s.last_total_ms, g.last.interval_ms, s.last_drain_ms, s.last_snapshot_ms, s.last_rects_ms, s.last_wide_ms,
        (unsigned long long)s.hires_allocs, (unsigned long long)s.wide_reallocs, c.step_cost_s * 1000.0,
        std::max(0.0, c.down_blocked_until - now), up);
}

int dynres_current_level() { return g.enabled ? active_level() : 0; }
double dynres_current_load() { return g.rt_mode ? g.rt.load : g.ft.load; }

void dynres_set_enabled(int on) {
  if (!on)
    g.enabled = 0;
  else
    g.enabled = g.ft.ceiling > g.ft.floor || g.ft.forced ? 1 : 0;
}

void dynres_note_savestate_load() { g.pending_savestate_hold = kSavestateHoldS; }
void dynres_add_pacer_wait_ticks(uint64_t ticks) { g.pacer_wait_ticks += ticks; }
