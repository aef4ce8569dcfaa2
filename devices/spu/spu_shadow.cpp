// devices/spu/spu_shadow.cpp — the shadow mixer, its verifier and the mixer's tap.
#include "devices/spu/spu_shadow.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "devices/spu/spu_internal.h"
#include "diag/log.h"
#include "diag/switches.h"

namespace qv::spu {
namespace {

// Rebuilds each batch in floating point from a per-frame tap and decides, window by window,
// whether that mix may stand in for the console's. A batch starts with shadow_tap_begin_batch,
// which hands out the cleared tap; shadow_tap_set_count then tells how many frames were filled,
// and spu_shadow_process mixes, judges and perhaps replaces them. The verifier turns both mixes
// into level envelopes, compares a full window by level ratio and correlation, and keeps its
// standing in strikes and good windows. Until that standing suffices, the output frames are left
// as they came.
constexpr uint32_t kDecimation = 64;  // frames per envelope point
constexpr float kEnvelopeRate = 0.0075f;
constexpr double kSilentLevel = 0.002;
constexpr double kFlatVariance = 1e-10;
constexpr double kFlatChannel = 1e-12;
// Must not be less than kMaxLag, or channel_correlation would index shadow_points below 0. A lag
// of 56 points is 56 * 64 = 3,584 frames.
constexpr int kLagSkip = 56;  // points left out at the start so every lag has data
constexpr int kMaxLag = 56;
constexpr double kRatioLow = 0.55, kRatioHigh = 1.6;
constexpr double kGoodCorrelation = 0.5, kCalibrationCorrelation = 0.7;
// Once this many ratios have been recorded, an odd level is no longer learnt but judged against
// kRatioLow and kRatioHigh.
constexpr uint32_t kCalibrationTries = 6;
constexpr uint32_t kStrikesToDrop = 3;
constexpr uint32_t kMaxRequired = 16;

struct ShadowState {
  int cfg = 0;       // the player's setting
  int enabled = -1;  // cached decision, -1 undecided
  ShadowVerifier verifier;
  SpuShadowInfo info;
  uint32_t tap_count = 0;
  uint32_t tap_dirty = 0;  // frames of the tap that may hold data
};
// spu_shadow_reset has to run before the first batch: until then the verifier is all zero, and a
// gain of 0 makes the shadow mix silent.
ShadowState sh;
ShadowTapFrame s_tap[kBatchFrames];
float s_left[kBatchFrames], s_right[kBatchFrames];

enum Verdict { kNone = 0, kGood = 1, kBad = 2 };

// While inactive, good windows count up to required; while active, each takes back one strike.
// Bad, bad, good, bad leaves strikes at 2, so the shadow mix stays on.
int good_window(ShadowVerifier &v) {
  if (!v.active) {
    if (++v.good >= v.required) {
      v.active = 1;
      v.strikes = 0;
    }
  } else if (v.strikes > 0) {
    --v.strikes;
  }
  return kGood;
}

int bad_window(ShadowVerifier &v, double correlation, double ratio) {
  if (!v.active) {
    // Starting again from 0 is what makes the required good windows consecutive.
    v.good = 0;
    return kBad;
  }
  if (++v.strikes < kStrikesToDrop) return kBad;
  std::snprintf(v.reason, sizeof v.reason,
                "shadow/canon correlation %.2f, level ratio %.2f (driver variant or unsupported feature)", correlation,
                ratio);
  // Each drop makes the way back longer: required goes 1, 2, 4, 8, 16 and then stays at 16. The
  // learnt gain and calibrated are kept.
  v.required = v.required * 2 < kMaxRequired ? v.required * 2 : kMaxRequired;
  v.active = 0;
  v.good = 0;
  v.strikes = 0;
  ++v.degrades;
  return kBad;
}

// A consistent level ratio (a driver that mixes louder or softer than the
// console) is learnt as a gain instead of being judged bad.
int record_ratio(ShadowVerifier &v, double ratio) {
  v.ratio_history[v.ratio_count % 3] = static_cast<float>(ratio);
  ++v.ratio_count;
  // The last three ratios must each lie within 10% of their mean; if not, later windows replace
  // the oldest and the test repeats. Callers record only ratios from 0.2 to 5, so the mean is
  // never 0.
  if (v.ratio_count >= 3) {
    const double m = (static_cast<double>(v.ratio_history[0]) + v.ratio_history[1] + v.ratio_history[2]) / 3.0;
    bool consistent = true;
    for (float h : v.ratio_history) consistent = consistent && std::fabs(h / m - 1.0) < 0.1;
    if (consistent) {
      v.calibrated = 1;
      v.strikes = 0;
      // The measured ratio already includes the current gain, so dividing corrects it: gain 1 with
      // a mean ratio of 0.5 becomes 2. A mean of 0.2 would give 5 and is held at 4.
      double gain = v.gain / m;
      gain = gain < 0.25 ? 0.25 : gain > 4.0 ? 4.0 : gain;
      v.gain = static_cast<float>(gain);
    }
  }
  return kNone;
}

// Used only until a gain is learnt. A ratio of 0.5 is recorded while tries remain and is bad
// afterwards; 0.7 is recorded, then counts as good; 0.1 is bad at once.
int calibration_decision(ShadowVerifier &v, double ratio, double correlation) {
  if (ratio < 0.85) {
    if (ratio >= 0.2 && v.ratio_count < kCalibrationTries) return record_ratio(v, ratio);
    return ratio >= kRatioLow ? good_window(v) : bad_window(v, correlation, ratio);
  }
  if (ratio <= 1.15) return good_window(v);
  if (ratio <= 5.0 && v.ratio_count < kCalibrationTries) return record_ratio(v, ratio);
  return ratio <= kRatioHigh ? good_window(v) : bad_window(v, correlation, ratio);
}

// Pearson correlation of one channel's canonical points kLagSkip.. against the
// shadow points lag earlier; false when either side is flat.
bool channel_correlation(const ShadowVerifier &v, int ch, int lag, double *r) {
  // Every lag is tested over the same 968 canonical points, so the results for different lags can
  // be compared.
  constexpr int kN = SPU_SHADOW_POINTS - kLagSkip;
  double mx = 0, my = 0;
  for (int i = 0; i < kN; ++i) {
    mx += v.canon_points[kLagSkip + i][ch];
    my += v.shadow_points[kLagSkip - lag + i][ch];
  }
  mx /= kN;
  my /= kN;
  double sxx = 0, syy = 0, sxy = 0;
  for (int i = 0; i < kN; ++i) {
    const double dx = v.canon_points[kLagSkip + i][ch] - mx, dy = v.shadow_points[kLagSkip - lag + i][ch] - my;
    sxx += dx * dx;
    syy += dy * dy;
    sxy += dx * dy;
  }
  // Keeps the division below away from zero; *r is not written in this case.
  if (sxx <= kFlatChannel || syy <= kFlatChannel) return false;
  *r = sxy / std::sqrt(sxx * syy);
  return true;
}

// Every path sets points back to 0. Without that, the next stored point would land past the end of
// the arrays. A silent window gives no verdict and leaves strikes and good untouched.
int evaluate_window(ShadowVerifier &v) {
  double mc[2] = {0, 0}, ms[2] = {0, 0};
  for (int i = 0; i < SPU_SHADOW_POINTS; ++i)
    for (int ch = 0; ch < 2; ++ch) {
      mc[ch] += v.canon_points[i][ch];
      ms[ch] += v.shadow_points[i][ch];
    }
  for (int ch = 0; ch < 2; ++ch) {
    mc[ch] /= SPU_SHADOW_POINTS;
    ms[ch] /= SPU_SHADOW_POINTS;
  }
  const double c = (mc[0] + mc[1]) / 2, s = (ms[0] + ms[1]) / 2;
  const double ratio = s / c;
  if (c < kSilentLevel) {
    v.points = 0;
    return kNone;
  }
  double variance = 0;
  for (int i = 0; i < SPU_SHADOW_POINTS; ++i)
    for (int ch = 0; ch < 2; ++ch) {
      const double d = v.canon_points[i][ch] - mc[ch];
      variance += d * d;
    }
  variance /= SPU_SHADOW_POINTS;
  // A steady level has no shape to correlate, so the level ratio alone decides and the correlation
  // is reported as 1.
  if (variance <= kFlatVariance) {
    v.last_correlation = 1.0f;
    v.last_ratio = static_cast<float>(ratio);
    v.points = 0;
    if (!v.calibrated) return calibration_decision(v, ratio, 1.0);
    return ratio >= kRatioLow && ratio <= kRatioHigh ? good_window(v) : bad_window(v, 1.0, ratio);
  }
  // Tracked apart from best because the best average may be negative, which a starting value of 0
  // would hide.
  bool found = false;
  double best = 0;
  for (int lag = 0; lag <= kMaxLag; lag += 2) {
    double sum = 0;
    int channels = 0;
    for (int ch = 0; ch < 2; ++ch) {
      double r;
      if (channel_correlation(v, ch, lag, &r)) {
        sum += r;
        ++channels;
      }
    }
    if (!channels) continue;
    const double avg = sum / channels;
    if (!found || avg > best) best = avg;
    found = true;
  }
  v.points = 0;
  // No lag had a usable channel, as when the shadow holds still while the console mix moves.
  if (!found) {
    v.last_correlation = 0.0f;
    v.last_ratio = static_cast<float>(ratio);
    return bad_window(v, 0.0, ratio);
  }
  v.last_correlation = static_cast<float>(best);
  v.last_ratio = static_cast<float>(ratio);
  // Before calibration, a correlation of 0.7 or more lets an odd ratio be learnt as a gain. Weaker
  // matches face the fixed ratio band and the 0.5 limit.
  if (!v.calibrated && best >= kCalibrationCorrelation) return calibration_decision(v, ratio, best);
  if (ratio < kRatioLow || ratio > kRatioHigh) return bad_window(v, best, ratio);
  return best >= kGoodCorrelation ? good_window(v) : bad_window(v, best, ratio);
}

// Catmull-Rom through p1..p2 at t, in single precision and this nesting, so
// the result does not depend on the compiler's reassociation.
inline float cubic(float p0, float p1, float p2, float p3, float t) {
  return p1 + t * (0.5f * (p2 - p0) +
                   t * ((p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3) + t * (1.5f * p1 - 0.5f * p0 - 1.5f * p2 + 0.5f * p3)));
}

void shadow_frame(const ShadowTapFrame &f, float gain, float *out_l, float *out_r) {
  if (!f.enabled) {
    *out_l = *out_r = 0.0f;
    return;
  }
  float left = 0.0f, right = 0.0f;
  for (const ShadowTapEntry &e : f.voice) {
    if (e.active != 1) continue;
    constexpr float kUnit = 1.0f / 32768.0f;
    float v = cubic(e.s[0] * kUnit, e.s[1] * kUnit, e.s[2] * kUnit, e.s[3] * kUnit, e.position);
    // A level of 32768 and a volume of 16384 each stand for 1.0. The sum is not limited here;
    // to_pcm does that.
    v = v * static_cast<float>(e.level) / 32768.0f;
    left += v * static_cast<float>(e.vol_l) / 16384.0f;
    right += v * static_cast<float>(e.vol_r) / 16384.0f;
  }
  *out_l = static_cast<float>(f.main_l) / 16384.0f * left * gain;
  *out_r = static_cast<float>(f.main_r) / 16384.0f * right * gain;
}

inline int16_t to_pcm(float x) {
  // The limits are tested before the cast, since converting a float outside the int16_t range is
  // undefined. 1.0 becomes 32768 and is held at 32767.
  const float v = x * 32768.0f;
  if (v >= 32767.0f) return 32767;
  if (v <= -32768.0f) return -32768;
  return static_cast<int16_t>(v);  // truncates toward zero
}

}  // namespace

ShadowTapFrame *shadow_tap_begin_batch() {
  // Clears only what earlier batches may have filled. tap_dirty is separate from tap_count because
  // spu_shadow_reset zeroes the count while old data is still in the tap.
  std::memset(s_tap, 0, sh.tap_dirty * sizeof(ShadowTapFrame));
  sh.tap_dirty = 0;
  sh.tap_count = 0;
  return s_tap;
}

void shadow_tap_set_count(uint32_t frames) {
  sh.tap_count = frames;
  if (frames > sh.tap_dirty) sh.tap_dirty = frames;
}

}  // namespace qv::spu

using namespace qv::spu;

extern "C" {

void spu_shadow_set_enabled(int on) {
  sh.cfg = on != 0;
  // Forces the next spu_shadow_enabled call to decide again; the environment switch, when set,
  // still overrides cfg.
  sh.enabled = -1;
}

int spu_shadow_enabled(void) {
  if (sh.enabled < 0) {
    // This switch reads yes/true/on as well as 1, unlike the usual rule.
    if (const char *v = psx_env_value("PSX_AUDIO_SHADOW")) {
      // The v[0] test is needed because strchr also finds the terminating zero, so an empty value
      // would otherwise count as on.
      sh.enabled = v[0] && std::strchr("1YyTtOo", v[0]) ? 1 : 0;
    } else {
      sh.enabled = sh.cfg;
    }
  }
  return sh.enabled;
}

int spu_shadow_reset(void) {
  const int on = spu_shadow_enabled();
  shadow_verifier_init(&sh.verifier);
  sh.info = SpuShadowInfo{};
  sh.info.enabled = static_cast<uint32_t>(on);
  sh.info.gain = 1.0f;
  sh.tap_count = 0;
  return on;
}

void spu_shadow_process(int16_t *frames, int count) {
  if (!spu_shadow_enabled() || !frames || count <= 0 || sh.tap_count == 0) return;
  const uint32_t n = sh.tap_count < static_cast<uint32_t>(count) ? sh.tap_count : static_cast<uint32_t>(count);
  ShadowVerifier &v = sh.verifier;
  // The whole batch is mixed with the gain held at its start; a gain learnt while judging takes
  // effect from the next batch.
  for (uint32_t i = 0; i < n; ++i) shadow_frame(s_tap[i], v.gain, &s_left[i], &s_right[i]);
  // Taken before judging, so that a drop within this batch can be noticed below. Judging must also
  // precede the replacement, as frames still holds the console mix.
  const bool was_active = v.active;
  for (uint32_t i = 0; i < n; ++i)
    shadow_verifier_judge(&v, frames[2 * i] / 32768.0f, frames[2 * i + 1] / 32768.0f, s_left[i], s_right[i]);
  sh.info.enabled = 1;
  sh.info.active = v.active;
  sh.info.degrades = v.degrades;
  sh.info.last_correlation = v.last_correlation;
  sh.info.last_ratio = v.last_ratio;
  sh.info.gain = v.gain;
  if (was_active && !v.active && v.reason[0]) {
    std::memcpy(sh.info.reason, v.reason, sizeof sh.info.reason);
    psx_log("[spu_shadow] DEGRADED: reverting to canon SPU mix — %s\n", v.reason);
    v.reason[0] = 0;
  }
  // The state after the last judged frame settles the whole batch: if a window ends midway and
  // activates the shadow, the earlier frames are replaced too.
  if (!v.active) return;
  for (uint32_t i = 0; i < n; ++i) {
    frames[2 * i] = to_pcm(s_left[i]);
    frames[2 * i + 1] = to_pcm(s_right[i]);
  }
}

void spu_shadow_get_info(SpuShadowInfo *out) {
  if (out) *out = sh.info;
}

void shadow_verifier_init(ShadowVerifier *v) {
  if (!v) return;
  std::memset(v, 0, sizeof *v);
  v->gain = 1.0f;
  v->required = 1;
}

int shadow_verifier_judge(ShadowVerifier *v, float canon_l, float canon_r, float shadow_l, float shadow_r) {
  if (!v) return kNone;
  const float x[4] = {std::fabs(canon_l), std::fabs(canon_r), std::fabs(shadow_l), std::fabs(shadow_r)};
  // Moves 0.75% of the way to the new magnitude each frame, so a sudden step is about 38% followed
  // after the 64 frames between points. The envelope carries over from window to window.
  for (int k = 0; k < 4; ++k) v->envelope[k] += (x[k] - v->envelope[k]) * kEnvelopeRate;
  if (++v->decimation < kDecimation) return kNone;
  v->decimation = 0;
  v->canon_points[v->points][0] = v->envelope[0];
  v->canon_points[v->points][1] = v->envelope[1];
  v->shadow_points[v->points][0] = v->envelope[2];
  v->shadow_points[v->points][1] = v->envelope[3];
  if (++v->points < SPU_SHADOW_POINTS) return kNone;
  return evaluate_window(*v);
}

const void *spu_shadow_tap_buffer(void) { return s_tap; }
uint32_t spu_shadow_tap_count(void) { return sh.tap_count; }

}  // extern "C"

// 2 * 4 + 8 + 3 * 4 + 160 + 4 = 192, so the fields fill the record without padding.
static_assert(sizeof(SpuShadowInfo) == 192);
