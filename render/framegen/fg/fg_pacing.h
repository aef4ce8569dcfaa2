/* render/framegen/fg/fg_pacing.h — how many frames frame generation may insert
 * between two real frames and when each is due: slots per source frame,
 * the plan, the cadence, the circuit breaker that pauses generation after
 * a failure, the cost estimator with its over-budget probes, the late-frame
 * pacer and the rate ceiling.
 *
 * Plain helpers over caller-owned records: no global state, no rendering.
 * Times and periods given as double are seconds; the two clock helpers take
 * u64 nanoseconds. The render thread owns every record except the pacer,
 * which the emulation thread drives at each frame boundary. */
#ifndef QV_RENDER_FRAMEGEN_FG_FG_PACING_H
#define QV_RENDER_FRAMEGEN_FG_FG_PACING_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct FgBreaker {
  double open_until;   /* generation allowed again from here; -1e30 at start */
  double backoff;      /* length of the last pause; 0 at start */
  double backoff_end;  /* end of the last pause; -1e30 at start */
  double base, maximum, window;
  uint32_t trips;      /* every trip call, also those while already open */
  const char *reason;  /* the last trip's reason (caller-owned constant), null at start */
} FgBreaker;

typedef struct FgCostEstimator {
  double estimate; /* moving average of accepted samples; 0 = none yet */
  uint32_t samples, cold_skipped, probes;
  int32_t cold_left, probing;
  double over_since;  /* first seen over budget; -1 = not over */
  double probe_start;
  double hold, hold_base, hold_max;
  int32_t clamp_spikes; /* a sample above 4x the estimate counts as 4x */
} FgCostEstimator;

typedef struct FgPacer {
  double expected; /* time of the next expected frame boundary */
  int32_t started;
} FgPacer;

typedef struct FgRateCeiling {
  int32_t level, maximum;
  double last_change; /* -1e30 at start */
  double interval;    /* one level recovers per interval without trips */
} FgRateCeiling;

/* Display slots per source frame, 0..64. */
int fg_slots(double period, double rate);
double fg_plan_hz(double period, double rate);
double fg_step_s(double period, double rate, int generated);
/* Frames to generate for one source frame (see fg_pacing.cpp). */
int fg_plan(double period, double rate, double used, double cost, double budget_fraction, int max_count);
uint64_t fg_next_due(uint64_t previous_due, uint64_t now, uint64_t step);
/* Where, in [0, 0.985), the next frame sits between the two real frames;
 * 0 means the next slot would land on or after the next real frame. */
double fg_clock_phase(uint64_t elapsed, uint64_t step, uint64_t flip_period);

void fg_breaker_init(FgBreaker *b, double base, double maximum, double window);
double fg_breaker_trip(FgBreaker *b, double now, const char *reason);
int fg_breaker_open(const FgBreaker *b, double now);

void fg_cost_init(FgCostEstimator *e, double hold_base, double hold_max);
void fg_cost_cold(FgCostEstimator *e, int n);
void fg_cost_add(FgCostEstimator *e, double sample, double budget);
double fg_cost_estimate(FgCostEstimator *e, double now, double budget);

int fg_pace_note(FgPacer *p, double now, double period, double slack); /* 1 = late */

void fg_ceiling_init(FgRateCeiling *c, int level, double interval);
void fg_ceiling_trip(FgRateCeiling *c, int failed, double now);
int fg_ceiling_get(FgRateCeiling *c, double now);

#ifdef __cplusplus
}
#endif
#endif
