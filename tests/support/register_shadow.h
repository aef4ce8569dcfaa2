// tests/support/register_shadow.h — a general register's precision shadow for
// the tests that run guest moves (translated and interpreted): seeded with a
// precise screen position, and checked afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "gte/pgxp.h"
#include "gte/pgxp_internal.h"

namespace qv::test {

// The position a seeded shadow holds: x 48.5, y 20.25.
constexpr int32_t kShadowX16 = 0x00308000, kShadowY16 = 0x00144000;

// Register r's shadow: live, both halves precise, for word.
inline void seed_precise_register(uint32_t r, uint32_t word) {
  auto &pgxp = Quorvalen::PGXP::s_pgxp;
  PGXPValue &v = pgxp.regs.gpr[r];
  v = PGXPValue{};
  v.x16 = kShadowX16;
  v.y16 = kShadowY16;
  v.flags = PGXP_X | PGXP_Y;
  v.value = word;
  v.gen = pgxp.gen;
}

// Register r's shadow is live for word with these flags, and with the seeded
// position when it has precise halves.
inline void expect_register_shadow(uint32_t r, uint32_t word, uint16_t flags) {
  int live = 0, got_flags = -1, x = 0, y = 0;
  uint32_t value = 0;
  ASSERT_EQ(pgxp_debug_shadow(1, r, &live, &value, &got_flags, &x, &y, nullptr), 1);
  EXPECT_EQ(live, 1);
  EXPECT_EQ(value, word);
  EXPECT_EQ(got_flags, flags);
  if (flags) {
    EXPECT_EQ(x, kShadowX16);
    EXPECT_EQ(y, kShadowY16);
  }
}

}  // namespace qv::test
