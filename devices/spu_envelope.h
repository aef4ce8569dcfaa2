// devices/spu_envelope.h — the envelope step rule shared by the ADSR phases
// and the volume sweeps. Inline: it runs for every voice on every frame.
#ifndef QV_DEVICES_SPU_ENVELOPE_H
#define QV_DEVICES_SPU_ENVELOPE_H

#include <cstdint>

#include "devices/spu_internal.h"

namespace spu {

constexpr uint32_t kNoStopRate = 0xFFFFFFFFu;

// One tick of a 7-bit rate R (shift R >> 2, step bits R & 3). counter grows by
// the rate's increment; when its bit 15 comes up the counter restarts and the
// caller applies *step to the level. inc_test_level is the level compared with
// 0x5FFF for the slow-down of an exponential increase, dec_level the level an
// exponential decrease scales by. At stop_rate an increment that shifted out
// to 0 stays 0, so the level never changes there.
inline bool env_tick(int32_t &counter, uint32_t rate, bool decrease, bool exponential, int32_t inc_test_level,
                     int32_t dec_level, uint32_t stop_rate, int32_t *step_out) {
  const uint32_t shift = rate >> 2;
  int32_t step = decrease ? -8 + static_cast<int32_t>(rate & 3) : 7 - static_cast<int32_t>(rate & 3);
  int32_t inc;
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
  counter += inc;
  if (!(counter & 0x8000)) return false;
  counter = 0;
  *step_out = step;
  return true;
}

// One ADSR step of a voice from its ADSR word (high register << 16 | low).
inline void adsr_step(SpuVoice &v, uint32_t adsr) {
  int32_t step;
  if (v.phase == kAttack) {
    if (v.level != 0x7FFF) {
      if (env_tick(v.env_counter, (adsr >> 8) & 0x7F, false, adsr & 0x8000, v.level & 0x7FFF, v.level, 127, &step)) {
        const int32_t n = v.level + step;
        v.level = static_cast<int16_t>(n > 0x7FFF ? 0x7FFF : n);
      }
      return;
    }
    v.phase = kDecay;  // the decay step runs in this same frame
  }
  switch (v.phase) {
    case kDecay: {
      if (env_tick(v.env_counter, ((adsr >> 4) & 0xF) * 4, true, true, v.level, v.level, kNoStopRate, &step)) {
        const int32_t n = v.level + step;
        v.level = static_cast<int16_t>(n < 0 ? 0 : n);
      }
      if (v.level < static_cast<int32_t>(((adsr & 0xF) + 1) * 0x800)) v.phase = kSustain;
      return;
    }
    case kSustain: {
      const bool decrease = adsr & (1u << 30);
      if (env_tick(v.env_counter, (adsr >> 22) & 0x7F, decrease, adsr & (1u << 31), v.level & 0x7FFF, v.level, 127,
                   &step)) {
        const int32_t n = v.level + step;
        v.level = static_cast<int16_t>(n > 0x7FFF ? 0x7FFF : n < 0 ? 0 : n);
      }
      return;
    }
    default: {  // release
      if (env_tick(v.env_counter, ((adsr >> 16) & 0x1F) * 4, true, adsr & (1u << 21), v.level, v.level, 124, &step)) {
        const int32_t n = v.level + step;
        v.level = static_cast<int16_t>(n < 0 ? 0 : n);
      }
      if (v.level == 0) v.active = 0;
      return;
    }
  }
}

// One step of a volume sweep with its control word (bits 0..6 rate, 12
// negative phase, 13 decrease, 14 exponential). The sweep works on the
// magnitude; a negative-phase sweep keeps the level's sign inverted.
inline void sweep_env_step(SpuSweep &sw, uint16_t ctl) {
  const bool negative = ctl & 0x1000;
  const int32_t m = negative ? -sw.level : sw.level;
  const int32_t mc = m < 0 ? 0 : m > 0x7FFF ? 0x7FFF : m;
  int32_t step;
  if (!env_tick(sw.counter, ctl & 0x7F, ctl & 0x2000, ctl & 0x4000, m, mc, 127, &step)) return;
  int32_t n = mc + step;
  n = n < 0 ? 0 : n > 0x7FFF ? 0x7FFF : n;
  sw.level = static_cast<int16_t>(negative ? -n : n);
}

}  // namespace spu

#endif
