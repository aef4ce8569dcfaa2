/* render/framegen/render_pass/stereo_shed_policy.h — whether to skip ("shed") the
 * next stereo pair: a moving average of the pair cost against a budget, shed
 * streaks bounded by count and time, a probe pair that re-measures the cost,
 * and hysteresis so a streak ends only clearly below the budget.
 *
 * The record belongs to the caller (the stereo producer owns the only one);
 * times are milliseconds of the caller's monotonic clock. Every operation
 * takes a null record as "nothing" and returns 0. */
#ifndef QV_RENDER_FRAMEGEN_RENDER_PASS_STEREO_SHED_POLICY_H
#define QV_RENDER_FRAMEGEN_RENDER_PASS_STEREO_SHED_POLICY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct StereoShedPolicy {
  int32_t enabled;          /* 0: never shed (the average is still kept) */
  double budget_ms;         /* 0 until the caller sets one */
  double probe_ms;          /* longest streak before a probe pair */
  uint32_t max_streak;      /* most pairs shed in a row before a probe pair */
  double hysteresis;        /* a streak ends below budget x this */
  double avg_ms;            /* moving average of the pair cost */
  int32_t shedding;         /* a streak is active */
  int32_t probe_pending;    /* the next measured pair is a probe */
  uint32_t streak_sheds;    /* pairs shed in the current streak */
  uint64_t streak_start_ms; /* the streak (or the current probe interval) began */
  uint64_t last_pair_ms;    /* clock time of the last published pair */
  int32_t have_pair;
  uint64_t pairs;           /* measured since the last reset */
  uint64_t sheds_total;     /* since initialisation */
} StereoShedPolicy;

void stereo_shed_policy_init(StereoShedPolicy *policy);
/* PSX_STEREO_SHED, PSX_STEREO_SHED_PROBE_MS (10..5000),
 * PSX_STEREO_SHED_MAX_STREAK (1..240), PSX_STEREO_SHED_HYSTERESIS (0.5..1),
 * each only when set. */
void stereo_shed_policy_configure_from_env(StereoShedPolicy *policy);
/* Zero, negative or not-a-number budgets store 0. */
void stereo_shed_policy_set_budget(StereoShedPolicy *policy, double budget_ms);
/* Forgets the measurements and the streak; the configuration, the last
 * pair and sheds_total stay. */
void stereo_shed_policy_reset(StereoShedPolicy *policy);
/* 1: shed the coming pair; 0: make it. */
int stereo_shed_policy_should_shed(StereoShedPolicy *policy, uint64_t now_ms);
/* The measured cost of a pair that was made (published or not). */
void stereo_shed_policy_note_pair(StereoShedPolicy *policy, double pair_ms, uint64_t now_ms, int published);
uint32_t stereo_shed_policy_streak_sheds(const StereoShedPolicy *policy);
uint32_t stereo_shed_policy_streak_ms(const StereoShedPolicy *policy, uint64_t now_ms);
double stereo_shed_policy_avg_ms(const StereoShedPolicy *policy);
uint64_t stereo_shed_policy_pair_age_ms(const StereoShedPolicy *policy, uint64_t now_ms);

#ifdef __cplusplus
}
#endif
#endif
