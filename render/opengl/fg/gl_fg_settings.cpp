// render/opengl/fg/gl_fg_settings.cpp — frame generation's control surface on
// the OpenGL renderer, called from outside the render thread: the switch
// and the method, the per-triangle source records, the rates and holds the
// pacing works with, and the counters, costs and statistics fragment.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/opengl/fg/gl_fg.h"
#include "render/opengl/fg/gl_interp.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/present/gl_present.h"
#include "render/opengl/render_thread/gl_rt_bracket.h"
#include "render/opengl/render_thread/gl_rt_state.h"
#include "render/opengl/render_thread/render_thread.h"
#include "render/opengl/rt_exec/gl_rt_cost.h"

namespace {

constexpr double kDefaultGuestHz = 59.94;
constexpr double kMinShare = 0.35;
constexpr double kOverBudgetHold = 0.1;   // seconds
constexpr double kReprojectionHold = 0.05;

bool forced_by_environment() {
  const char *e = std::getenv("PSX_FRAME_GEN_FORCE");
  return e && e[0] == '1';
}

// A setter on another thread parks the render thread while it changes lists and surfaces.
void bracket(const char *name) { gl_rt_bracket(name); }

bool render_thread_recording() {
  return rt_running() && !rt_on_render_thread() && !rt_held() && rth_record_mode();
}

double seconds_now() { return double(rt_now_ns()) / 1e9; }

}  // namespace

void fg_fill_present_asks(void) {
  gl_present_asks.interp_takes_present = interp_takes_present;
  gl_present_asks.interp_capture = interp_capture;
  gl_present_asks.interp_reset = interp_reset_state;
  gl_present_asks.fg_keep_real_frame = fg_keep_real_frame;
  gl_present_asks.fg_store_real_frame = fg_store_real_frame;
  gl_present_asks.fg_presenting_generated = fg_presenting_generated;
  gl_present_asks.fg_flip_count = fg_flip_count;
}

extern "C" {

int gl_renderer_set_frame_generation(int on) {
  bracket("frame_generation");
  glfg.on.store(on != 0);
  glfg.force = forced_by_environment() ? 1 : 0;
  if (!on && gl_renderer.ctx) {
    fg_surfaces_free();
    rp_free();
  }
  fg_lists_reset();
  return 1;
}

int gl_renderer_frame_generation(void) { return glfg.on.load(std::memory_order_relaxed); }

void gl_renderer_set_frame_generation_method(int method) {
  bracket("frame_generation_method");
  const int reproject = method == 1 ? 1 : 0;
  if (reproject == glfg.reproject) return;
  glfg.reproject = reproject;
  if (!reproject && gl_renderer.ctx) rp_free();
  fg_lists_reset();
}

int gl_renderer_frame_generation_method(void) { return glfg.reproject; }

void gl_renderer_fg_source(const uint32_t keys[3], const int32_t view[9], const int32_t h[3], const int32_t xs[3],
                           const int32_t ys[3]) {
  if (!glfg.on.load(std::memory_order_relaxed) || !render_thread_recording()) return;
  auto *w = static_cast<int32_t *>(rt_cmd_begin(kOpFgSource, 0, kFgSourceWords * 4));
  if (!w) return;  // the ring is full: the next triangle goes without a source
  for (int i = 0; i < 3; ++i) {
    w[i] = int32_t(keys[i]);
    w[3 + 2 * i] = xs[i];
    w[4 + 2 * i] = ys[i];
    w[18 + i] = h[i];
  }
  std::memcpy(w + 9, view, 9 * sizeof(int32_t));
  rt_cmd_commit();
}

double gl_renderer_frame_gen_real_share(void) {
  if (!glfg.on.load(std::memory_order_relaxed) || !render_thread_recording()) return 1.0;
  const double g = glfg.guest_hz.load(std::memory_order_relaxed);
  const double P = glfg.flip_vb / (g > 1.0 ? g : kDefaultGuestHz);
  const double refresh = glfg.refresh_hz.load(std::memory_order_relaxed);
  const int slots = fg_slots(P, refresh);
  const double pub = glfg.cost_ema_pub.load(std::memory_order_relaxed);
  const double C = pub + gl_fg_swap_ema();
  if (P <= 0 || refresh <= 0 || glfg.flip_vb <= 1 || pub <= 0 || slots <= 1 || C <= 0) return 1.0;
  const double share = (0.85 * P - C * (slots - 1)) / P;
  return share < kMinShare ? kMinShare : share > 1.0 ? 1.0 : share;
}

void gl_renderer_frame_gen_configure(double refresh_hz, double guest_hz) {
  glfg.refresh_hz.exchange(refresh_hz);
  if (guest_hz > 1.0) glfg.guest_hz.exchange(guest_hz);
}

void gl_renderer_frame_gen_hold(int kind, double seconds) {
  if (!glfg.on.load(std::memory_order_relaxed)) return;
  const char *reason = "dynres stepped down";
  if (kind == 1) {
    if (glfg.reproject) return;  // reprojection's cost does not follow the scale
    reason = "dynres over budget";
  } else if (glfg.reproject && seconds > kReprojectionHold) {
    seconds = kReprojectionHold;
  }
  if (seconds <= 0) seconds = kOverBudgetHold;
  glfg.hold_reason.exchange(reason);
  const uint64_t until = rt_now_ns() + uint64_t(seconds * 1e9);
  uint64_t cur = glfg.hold_until_ns.load();
  while (until > cur && !glfg.hold_until_ns.compare_exchange_weak(cur, until)) {
  }
}

void gl_renderer_frame_gen_counts(uint64_t *generated, uint64_t *real) {
  if (generated) *generated = glfg.generated.load(std::memory_order_relaxed);
  if (real) *real = glfg.real_presents.load(std::memory_order_relaxed);
}

uint64_t gl_renderer_frame_gen_wide_count(void) { return glfg.generated_wide.load(std::memory_order_relaxed); }

void gl_renderer_frame_gen_costs(uint64_t *generated, uint64_t *measured, uint64_t *cost_ns) {
  uint64_t m = 0, c = 0;
  for (;;) {
    const uint32_t seq = glfg.cost_seq.load(std::memory_order_acquire);
    if (seq & 1) continue;  // the render thread is updating them
    m = glfg.gen_measured.load(std::memory_order_relaxed);
    c = glfg.gen_cost_ns.load(std::memory_order_relaxed);
    if (glfg.cost_seq.load(std::memory_order_acquire) == seq) break;
  }
  if (generated) *generated = glfg.generated.load(std::memory_order_relaxed);
  if (measured) *measured = m;
  if (cost_ns) *cost_ns = c;
}

int gl_renderer_frame_gen_json(char *buffer, int size) {
  const double now = seconds_now();
  FgRateCeiling *ceil = fg_ceiling();
  FgCostEstimator *cost = fg_cost();
  const FgBreaker &b = glfg.brk;
  const bool have_brk = glfg.brk_method >= 0;
  const bool on = glfg.on.load(std::memory_order_relaxed) != 0;
  const int active = on && rt_running() && (!have_brk || fg_breaker_open(&b, now)) ? 1 : 0;
  const double hold_until = double(glfg.hold_until_ns.load()) / 1e9;
  const FgCamFit &f = glfg.fit;
  const double w = std::fabs(f.view[0].q[0]);
  const double shift = std::sqrt(f.view[0].t[0] * f.view[0].t[0] + f.view[0].t[1] * f.view[0].t[1] +
                                 f.view[0].t[2] * f.view[0].t[2]);
  auto text = [](const char *s) { return s ? s : ""; };
  return std::snprintf(
      buffer, size_t(size > 0 ? size : 0),
      "\"enabled\":%d,\"active\":%d,\"forced\":%d,\"generated\":%llu,\"real\":%llu,\"flips\":%llu,\"dups\":%llu,"
      "\"flushed\":%llu,\"not_planned\":%llu,\"last_n\":%d,\"slots\":%d,\"flip_vblanks\":%d,\"refresh_hz\":%.1f,"
      "\"real_ms\":%.3f,\"gen_ms\":%.3f,\"gen_cpu_ms\":%.3f,\"gen_gpu_ms\":%.3f,\"swap_ms\":%.3f,\"match_ms\":%.3f,"
      "\"prims\":%u,\"views\":%u,\"pairs\":%u,\"inliers\":%u,\"src_triangles\":%u,\"breaker_s\":%.2f,\"trips\":%u,"
      "\"last_trip\":\"%s\",\"held_s\":%.2f,\"last_hold\":\"%s\",\"swaps\":%llu,\"gen_samples\":%u,\"gen_cold\":%u,"
      "\"gen_probes\":%u,\"ignored_late\":%llu,\"ignored_bp\":%llu,\"real_cpu_ms\":%.3f,\"real_gpu_ms\":%.3f,"
      "\"ceiling\":%d,\"trips_late\":%u,\"trips_backed_up\":%u,\"trips_behind\":%u,\"place_camera\":%u,"
      "\"place_object\":%u,\"place_neighbour\":%u,\"place_unchanged\":%u,\"skip_unplaced\":%llu,\"rp_older\":%llu,"
      "\"pz_scale\":%.4f,\"cam_angle_deg\":%.3f,\"cam_shift\":%.1f,\"clamped\":%u,\"guessed\":%u,\"verdict_ok\":%d,"
      "\"rejected\":%llu,\"reject_why\":\"%s\",\"noplan_why\":\"%s\",\"rp_ms\":[%.3f,%.3f,%.3f],\"rp_zn\":%u,"
      "\"reprojected\":%llu,\"reproject_fallback\":%llu,\"reproject\":%d,\"np\":[%llu,%llu,%llu,%llu],"
      "\"end_ahead\":%llu,\"end_bp\":%llu,\"end_phase\":%llu,\"dups_held\":%llu",
      on ? 1 : 0, active, glfg.force, (unsigned long long)glfg.generated.load(),
      (unsigned long long)glfg.real_presents.load(), (unsigned long long)glfg.flips, (unsigned long long)glfg.dups,
      (unsigned long long)glfg.flushed, (unsigned long long)glfg.skipped_plan, glfg.last_n, glfg.last_slots,
      glfg.flip_vb, glfg.refresh_hz.load(), s_fg_real_ema * 1000.0, cost->estimate * 1000.0, glfg.gen_cpu_ms,
      glfg.gen_gpu_ms, gl_fg_swap_ema() * 1000.0, glfg.last_match_ms, f.prims, f.views, f.view[0].pairs,
      f.view[0].inliers, glfg.src_seen.load(), have_brk && !fg_breaker_open(&b, now) ? b.open_until - now : 0.0,
      have_brk ? b.trips : 0u, text(have_brk ? b.reason : nullptr), hold_until > now ? hold_until - now : 0.0,
      text(glfg.hold_why), (unsigned long long)s_swaps_total, cost->samples, cost->cold_skipped, cost->probes,
      (unsigned long long)glfg.ignored_late, (unsigned long long)glfg.ignored_bp, s_fg_real_ema * 1000.0,
      s_fg_real_gpu_ema * 1000.0, fg_ceiling_get(ceil, now), glfg.trip_late, glfg.trip_bp, glfg.trip_behind,
      f.n_static, f.n_follower, f.n_inferred, f.n_unplaced, (unsigned long long)glfg.skip_unplaced,
      (unsigned long long)glfg.rp_older_frames, double(glfg.rp_pzs_last), 2.0 * std::acos(w < 1.0 ? w : 1.0) * 57.29578,
      shift, f.clamps, f.disagree, int(f.ok), (unsigned long long)glfg.rejected, text(glfg.reject_why),
      glfg.noplan_why, 0.0, glfg.rp_t_z, glfg.rp_t_w, glfg.rp_zn, (unsigned long long)glfg.rp_frames,
      (unsigned long long)glfg.rp_fallback, glfg.reproject, (unsigned long long)glfg.np_brk,
      (unsigned long long)glfg.np_stale, (unsigned long long)glfg.np_held, (unsigned long long)glfg.np_room,
      (unsigned long long)glfg.end_ahead, (unsigned long long)glfg.end_bp, (unsigned long long)glfg.end_phase,
      (unsigned long long)glfg.dups_held);
}
}
