// render/framegen/fg/frame_interpolation.cpp — the interpolation schedule and
// the guest-frame flip tracker.
#include "render/framegen/fg/frame_interpolation.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kMaxRateHz = 1000.0;
// A late guest frame still continues the previous interval this many
// periods after its end.
constexpr double kContinuePeriods = 4.0;
constexpr uint32_t kMaxInterval = 4;
constexpr uint32_t kMaxCount = 0xFFFF;

uint64_t round_units(double t) { return uint64_t(t + 0.5); }
}  // namespace

extern "C" {

void frame_interpolation_schedule_reset(FrameInterpolationSchedule *s) {
  if (s) *s = FrameInterpolationSchedule{};
}

int frame_interpolation_schedule_begin(FrameInterpolationSchedule *s, uint64_t now, uint64_t units_per_second,
                                       double source_hz, double target_hz) {
  return frame_interpolation_schedule_begin_phase(s, now, units_per_second, source_hz, target_hz, 0.0, 1.0);
}

int frame_interpolation_schedule_begin_phase(FrameInterpolationSchedule *s, uint64_t now,
                                             uint64_t units_per_second, double source_hz, double target_hz,
                                             double phase_low, double phase_high) {
  if (!s) return 0;
  const double u = double(units_per_second);
  const bool rates_ok = units_per_second != 0 && std::isfinite(source_hz) && std::isfinite(target_hz) &&
                        source_hz >= 1.0 && source_hz <= target_hz && source_hz <= kMaxRateHz &&
                        target_hz <= kMaxRateHz;
  // At 60000 units per second, a 30 Hz source gives a period p of 2000 and a 60 Hz target a
  // present step t of 1000.
  const double p = rates_ok ? u / source_hz : 0.0;
  const double t = rates_ok ? u / target_hz : 0.0;
  if (!rates_ok || p < 1.0 || t < 1.0) {
    frame_interpolation_schedule_reset(s);
    return 0;
  }
  const double n = double(now);
  const double e = s->next_interval_start;
  // A positive e rules out an idle record, and the second test a stored end more than one period
  // ahead. With p 2000 and e 10000, a call at 10500 yields the interval 10000..12000, so lateness
  // does not shift the cadence.
  if (e > 0.0 && e <= n + p && n <= e + kContinuePeriods * p) {
    s->interval_start = e;
  } else {
    s->interval_start = n;
    s->next_present = n + t;
  }
  s->interval_end = s->next_interval_start = s->interval_start + p;
  s->present_period = t;
  s->phase_start = phase_low > 0.0 ? std::min(phase_low, 1.0) : 0.0;
  s->phase_end = phase_high > 0.0 ? std::max(std::min(phase_high, 1.0), s->phase_start) : s->phase_start;
  // Drops whole missed steps but keeps the latest instant at or before now: step 1000, pending
  // 7000 and now 10500 give 10000, which frame_interpolation_schedule_next then moves up to its
  // own now.
  if (s->next_present + t <= n) s->next_present += std::floor((n - s->next_present) / t) * t;
  return 1;
}

int frame_interpolation_schedule_next(FrameInterpolationSchedule *s, uint64_t now, uint64_t *present_time,
                                      float *blend) {
  if (!s || s->present_period <= 0.0) return 0;
  // The half unit still admits an instant meant for the interval end when summed fractions land
  // just past it.
  if (s->next_present > s->interval_end + 0.5) return 0;  // the interval is used up
  const double t = s->next_present;
  // Advances from the planned instant, not from the time shown, so a late call does not delay
  // later presents.
  s->next_present = t + s->present_period;
  const double shown = std::min(std::max(t, double(now)), s->interval_end);
  const double span = s->interval_end - s->interval_start;
  // f is the position in the interval: shown 11000 in 10000..12000 gives 0.5, and phases 0.5..1
  // turn that into a blend of 0.75.
  const double f = span > 0.0 ? std::clamp((shown - s->interval_start) / span, 0.0, 1.0) : 1.0;
  if (present_time) *present_time = round_units(shown);
  if (blend) *blend = float(s->phase_start + (s->phase_end - s->phase_start) * f);
  return 1;
}

int frame_interpolation_schedule_due(FrameInterpolationSchedule *s, uint64_t now, double limit, uint64_t *time) {
  if (!s || s->present_period <= 0.0 || s->next_present <= 0.0) return 0;
  const double n = double(now);
  // Steps on while the following instant is also due and within limit, so the newest usable one
  // remains: step 1000, pending 7000, now 9500 and limit 8200 stop at 8000. That instant stays
  // pending until it is consumed.
  while (s->next_present + s->present_period <= n && s->next_present + s->present_period <= limit)
    s->next_present += s->present_period;  // missed instants are skipped
  if (s->next_present > n || s->next_present > limit) return 0;
  if (time) *time = round_units(s->next_present);
  return 1;
}

void frame_interpolation_schedule_consume(FrameInterpolationSchedule *s) {
  if (s && s->present_period > 0.0) s->next_present += s->present_period;
}

uint64_t frame_interpolation_schedule_end(const FrameInterpolationSchedule *s) {
  if (!s || s->present_period <= 0.0) return 0;
  return round_units(s->interval_end);
}

void frame_flip_tracker_reset(FrameFlipTracker *t) {
  if (t) *t = FrameFlipTracker{0, 1, 0};
}

int frame_flip_is_new_frame(int a, int b, int c, int x, int y, int previous_x, int previous_y) {
  return (a || b || c || x != previous_x || y != previous_y) ? 1 : 0;
}

// The length of the frame just ended predicts that of the current one. With frames of two vblanks,
// the new frame covers 0..0.5 and its repeat 0.5..1; a third vblank on the same frame gets 1..1.
uint32_t frame_flip_tracker_vblank(FrameFlipTracker *t, int new_frame, double *phase_low, double *phase_high) {
  double lo = 0.0, hi = 1.0;
  uint32_t result = 0;
  if (t) {
    if (t->interval == 0) t->interval = 1;
    const double iv = double(t->interval);
    if (new_frame) {
      if (t->flips > 0) {
        t->interval = t->count == 0 ? 1 : std::min(t->count, kMaxInterval);
        // Stopping at the maximum keeps flips from wrapping to 0, which would read as no frame
        // seen yet.
        if (t->flips != 0xFFFFFFFFu) ++t->flips;
      } else {
        t->flips = 1;  // the first flip has no previous frame to measure
      }
      lo = 0.0;
      hi = 1.0 / double(t->interval);
      t->count = 1;
    } else {
      lo = std::min(double(t->count) / iv, 1.0);
      // A count of 0 is a repeat before any new frame; it takes the first slot and returns 0.
      if (lo == 0.0) {
        hi = 1.0 / iv;
        t->count = 1;
      } else {
        hi = std::min(double(t->count + 1) / iv, 1.0);
        result = t->count;
        if (t->count < kMaxCount) ++t->count;
      }
    }
  }
  if (phase_low) *phase_low = lo;
  if (phase_high) *phase_high = hi;
  return result;
}
}
