/*
 * Picks the renderer's resolution level from measured load, with one controller fed frame
 * intervals and busy time and another fed render cost and ring waiting time. Samples add up in a
 * window; when it closes, its load first judges the last step (the probe), and only then may a new
 * step be taken. Steps down react to overload, steps up need sustained headroom, and growing
 * blocks stop the level from swinging back and forth. The templates serve both controllers through
 * fields of the same name. The code reads no clock and changes only the controller: callers
 * initialise it first, pass times from one clock that does not run backwards, and apply the
 * returned level themselves.
 */
#include "frontend/video/resolution/dynamic_resolution_controllers.h"

#include <algorithm>
#include <cstring>

#include "runtime/include/qv_assert.h"

namespace {

constexpr double kNever = -1e9;  // "no time": far enough back that every interval test passes
// Window lengths and headroom are sums of periods; this absorbs their rounding.
constexpr double kTimeEpsilon = 1e-9;
// A probe that starts from almost no load says nothing about the area share.
constexpr double kMinLearnLoad = 0.05;
// Bounds for a measured share, so one noisy probe cannot teach that the load depends entirely on
// area or hardly at all.
constexpr double kShareMin = 0.1, kShareMax = 0.95;
constexpr double kStepCostRate = 0.3;

int clamp_level(int level, int floor, int ceiling) { return std::min(std::max(level, floor), ceiling); }

// Splits the load into a share that grows with pixel area and a fixed rest. With share 0.6 and
// load 0.5, going from 2 to 3 gives area 2.25 and 0.5 * (1.35 + 0.4) = 0.875. A load or level of
// zero or less returns the load unchanged, which also keeps the division defined.
double predict(double share, double load, int from, int to) {
  if (load <= 0.0 || from <= 0 || to <= 0) return load;
  const double area = (double(to) * to) / (double(from) * from);
  return load * (area * share + (1.0 - share));
}

// The measured effect of a step against its prediction moves the share.
void learn_share(double *share, double rate, const DynresProbe &probe, double load) {
  // Equal levels would make the area ratio 1 and the divisor below zero.
  if (probe.load_before <= kMinLearnLoad || probe.from == probe.to) return;
  const double area = (double(probe.to) * probe.to) / (double(probe.from) * probe.from);
  // Solves the formula in predict for the share. Going from 4 to 2 with the load falling from 0.8
  // to 0.44 gives (0.55 - 1) / (0.25 - 1) = 0.6.
  double r = (load / probe.load_before - 1.0) / (area - 1.0);
  r = std::min(std::max(r, kShareMin), kShareMax);
  *share += (r - *share) * rate;
}

// A down step removed less than fail_fraction of the drop it predicted.
bool down_step_failed(const DynresProbe &probe, double fail_fraction, double load) {
  const double predicted_drop = probe.load_before - probe.predicted;
  // With 1.0 before, 0.6 predicted and a fraction of 0.3, a drop smaller than 0.12 is a failure. A
  // step that predicted no drop cannot fail.
  return predicted_drop > 0.0 && predicted_drop * fail_fraction > probe.load_before - load;
}

// Down steps are blocked for a time that doubles with every failure, starting
// again when failures are far apart.
template <typename C>
void block_down_steps(C *c, double t) {
  // The last failure starts at kNever, so the first one begins with the base length. The current
  // length is applied before it is doubled: the frame-time defaults give 30, 60, 120, 240 and then
  // 480 seconds.
  if (t - c->last_fail_t > c->p.fail_reset_s) c->down_block_len = c->p.fail_block_s;
  c->last_fail_t = t;
  c->down_blocked_until = t + c->down_block_len;
  c->down_block_len = std::min(c->down_block_len * 2.0, c->p.fail_block_max_s);
}

// A level left by a down step soon after an up step into it is blocked for
// up steps, longer each time.
template <typename C>
void note_relapse(C *c, double t) {
  const int l = c->level;
  // Every step keeps the level within floor..ceiling, and the ceiling within the tables.
  QV_ASSERT(c->floor <= l && l <= c->ceiling && c->ceiling <= kDynresMaxLevel);
  // Only up steps record an entry time. A level reached by the start, an undo or a down step holds
  // kNever and cannot count as a relapse.
  if (t - c->level_entered[l] >= c->p.relapse_s) return;
  c->up_blocked_until[l] = t + c->up_block_len[l];
  c->up_block_len[l] = std::min(c->up_block_len[l] * 2.0, c->p.up_block_max_s);
  c->relapses += 1;
  // Forgets the entry, so the same up step is not counted as a relapse twice.
  c->level_entered[l] = kNever;
}

// Time at a level without relapse forgives its up-block.
template <typename C>
void reset_level_block(C *c, double t) {
  const int l = c->level;
  QV_ASSERT(c->floor <= l && l <= c->ceiling && c->ceiling <= kDynresMaxLevel);
  // Only the length of the next block goes back to its base; a block already running keeps its end
  // time. With kNever as the entry time this test passes at once.
  if (t - c->level_entered[l] >= c->p.up_block_reset_s) {
    c->level_entered[l] = kNever;
    c->up_block_len[l] = c->p.up_block_s;
  }
}

template <typename C>
void set_reason(C *c, const char *reason, double t) {
  // Keeps the pointer and not the text, so callers must pass strings that outlive the controller,
  // such as literals. The sequence number lets a reader notice the same reason being set again.
  c->last_reason = reason;
  c->last_reason_t = t;
  c->reason_seq += 1;
}

// Everything zero but the parameters (the defaults without them) and the
// levels, times and block lengths both controllers start from.
template <typename C, typename P>
void init_common(C *c, const P *params, void (*default_params)(P *), int floor, int ceiling, int start) {
  // Also clears c->p, so params must not point into the controller itself. Values that must not
  // start at zero have to be set after this call.
  std::memset(c, 0, sizeof *c);
  if (params)
    c->p = *params;
  else
    default_params(&c->p);
  // The ceiling is limited first because the floor and the level are clamped against it. A ceiling
  // of 4, floor 0 and start 9 give floor 1 and level 4.
  c->ceiling = std::max(std::min(ceiling, kDynresMaxLevel), 1);
  c->floor = floor <= 0 ? 1 : std::min(floor, c->ceiling);
  c->level = clamp_level(start, c->floor, c->ceiling);
  c->scaled_share = c->p.share_init;
  c->last_step_t = c->last_down_t = c->last_fail_t = kNever;
  // The tables are indexed by level, so the highest level needs its own entry and the loop
  // includes it.
  for (int l = 0; l <= kDynresMaxLevel; ++l) {
    c->level_entered[l] = kNever;
    c->up_block_len[l] = c->p.up_block_s;
  }
  c->down_block_len = c->p.fail_block_s;
  set_reason(c, "start", 0.0);
}

template <typename C>
double up_blocked_s(const C *c, int level, double now) {
  // Levels outside the table report no block instead of reading past it.
  if (level < 0 || level > kDynresMaxLevel) return 0.0;
  return std::max(0.0, c->up_blocked_until[level] - now);
}

// ---- Frame-time controller -----------------------------------------------------------

bool window_open(const DynresController *c) { return c->win_frames > 0; }

void discard_window(DynresController *c) {
  // Counts only a window that had samples, so a long hold adds one held window and not one per
  // dropped sample.
  if (window_open(c)) c->held_windows += 1;
  c->win_nominal = c->win_busy = c->win_measured = 0.0;
  c->win_frames = c->win_late = 0;
}

// Callers start the probe before they change c->level, because it records the level and load the
// step leaves behind.
void start_probe(DynresProbe *probe, bool down, int from, int to, double load_before, double predicted,
                 double bp_before) {
  *probe = DynresProbe{true, down, from, to, 0, load_before, predicted, bp_before};
}

// Steps 7 and 8 of a closed window: the probe's verdict and a pending undo.
// True when the undo changed the level (the window decides nothing more).
bool frame_time_probe_and_undo(DynresController *c, double t) {
  // Judges the second window after a step. An up step does not clear the open window, so the first
  // one may still contain frames drawn at the old level.
  if (c->probe.active && ++c->probe.windows >= 2) {
    c->probe.active = false;
    if (c->probe.down && down_step_failed(c->probe, c->p.fail_fraction, c->load)) {
      block_down_steps(c, t);
      // A failed step is not undone at once: the old level is kept for later and tested when a
      // window closes. The share learns nothing from the failure.
      c->undo_pending = true;
      c->undo_level = c->probe.from;
      c->undo_at = t + c->p.undo_delay_s;
      set_reason(c, "down step did not lower the load (not resolution-bound)", t);
    } else {
      learn_share(&c->scaled_share, c->p.share_rate, c->probe, c->load);
    }
  }
  if (c->undo_pending && t >= c->undo_at) {
    const int target = clamp_level(c->undo_level, c->floor, c->ceiling);
    c->undo_pending = false;
    if (target != c->level) {
      c->level = target;
      c->undos += 1;
      // A negative previous load means there is none, so the two-window busy test cannot pair
      // loads measured at different levels.
      c->prev_load = -1.0;
      c->last_step_up = true;
      c->headroom_s = 0.0;
      c->up_armed = false;
      c->last_step_t = t;
      set_reason(c, "undo", t);
      return true;
    }
  }
  return false;
}

void frame_time_step_down(DynresController *c, double t) {
  int target = c->floor;
  // Takes the highest level whose predicted load fits the target; the floor is the fallback and is
  // not tested. At level 4 with share 0.6, load 1.0 predicts 0.7375 at level 3 and stops there,
  // while load 1.2 predicts 0.885 at 3 and 0.66 at 2, so it goes to 2.
  for (int n = c->level - 1; n > c->floor; --n)
    if (predict(c->scaled_share, c->load, c->level, n) <= c->p.down_target_load) {
      target = n;
      break;
    }
  QV_ASSERT(c->floor <= target && target < c->level);  // the caller steps down only above the floor
  // Must run before the level changes, since it looks up the level being left.
  note_relapse(c, t);
  start_probe(&c->probe, true, c->level, target, c->load, predict(c->scaled_share, c->load, c->level, target), 0.0);
  c->level = target;
  c->downs += 1;
  c->prev_load = -1.0;
  c->last_step_up = false;
  c->last_step_t = c->last_down_t = t;
  // Fewer late frames than busy_late means that the load of two windows in a row caused the step.
  set_reason(c, c->late < c->p.busy_late ? "busy for two windows" : "busy with late frames", t);
}

// ---- Render-thread controller ----------------------------------------------------------

void discard_window(DynrtController *c) {
  // The overload that the shared templates pick for this controller; it too counts a held window
  // only if samples were in it.
  if (c->win_samples > 0) c->held_windows += 1;
  c->win_samples = c->win_frames = 0;
  c->win_nominal = c->win_measured = c->win_cost = c->win_bp = c->win_fg_cost = 0.0;
}

void render_thread_step(DynrtController *c, double t, int target, bool down) {
  // A down step may skip levels, an up step moves by exactly one.
  QV_ASSERT(c->floor <= target && target <= c->ceiling && (down ? target < c->level : target == c->level + 1));
  if (down) note_relapse(c, t);
  // The ring share before the step is kept so that the probe can credit a step that emptied the
  // ring.
  start_probe(&c->probe, down, c->level, target, c->load, predict(c->scaled_share, c->load, c->level, target),
              c->bp_share);
  c->level = target;
  c->last_step_t = t;
  // A down step sets no reason here; dynrt_step_down does so afterwards, as it knows the trigger.
  if (down) {
    c->downs += 1;
    c->over_count = 0;
    c->last_down_t = t;
  } else {
    c->level_entered[target] = t;
    c->ups += 1;
    c->headroom_s = 0.0;
    c->descent_armed = false;
    set_reason(c, "headroom", t);
  }
}

// The probe's verdict; true when a second strike undid the steps.
bool render_thread_probe(DynrtController *c, double t) {
  if (c->strike && t - c->strike_t > c->p.strike_expiry_s) c->strike = false;
  if (!c->probe.active || ++c->probe.windows < 2) return false;
  c->probe.active = false;
  const DynresProbe &probe = c->probe;
  // A step that took the ring share from, say, 0.08 to 0.004 has done its job under the defaults,
  // even if the cost per frame hardly fell.
  const bool relieved_ring = probe.bp_before >= c->p.queue_bp_share && c->bp_share < c->p.guest_bp_share;
  if (probe.down && !relieved_ring && down_step_failed(probe, c->p.fail_fraction, c->load)) {
    // The first failure only leaves a strike. Returning false with the probe ended lets this same
    // window decide on another step down.
    if (!c->strike) {
      c->strike = true;
      c->strike_level = probe.from;
      c->strike_t = t;
      c->descent_armed = false;
      set_reason(c, "down step removed less than predicted (one strike)", t);
      return false;
    }
    c->strike = false;
    block_down_steps(c, t);
    // Goes back to where the first failed step started: 5 to 4 and then 4 to 3, both failing,
    // return to 5.
    const int target = clamp_level(std::max(c->strike_level, probe.from), c->floor, c->ceiling);
    if (target != c->level) {
      c->level = target;
      c->undos += 1;
    }
    set_reason(c, "two down steps did not lower the cost: undone, down steps blocked", t);
    c->headroom_s = 0.0;
    c->over_count = 0;
    return true;
  }
  learn_share(&c->scaled_share, c->p.share_rate, probe, c->load);
  if (probe.down) c->strike = false;
  return false;
}

void render_thread_up_test(DynrtController *c, double t, double window_nominal) {
  if (c->level >= c->ceiling) {
    c->headroom_s = 0.0;
    return;
  }
  // Waiting on the ring or too high a prediction restarts the headroom. With share 0.8, level 2
  // and load 0.4, level 3 predicts 0.8 and resets it; load 0.3 predicts 0.6 and counts, against a
  // limit of 0.7.
  if (c->bp_share >= c->p.guest_bp_share ||
      predict(c->scaled_share, c->load, c->level, c->level + 1) > c->p.up_load)
    c->headroom_s = 0.0;
  else
    c->headroom_s += window_nominal;
  // By default this takes 3 s of headroom, twelve windows of 0.25 s in a row. The index level + 1
  // stays inside the table because the level is below the ceiling here.
  if (c->headroom_s >= c->p.up_headroom_s - kTimeEpsilon && t - c->last_step_t >= c->p.up_gap_s &&
      t >= c->up_blocked_until[c->level + 1])
    render_thread_step(c, t, c->level + 1, false);
}

// ---- Both controllers ------------------------------------------------------------------

// No decisions before until (a longer hold already set stands); the open
// window is dropped.
template <typename C>
void hold_decisions(C *c, double until) {
  c->hold_until = std::max(c->hold_until, until);
  discard_window(c);
}

// A skipped sample or one inside a hold closes no window; neither does a gap
// (a frame interval longer than gap_factor periods: a load, a dragged
// window), which also holds the controller for gap_hold_s. True when the
// sample is dropped.
template <typename C>
bool sample_dropped(C *c, double t, bool skip, bool gap) {
  // Tested before the gap, so a gap during a hold neither extends the hold nor changes the reason.
  if (skip || t < c->hold_until) {
    discard_window(c);
    return true;
  }
  if (gap) {
    hold_decisions(c, t + c->p.gap_hold_s);
    set_reason(c, "gap", t);
    return true;
  }
  return false;
}

// Level 0 or below releases a forced level; anything else forces it, inside
// the floor and the ceiling, and ends a running probe.
template <typename C>
int force_level(C *c, int level) {
  discard_window(c);
  if (level <= 0) {
    // Releasing keeps the level as it is; automatic steps go on from there.
    c->forced = 0;
    // No time is passed in, so the time of the previous reason is used again.
    set_reason(c, "force released", c->last_reason_t);
    return c->level;
  }
  // The result can differ from the request: asking for 9 under a ceiling of 4 forces 4.
  c->forced = c->level = clamp_level(level, c->floor, c->ceiling);
  c->probe.active = false;
  set_reason(c, "forced", c->last_reason_t);
  return c->level;
}

}  // namespace

// ---- Frame-time controller -------------------------------------------------------------

void dynres_default_params(DynresParams *p) {
  *p = DynresParams{.window_s = 0.5,
                    .late_factor = 1.1,
                    .gap_factor = 4.0,
                    .gap_hold_s = 1.0,
                    .busy_load = 0.9,
                    .busy_late = 2,
                    .busy2_load = 0.92,
                    .down_target_load = 0.8,
                    .down_interval_s = 2.0,
                    .late_burst = 6,
                    .fail_fraction = 0.3,
                    .undo_delay_s = 1.0,
                    .fail_block_s = 30.0,
                    .fail_block_max_s = 480.0,
                    .fail_reset_s = 300.0,
                    .up_load = 0.75,
                    .up_headroom_s = 3.0,
                    .up_after_up_s = 3.0,
                    .up_after_down_s = 5.0,
                    .relapse_s = 10.0,
                    .up_block_s = 10.0,
                    .up_block_max_s = 160.0,
                    .up_block_reset_s = 60.0,
                    .share_init = 0.6,
                    .share_rate = 0.3,
                    .step_cost_init_s = 0.004};
}

const char *dynres_init(DynresController *c, const DynresParams *params, int floor, int ceiling, int start) {
  init_common(c, params, dynres_default_params, floor, ceiling, start);
  // Set after init_common, which clears the whole controller.
  c->step_cost_s = c->p.step_cost_init_s;
  c->prev_load = -1.0;
  return c->last_reason;
}

// Takes one frame's sample and returns the level in force, changed or not. A forced level, a null
// sample or a period of zero or less leaves the controller untouched.
int dynres_sample(DynresController *c, double t, const DynresSample *s) {
  if (c->forced || !s || s->period_s <= 0.0) return c->level;
  const double p = s->period_s, interval = s->interval_s, busy = std::max(s->busy_s, 0.0);
  if (sample_dropped(c, t, s->skip, interval > c->p.gap_factor * p)) return c->level;
  // An armed up step is taken at a frame idle enough to pay for the change.
  if (c->up_armed && p - busy >= c->step_cost_s && c->level < c->ceiling) {
    // The prediction starts from the load of the last closed window; the current frame is not
    // added to the open one.
    start_probe(&c->probe, false, c->level, c->level + 1, c->load,
                predict(c->scaled_share, c->load, c->level, c->level + 1), 0.0);
    c->level += 1;
    // The entry time lets note_relapse recognise a level that is given up again too soon.
    c->level_entered[c->level] = t;
    c->last_step_t = t;
    c->ups += 1;
    c->last_step_up = true;
    c->headroom_s = 0.0;
    c->up_armed = false;
    c->prev_load = -1.0;
    set_reason(c, "headroom", t);
    return c->level;
  }

  c->win_nominal += p;
  c->win_busy += busy;
  c->win_measured += interval;
  c->win_frames += 1;
  // With a 20 ms period and the default factor, a frame is late above 22 ms.
  if (interval > c->p.late_factor * p) c->win_late += 1;
  // The window is measured in nominal periods, not real time: at 20 ms it closes after 25 frames,
  // however late they came.
  if (c->win_nominal < c->p.window_s - kTimeEpsilon) return c->level;

  const double window_nominal = c->win_nominal;
  // A load of 1.0 means work filled the whole nominal time; 12 ms busy in 20 ms periods gives 0.6.
  c->load = c->win_busy / c->win_nominal;
  c->late = c->win_late;
  c->vblank_hz = c->win_measured > 0.0 ? c->win_frames / c->win_measured : 0.0;
  c->windows += 1;
  // Cleared before any decision, because the returns below must leave an empty window for the next
  // sample. The headroom uses the copy taken above.
  c->win_nominal = c->win_busy = c->win_measured = 0.0;
  c->win_frames = c->win_late = 0;

  if (frame_time_probe_and_undo(c, t)) return c->level;
  reset_level_block(c, t);
  const double previous = c->prev_load;
  c->prev_load = c->load;
  // No new step while one is being judged or waits to be undone, so a probe measures a single
  // step. The previous load is updated all the same.
  if (c->probe.active || c->undo_pending) return c->level;

  // By default, load 0.91 with two late frames is busy at once; load 0.95 without late frames
  // needs the window before it to be above 0.92 as well.
  const bool busy_window = (c->load >= c->p.busy_load && c->late >= c->p.busy_late) ||
                           (c->load > c->p.busy2_load && previous > c->p.busy2_load);
  if (busy_window) {
    c->headroom_s = 0.0;
    c->up_armed = false;
    // A burst of late frames skips the wait between down steps, but not the block set by a failed
    // one.
    if (c->level > c->floor && t >= c->down_blocked_until &&
        (t - c->last_down_t >= c->p.down_interval_s || c->late >= c->p.late_burst))
      frame_time_step_down(c, t);
    return c->level;
  }
  if (c->level >= c->ceiling) {
    c->headroom_s = 0.0;
    c->up_armed = false;
    return c->level;
  }
  if (c->late == 0 && predict(c->scaled_share, c->load, c->level, c->level + 1) <= c->p.up_load)
    c->headroom_s += window_nominal;
  else
    c->headroom_s = 0.0;
  const double gap = c->last_step_up ? c->p.up_after_up_s : c->p.up_after_down_s;
  // This only arms the step; a later sample with enough idle time takes it. Each window that gets
  // here decides anew, so lost headroom also disarms it.
  c->up_armed = c->headroom_s >= c->p.up_headroom_s - kTimeEpsilon && t - c->last_step_t >= gap &&
                t >= c->up_blocked_until[c->level + 1];
  return c->level;
}

// Loads before and after a hold cannot be compared, so the probe, headroom and previous load are
// dropped. A pending undo survives and may run when the first window after the hold closes.
void dynres_hold(DynresController *c, double now, double duration_s) {
  hold_decisions(c, now + std::max(duration_s, 0.0));
  c->probe.active = false;
  c->headroom_s = 0.0;
  c->up_armed = false;
  c->prev_load = -1.0;
}

int dynres_force(DynresController *c, int level) {
  // An undo left pending would move the level away from the chosen one after the force is
  // released.
  if (level > 0) c->undo_pending = false;
  return force_level(c, level);
}

void dynres_note_step_cost(DynresController *c, double cost_s) {
  // Moves the estimate 30 percent of the way to the measurement: 4 ms and a measured 10 ms give
  // 5.8 ms. Zero or negative costs are ignored.
  if (cost_s > 0.0) c->step_cost_s += (cost_s - c->step_cost_s) * kStepCostRate;
}

double dynres_up_blocked_s(const DynresController *c, int level, double now) { return up_blocked_s(c, level, now); }

double dynres_predict(const DynresController *c, double load, int from, int to) {
  return predict(c->scaled_share, load, from, to);
}

// ---- Render-thread controller --------------------------------------------------------------

void dynrt_default_params(DynrtParams *p) {
  *p = DynrtParams{.window_s = 0.25,
                   .budget_margin = 0.15,
                   .over_windows = 2,
                   .interval_load = 1.0,
                   .queue_bp_share = 0.05,
                   .guest_bp_share = 0.01,
                   .guest_wall_factor = 1.03,
                   .guest_cost_factor = 0.9,
                   .up_load = 0.7,
                   .up_headroom_s = 3.0,
                   .up_gap_s = 2.0,
                   .fail_fraction = 0.3,
                   .fail_block_s = 20.0,
                   .fail_block_max_s = 320.0,
                   .fail_reset_s = 300.0,
                   .strike_expiry_s = 2.0,
                   .relapse_s = 10.0,
                   .up_block_s = 10.0,
                   .up_block_max_s = 160.0,
                   .up_block_reset_s = 60.0,
                   .share_init = 0.8,
                   .share_rate = 0.3,
                   .gap_factor = 4.0,
                   .gap_hold_s = 1.0,
                   .thin_fraction = 0.5,
                   .descent_s = 6.0,
                   .descent_load = 0.78};
}

const char *dynrt_init(DynrtController *c, const DynrtParams *params, int floor, int ceiling, int start) {
  init_common(c, params, dynrt_default_params, floor, ceiling, start);
  // The fast descent starts out armed unless the parameters turn it off with a length of zero or
  // less.
  c->descent_armed = c->p.descent_s > 0.0;
  return c->last_reason;
}

// Adds the sample to the open window; true when the window is complete.
static bool dynrt_accumulate(DynrtController *c, const DynrtSample *s) {
  c->win_samples += 1;
  c->win_nominal += s->period_s;
  c->win_measured += s->interval_s;
  // A sample without rendered frames still adds time to the window, but no cost.
  if (s->frames > 0 && s->cost_s >= 0.0) {
    c->win_frames += s->frames;
    c->win_cost += s->cost_s;
    // Limited to the sample's own cost, so the load without this part cannot become negative.
    c->win_fg_cost += std::min(s->cost_s, std::max(s->fg_cost_s, 0.0));
  }
  if (s->bp_s > 0.0) c->win_bp += s->bp_s;
  return c->win_nominal >= c->p.window_s - kTimeEpsilon;
}

// Closes the complete window into the load figures and the guest-bound
// test; false for a thin window (too few rendered frames to judge).
// *nominal is the window's nominal length.
static bool dynrt_close_window(DynrtController *c, double *nominal_out) {
  const int samples = c->win_samples, frames = c->win_frames;
  const double nominal = c->win_nominal, measured = c->win_measured, cost = c->win_cost;
  const double fg_cost = c->win_fg_cost, bp = c->win_bp;
  c->win_samples = c->win_frames = 0;
  c->win_nominal = c->win_measured = c->win_cost = c->win_bp = c->win_fg_cost = 0.0;
  c->windows += 1;
  *nominal_out = nominal;
  // With 15 samples and a fraction of 0.5, 7 frames are too few and 8 are enough. The test for
  // zero protects the division by frames below, whatever the fraction is.
  if (frames == 0 || frames < c->p.thin_fraction * samples) {
    c->thin_windows += 1;
    c->over_count = 0;
    c->headroom_s = 0.0;
    // The probe ends without a verdict, since this window has no load to compare.
    c->probe.active = false;
    return false;
  }
  const double mean_interval = nominal / samples;
  const double mean_cost = cost / frames;
  c->load = mean_cost / mean_interval;
  c->load_no_fg = (cost - fg_cost) / frames / mean_interval;
  c->bp_share = measured > 0.0 ? bp / measured : 0.0;
  c->guest_hz = measured > 0.0 ? samples / measured : 0.0;
  // A guest that runs slow by itself: its frames come late while the
  // renderer idles and the ring stays empty.
  const double measured_interval = measured / samples;
  // With 16 ms nominal, 17 ms measured and 12 ms cost, 17 exceeds 16.48 and 15.3 exceeds 12, so
  // the guest is the slow part if the ring share is also below its limit.
  c->guest_bound = c->bp_share < c->p.guest_bp_share && measured_interval > c->p.guest_wall_factor * mean_interval &&
                   c->p.guest_cost_factor * measured_interval > mean_cost;
  return true;
}

// Over budget (or the ring full): steps down, fast when the descent is
// armed, once enough windows agree.
static void dynrt_step_down(DynrtController *c, double t, bool ring_full) {
  c->over = true;
  c->over_count += 1;
  c->headroom_s = 0.0;
  if (c->level <= c->floor) {
    set_reason(c, "over budget at the floor", t);
    return;
  }
  // The count of windows over budget keeps growing during a block, so a step can follow as soon as
  // the block ends.
  if (t < c->down_blocked_until) return;
  const bool at_interval = c->load >= c->p.interval_load;
  const bool enough_windows = c->over_count >= c->p.over_windows;
  const char *reason = ring_full       ? "queue full (render thread behind)"
                       : at_interval   ? "render cost over the interval"
                       : enough_windows ? "render cost over budget"
                                        : nullptr;
  // Over budget but below the interval load, a single window is not enough: by default, load 0.87
  // waits for a second one.
  if (!reason) return;
  int target = c->level - 1;
  // A full ring alone moves down one level; skipping levels needs a cost figure to predict from.
  if (c->descent_armed && (at_interval || enough_windows)) {
    target = dynrt_descent_target(c, c->load, c->level);
    if (target < c->level - 1) {
      c->fast_downs += 1;
      reason = "fast descent (predicted from area)";
    }
  }
  if (c->descent_armed) c->descent_step_taken = true;
  render_thread_step(c, t, target, true);
  set_reason(c, reason, t);
}

int dynrt_sample(DynrtController *c, double t, const DynrtSample *s) {
  if (c->forced || !s || s->period_s <= 0.0) return c->level;
  const double p = s->period_s;
  // Time spent waiting on the ring is the renderer's doing, not a hitch.
  if (sample_dropped(c, t, s->skip, s->interval_s - std::max(s->bp_s, 0.0) > c->p.gap_factor * p)) return c->level;
  if (!dynrt_accumulate(c, s)) return c->level;
  double nominal = 0.0;
  if (!dynrt_close_window(c, &nominal)) return c->level;

  if (c->descent_armed) {
    if (!c->descent_end_set) {
      // The descent period starts at the first window with enough frames, so time spent before
      // that does not use it up.
      c->descent_end = t + c->p.descent_s;
      c->descent_end_set = true;
    } else if (t > c->descent_end) {
      c->descent_armed = false;
    }
  }
  if (c->guest_bound) c->guest_bound_windows += 1;

  // The verdict comes before new decisions, because it may undo steps or block further ones.
  if (render_thread_probe(c, t)) return c->level;
  reset_level_block(c, t);
  if (c->probe.active) return c->level;

  // Fewer pixels would not speed up a guest that is itself the limit, so only the up test runs.
  if (c->guest_bound) {
    c->over_count = 0;
    c->over = false;
    if (c->descent_step_taken) c->descent_armed = false;
    set_reason(c, "guest-bound (no step)", t);
    render_thread_up_test(c, t, nominal);
    return c->level;
  }
  const bool ring_full = c->bp_share >= c->p.queue_bp_share;
  if (c->load >= 1.0 - c->p.budget_margin || ring_full) {
    dynrt_step_down(c, t, ring_full);
    return c->level;
  }
  c->over_count = 0;
  c->over = false;
  // Once a step was taken under the fast descent, the first window back within budget ends it.
  if (c->descent_step_taken) c->descent_armed = false;
  render_thread_up_test(c, t, nominal);
  return c->level;
}

// Unlike the probe and the counts, a strike and an armed descent are kept; both still run out by
// time.
void dynrt_hold(DynrtController *c, double now, double duration_s) {
  hold_decisions(c, now + std::max(duration_s, 0.0));
  c->over_count = 0;
  c->headroom_s = 0.0;
  c->probe.active = false;
}

int dynrt_force(DynrtController *c, int level) {
  c->over_count = 0;
  return force_level(c, level);
}

double dynrt_up_blocked_s(const DynrtController *c, int level, double now) { return up_blocked_s(c, level, now); }

void dynrt_arm_descent(DynrtController *c) {
  if (c->p.descent_s <= 0.0) return;
  c->descent_armed = true;
  // Restarts the descent period at the next usable window, even if one was already running.
  c->descent_end_set = false;
  c->descent_step_taken = false;
}

double dynrt_predict(const DynrtController *c, double load, int from, int to) {
  return predict(c->scaled_share, load, from, to);
}

int dynrt_descent_target(const DynrtController *c, double load, int level) {
  for (int n = level - 1; n > c->floor; --n)
    if (double(n) * n * load / (double(level) * level) <= c->p.descent_load) return n;
  // The floor is returned without a test when nothing above it fits; the minimum keeps the result
  // from ever being above the given level.
  return std::min(c->floor, level);
}
