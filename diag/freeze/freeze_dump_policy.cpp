/*
 * Decides whether a window of samples shows a wedge and whether that deserves a dump. The
 * classifier names the kind, the policy's observe step groups repeated sightings into episodes and
 * may request a dump, and the recorded result decides if that class may ask again. All state lives
 * in the caller's structs.
 */
#include "diag/freeze/freeze_dump_policy.h"

#include <cstdio>

extern "C" {

// The tests run from most to least severe and the first match wins. A spin needs frames that
// advance while function, store address and instruction count stay identical in every sample.
int freeze_wedge_classify(const FreezeWindowSample *w, int n, int diversity, FreezeActivityQuery activity) {
  if (!w || n <= 1) return FREEZE_NONE;
  const FreezeWindowSample &first = w[0], &last = w[n - 1];
  if (last.frame <= first.frame) return FREEZE_HARD;  // no frame in the window (or the counter went back)
  const uint64_t df = last.frame - first.frame;
  // The first comparison guards the subtraction: a counter that went back would wrap to a huge
  // difference and look like a storm.
  if (last.exc_reentry >= first.exc_reentry &&
      (last.exc_reentry - first.exc_reentry) / df > FREEZE_REENTRY_STORM_PER_FRAME)
    return FREEZE_REENTRY_STORM;
  if (df < FREEZE_SLOW_FRAMES) return FREEZE_SLOW_FRAMES_KIND;
  for (int i = 1; i < n; ++i)
    if (w[i].cur_fn != first.cur_fn || w[i].store_pc != first.store_pc || w[i].dirty_insns != first.dirty_insns)
      return FREEZE_NONE;
  // Nine stands for "nine or more" functions, which is progress; -1 means no usable samples and
  // does not rule out a spin.
  if (diversity < -1 || diversity > 8) return FREEZE_NONE;
  if (!activity) return FREEZE_SPIN;
  // Counts both end frames: samples from frame 100 to 160 ask about 61 frames. The clamps keep the
  // value within int.
  const uint64_t frames = df + 1 < 0xFFFFFFFFull ? df + 1 : 0xFFFFFFFFull;
  // A movie decodes in one place while frames advance: that is no spin.
  return activity(frames > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(frames)) ? FREEZE_NONE : FREEZE_SPIN;
}

// Returns 1 once a new value finds or makes the set full at nine; a repeated value returns 0 even
// then.
int freeze_distinct_add(FreezeDistinctSet *set, uint32_t value) {
  for (uint32_t i = 0; i < set->count; ++i)
    if (set->values[i] == value) return 0;
  if (set->count < 9) set->values[set->count++] = value;
  return set->count >= 9 ? 1 : 0;
}

int freeze_window_fn_diversity(uint64_t first, uint64_t end, uint64_t floor, FreezeSampleReader reader) {
  if (!reader) return -1;
  FreezeDistinctSet set{};
  bool counted = false;
  // Starting at the floor skips sequence numbers below it; unreadable samples and those taken
  // inside an exception are not counted.
  for (uint64_t seq = first > floor ? first : floor; seq < end; ++seq) {
    uint32_t fn = 0;
    int in_exception = 0;
    if (!reader(seq, &fn, &in_exception) || in_exception) continue;
    counted = true;
    if (freeze_distinct_add(&set, fn)) return 9;
  }
  return counted ? static_cast<int>(set.count) : -1;
}

int freeze_dump_policy_observe(FreezeDumpPolicy *p, int kind, int dying) {
  if (!p || dying) return 0;
  if (kind == FREEZE_NONE) {
    // Quiet observations must be consecutive, since any wedge sets the count back to 0.
    if (p->episode_active && ++p->quiet >= FREEZE_QUIET_TO_END_EPISODE) {
      p->quiet = 0;
      p->episode_kind = 0;
      p->episode_active = 0;
    }
    return 0;
  }
  if (kind != FREEZE_HARD && kind != FREEZE_REENTRY_STORM && kind != FREEZE_SLOW_FRAMES_KIND && kind != FREEZE_SPIN)
    return 0;
  p->quiet = 0;
  if (p->episode_active) {
    // Only a hard freeze arriving in an episode of another kind goes on.
    if (kind != FREEZE_HARD || p->episode_kind == FREEZE_HARD) return 0;
    p->episode_kind = FREEZE_HARD;
  } else {
    p->episode_active = 1;
    p->episode_kind = static_cast<uint32_t>(kind);
  }
  // The three non-hard kinds share one flag, so after a written spin dump a later slow-frames
  // episode is only counted as suppressed.
  uint32_t &done = kind == FREEZE_HARD ? p->done_hard : p->done_other;
  if (done) {
    ++p->suppressed;
    return 0;
  }
  // A return of 1 leaves the kind pending until freeze_dump_policy_record_result settles it.
  p->pending = static_cast<uint32_t>(kind);
  return 1;
}

void freeze_dump_policy_record_result(FreezeDumpPolicy *p, int ok) {
  if (!p || !p->pending) return;
  const bool hard = p->pending == FREEZE_HARD;
  if (ok) {
    (hard ? p->done_hard : p->done_other) = 1;
    ++p->written;
  } else {
    ++p->failed;
    uint32_t &streak = hard ? p->fail_streak_hard : p->fail_streak_other;
    if (++streak >= FREEZE_FAILURES_TO_GIVE_UP) (hard ? p->done_hard : p->done_other) = 1;
    // Closing the episode after a failure lets the next sighting of the same wedge request another
    // dump, until the failure limit marks the class done.
    p->quiet = 0;
    p->episode_kind = 0;
    p->episode_active = 0;
  }
  p->pending = 0;
}

int freeze_dump_format_path(char *buffer, size_t size, const char *label, long long epoch, uint32_t sequence) {
  const int n = std::snprintf(buffer, size, "psx_freeze_dump_%s_%lld_%u.json", label ? label : "", epoch, sequence);
  // snprintf returns the length it needed, so a truncated name yields 0.
  return n > 0 && static_cast<size_t>(n) < size ? 1 : 0;
}

const char *freeze_wedge_kind_name(int kind) {
  switch (kind) {
    case FREEZE_NONE: return "none";
    case FREEZE_HARD: return "hard_freeze";
    case FREEZE_REENTRY_STORM: return "reentry_storm";
    case FREEZE_SLOW_FRAMES_KIND: return "slow_frames";
    case FREEZE_FATAL: return "fatal";
    case FREEZE_SPIN: return "spin_freeze";
    default: return "unknown";
  }
}

}  // extern "C"
