/* diag/freeze/freeze_dump_policy.h — how the freeze watchdog reads two seconds
 * of samples as a wedge, and whether a wedge earns a freeze dump.
 *
 * Pure functions over the caller's data: the watchdog thread owns the only
 * policy record. */
#ifndef QV_DIAG_FREEZE_DUMP_POLICY_H
#define QV_DIAG_FREEZE_DUMP_POLICY_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define FREEZE_WINDOW_SAMPLES 20          /* two seconds of 100 ms samples */
#define FREEZE_REENTRY_STORM_PER_FRAME 20000u
#define FREEZE_SLOW_FRAMES 10             /* fewer frames in the window: slow */
#define FREEZE_QUIET_TO_END_EPISODE 20
#define FREEZE_FAILURES_TO_GIVE_UP 3
#define FREEZE_AUTOMATIC_DUMP_LIMIT 2     /* one hard freeze and one of the other kinds */

typedef enum FreezeWedgeKind {
  FREEZE_NONE = 0,
  FREEZE_HARD = 1,          /* no frame in the window */
  FREEZE_REENTRY_STORM = 2, /* exception re-entries pile up */
  FREEZE_SLOW_FRAMES_KIND = 3,
  FREEZE_FATAL = 4,
  FREEZE_SPIN = 5           /* frames come, but the guest does not move */
} FreezeWedgeKind;

/* The part of a heartbeat sample the classification reads. */
typedef struct FreezeWindowSample {
  uint64_t frame;
  uint64_t exc_reentry;
  uint64_t dirty_insns;
  uint32_t cur_fn;
  uint32_t store_pc;
} FreezeWindowSample;

/* Non-zero when the video decoder decoded within the last frames. */
typedef int (*FreezeActivityQuery)(int frames);

/* The wedge kind of samples w[0] (oldest) .. w[n-1]. diversity is the
 * number of distinct guest functions the cycle profile saw in the window
 * (1..8, 9 for nine or more, -1 when unmeasured); a spin needs it within
 * -1..8. */
int freeze_wedge_classify(const FreezeWindowSample *w, int n, int diversity, FreezeActivityQuery activity);

/* A cycle-profile sample's function and in-exception flag; 0 when gone. */
typedef int (*FreezeSampleReader)(uint64_t seq, uint32_t *fn, int *in_exception);
/* Distinct functions of the profile samples [max(first, floor), end), not
 * counting samples taken in an exception: -1 when none counted, 1..8, or 9
 * as soon as a ninth is seen. */
int freeze_window_fn_diversity(uint64_t first, uint64_t end, uint64_t floor, FreezeSampleReader reader);

/* A set of at most nine distinct values. */
typedef struct FreezeDistinctSet {
  uint32_t values[9];
  uint32_t count;
} FreezeDistinctSet;
/* Adds a value; 1 once nine distinct values are held, else 0. */
int freeze_distinct_add(FreezeDistinctSet *set, uint32_t value);

/* The admission policy's record. */
typedef struct FreezeDumpPolicy {
  uint32_t written;   /* dumps written */
  uint32_t failed;    /* dumps that failed */
  uint32_t suppressed;/* wedges not dumped because their class is done */
  uint32_t quiet;     /* consecutive quiet samples in the current episode */
  uint32_t episode_kind;
  uint32_t pending;   /* the kind a dump was admitted for, 0 none */
  uint32_t fail_streak_other;
  uint32_t fail_streak_hard;
  uint32_t done_other;
  uint32_t done_hard;
  uint32_t episode_active;
} FreezeDumpPolicy;

/* 1 when a dump is admitted for this sample's kind; dying (a fatal event
 * happened) admits nothing. */
int freeze_dump_policy_observe(FreezeDumpPolicy *policy, int kind, int dying);
/* The admitted dump's outcome. */
void freeze_dump_policy_record_result(FreezeDumpPolicy *policy, int ok);
/* "psx_freeze_dump_<label>_<epoch>_<sequence>.json" into buffer; 1 when it
 * fit. */
int freeze_dump_format_path(char *buffer, size_t size, const char *label, long long epoch, uint32_t sequence);
const char *freeze_wedge_kind_name(int kind);

#ifdef __cplusplus
}
#endif
#endif
