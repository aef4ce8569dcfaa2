// tests/gte/gte_test_util.h — fixture and reference arithmetic for the GTE
// tests. Expected values are computed here from the console's documented
// formulas, never by calling the code under test.
#pragma once

#include "gte/gte.h"
#include "gte/pgxp_internal.h"
#include "runtime/include/psx_runtime.h"
#include "tests/gte/gte_test_standins.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>

namespace gte_ref {

constexpr uint32_t SF = 1u << 19;
constexpr uint32_t LM = 1u << 10;
constexpr uint32_t RTPS = 0x01, NCLIP = 0x06, OP = 0x0C, DPCS = 0x10, INTPL = 0x11, MVMVA = 0x12,
                   NCDS = 0x13, CDP = 0x14, NCDT = 0x16, NCCS = 0x1B, CC = 0x1C, NCS = 0x1E, NCT = 0x20,
                   SQR = 0x28, DPCL = 0x29, DPCT = 0x2A, AVSZ3 = 0x2D, AVSZ4 = 0x2E, RTPT = 0x30, GPF = 0x3D,
                   GPL = 0x3E, NCCT = 0x3F;
constexpr uint32_t kAllOpcodes[22] = {RTPS, NCLIP, OP,  DPCS, INTPL, MVMVA, NCDS, CDP, NCDT, NCCS, CC,
                                      NCS,  NCT,   SQR, DPCL, DPCT,  AVSZ3, AVSZ4, RTPT, GPF, GPL, NCCT};

inline uint32_t mvmva(uint32_t mx, uint32_t mv, uint32_t cv) { return MVMVA | (mx << 17) | (mv << 15) | (cv << 13); }

// FLAG bits.
constexpr uint32_t F_ERR = 1u << 31;
inline constexpr uint32_t F_MAC_POS(int i) { return 1u << (31 - i); }  // MAC1..3 positive: 30, 29, 28
inline constexpr uint32_t F_MAC_NEG(int i) { return 1u << (28 - i); }  // MAC1..3 negative: 27, 26, 25
inline constexpr uint32_t F_IR(int i) { return 1u << (25 - i); }       // IR1..3: 24, 23, 22
inline constexpr uint32_t F_COL(int c) { return 1u << (21 - c); }      // R, G, B: 21, 20, 19
constexpr uint32_t F_SZ = 1u << 18, F_DIV = 1u << 17, F_MAC0_POS = 1u << 16, F_MAC0_NEG = 1u << 15,
                   F_SX = 1u << 14, F_SY = 1u << 13, F_IR0 = 1u << 12;
inline uint32_t with_summary(uint32_t f) { return (f & 0x7F87E000u) ? (f | F_ERR) : f; }

inline int64_t lim(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The published UNR seed table, from its defining formula.
inline uint32_t unr_table(int i) {
  const int v = (0x40000 / (i + 0x100) + 1) / 2 - 0x101;
  return v > 0 ? static_cast<uint32_t>(v) : 0u;
}

// H / SZ3 in 16.16 as the hardware's UNR division computes it; 0x1FFFF on
// overflow (h >= 2 x sz3).
inline uint32_t unr(uint32_t h, uint32_t sz3) {
  if (h >= 2 * sz3) return 0x1FFFF;
  int z = 0;
  while (((sz3 << z) & 0x8000u) == 0) ++z;
  const uint64_t n = static_cast<uint64_t>(h) << z;
  const int64_t d0 = static_cast<int64_t>(sz3) << z;
  const int64_t u = unr_table(static_cast<int>((d0 - 0x7FC0) >> 7)) + 0x101;
  const int64_t d1 = (0x2000080 - d0 * u) >> 8;
  const int64_t d2 = (0x80 + d1 * u) >> 8;
  const uint64_t q = (n * static_cast<uint64_t>(d2) + 0x8000) >> 16;
  return q > 0x1FFFF ? 0x1FFFFu : static_cast<uint32_t>(q);
}

inline uint32_t sxy(int32_t x, int32_t y) { return (static_cast<uint32_t>(y) << 16) | (static_cast<uint32_t>(x) & 0xFFFFu); }
inline uint32_t pair(int32_t lo, int32_t hi) { return (static_cast<uint32_t>(lo) & 0xFFFFu) | (static_cast<uint32_t>(hi) << 16); }
inline uint32_t sext(int32_t v16) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v16))); }

}  // namespace gte_ref

// A zeroed register file with the GTE's settings at their start-up values.
class GteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gte_test::reset_standins();
    gte_replay_side_effects_end();
    gte_set_display_aspect(0, 0);
    gte_set_fov_scale(1, 1);
    gte_ws_set_suppress(0);
    gte_ws_set_far_threshold(900);
    gte_ws_set_dome_expand(0, 0, 0);
    gte_ws_configure_dome_sites(nullptr, 0);
    gte_dome_probe(1, 4000);
    gte_dome_probe(0, 4000);
    gte_ws_get_sz_stats(nullptr, nullptr, nullptr, nullptr);
    gte_nclip_exact_set_enabled(1);
    gte_nclip_stats_reset();
    gte_precision_timeline_invalidate();
    // The precision shadow runs, so the projections take their pushing paths.
    pgxp_set_enabled(1);
    std::memset(&cpu, 0, sizeof cpu);
  }

  // The shadow of SXY0-SXY2 (i = 0..2) or SXYP (3).
  struct Sxy {
    uint32_t word;
    int32_t x16, y16;
    uint16_t z;
    bool live;
  };
  static Sxy shadow_sxy(uint32_t i) {
    Sxy s{};
    int x = 0, y = 0;
    int16_t z = 0;
    uint8_t live = 0;
    pgxp_test_get_gte_sxy(i, &s.word, &x, &y, &z, &live);
    s.x16 = x;
    s.y16 = y;
    s.z = static_cast<uint16_t>(z);
    s.live = live != 0;
    return s;
  }
  static const PgxpStats &shadow_stats() { return Quorvalen::PGXP::s_pgxp.stats; }

  uint32_t &d(int reg) { return cpu.cop2_data[reg]; }
  uint32_t &c(int reg) { return cpu.cop2_ctrl[reg]; }
  uint32_t flag() { return cpu.cop2_ctrl[31]; }
  int32_t mac(int i) { return static_cast<int32_t>(cpu.cop2_data[24 + i]); }
  int32_t ir(int i) { return static_cast<int32_t>(cpu.cop2_data[8 + i]); }

  void set_v(int i, int32_t x, int32_t y, int32_t z) {
    d(2 * i) = gte_ref::pair(x, y);
    d(2 * i + 1) = gte_ref::sext(z);
  }
  // A matrix of nine elements, row major, at control register base (0 RT, 8 LLM, 16 LCM).
  void set_matrix(int base, const int32_t m[9]) {
    for (int i = 0; i < 4; ++i) c(base + i) = gte_ref::pair(m[2 * i], m[2 * i + 1]);
    c(base + 4) = gte_ref::sext(m[8]);
  }
  void set_vec3(int base, int32_t a, int32_t b, int32_t cc) {
    c(base) = static_cast<uint32_t>(a);
    c(base + 1) = static_cast<uint32_t>(b);
    c(base + 2) = static_cast<uint32_t>(cc);
  }
  void set_ir(int32_t i1, int32_t i2, int32_t i3) {
    d(9) = gte_ref::sext(i1);
    d(10) = gte_ref::sext(i2);
    d(11) = gte_ref::sext(i3);
  }
  uint32_t run(uint32_t cmd) {
    gte_execute(&cpu, cmd);
    return flag();
  }

  CPUState cpu;
};
