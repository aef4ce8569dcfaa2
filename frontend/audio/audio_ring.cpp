// frontend/audio/audio_ring.cpp — the resampling audio ring.
#include "frontend/audio/audio_ring.h"

#include "runtime/include/qv_assert.h"

#include <cmath>
#include <cstdlib>
#include <new>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kCutoff = 0.92;          // of the lower Nyquist frequency
constexpr double kRingSlackMs = 40.0;     // beyond the target, before the maximum decides
constexpr double kGainRampSeconds = 0.003;
constexpr double kMinUpdateMs = 0.1, kMaxUpdateMs = 100.0;

// Blackman window over the filter's span, times the low-pass sinc; each
// phase's row is scaled to unity gain so DC passes unchanged at every
// fractional position.
void build_coefficients(const RabConfig &c, int half, float *table) {
  const double cutoff = c.input_rate <= c.output_rate ? kCutoff : kCutoff * c.output_rate / c.input_rate;
  for (int p = 0; p < c.phases; ++p) {
    float *row = table + static_cast<size_t>(p) * static_cast<size_t>(c.taps);
    const double frac = static_cast<double>(p) / c.phases;
    double sum = 0.0;
    for (int t = 0; t < c.taps; ++t) {
      const double x = static_cast<double>(1 - half + t) - frac;  // input frames from the read position
      const double u = x / half;
      const double w = (u <= -1.0 || u >= 1.0)
                           ? 0.0
                           : 0.42 - 0.5 * std::cos(kPi * (u + 1.0)) + 0.08 * std::cos(2.0 * kPi * (u + 1.0));
      const double y = x * cutoff;
      const double s = (y > -1e-9 && y < 1e-9) ? cutoff : cutoff * std::sin(kPi * y) / (kPi * y);
      row[t] = static_cast<float>(w * s);
      sum += static_cast<double>(row[t]);
    }
    if (sum > 1e-12) {
      const float scale = static_cast<float>(1.0 / sum);
      for (int t = 0; t < c.taps; ++t) row[t] *= scale;
    }
  }
}

double clamp(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }

int16_t to_pcm(double v) {
  if (v > 32767.0) return 32767;
  if (v < -32768.0) return -32768;
  return static_cast<int16_t>(std::lrint(v));
}

// One rate-control update for a pull of count frames.
void update_rate(RabState *st, int count) {
  const RabConfig &c = st->cfg;
  const double fill = rab_fill_ms(st);
  st->fill_ms_at_last_pull.store(fill, std::memory_order_relaxed);
  if (!st->primed && fill >= c.target_fill_ms) st->primed = 1;

  const double dt_ms = clamp(count * 1000.0 / c.output_rate, kMinUpdateMs, kMaxUpdateMs);
  const double dt_s = dt_ms / 1000.0;
  const bool in_band = fill > c.target_fill_ms - c.dead_band_ms && fill < c.target_fill_ms + c.dead_band_ms;
  const double error = in_band ? 0.0 : (fill - c.target_fill_ms) / c.target_fill_ms;
  st->filtered_error += dt_ms / (c.error_tau_ms + dt_ms) * (error - st->filtered_error);

  const double limit = c.adjust_limit;
  const double u = c.proportional_gain * st->filtered_error + st->integral;
  // Anti-windup: the integral only grows while the output is not saturated,
  // or while the error pulls it back out of saturation.
  if ((u >= -limit && u <= limit) || (u > limit && st->filtered_error < 0) ||
      (u < -limit && st->filtered_error > 0))
    st->integral = clamp(st->integral + c.integral_gain * dt_s * st->filtered_error, -limit, limit);

  const double wanted = clamp(u, -limit, limit);
  const double max_move = c.slew_pct_per_s / 100.0 * dt_s;
  st->adjust += clamp(wanted - st->adjust, -max_move, max_move);
  st->adjust_at_last_pull.store(st->adjust, std::memory_order_relaxed);
  st->step = c.input_rate / c.output_rate * (1.0 + st->adjust);
}

}  // namespace

void rab_config_defaults(RabConfig *cfg) {
  if (!cfg) return;
  *cfg = RabConfig{2, 48000.0, 48000.0, 32, 512, 180.0, 280.0, 0.02, 0.0, 0.005, 75.0, 0.75, 1.0};
}

int rab_init(RabState *st, const RabConfig *cfg) {
  if (!st || !cfg) return RAB_ERR_NULL;
  st->coeffs = nullptr;
  st->ring = nullptr;
  if (cfg->channels != 1 && cfg->channels != 2) return RAB_ERR_CHANNELS;
  if (cfg->taps < 4 || (cfg->taps & 1)) return RAB_ERR_TAPS;
  if (cfg->phases < 16) return RAB_ERR_PHASES;
  if (!(cfg->input_rate > 0) || !(cfg->output_rate > 0)) return RAB_ERR_RATE;

  st->cfg = *cfg;
  st->half = cfg->taps / 2;
  const size_t table = static_cast<size_t>(cfg->phases) * static_cast<size_t>(cfg->taps);
  st->coeffs = new (std::nothrow) float[table];
  if (!st->coeffs) return RAB_ERR_TABLE_ALLOC;
  build_coefficients(*cfg, st->half, st->coeffs);

  const double span_ms = std::fmax(kRingSlackMs + cfg->target_fill_ms, cfg->max_fill_ms);
  st->ring_frames = static_cast<int64_t>(span_ms * cfg->input_rate / 1000.0) + cfg->taps + 2;
  // The overflow rule lets write - read reach ring_frames - 1, while the
  // window still reads half - 1 frames behind the read position: the extra
  // half keeps the newest writes off the frames the window reads.
  st->storage_frames = st->ring_frames + st->half;
  st->ring = new (std::nothrow) float[static_cast<size_t>(st->storage_frames) * static_cast<size_t>(cfg->channels)]();
  if (!st->ring) {
    delete[] st->coeffs;
    st->coeffs = nullptr;
    return RAB_ERR_RING_ALLOC;
  }

  st->write_pos = 0;
  st->read_pos = st->half - 1;
  st->step = cfg->input_rate / cfg->output_rate;
  st->filtered_error = st->adjust = st->integral = 0.0;
  st->gain = 0.0;
  st->primed = 0;
  st->last[0] = st->last[1] = 0.0f;
  st->frames_pushed.store(0, std::memory_order_relaxed);
  st->frames_pulled.store(0, std::memory_order_relaxed);
  st->underrun_frames.store(0, std::memory_order_relaxed);
  st->overrun_frames.store(0, std::memory_order_relaxed);
  st->fill_ms_at_last_pull.store(0.0, std::memory_order_relaxed);
  st->adjust_at_last_pull.store(0.0, std::memory_order_relaxed);
  return RAB_OK;
}

void rab_free(RabState *st) {
  if (!st) return;
  delete[] st->coeffs;
  delete[] st->ring;
  st->coeffs = nullptr;
  st->ring = nullptr;
}

double rab_fill_ms(const RabState *st) {
  const double frames = static_cast<double>(st->write_pos) - st->read_pos;
  return frames > 0 ? frames * 1000.0 / st->cfg.input_rate : 0.0;
}

void rab_push(RabState *st, const int16_t *frames, int count) {
  if (!st || !st->ring || !frames || count <= 0) return;
  const int ch = st->cfg.channels;
  const double full = static_cast<double>(st->ring_frames - 1);
  uint64_t overruns = 0;
  for (int i = 0; i < count; ++i) {
    if (static_cast<double>(st->write_pos) - st->read_pos >= full) {
      ++overruns;
      st->read_pos += 1.0;
    }
    float *slot = st->ring + static_cast<size_t>(st->write_pos % static_cast<uint64_t>(st->storage_frames)) * ch;
    for (int c = 0; c < ch; ++c) slot[c] = static_cast<float>(frames[i * ch + c]) * (1.0f / 32768.0f);
    ++st->write_pos;
  }
  // The overrun rule keeps the newest write within ring_frames of the read
  // position, which the storage's extra half frames rely on.
  QV_ASSERT_HOT(static_cast<double>(st->write_pos) - st->read_pos < static_cast<double>(st->ring_frames));
  if (overruns) st->overrun_frames.fetch_add(overruns, std::memory_order_relaxed);
  st->frames_pushed.fetch_add(static_cast<uint64_t>(count), std::memory_order_relaxed);
}

int rab_pull(RabState *st, int16_t *out, int count) {
  if (!st || !st->ring || count < 0) return 0;
  update_rate(st, count);
  const RabConfig &c = st->cfg;
  const int ch = c.channels, taps = c.taps, half = st->half;
  QV_ASSERT(ch == 1 || ch == 2);  // rab_init refuses other counts; acc holds two
  const double ramp = 1.0 / (kGainRampSeconds * c.output_rate);
  const int64_t storage = st->storage_frames;
  uint64_t starved = 0;
  for (int i = 0; i < count; ++i) {
    const double floor_pos = std::floor(st->read_pos);
    const int64_t base = static_cast<int64_t>(floor_pos);
    if (st->primed && static_cast<int64_t>(st->write_pos) > base + half) {
      int phase = static_cast<int>((st->read_pos - floor_pos) * c.phases);
      if (phase > c.phases - 1) phase = c.phases - 1;
      const float *row = st->coeffs + static_cast<size_t>(phase) * static_cast<size_t>(taps);
      // The window's first frame; base >= half - 1, so it is never negative.
      int64_t idx = (base - half + 1) % storage;
      QV_ASSERT_HOT(idx >= 0 && idx < storage);
      float acc[2] = {0.0f, 0.0f};
      for (int t = 0; t < taps; ++t) {
        const float *frame = st->ring + idx * ch;
        for (int k = 0; k < ch; ++k) acc[k] += frame[k] * row[t];
        if (++idx == storage) idx = 0;
      }
      st->last[0] = acc[0];
      st->last[1] = acc[1];
      st->read_pos += st->step;
      st->gain = std::fmin(1.0, st->gain + ramp);
    } else {
      if (st->primed) ++starved;
      st->gain = std::fmax(0.0, st->gain - ramp);
    }
    for (int k = 0; k < ch; ++k) out[i * ch + k] = to_pcm(static_cast<double>(st->last[k]) * st->gain * 32768.0);
  }
  if (starved) st->underrun_frames.fetch_add(starved, std::memory_order_relaxed);
  st->frames_pulled.fetch_add(static_cast<uint64_t>(count), std::memory_order_relaxed);
  return count;
}

void rab_get_stats(const RabState *st, RabStats *out) {
  if (!st || !out) return;
  out->frames_pushed = st->frames_pushed.load(std::memory_order_relaxed);
  out->frames_pulled = st->frames_pulled.load(std::memory_order_relaxed);
  out->underrun_frames = st->underrun_frames.load(std::memory_order_relaxed);
  out->overrun_frames = st->overrun_frames.load(std::memory_order_relaxed);
  out->fill_ms_at_last_pull = st->fill_ms_at_last_pull.load(std::memory_order_relaxed);
  out->adjust_at_last_pull = st->adjust_at_last_pull.load(std::memory_order_relaxed);
}
