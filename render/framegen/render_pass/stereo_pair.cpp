// render/framegen/render_pass/stereo_pair.cpp — the stereo pair producer: the mod
// operations, the budget and shed policy around them, the same-state
// guards of both eyes, statistics and frame-trace records, and the paired
// RGBA capture.
//
// Index: state; the store table; budget and geometry; one pair; the paired
// capture; the transaction's notes; the mod API.
#include "render/framegen/render_pass/stereo_pair.h"

#include <cstdio>
#include <cstdlib>

#include "diag/log.h"
#include "render/framegen/render_pass/render_pass_internal.h"
#include "render/framegen/render_pass/frame_trace.h"
#include "render/framegen/render_pass/stereo_shed_policy.h"
#include "runtime/include/psx_overlay_loader.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/psx_timers.h"

namespace {
using qv::framegen::render_pass::g_rp;

// Upper bound for the pair period, which callers pass in the request's alpha_q16 field;
// psx_mod_render_stereo refuses anything outside 1 to 8.
constexpr uint32_t kMaxPeriod = 8;
constexpr double kBudgetCeilingMs = 1000;
constexpr double kCyclesPerMs = 33868.8;   // the console's 33.8688 MHz
constexpr double kDerivedShare = 0.8;      // of the pair period
constexpr int kStageGuestSim = 0, kStagePairTotal = 1;
constexpr int kStageHudCapture = 18, kStageHudDraw = 19, kStageHudReadback = 20;

// ---- state ------------------------------------------------------------------------
// Emulation thread. The mod budget and the settings read once outlive
// session resets; the rest is cleared by render_stereo_reset_session.
struct StereoProducer {
  RenderStereoStats stats{};
  int busy = 0;
  StereoShedPolicy shed{};
  int geometry_valid = 0;
  // Period and rectangle size under which the shed policy gathered its history; they mean nothing
  // until geometry_valid is set.
  uint32_t shed_period = 0, shed_w = 0, shed_h = 0;
  uint64_t previous_attempt_ms = 0;
  int have_previous_attempt = 0;
  // baseline_ready says the eye just finished left a baseline the next one may reuse. The two
  // capture flags are raised together by the paired capture.
  int capture_only = 0, capture_pair = 0, baseline_ready = 0;
  int eye_baseline_path = 0;
  int baseline_off = 0;       // a restore-verify mismatch turned reuse off
  int baseline_setting = -1;  // PSX_STEREO_BASELINE as this session read it; -1 unread
};
StereoProducer s;
// Kept outside s because clear_session replaces the whole struct and would otherwise drop the
// mod's choice.
double s_mod_budget_ms = 0;  // 0: none

// PSX_STEREO_BASELINE: on when unset or not starting with '0' (read once a
// session).
bool baseline_setting() {
  if (s.baseline_setting < 0) {
    const char *v = std::getenv("PSX_STEREO_BASELINE");
    s.baseline_setting = !v || v[0] != '0' ? 1 : 0;
  }
  return s.baseline_setting != 0;
}

// Zero is a real eye number, so both eye fields must go to -1 after the struct is zeroed.
void clear_session() {
  s = StereoProducer{};
  s.stats.eye = -1;
  s.stats.failed_eye = -1;
  stereo_shed_policy_init(&s.shed);
  stereo_shed_policy_configure_from_env(&s.shed);
  stereo_shed_policy_reset(&s.shed);
}

// ---- the store table --------------------------------------------------------------------
const RenderStereoStore &store() { return *render_stereo_store(); }

uint64_t now_ms() { return render_pass_host()->mono_ms(); }
uint64_t ticks() { return render_pass_renderer()->perf_ticks(); }
double ms_since(uint64_t t0) { return double(ticks() - t0) * render_pass_us_per_tick() / 1000.0; }
uint64_t us_since(uint64_t t0) { return uint64_t(double(ticks() - t0) * render_pass_us_per_tick()); }

// ---- budget and geometry ---------------------------------------------------------------------
// PSX_STEREO_SHED_BUDGET_MS, read on first use: a value in (0, 1000) or none (0).
double env_budget_ms() {
  static const double cached = [] {
    const char *v = std::getenv("PSX_STEREO_SHED_BUDGET_MS");
    if (!v || !*v) return 0.0;
    char *end = nullptr;
    const double ms = std::strtod(v, &end);
    // A string with no leading number leaves end at v and gives none. Text after the number is
    // ignored, so "12ms" reads as 12, while 1000 itself is out of range and gives none.
    return end != v && ms > 0 && ms < kBudgetCeilingMs ? ms : 0.0;
  }();
  return cached;
}

// The environment wins over the mod's budget, and the mod's over the derived one. The choice is
// made afresh on each attempt, so a mod's change takes effect at the next pair.
void choose_budget(uint32_t period) {
  RenderStereoStats &st = s.stats;
  if (const double env = env_budget_ms(); env > 0) {
    st.budget_ms = env;
    st.budget_source = RENDER_STEREO_BUDGET_ENV;
  } else if (s_mod_budget_ms > 0) {
    st.budget_ms = s_mod_budget_ms;
    st.budget_source = RENDER_STEREO_BUDGET_MOD;
  } else {
    // Period in vblanks, converted to milliseconds, then reduced to its share. With 564480 cycles
    // per vblank, period 2 gives 33.3 ms and a budget of about 26.7 ms.
    st.budget_ms = double(period) * double(g_psx_vblank_cycles) / kCyclesPerMs * kDerivedShare;
    st.budget_source = RENDER_STEREO_BUDGET_DERIVED;
  }
}

// Costs measured at another period or size say little about this one, so a change restarts the
// policy's history. The first geometry is not counted as a budget reset. The budget is handed over
// even when the geometry matches, since it can change by itself. Needs choose_budget to have run
// first.
void match_geometry(uint32_t period, uint32_t w, uint32_t h) {
  if (!s.geometry_valid || s.shed_period != period || s.shed_w != w || s.shed_h != h) {
    if (s.geometry_valid) ++s.stats.budget_resets;
    s.geometry_valid = 1;
    s.shed_period = period;
    s.shed_w = w;
    s.shed_h = h;
    stereo_shed_policy_reset(&s.shed);
  }
  stereo_shed_policy_set_budget(&s.shed, s.stats.budget_ms);
}

bool rect_ok(const RenderPassRequest *r) {
  // The sums are taken in 32 bits and may touch the edge of the 1024 by 512 area: x 1000 with w 24
  // passes, w 25 does not.
  return r->size >= 16 && r->w && r->h && uint32_t(r->x) + r->w <= 1024 && uint32_t(r->y) + r->h <= 512;
}

// ---- one pair -----------------------------------------------------------------------------
struct EyeDraw {
  RenderStereoDrawFn draw;
  void *user;
  int eye;
};

int stereo_eye_draw(CPUState *cpu, void *user, uint32_t) {
  const EyeDraw *e = static_cast<const EyeDraw *>(user);
  return e->draw(cpu, e->user, e->eye);
}

// One eye's transaction over the request's rectangle.
int run_eye(CPUState *cpu, const RenderPassRequest *request, RenderStereoDrawFn draw, void *user, int eye) {
  // Works on a copy so the caller's request stays untouched. alpha_q16 holds the pair period here,
  // so it is cleared before the transaction sees it.
  RenderPassRequest r = *request;
  r.size = 16;
  r.alpha_q16 = 0;
  EyeDraw e{draw, user, eye};
  return render_transaction(cpu, &r, stereo_eye_draw, &e, eye);
}

// Steps 3 and 6: the trace record of an attempt (opened here or already
// open) and the shed decision. True when the pair is shed.
bool shed_now(bool traced, bool opened, uint64_t t_ms) {
  RenderStereoStats &st = s.stats;
  // Sampled before the policy decides, so that the first attempt let through after a streak can be
  // told apart and logged once.
  const int was_shedding = s.shed.shedding;
  if (stereo_shed_policy_should_shed(&s.shed, t_ms)) {
    // A shed pair counts in both shed and skipped, a failed one in failed and skipped, so skipped
    // is the sum of the other two.
    ++st.shed;
    ++st.skipped;
    st.streak = stereo_shed_policy_streak_sheds(&s.shed);
    if (st.streak > st.max_streak) st.max_streak = st.streak;
    st.streak_ms = stereo_shed_policy_streak_ms(&s.shed, t_ms);
    st.shedding = 1;
    if (traced) {
      psx_frame_trace_attempt(st.attempts, uint32_t(st.streak), st.streak_ms);
      psx_frame_trace_flag(FRAME_TRACE_STALE | FRAME_TRACE_SHED);
      if (opened) psx_frame_trace_commit();
    }
    return true;
  }
  // streak and streak_ms still hold the values of the last shed attempt, as nothing clears them on
  // this path.
  if (was_shedding)
    psx_log(QV_LOG "stereo shed streak ended after %llu skipped, %u ms\n",
                 (unsigned long long)st.streak, st.streak_ms);
  st.shedding = s.shed.shedding;
  return false;
}

// Steps 9 and 10: both eyes from the same machine; true for a good pair.
bool make_eyes(CPUState *cpu, const RenderPassRequest *request, RenderStereoDrawFn draw, void *user) {
  RenderStereoStats &st = s.stats;
  const uint64_t cycle = psx_cycle_count, stores = g_guest_store_count;
  // Counters are compared with these snapshots later, so only mismatches and aborts from this pair
  // count.
  const uint64_t mismatches = g_rp.stats.verify_mismatch, aborts = g_rp.stats.aborted;
  bool ok = true;
  for (int eye = 0; eye < 2 && ok; ++eye) {
    st.eye = eye;
    // Trivially true for eye 0; for eye 1 it catches a left eye that did not put the cycle count
    // and store count back.
    if (psx_cycle_count != cycle || g_guest_store_count != stores) {
      st.failure = "checkpoint_changed";
      ok = false;
    } else if (!run_eye(cpu, request, draw, user, eye)) {
      // A reason already noted by render_stereo_eye_failed is more precise and is kept. Otherwise
      // a grown abort counter separates an abort from a refusal.
      if (!st.failure) st.failure = g_rp.stats.aborted == aborts ? "eye_refused_or_discarded" : "eye_abort";
      ok = false;
    }
  }
  // Hashes are compared only with verification on; the start cycles must agree in every case.
  const bool same = st.eye_start_cycle[0] == st.eye_start_cycle[1] &&
                    (!render_pass_verification_enabled() || st.eye_start_hash[0] == st.eye_start_hash[1]);
  if (ok && (g_rp.stats.verify_mismatch != mismatches || !same)) ok = false;
  if (!ok && !st.failure) st.failure = "eye_checkpoint_mismatch";
  return ok;
}

// Steps 13 and 14: the outcome in the statistics, the policy and the trace.
void note_result(bool published, uint64_t t_ms, bool traced, bool opened) {
  RenderStereoStats &st = s.stats;
  if (published) {
    ++st.published;
    st.last_pair_id = st.attempts;
    stereo_shed_policy_note_pair(&s.shed, st.last_pair_ms, t_ms, 1);
  } else {
    st.last_failure = st.failure;
    st.failed_attempt = st.attempts;
    st.published_at_failure = st.last_pair_id;
    ++st.failed;
    // The last eye tried. When both eyes ran and the comparison or the publish failed, this is 1.
    st.failed_eye = st.eye;
    store().stage_reset();
    stereo_shed_policy_note_pair(&s.shed, st.last_pair_ms, t_ms, 0);
    ++st.skipped;
  }
  st.avg_pair_ms = stereo_shed_policy_avg_ms(&s.shed);
  st.pair_age_ms = stereo_shed_policy_pair_age_ms(&s.shed, t_ms);
  st.shedding = s.shed.shedding;
  if (!traced) return;
  // Stage times are in microseconds: 12.5 ms is added as 12500.
  psx_frame_trace_add(kStagePairTotal, uint64_t(st.last_pair_ms * 1000));
  if (published) psx_frame_trace_result(1, st.last_pair_id, -1, nullptr);
  else psx_frame_trace_result(0, 0, st.eye, st.failure);
  if (opened) psx_frame_trace_commit();
}

}  // namespace

extern "C" {

int psx_mod_render_stereo(CPUState *cpu, const RenderPassRequest *request, RenderStereoDrawFn draw, void *user) {
  RenderStereoStats &st = s.stats;
  // Stops a draw callback from starting a pair inside a pair; such a call is not even counted as
  // an attempt.
  if (s.busy) return 0;
  // The attempt number doubles as the pair id, so refused, shed and failed attempts leave gaps in
  // the published ids.
  ++st.attempts;
  st.eye = -1;
  if (!cpu || !request || !draw || !rect_ok(request) || request->alpha_q16 < 1 || request->alpha_q16 > kMaxPeriod) {
    ++st.refused;
    st.failure = "arguments";
    return 0;
  }
  if (transaction_status(RENDER_PASS_KIND_STEREO) != RENDER_PASS_AVAILABLE) {
    ++st.refused;
    st.failure = "status";
    return 0;
  }
  const bool traced = psx_frame_trace_enabled() != 0;
  const bool opened = traced && psx_frame_trace_open();
  const uint64_t t_ms = now_ms();
  if (traced) {
    // Time since the previous attempt that passed the checks, shed ones included; refused calls do
    // not move the mark.
    if (s.have_previous_attempt) psx_frame_trace_add(kStageGuestSim, (t_ms - s.previous_attempt_ms) * 1000);
    psx_frame_trace_attempt(st.attempts, 0, 0);
  }
  s.previous_attempt_ms = t_ms;
  s.have_previous_attempt = 1;
  choose_budget(request->alpha_q16);
  match_geometry(request->alpha_q16, request->w, request->h);
  if (shed_now(traced, opened, t_ms)) return 0;
  // Must come before psx_cycle_count is read, or cycles still pending could land between the two
  // eyes and look like a changed machine.
  if (g_overlay_flush_pending_cycles) g_overlay_flush_pending_cycles();
  const uint64_t pair_cycle = psx_cycle_count;
  st.eye_start_cycle[0] = st.eye_start_cycle[1] = 0;
  st.eye_start_hash[0] = st.eye_start_hash[1] = 0;
  // The first reason noted wins from here on, so a leftover from an earlier attempt would hide the
  // real one.
  st.failure = nullptr;
  store().stage_reset();
  // Raised once per pair, not per eye, so both eyes run under the same serial.
  ++g_rp.plan_serial;
  s.busy = 1;
  // A baseline from an earlier pair describes another machine state, so the left eye may not reuse
  // it.
  s.baseline_ready = 0;
  const uint64_t t0 = ticks();
  bool good = make_eyes(cpu, request, draw, user);
  // Taken before the publish, so the cost given to the shed policy covers the two eyes only.
  st.last_pair_ms = ms_since(t0);
  if (good && !store().publish(st.attempts, pair_cycle, st.eye_view)) {
    st.failure = "pair_publish";
    good = false;
  }
  if (good) st.last_pair_cycle = pair_cycle;
  note_result(good, now_ms(), traced, opened);
  s.busy = 0;
  return good ? 1 : 0;
}

// Unlike psx_mod_render_stereo this neither consults the shed policy nor counts an attempt, and it
// ignores alpha_q16. Both user pointers must be set.
int psx_mod_render_capture_rgba_pair(CPUState *cpu, const RenderPassRequest *request, RenderStereoDrawFn draw,
                                     void *user_left, void *user_right, void *pixels, uint32_t size) {
  if (s.busy || !cpu || !request || !draw || !user_left || !user_right || !pixels || !rect_ok(request)) return 0;
  // Two eyes at four bytes a pixel: 320 by 240 needs 614400 bytes.
  if (uint64_t(size) < uint64_t(request->w) * request->h * 8) return 0;
  if (transaction_status(RENDER_PASS_KIND_STEREO) != RENDER_PASS_AVAILABLE) return 0;
  if (g_overlay_flush_pending_cycles) g_overlay_flush_pending_cycles();
  const uint64_t t0 = ticks();
  ++g_rp.plan_serial;
  s.busy = 1;
  store().stage_reset();
  const uint64_t cycle = psx_cycle_count, stores = g_guest_store_count;
  // capture_only alone would forbid baseline reuse; capture_pair allows it again between these two
  // eyes.
  s.capture_only = s.capture_pair = 1;
  s.baseline_ready = 0;
  int ok = run_eye(cpu, request, draw, user_left, 0);
  // If the left eye moved the machine, its baseline no longer fits. The capture goes on without
  // reuse instead of failing as make_eyes does.
  if (psx_cycle_count != cycle || g_guest_store_count != stores) s.baseline_ready = 0;
  if (ok) ok = run_eye(cpu, request, draw, user_right, 1);
  s.capture_only = s.capture_pair = s.baseline_ready = 0;
  psx_frame_trace_add(kStageHudDraw, us_since(t0));
  const uint64_t t_read = ticks();
  // Has to precede the stage reset below, which runs on failure too.
  if (ok) ok = store().readback_pair(request->w, request->h, pixels) ? 1 : 0;
  psx_frame_trace_add(kStageHudReadback, us_since(t_read));
  store().stage_reset();
  s.busy = 0;
  // Covers the whole capture, so it overlaps the draw and readback stages and must not be summed
  // with them.
  psx_frame_trace_add(kStageHudCapture, us_since(t0));
  return ok;
}

int psx_mod_render_stereo_status(void) {
  return s.busy ? RENDER_PASS_BUSY : transaction_status(RENDER_PASS_KIND_STEREO);
}

void render_stereo_get_stats(RenderStereoStats *dst) {
  if (dst) *dst = s.stats;
}

// Out-of-range values clear the budget instead of being clamped: 999 is kept, 1000 gives 0. The
// return value is what was stored, even if the environment's budget overrides it.
double psx_mod_stereo_set_budget_ms(double ms) {
  s_mod_budget_ms = ms > 0 && ms < kBudgetCeilingMs ? ms : 0;
  return s_mod_budget_ms;
}

void psx_mod_stereo_reset_budget(void) {
  stereo_shed_policy_reset(&s.shed);
  ++s.stats.budget_resets;
  // Makes the next attempt take its geometry as new, without counting a second reset.
  s.geometry_valid = 0;
  s_mod_budget_ms = 0;
}

int psx_mod_set_stereo_presentation(int mode) { return mode == 0 || mode == 1 ? store().set_presentation(mode) : 0; }

void render_stereo_reset_session(void) {
  clear_session();
  store().reset();
}

// ---- the transaction's notes ------------------------------------------------------------
void render_stereo_eye_started(int eye, uint64_t guest_cycle, uint64_t state_hash) {
  // Other eye numbers are ignored, which keeps the index inside the two-entry arrays.
  if (eye < 0 || eye > 1) return;
  s.stats.eye_start_cycle[eye] = guest_cycle;
  s.stats.eye_start_hash[eye] = state_hash;
}

void render_stereo_eye_drawn(int eye) {
  if (eye >= 0 && eye <= 1) gte_render_view_get(&s.stats.eye_view[eye]);
}

void render_stereo_eye_failed(const char *reason) {
  // Only the pointer is kept, and it later moves to last_failure, so reason must stay valid after
  // the call, as a string literal does.
  if (!s.stats.failure) s.stats.failure = reason;
}

void render_stereo_note_checkpoint(int reused, int baseline_path, uint64_t ram_bytes) {
  s.eye_baseline_path = baseline_path;
  if (reused) {
    ++s.stats.checkpoints_reused;
  } else {
    ++s.stats.checkpoints_full;
    s.stats.checkpoint_bytes += ram_bytes;
  }
  if (baseline_path && !s.capture_only) psx_frame_trace_flag(FRAME_TRACE_BASELINE_REUSED);
}

void render_stereo_eye_done(int succeeded, int verify_mismatch) {
  if (verify_mismatch) {
    // Reuse is blamed only if this eye took the baseline path. It then stays off until the session
    // reset, and the log line appears once.
    if (s.eye_baseline_path && baseline_setting() && !s.baseline_off) {
      s.baseline_off = 1;
      psx_log_out(QV_LOG "pair baseline reuse disabled after a restore-verify mismatch\n");
    }
    s.baseline_ready = 0;
  } else {
    // Runs after either eye; a failed eye leaves nothing to reuse.
    s.baseline_ready = succeeded && (!s.capture_only || s.capture_pair) ? 1 : 0;
  }
  s.eye_baseline_path = 0;
}

int render_stereo_baseline_usable(void) {
  return baseline_setting() && !s.baseline_off && s.baseline_ready && !(s.capture_only && !s.capture_pair) ? 1 : 0;
}

int render_stereo_capture_only(void) { return s.capture_only; }

}  // extern "C"
