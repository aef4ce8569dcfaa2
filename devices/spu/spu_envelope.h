// devices/spu/spu_envelope.h — the envelope step rule shared by the ADSR phases
// and the volume sweeps. Inline: it runs for every voice on every frame.
//
// env_rule is the rule as the hardware defines it, from a 7-bit rate R (shift
// R >> 2, step bits R & 3), a direction and a mode. The mixer takes the same
// answers from tables made from env_rule at compile time (a rate's step and
// increment are fixed; only the exponential modes look at the level), and a
// test compares the two for every rate, direction, mode and level.
#ifndef QV_DEVICES_SPU_ENVELOPE_H
#define QV_DEVICES_SPU_ENVELOPE_H

#include <array>
#include <cstdint>

#include "devices/spu/spu_internal.h"

namespace qv::spu {

constexpr uint32_t kNoStopRate = 0xFFFFFFFFu;
constexpr uint32_t kStopRate = 127;         // attack, sustain and sweeps never move at this rate
constexpr uint32_t kReleaseStopRate = 124;  // release rates are shift * 4

// The step to add to the level and the counter increment of one tick.
// inc_test_level is the level compared with 0x5FFF for the slow-down of an
// exponential increase, dec_level the level an exponential decrease scales
// by. At stop_rate an increment that shifted out to 0 stays 0.
constexpr void env_rule(uint32_t rate, bool decrease, bool exponential, int32_t inc_test_level, int32_t dec_level,
                        uint32_t stop_rate, int32_t *step_out, int32_t *inc_out) {
  const uint32_t shift = rate >> 2;
  int32_t step = decrease ? -8 + static_cast<int32_t>(rate & 3) : 7 - static_cast<int32_t>(rate & 3);
  int32_t inc = 0;
  if (rate < 44) {
    step *= 1 << (11 - shift);
    inc = 0x8000;
  } else if (rate < 48) {
    inc = 0x8000;
  } else {
    inc = 0x8000 >> (shift - 11);
  }
  if (exponential) {
    if (!decrease) {
      if (inc_test_level > 0x5FFF) {
        if (rate < 40) {
          step >>= 2;
        } else if (rate < 44) {
          step >>= 1;
          inc = 0x4000;
        } else if (rate < 48) {
          inc = 0x2000;
        } else {
          inc >>= 2;
        }
      }
    } else {
      step = (step * dec_level) >> 15;
    }
  }
  if (rate >= 48 && inc == 0 && rate != stop_rate) inc = 1;
  *step_out = step;
  *inc_out = inc;
}

// One rate's tick, precomputed: the plain step and increment, and those of
// an exponential increase above 0x5FFF. An exponential decrease scales the
// plain step by the level.
struct EnvRate {
  int32_t step, inc;
  int32_t step_high, inc_high;
};

constexpr std::array<EnvRate, 128> make_env_table(bool decrease, uint32_t stop_rate) {
  std::array<EnvRate, 128> t{};
  for (uint32_t r = 0; r < 128; ++r) {
    env_rule(r, decrease, false, 0, 0x8000, stop_rate, &t[r].step, &t[r].inc);
    env_rule(r, decrease, true, 0x6000, 0x8000, stop_rate, &t[r].step_high, &t[r].inc_high);
    if (decrease) t[r].step_high = t[r].step, t[r].inc_high = t[r].inc;
  }
  return t;
}

inline constexpr std::array<EnvRate, 128> kEnvIncrease = make_env_table(false, kStopRate);
inline constexpr std::array<EnvRate, 128> kEnvDecrease = make_env_table(true, kStopRate);
inline constexpr std::array<EnvRate, 128> kEnvRelease = make_env_table(true, kReleaseStopRate);

// One tick from a table: adds the rate's increment and, when the counter's
// bit 15 comes up, restarts the counter and gives the step (true). The answers
// are env_rule's for the stop rate the table was made with; the step is only
// worked out on the ticks that take it.
inline bool env_tick(int32_t &counter, const std::array<EnvRate, 128> &table, uint32_t rate, bool decrease,
                     bool exponential, int32_t inc_test_level, int32_t dec_level, int32_t *step) {
  const EnvRate &e = table[rate];
  const bool high = exponential && !decrease && inc_test_level > 0x5FFF;
  counter += high ? e.inc_high : e.inc;
  if (!(counter & 0x8000)) return false;
  counter = 0;
  *step = high ? e.step_high : (exponential && decrease) ? (e.step * dec_level) >> 15 : e.step;
  return true;
}

// One ADSR step from the voice's ADSR word (high register << 16 | low), on
// the fields it changes (the mixer keeps them in locals while it runs a voice).
[[gnu::always_inline]] inline void adsr_step(int16_t &level, uint8_t &phase, int32_t &env_counter, uint32_t &active,
                                             uint32_t adsr) {
  int32_t step;
  if (phase == kAttack) {
    if (level != 0x7FFF) {
      if (env_tick(env_counter, kEnvIncrease, (adsr >> 8) & 0x7F, false, adsr & 0x8000, level & 0x7FFF, level,
                   &step)) {
        const int32_t n = level + step;
        level = static_cast<int16_t>(n > 0x7FFF ? 0x7FFF : n);
      }
      return;
    }
    phase = kDecay;  // the decay step runs in this same frame
  }
  switch (phase) {
    case kDecay: {
      if (env_tick(env_counter, kEnvDecrease, ((adsr >> 4) & 0xF) * 4, true, true, level, level, &step)) {
        const int32_t n = level + step;
        level = static_cast<int16_t>(n < 0 ? 0 : n);
      }
      if (level < static_cast<int32_t>(((adsr & 0xF) + 1) * 0x800)) phase = kSustain;
      return;
    }
    case kSustain: {
      const bool decrease = adsr & (1u << 30);
      if (env_tick(env_counter, decrease ? kEnvDecrease : kEnvIncrease, (adsr >> 22) & 0x7F, decrease,
                   adsr & (1u << 31), level & 0x7FFF, level, &step)) {
        const int32_t n = level + step;
        level = static_cast<int16_t>(n > 0x7FFF ? 0x7FFF : n < 0 ? 0 : n);
      }
      return;
    }
    default: {  // release
      if (env_tick(env_counter, kEnvRelease, ((adsr >> 16) & 0x1F) * 4, true, adsr & (1u << 21), level, level,
                   &step)) {
        const int32_t n = level + step;
        level = static_cast<int16_t>(n < 0 ? 0 : n);
      }
      if (level == 0) active = 0;
      return;
    }
  }
}

inline void adsr_step(SpuVoice &v, uint32_t adsr) { adsr_step(v.level, v.phase, v.env_counter, v.active, adsr); }

// One step of a volume sweep with its control word (bits 0..6 rate, 12
// negative phase, 13 decrease, 14 exponential). The sweep works on the
// magnitude; a negative-phase sweep keeps the level's sign inverted.
inline void sweep_env_step(SpuSweep &sw, uint16_t ctl) {
  const bool negative = ctl & 0x1000, decrease = ctl & 0x2000;
  const int32_t m = negative ? -sw.level : sw.level;
  const int32_t mc = m < 0 ? 0 : m > 0x7FFF ? 0x7FFF : m;
  int32_t step;
  if (!env_tick(sw.counter, decrease ? kEnvDecrease : kEnvIncrease, ctl & 0x7F, decrease, ctl & 0x4000, m, mc, &step))
    return;
  int32_t n = mc + step;
  n = n < 0 ? 0 : n > 0x7FFF ? 0x7FFF : n;
  sw.level = static_cast<int16_t>(negative ? -n : n);
}

}  // namespace qv::spu

#endif
