// tools/harness/lockstep_hash.h — the hash of observable state that both
// lockstep comparisons (psx-harness's trace and the instruction programs'
// test) take at every block end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qv::harness {

// A word-at-a-time mix: the state is hashed at every block end, so the hash
// must cost little more than reading the bytes.
struct LockstepHasher {
  uint64_t h = 0x9E3779B97F4A7C15ull;
  void word(uint64_t w) {
    h ^= w;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  void bytes(const void *p, size_t n) {
    const uint8_t *b = static_cast<const uint8_t *>(p);
    uint64_t w;
    for (; n >= 8; n -= 8, b += 8) {
      std::memcpy(&w, b, 8);
      word(w);
    }
    w = 0;
    std::memcpy(&w, b, n);
    word(w ^ (static_cast<uint64_t>(n) << 56));
  }
};

}  // namespace qv::harness
