// render/framegen/render_pass/render_pass_plan.cpp — the arithmetic of
// render-pass plans: which present instants of the coming window get an image,
// under which budget and per-pass cost; the cost estimator; and the choice of
// generation slots and of the image (or pair of images) shown at a present.
//
// Phases are fractions of the window in units of 1/65536; image 0 of a
// generation is the real frame at phase 0.
#include <algorithm>
#include <cmath>

#include "render/framegen/render_pass/render_pass.h"

namespace {

constexpr uint32_t kMaxCandidates = 64;
constexpr uint32_t kMaxPhases = RENDER_PASS_MAX_IMAGES - 1;
constexpr double kMinPhase = 1.0 / 64.0;  // a present this close to the window start needs no pass
constexpr uint32_t kRewarmDefault = 30;   // plans between re-measurements of the cost
constexpr uint32_t kColdSkipsMax = 8;
constexpr double kSnapWeight = 1.0 / 256.0;
constexpr double kGenerationPositionLimit = 4.0;
constexpr double kImageBytes = 4.0 * 3.0;     // RGBA8 in three slots
constexpr double kImageMemory = 268435456.0;  // 2^28 bytes for all slots

bool is_finite(double v) { return std::isfinite(v); }

uint32_t to_q16(double phase) {
  double q = std::floor(65536.0 * phase + 0.5);
  return uint32_t(std::clamp(q, 1.0, 65535.0));
}

double median3(const double v[3]) {
  return std::max(std::min(v[0], v[1]), std::min(std::max(v[0], v[1]), v[2]));
}

// Shared by the three selection forms; limit: position at most 4 (the
// generation forms). A position that is not a number is refused by the plain
// form too: it is no position at all, and every comparison with it failing
// would answer image 0 with weight 0 as if it lay before the first phase, a
// success for a request that names no place.
int select_image(const uint32_t *phases, uint32_t count, double position, bool limit, bool hold, uint32_t *lower,
                 uint32_t *upper, double *weight) {
  if (!phases || count == 0 || !lower || !upper || !weight || std::isnan(position)) return 0;
  if (limit && position > kGenerationPositionLimit) return 0;
  const double target = position * 65536.0;
  uint32_t lo = 0, hi = 0;
  double w = 0.0;
  if (target > phases[0]) {
    uint32_t n = 0;
    while (n + 1 < count && phases[n + 1] <= target) ++n;
    lo = hi = n;
    if (n + 1 < count && phases[n + 1] > phases[n]) {
      const double a = phases[n], b = phases[n + 1];
      w = (target - a) / (b - a);
      if (w <= kSnapWeight) w = 0.0;
      else if (w >= 1.0 - kSnapWeight) lo = hi = n + 1, w = 0.0;
      else hi = n + 1;
    }
  }
  if (hold) hi = lo, w = 0.0;
  *lower = lo;
  *upper = hi;
  *weight = w;
  return 1;
}

}  // namespace

extern "C" {

uint32_t render_pass_plan_phases(const RenderPassPlanTiming *t, uint32_t *phases, uint32_t *candidates) {
  if (candidates) *candidates = 0;
  if (!t || !phases || t->max_phases == 0 || !(t->window_length > 0) || !(t->present_period > 0)) return 0;
  if (!is_finite(t->window_length) || !is_finite(t->present_period) || !is_finite(t->next_present) ||
      !is_finite(t->window_start))
    return 0;
  const double end = t->window_start + t->window_length;
  double at = t->next_present;
  if (at <= t->window_start)
    at += (std::floor((t->window_start - at) / t->present_period) + 1.0) * t->present_period;
  if (at >= end) return 0;

  double kept[kMaxCandidates];
  uint32_t n = 0;
  for (;;) {
    const double phase = (at - t->window_start) / t->window_length;
    at += t->present_period;
    if (phase >= 1.0) break;
    if (phase >= kMinPhase) kept[n++] = phase;
    if (!(at < end) || n == kMaxCandidates) break;
  }
  if (n == 0) return 0;
  if (candidates) *candidates = n;

  uint32_t want = std::min({n, kMaxPhases, t->max_phases});
  if (t->pass_cost > 0) {
    const double fit = std::floor(t->budget / t->pass_cost);
    want = fit <= 0 ? 0 : uint32_t(std::min(double(want), fit));
  } else {
    want = t->budget > 0 ? 1 : 0;
  }
  if (want == 0) return 0;

  uint32_t written = 0;
  if (want == n) {
    for (uint32_t i = 0; i < n; ++i) phases[written++] = to_q16(kept[i]);
    return written;
  }
  // Thinned evenly: the middle candidate of each of want equal shares.
  int64_t previous = -1;
  for (uint32_t k = 0; k < want; ++k) {
    uint32_t index = std::min(uint32_t((k + 0.5) * n / want), n - 1);
    if (int64_t(index) == previous) continue;
    previous = index;
    phases[written++] = to_q16(kept[index]);
  }
  return written;
}

double render_pass_budget(double spare, double prior_pass, double window, double fraction) {
  if (!(window > 0) || !(fraction > 0)) return 0.0;
  return std::min(window, (std::max(spare, 0.0) + std::max(prior_pass, 0.0)) * std::min(1.0, fraction));
}

void render_pass_cost_add(RenderPassCost *c, double ticks, int cold) {
  if (!c || !is_finite(ticks) || ticks < 0) return;
  if (cold && c->cold_skips < kColdSkipsMax) {
    ++c->cold_skips;
    return;
  }
  c->cold_skips = 0;
  c->plans_since_sample = 0;
  if (c->warm_count >= 3) {
    c->estimate = c->estimate > 0 ? 0.75 * c->estimate + 0.25 * ticks : ticks;
    return;
  }
  c->warm_samples[c->warm_count++] = ticks;
  if (c->warm_count < 3) return;
  c->estimate = median3(c->warm_samples);
  if (c->estimate_before_rewarm > 0) {
    // An estimate that stays high backs off: 60, 120, 240, 480, then 960 plans.
    if (c->estimate <= 0.75 * c->estimate_before_rewarm) c->rewarm_interval = 0;
    else if (c->rewarm_interval == 0) c->rewarm_interval = 60;
    else if (c->rewarm_interval >= 480) c->rewarm_interval = 960;
    else c->rewarm_interval *= 2;
    c->estimate_before_rewarm = 0;
  }
}

double render_pass_cost_estimate(const RenderPassCost *c) { return c && c->warm_count >= 3 ? c->estimate : 0.0; }

int render_pass_cost_note_plan(RenderPassCost *c) {
  if (!c || c->warm_count < 3) return 0;
  const uint32_t interval = c->rewarm_interval ? c->rewarm_interval : kRewarmDefault;
  if (++c->plans_since_sample < interval) return 0;
  c->estimate_before_rewarm = c->estimate;
  c->warm_count = 0;
  c->cold_skips = 0;
  c->plans_since_sample = 0;
  return 1;
}

uint32_t render_pass_image_cap(int width, int height) {
  const double bytes = double(width) * double(height) * kImageBytes;
  if (!(bytes > 0)) return RENDER_PASS_MAX_IMAGES;
  return uint32_t(std::min(std::floor(kImageMemory / bytes), double(RENDER_PASS_MAX_IMAGES)));
}

int render_pass_generation_oldest(uint32_t mask, const uint64_t *serials, int count) {
  if (!serials) return -1;
  const int n = std::min(count, int(RENDER_PASS_MAX_SLOTS));
  int best = -1;
  for (int i = 0; i < n; ++i)
    if ((mask >> i) & 1u && (best < 0 || serials[i] < serials[best])) best = i;
  return best;
}

int render_pass_generation_write(int current, uint32_t valid_mask, const uint64_t *serials, int count) {
  if (!serials) return -1;
  const int n = std::min(count, int(RENDER_PASS_MAX_SLOTS));
  for (int i = 0; i < n; ++i)
    if (i != current && !((valid_mask >> i) & 1u)) return i;
  int best = -1;
  for (int i = 0; i < n; ++i)
    if (i != current && (best < 0 || serials[i] < serials[best])) best = i;
  return best;
}

int render_pass_gen_flip_matches(int flip_shown, int gen_crop_x, int gen_crop_y, int gen_source_path, int gen_w,
                                 int gen_h, int crop_x, int crop_y, int source_path, int w, int h) {
  if (gen_source_path != source_path || gen_w != w || gen_h != h) return 0;
  const bool same_origin = gen_crop_x == crop_x && gen_crop_y == crop_y;
  // With the shown frame kept, the guest must have flipped to the next one.
  return flip_shown ? !same_origin : same_origin;
}

int render_pass_select(const uint32_t *phases, uint32_t count, double position, uint32_t *lower, uint32_t *upper,
                       double *weight) {
  return select_image(phases, count, position, false, false, lower, upper, weight);
}

int render_pass_gen_select(const uint32_t *phases, uint32_t count, double position, uint32_t *lower,
                           uint32_t *upper, double *weight) {
  return select_image(phases, count, position, true, false, lower, upper, weight);
}

int render_pass_gen_select_mode(const uint32_t *phases, uint32_t count, double position, int hold, uint32_t *lower,
                                uint32_t *upper, double *weight) {
  return select_image(phases, count, position, true, hold != 0, lower, upper, weight);
}

}  // extern "C"
