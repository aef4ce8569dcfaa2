// tests/gte/gte_test_fill.h — register files for the tests that compare the
// GTE's commands on different paths: deterministic junk in all 64 words, and
// plausible scenes in which most projected vertices raise no flag.
#pragma once

#include <cstdint>

#include "runtime/include/psx_cpu_state.h"

namespace gte_fill {

class Xorshift {
 public:
  explicit Xorshift(uint32_t seed) : x_(seed ? seed : 1u) {}
  uint32_t next() {
    x_ ^= x_ << 13;
    x_ ^= x_ >> 17;
    x_ ^= x_ << 5;
    return x_;
  }
  // Uniform in lo..hi.
  int32_t in(int32_t lo, int32_t hi) {
    return lo + static_cast<int32_t>(next() % static_cast<uint32_t>(hi - lo + 1));
  }

 private:
  uint32_t x_;
};

inline void fill_junk(CPUState &cpu, uint32_t seed) {
  Xorshift r(seed);
  for (uint32_t &w : cpu.cop2_data) w = r.next();
  for (uint32_t &w : cpu.cop2_ctrl) w = r.next();
}

// A camera with a rotation of up to 1.0 per element and a translation a few
// thousand units ahead, vertices within 0x300 of the model origin, a 320x240
// screen centre and H 0x80..0x3FF. The halves a projection ignores keep junk.
inline void fill_scene(CPUState &cpu, uint32_t seed) {
  fill_junk(cpu, seed);
  Xorshift r(seed ^ 0x5CE7Eu);
  uint32_t *d = cpu.cop2_data, *c = cpu.cop2_ctrl;
  auto low = [](uint32_t word, int32_t v) { return (word & 0xFFFF0000u) | (static_cast<uint32_t>(v) & 0xFFFFu); };
  auto pair = [](int32_t lo, int32_t hi) {
    return (static_cast<uint32_t>(lo) & 0xFFFFu) | (static_cast<uint32_t>(hi) << 16);
  };
  for (int i = 0; i < 4; ++i) c[i] = pair(r.in(-0x1000, 0x1000), r.in(-0x1000, 0x1000));
  c[4] = low(c[4], r.in(-0x1000, 0x1000));
  c[5] = static_cast<uint32_t>(r.in(-0x400, 0x400));
  c[6] = static_cast<uint32_t>(r.in(-0x400, 0x400));
  c[7] = static_cast<uint32_t>(r.in(0x200, 0x4000));
  for (int i = 0; i < 3; ++i) {
    d[2 * i] = pair(r.in(-0x300, 0x300), r.in(-0x300, 0x300));
    d[2 * i + 1] = low(d[2 * i + 1], r.in(-0x300, 0x300));
  }
  c[24] = (160u << 16) | (r.next() & 0xFFFFu);
  c[25] = (120u << 16) | (r.next() & 0xFFFFu);
  c[26] = low(c[26], r.in(0x80, 0x3FF));
  c[27] = low(c[27], r.in(-0x100, 0x100));
  c[28] = static_cast<uint32_t>(r.in(0, 0x1800000));
}

}  // namespace gte_fill
