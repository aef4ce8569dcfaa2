// render/framegen/frame_interpolation.cpp — the interpolation schedule and
// the guest-frame flip tracker.
#include "render/framegen/frame_interpolation.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kMaxRateHz = 1000.0;
// A late guest frame still continues the previous interval this many
// periods after its end.
constexpr double kContinuePeriods = 4.0;
constexpr uint32_t kMaxPeriod = 4;
constexpr uint32_t kMaxCount = 65535;
}  // namespace

extern "C" {

void frame_interpolation_schedule_reset(FrameInterpolationSchedule *s) {
  if (s) *s = FrameInterpolationSchedule{};
}

int frame_interpolation_schedule_begin_phase(FrameInterpolationSchedule *s, uint64_t now, uint64_t frequency,
                                             double source_hz, double target_hz, double low, double high) {
  if (!s) return 0;
  if (frequency == 0 || !std::isfinite(source_hz) || !std::isfinite(target_hz) || source_hz < 1.0 ||
      target_hz < source_hz || source_hz > kMaxRateHz || target_hz > kMaxRateHz) {
    // Clearing the stored end makes the next accepted call start from now instead of continuing.
    frame_interpolation_schedule_reset(s);
    return 0;
  }
  const double t = double(now);
  const double period = double(frequency) / source_hz;
  s->step = double(frequency) / target_hz;
  const double prev_end = s->interval_end;
  // A zero end means there is no earlier interval. With period 2000 and an end at 10000, calls
  // from 8000 to 18000 continue it and give 10000..12000.
  if (prev_end > 0.0 && prev_end <= t + period && t <= prev_end + kContinuePeriods * period) {
    s->interval_start = prev_end;
    s->interval_end = prev_end + period;
  } else {
    s->interval_start = t;
    s->interval_end = t + period;
    s->next_due = t + s->step;
  }
  s->start = t;
  s->low = low > 0.0 ? std::min(low, 1.0) : 0.0;
  s->high = high > 0.0 ? std::clamp(high, s->low, 1.0) : s->low;
  // Rounding up leaves the pending present at or after now: step 1000, due 7000 and now 10500 give
  // 11000.
  if (s->next_due < t) s->next_due += std::ceil((t - s->next_due) / s->step) * s->step;
  s->active = 1;
  return 1;
}

int frame_interpolation_schedule_next(FrameInterpolationSchedule *s, uint64_t now, uint64_t *due,
                                      double *weight) {
  if (!s || !s->active) return 0;
  if (s->next_due > s->interval_end + 0.5) return 0;
  // Rounded before the weight is taken, so the weight belongs to the tick that is returned.
  // Rounding can pass a fractional interval end by up to half a tick, which the clamp on the
  // weight absorbs.
  const double at = std::round(std::min(std::max(s->next_due, double(now)), s->interval_end));
  const double span = s->interval_end - s->interval_start;
  const double w = span > 0.0 ? s->low + (s->high - s->low) * (at - s->interval_start) / span : 1.0;
  if (due) *due = uint64_t(at);
  if (weight) *weight = std::clamp(w, 0.0, 1.0);
  // Counted from the planned time, so a late call leaves the later presents in place.
  s->next_due += s->step;
  return 1;
}

uint64_t frame_interpolation_schedule_end(const FrameInterpolationSchedule *s) {
  if (!s || s->interval_end <= 0.0) return 0;
  return uint64_t(std::llround(s->interval_end));
}

int frame_flip_is_new_frame(int forced, int first, int hint, int display_x, int display_y, int last_x,
                            int last_y) {
  return (forced || first || hint || display_x != last_x || display_y != last_y) ? 1 : 0;
}

void frame_flip_tracker_reset(FrameFlipTracker *t) {
  if (t) *t = FrameFlipTracker{0, 1, 0};
}

void frame_flip_tracker_vblank(FrameFlipTracker *t, int new_frame, double *low, double *high) {
  // Returns before low and high are written, so the caller's values stay as they were.
  if (!t) return;
  double lo, hi;
  if (new_frame) {
    // The span of the frame just ended, at most 4, divides the new one: after a frame of three
    // vblanks the ranges are 0..1/3, 1/3..2/3 and 2/3..1, then 1..1 while it stays.
    t->period = t->vblanks == 0 ? 1 : std::min(t->vblanks, kMaxPeriod);
    t->vblanks = 1;
    t->count = 1;
    lo = 0.0;
    hi = 1.0 / double(t->period);
  } else {
    // Stays 0 until the first new frame, so that frame gets a period of 1 rather than the length
    // of the wait.
    if (t->vblanks > 0 && t->vblanks < kMaxCount) ++t->vblanks;
    const double p = double(std::max<uint32_t>(t->period, 1));
    lo = std::min(double(t->count) / p, 1.0);
    hi = std::min(double(t->count + 1) / p, 1.0);
    if (t->count < kMaxCount) ++t->count;
  }
  if (low) *low = lo;
  if (high) *high = hi;
}
}
