// frontend/video/resolution/dynamic_resolution_controllers.h — the two pure
// state machines that choose the OpenGL renderer's integer internal scale (the
// level, 1..32) from one sample per guest vertical blank.
//
// The frame-time controller (dynres_*) is in charge while the renderer draws
// on the main thread: its load is the share of each nominal frame period the
// main thread was busy. The render-thread controller (dynrt_*) is in charge
// while the render thread runs: its load is the thread's cost per rendered
// frame over the nominal period; it also watches the command ring's
// back-pressure, tells a slow guest from a slow renderer and may descend
// several levels at once after abrupt changes of load.
//
// Both sum samples into windows of fixed nominal length and decide only when
// a window closes. Every step is followed by a two-window probe that checks
// its effect against a prediction splitting the load into a part that scales
// with the picture area (level squared, share learned from the probes) and a
// fixed part. Failed or oscillating steps are blocked for growing times.
// Times are seconds on the host's monotonic clock, always passed in; every
// decision leaves a short reason text. No allocation, no logging.
#pragma once

#include <cstdint>

constexpr int kDynresMaxLevel = 32;

// ---- Frame-time controller -------------------------------------------------------

struct DynresParams {
  double window_s;          // window length in summed nominal frame periods
  double late_factor;       // late: interval above this times the period
  double gap_factor;        // gap: interval above this times the period
  double gap_hold_s;        // hold after a gap
  double busy_load;         // with busy_late late frames a window is busy
  int busy_late;
  double busy2_load;        // two windows in a row above this are busy
  double down_target_load;  // a down step aims at or below this predicted load
  double down_interval_s;   // minimum time between down steps ...
  int late_burst;           // ... unless a window has this many late frames
  double fail_fraction;     // a down step that removed less of its predicted drop failed
  double undo_delay_s;
  double fail_block_s, fail_block_max_s, fail_reset_s;  // down-step blocks, doubling
  double up_load;                  // predicted load one level up that counts as headroom
  double up_headroom_s;            // headroom time before an up step
  double up_after_up_s, up_after_down_s;  // minimum time since the last step
  double relapse_s;                // leaving an up-stepped level this soon blocks it
  double up_block_s, up_block_max_s, up_block_reset_s;
  double share_init, share_rate;   // area share of the load, and its learning rate
  double step_cost_init_s;         // one level change, first estimate
};

struct DynresSample {
  double period_s;    // nominal frame period, above 0
  double interval_s;  // measured since the previous sample
  double busy_s;      // negative counts as 0
  int skip;           // non-zero while something else holds the controller
};

// The step under test: judged at the second closed window after it.
struct DynresProbe {
  bool active;
  bool down;
  int from, to;
  int windows;
  double load_before, predicted;
  double bp_before;  // render-thread controller: the ring's share before the step
};

struct DynresController {
  DynresParams p;
  int floor, ceiling, level, forced;  // forced 0: none
  double scaled_share;
  // The open window.
  double win_nominal, win_busy, win_measured;
  int win_frames, win_late;
  // The last closed window.
  double load, vblank_hz, prev_load;  // prev_load -1: none
  int late;
  double hold_until;
  double headroom_s;
  bool up_armed;
  double last_step_t, last_down_t;
  bool last_step_up;
  double level_entered[kDynresMaxLevel + 1];  // by an up step; -1e9 none
  double up_blocked_until[kDynresMaxLevel + 1];
  double up_block_len[kDynresMaxLevel + 1];
  double down_blocked_until, down_block_len, last_fail_t;
  DynresProbe probe;
  bool undo_pending;
  int undo_level;
  double undo_at;
  double step_cost_s;
  uint64_t downs, ups, undos, relapses, windows, held_windows;
  const char *last_reason;
  double last_reason_t;
  uint64_t reason_seq;  // counts every reason set, so a caller sees a new one
};

void dynres_default_params(DynresParams *p);
// params null: the defaults. Returns "start".
const char *dynres_init(DynresController *c, const DynresParams *params, int floor, int ceiling, int start);
int dynres_sample(DynresController *c, double now, const DynresSample *s);
void dynres_hold(DynresController *c, double now, double duration_s);
// level 0 or less releases the force; returns the level in force.
int dynres_force(DynresController *c, int level);
void dynres_note_step_cost(DynresController *c, double cost_s);
double dynres_up_blocked_s(const DynresController *c, int level, double now);
// The load at level `to` predicted from load at level `from`.
double dynres_predict(const DynresController *c, double load, int from, int to);

// ---- Render-thread controller ------------------------------------------------------

struct DynrtParams {
  double window_s;
  double budget_margin;  // the cost budget is 1 - this of the frame period
  int over_windows;      // windows over budget in a row for a normal down step
  double interval_load;  // a window at this load steps down at once
  double queue_bp_share;   // the ring counts as full from this back-pressure share
  double guest_bp_share;   // and as empty below this
  double guest_wall_factor, guest_cost_factor;  // guest-bound tests
  double up_load, up_headroom_s, up_gap_s;
  double fail_fraction, fail_block_s, fail_block_max_s, fail_reset_s;
  double strike_expiry_s;
  double relapse_s, up_block_s, up_block_max_s, up_block_reset_s;
  double share_init, share_rate;
  double gap_factor, gap_hold_s;
  double thin_fraction;  // a window with fewer rendered frames than this times its samples decides nothing
  double descent_s;      // fast-descent mode length once armed; 0 or less: never
  double descent_load;   // pure-area predicted load a fast descent aims at
};

struct DynrtSample {
  double period_s;    // nominal frame period, above 0
  double interval_s;  // measured
  int frames;         // rendered since the previous sample
  double cost_s;      // their render cost
  double bp_s;        // main thread waiting on the full ring
  int skip;
  double fg_cost_s;   // the part of cost_s frame generation took
};

struct DynrtController {
  DynrtParams p;
  int floor, ceiling, level, forced;
  double scaled_share;
  // The open window.
  int win_samples, win_frames;
  double win_nominal, win_measured, win_cost, win_bp, win_fg_cost;
  // The last closed window.
  double load, load_no_fg, bp_share, guest_hz;
  bool guest_bound, over;
  int over_count;
  double hold_until;
  double headroom_s;
  double last_step_t, last_down_t;
  double level_entered[kDynresMaxLevel + 1];
  double up_blocked_until[kDynresMaxLevel + 1];
  double up_block_len[kDynresMaxLevel + 1];
  double down_blocked_until, down_block_len, last_fail_t;
  bool strike;
  int strike_level;
  double strike_t;
  bool descent_armed, descent_end_set, descent_step_taken;
  double descent_end;
  DynresProbe probe;
  uint64_t downs, ups, undos, relapses, windows, held_windows, guest_bound_windows, thin_windows, fast_downs;
  const char *last_reason;
  double last_reason_t;
  uint64_t reason_seq;
};

void dynrt_default_params(DynrtParams *p);
const char *dynrt_init(DynrtController *c, const DynrtParams *params, int floor, int ceiling, int start);
int dynrt_sample(DynrtController *c, double now, const DynrtSample *s);
void dynrt_hold(DynrtController *c, double now, double duration_s);
int dynrt_force(DynrtController *c, int level);
double dynrt_up_blocked_s(const DynrtController *c, int level, double now);
// Arms fast descent (when descent_s is above 0); its end is set at the next closed window.
void dynrt_arm_descent(DynrtController *c);
double dynrt_predict(const DynrtController *c, double load, int from, int to);
// The first level from level - 1 down to floor + 1 whose pure-area
// prediction is at most descent_load, else min(floor, level).
int dynrt_descent_target(const DynrtController *c, double load, int level);
