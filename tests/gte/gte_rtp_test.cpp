// RTPS and RTPT: camera-space sums with 44-bit checks, the IR3 quirk, the UNR
// division, screen saturation, depth cue, and the widescreen, dome and
// field-of-view scaling of X.
#include <gmock/gmock.h>

#include <cmath>
#include <string>

#include "tests/gte/gte_test_util.h"

namespace gte_rtp_test {

using namespace gte_ref;
using gte_test::g_standins;

namespace {

const int32_t kIdentity[9] = {0x1000, 0, 0, 0, 0x1000, 0, 0, 0, 0x1000};

// One projected vertex from the documented formulas. px_num/px_den scale the
// horizontal offset IR1 x n (truncating) as the widescreen rules would.
struct Ref {
  int32_t mac[4];
  int32_t ir[4];
  uint32_t sz3, n;
  int64_t xs, ys;
  uint32_t sxy;
  uint32_t flag;
};

Ref ref_rtp(const int32_t rt[9], const int32_t tr[3], const int32_t v[3], uint32_t cmd, uint32_t h, int32_t ofx,
            int32_t ofy, int64_t px_num = 1, int64_t px_den = 1) {
  Ref r{};
  const int s = (cmd & SF) ? 12 : 0;
  const int64_t irlow = (cmd & LM) ? 0 : -0x8000;
  int64_t sums[3];
  for (int i = 0; i < 3; ++i) {
    int64_t a = static_cast<int64_t>(tr[i]) * 4096;
    for (int j = 0; j < 3; ++j) {
      a += static_cast<int64_t>(rt[3 * i + j]) * v[j];
      if (a > 0x7FFFFFFFFFFLL) r.flag |= F_MAC_POS(i + 1);
      if (a < -0x80000000000LL) r.flag |= F_MAC_NEG(i + 1);
      if (j < 2) a = static_cast<int64_t>(static_cast<uint64_t>(a) << 20) >> 20;  // wraps at 44 bits; the third does not
    }
    sums[i] = a;
    r.mac[i + 1] = static_cast<int32_t>(a >> s);
  }
  // IR1-IR3 saturate MACi, the low 32 bits of the shifted sums.
  for (int i = 0; i < 2; ++i) {
    const int64_t m = r.mac[i + 1];
    r.ir[i + 1] = static_cast<int32_t>(lim(m, irlow, 0x7FFF));
    if (m != r.ir[i + 1]) r.flag |= F_IR(i + 1);
  }
  const int64_t zs = sums[2] >> 12;
  r.ir[3] = static_cast<int32_t>(lim(r.mac[3], irlow, 0x7FFF));
  if (zs < -0x8000 || zs > 0x7FFF) r.flag |= F_IR(3);
  r.sz3 = static_cast<uint32_t>(lim(zs, 0, 0xFFFF));
  if (zs != r.sz3) r.flag |= F_SZ;
  r.n = unr(h, r.sz3);
  if (h >= 2 * r.sz3) r.flag |= F_DIV;
  r.xs = ofx + static_cast<int64_t>(r.ir[1]) * r.n * px_num / px_den;
  r.ys = ofy + static_cast<int64_t>(r.ir[2]) * r.n;
  for (int64_t p : {r.xs, r.ys}) {
    if (p > 0x7FFFFFFFLL) r.flag |= F_MAC0_POS;
    if (p < -0x80000000LL) r.flag |= F_MAC0_NEG;
  }
  const int64_t sx = lim(r.xs >> 16, -0x400, 0x3FF), sy = lim(r.ys >> 16, -0x400, 0x3FF);
  if (sx != (r.xs >> 16)) r.flag |= F_SX;
  if (sy != (r.ys >> 16)) r.flag |= F_SY;
  r.sxy = sxy(static_cast<int32_t>(sx), static_cast<int32_t>(sy));
  return r;
}

// Depth cue of the last vertex: MAC0 and IR0 with their flags.
void ref_depth_cue(Ref &r, int32_t dqa, int32_t dqb) {
  const int64_t m0 = static_cast<int64_t>(dqa) * r.n + dqb;
  r.mac[0] = static_cast<int32_t>(m0);
  if (m0 > 0x7FFFFFFFLL) {
    r.flag |= F_MAC0_POS | F_IR0;
    r.ir[0] = 0x1000;
  } else if (m0 < -0x80000000LL) {
    r.flag |= F_MAC0_NEG | F_IR0;
    r.ir[0] = 0;
  } else {
    r.ir[0] = static_cast<int32_t>(lim(m0 >> 12, 0, 0x1000));
    if (r.ir[0] != (m0 >> 12)) r.flag |= F_IR0;
  }
}

// A projection worked by hand from the console's documented arithmetic.
struct HandCase {
  const char *what;
  int32_t rt[9], tr[3], v[3];
  uint32_t cmd, h;
  bool widescreen;  // a ratio in force sends the command down the general path
  int32_t mac2, ir2, mac3, ir3;
  uint32_t sxy2, sz3, flag;
};

class RtpTest : public GteTest {
 protected:
  // Runs a hand-worked projection through the GTE and the reference model.
  void expect_hand_case(const HandCase &k) {
    SetUp();
    gte_set_display_aspect(k.widescreen ? 16 : 0, k.widescreen ? 9 : 0);
    set_matrix(0, k.rt);
    set_vec3(5, k.tr[0], k.tr[1], k.tr[2]);
    set_v(0, k.v[0], k.v[1], k.v[2]);
    c(26) = k.h;
    EXPECT_EQ(run(k.cmd), k.flag) << k.what;
    EXPECT_EQ(mac(2), k.mac2) << k.what;
    EXPECT_EQ(ir(2), k.ir2) << k.what;
    EXPECT_EQ(mac(3), k.mac3) << k.what;
    EXPECT_EQ(ir(3), k.ir3) << k.what;
    EXPECT_EQ(d(14), k.sxy2) << k.what;
    EXPECT_EQ(d(19), k.sz3) << k.what;
    const Ref r = ref_rtp(k.rt, k.tr, k.v, k.cmd, k.h, 0, 0);
    EXPECT_EQ(with_summary(r.flag), k.flag) << k.what << ": the reference model";
    EXPECT_EQ(r.sxy, k.sxy2) << k.what << ": the reference model";
    gte_set_display_aspect(0, 0);
  }

  // RT identity, no offsets; V0 = (x, y, z) projects to SZ3 = z with sf.
  void identity_camera(uint32_t h) {
    set_matrix(0, kIdentity);
    c(26) = h;
  }
  // Projects V0 = (x, 0, z) and returns the precise 16.16 X the shadow got.
  int32_t project_x(int32_t x, int32_t z) {
    set_v(0, x, 0, z);
    run(RTPS | SF);
    return shadow_sxy(2).x16;
  }
  // What project_x gives with the horizontal offset scaled by num/den.
  int32_t expected_x(int32_t x, int32_t z, int64_t num, int64_t den) {
    const int32_t v[3] = {x, 0, z};
    const int32_t tr[3] = {0, 0, 0};
    return static_cast<int32_t>(ref_rtp(kIdentity, tr, v, RTPS | SF, c(26), 0, 0, num, den).xs);
  }
};

}  // namespace

TEST(GteReference, UnrSeedTableMatchesThePublishedEntries) {
  const uint32_t kFirst[12] = {0xFF, 0xFD, 0xFB, 0xF9, 0xF7, 0xF5, 0xF3, 0xF1, 0xEF, 0xEE, 0xEC, 0xEA};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(unr_table(i), kFirst[i]) << i;
  EXPECT_EQ(unr_table(255), 0u);
  EXPECT_EQ(unr_table(256), 0u);
}

TEST_F(RtpTest, DivisionFollowsTheUnrMethodForEverySeedEntry) {
  // MAC0 = DQA x n + DQB shows the quotient n itself.
  identity_camera(0);
  c(27) = 1;
  const uint32_t kH[] = {1, 0x155, 0x3FF, 0x1000, 0x7FFF, 0xFFFF};
  // Normalised divisors from 0x8000 to 0xFFFF select all 257 seed entries;
  // small divisors exercise the normalisation shift.
  for (uint32_t sz = 1; sz <= 0xFFFF; sz += (sz < 0x8000 ? 97 : 0x3F)) {
    for (uint32_t h : kH) {
      c(26) = h;
      set_vec3(5, 0, 0, static_cast<int32_t>(sz));  // TRZ: SZ3 beyond 16-bit signed V.z
      run(RTPS | SF);
      ASSERT_EQ(d(19), sz);
      ASSERT_EQ(static_cast<uint32_t>(mac(0)), unr(h, sz)) << "h " << h << " sz " << sz;
      if (h < 2 * sz && unr(h, sz) < 0x1FFFF) {
        // And it is a reciprocal: within 3 units of the exact 16.16 quotient.
        ASSERT_NEAR(static_cast<double>(mac(0)), h * 65536.0 / sz, 3.0);
      }
    }
  }
}

TEST_F(RtpTest, DivisionOverflowSaturatesWithFlag17) {
  struct Case {
    uint32_t h, sz3, n, flag;
  };
  const Case kCases[] = {
      {0x200, 0x100, 0x1FFFF, F_DIV | F_ERR},  // H = 2 x SZ3 overflows
      {0x1FF, 0x100, unr(0x1FF, 0x100), 0},    // one less does not
      {0x200, 0x400, 0x8000, 0},               // exactly one half
  };
  identity_camera(0);
  c(27) = 1;
  for (const Case &k : kCases) {
    c(26) = k.h;
    set_v(0, 0, 0, static_cast<int32_t>(k.sz3));
    EXPECT_EQ(run(RTPS | SF), k.flag);
    EXPECT_EQ(static_cast<uint32_t>(mac(0)), k.n);
  }
}

TEST_F(RtpTest, ProjectsWithOffsetsAndDepthCue) {
  // Hand-checkable: identity, H = 0x200, SZ3 = 0x400, so n = 0.5.
  identity_camera(0x200);
  c(24) = static_cast<uint32_t>(160 << 16);
  c(25) = static_cast<uint32_t>(120 << 16);
  c(27) = sext(-0x100);  // DQA
  c(28) = 0x1000000;     // DQB
  set_v(0, 0x100, -0x80, 0x400);
  EXPECT_EQ(run(RTPS | SF), 0u);
  EXPECT_EQ(d(14), sxy(160 + 0x80, 120 - 0x40));
  EXPECT_EQ(mac(0), -0x100 * 0x8000 + 0x1000000);
  EXPECT_EQ(ir(0), 0x800);

  // A rotated, translated vertex against the formulas.
  const int32_t rt[9] = {0x0DDB, -0x0800, 0x0123, 0x0800, 0x0DDB, -0x0400, -0x0100, 0x0300, 0x0F00};
  const int32_t tr[3] = {-300, 250, 3000};
  const int32_t v[3] = {0x0321, -0x0456, 0x0789};
  set_matrix(0, rt);
  set_vec3(5, tr[0], tr[1], tr[2]);
  c(24) = static_cast<uint32_t>(0x00A08000);  // OFX = 160.5
  c(25) = static_cast<uint32_t>(0x00784000);  // OFY = 120.25
  c(26) = 0x155;
  c(27) = sext(-0x1234);
  c(28) = 0x01400000;
  set_v(0, v[0], v[1], v[2]);
  Ref r = ref_rtp(rt, tr, v, RTPS | SF, 0x155, 0x00A08000, 0x00784000);
  ref_depth_cue(r, -0x1234, 0x01400000);
  EXPECT_EQ(run(RTPS | SF), with_summary(r.flag));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(mac(i), r.mac[i]) << i;
    EXPECT_EQ(ir(i), r.ir[i]) << i;
  }
  EXPECT_EQ(d(19), r.sz3);
  EXPECT_EQ(d(14), r.sxy);
  EXPECT_EQ(d(15), r.sxy);
}

TEST_F(RtpTest, NegativeDepthClampsSz3AndOverflowsTheDivision) {
  identity_camera(0x100);
  set_vec3(5, 0, 0, -50);
  set_v(0, 10, 10, 0);
  const uint32_t f = run(RTPS | SF);
  EXPECT_EQ(d(19), 0u);
  EXPECT_EQ(f & (F_SZ | F_DIV | F_ERR), F_SZ | F_DIV | F_ERR);
  EXPECT_EQ(ir(3), -50);
  EXPECT_EQ(mac(3), -50);
}

TEST_F(RtpTest, Ir3SaturationFlagFollowsZShiftedBy12) {
  struct Case {
    uint32_t cmd;
    int32_t z;  // V0.z with RT33 = 1.0
    int32_t ir3;
    uint32_t ir3_flag;
  };
  const Case kCases[] = {
      {RTPS, 9, 0x7FFF, 0},              // sf = 0: MAC3 = 0x9000 saturates IR3, Z >> 12 = 9 in range: no flag
      {RTPS | SF, 0x7FFF, 0x7FFF, 0},    // in range either way
      {RTPS | SF | LM, -5, 0, 0},        // lm clamps to 0 but Z >> 12 = -5 is in range: no flag
      {RTPS | SF, -5, -5, 0},
  };
  set_matrix(0, kIdentity);
  c(26) = 0x100;
  for (const Case &k : kCases) {
    set_v(0, 0, 0, k.z);
    const uint32_t f = run(k.cmd);
    EXPECT_EQ(ir(3), k.ir3) << k.z;
    EXPECT_EQ(f & F_IR(3), k.ir3_flag) << k.z;
  }
  // Z >> 12 beyond 0x7FFF sets the flag (TRZ pushes Z out of 16 bits),
  // from 0x8000 on; SZ3 still holds it unsaturated.
  set_v(0, 0, 0, 0);
  for (int32_t trz : {0x9000, 0x8000}) {
    set_vec3(5, 0, 0, trz);
    EXPECT_EQ(run(RTPS | SF) & (F_IR(3) | F_SZ), F_IR(3)) << trz;
    EXPECT_EQ(ir(3), 0x7FFF);
    EXPECT_EQ(d(19), static_cast<uint32_t>(trz));
  }
}

TEST_F(RtpTest, CameraSumsCheckAndWrap44Bits) {
  // Row 0 passes 2^43 after the first product (flag 30, wrapped negative);
  // row 1 passes -2^43 (flag 26); row 2 after the third product only (flag 28).
  const int32_t rt[9] = {0x7FFF, 0x7FFF, 0, -0x8000, 0, 0, 0, 0, 0x7FFF};
  const int32_t tr[3] = {0x7FFFFFFF, -0x7FFFFFFF - 1, 0x7FFFFFFF};
  const int32_t v[3] = {0x7FFF, 0x7FFF, 0x7FFF};
  set_matrix(0, rt);
  set_vec3(5, tr[0], tr[1], tr[2]);
  set_v(0, v[0], v[1], v[2]);
  c(26) = 0x100;
  const Ref r = ref_rtp(rt, tr, v, RTPS | SF, 0x100, 0, 0);
  ASSERT_EQ(r.flag & (F_MAC_POS(1) | F_MAC_NEG(2) | F_MAC_POS(3)), F_MAC_POS(1) | F_MAC_NEG(2) | F_MAC_POS(3));
  const uint32_t f = run(RTPS | SF);
  EXPECT_EQ(f & 0x7E000000u, r.flag & 0x7E000000u);
  EXPECT_EQ(mac(1), r.mac[1]);
  EXPECT_EQ(mac(2), r.mac[2]);
  EXPECT_EQ(mac(3), r.mac[3]);
  EXPECT_EQ(f, with_summary(r.flag));

  // With every TR at its largest, rows 0 and 2 pass 2^43 again.
  const int32_t tr_max[3] = {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF};
  set_vec3(5, tr_max[0], tr_max[1], tr_max[2]);
  const Ref m = ref_rtp(rt, tr_max, v, RTPS | SF, 0x100, 0, 0);
  ASSERT_EQ(m.flag & (F_MAC_POS(1) | F_MAC_POS(3)), F_MAC_POS(1) | F_MAC_POS(3));
  EXPECT_EQ(run(RTPS | SF), with_summary(m.flag));
  EXPECT_EQ(mac(1), m.mac[1]);
  EXPECT_EQ(mac(2), m.mac[2]);
  EXPECT_EQ(mac(3), m.mac[3]);
}

// MAC1-3 keep the low 32 bits of the shifted sums, and IR1-3 saturate those.
TEST_F(RtpTest, IrSaturatesTheLow32BitsOfMac) {
  const HandCase kCases[] = {
      // Y = -0x100000 x 4096 + 0x1000 x 16 = -2^32 + 0x10000: MAC2 = 0x10000, so IR2 = 0x7FFF (flag 23), not
      // the 0 of the whole negative sum. Z = 0x1000000, SZ3 0x1000, n = 0x10000: SY = 0x7FFF clamps to 0x3FF.
      {"low 32 bits positive, the whole negative", {0x1000, 0, 0, 0, 0x1000, 0, 0, 0, 0x1000}, {0, -0x100000, 0x1000},
       {0, 16, 0}, RTPS | LM, 0x1000, false, 0x10000, 0x7FFF, 0x1000000, 0x7FFF, 0x03FF0000, 0x1000,
       F_ERR | F_IR(2) | F_SY},
      {"the same on the general path", {0x1000, 0, 0, 0, 0x1000, 0, 0, 0, 0x1000}, {0, -0x100000, 0x1000},
       {0, 16, 0}, RTPS | LM, 0x1000, true, 0x10000, 0x7FFF, 0x1000000, 0x7FFF, 0x03FF0000, 0x1000,
       F_ERR | F_IR(2) | F_SY},
  };
  for (const HandCase &k : kCases) expect_hand_case(k);
}

// Each of the three additions of a camera-space sum wraps at 44 bits and
// sets its MAC overflow flag.
TEST_F(RtpTest, TheThirdAdditionOfACameraSumDoesNotWrap) {
  const HandCase kCases[] = {
      // Z = 0x7FFFFFFF000 + 0x7FFF x 0x7FFF passes 2^43 (flag 28) and wraps to -0x7FFC0010FFF; + -0x8000 x 0x7FFF
      // gives -0x80000008FFF, below -2^43 (flag 25), kept whole. MAC3 is the low 32 bits of Z >> 12, 0x7FFFFFF7;
      // Zs = -0x80000009: SZ3 0 (flag 18), IR3 flag 22, and the division overflows (flag 17).
      {"TRZ 0x7FFFFFFF", {0, 0, 0, 0, 0, 0, 0x7FFF, 0, -0x8000}, {0, 0, 0x7FFFFFFF}, {0x7FFF, 0, 0x7FFF}, RTPS | SF,
       0x100, false, 0, 0, 0x7FFFFFF7, 0x7FFF, 0, 0, F_ERR | F_MAC_POS(3) | F_MAC_NEG(3) | F_IR(3) | F_SZ | F_DIV},
  };
  for (const HandCase &k : kCases) expect_hand_case(k);
}

TEST_F(RtpTest, Ir1AndIr2SaturateOnlyBeyondTheirLimits) {
  // Identity camera with sf: MAC1 = TRX + VX, MAC2 = TRY + VY.
  struct Case {
    uint32_t cmd;
    int32_t tr, v, ir;
    bool flag;
  };
  const Case kCases[] = {
      {RTPS | SF, 0, 0x7FFF, 0x7FFF, false},        {RTPS | SF, 1, 0x7FFF, 0x7FFF, true},
      {RTPS | SF, 0, -0x8000, -0x8000, false},      {RTPS | SF, -1, -0x8000, -0x8000, true},
      {RTPS | SF | LM, 0, 0, 0, false},             {RTPS | SF | LM, -1, 0, 0, true},
  };
  identity_camera(0x100);
  for (const Case &k : kCases) {
    set_vec3(5, k.tr, k.tr, 0x400);
    set_v(0, k.v, k.v, 0);
    const uint32_t f = run(k.cmd);
    EXPECT_EQ(mac(1), k.tr + k.v);
    EXPECT_EQ(ir(1), k.ir) << k.tr << " " << k.v;
    EXPECT_EQ(ir(2), k.ir) << k.tr << " " << k.v;
    EXPECT_EQ(f & (F_IR(1) | F_IR(2)), k.flag ? F_IR(1) | F_IR(2) : 0u) << k.tr << " " << k.v;
  }
}

TEST_F(RtpTest, ScreenPositionSaturatesButTheShadowGetsSubPixels) {
  identity_camera(0x200);
  // X = 0x500.8 pixels: SX2 reads 0x3FF with FLAG bits 14 and 31.
  set_v(0, 0xA01, 0, 0x400);
  EXPECT_EQ(run(RTPS | SF), F_SX | F_ERR);
  EXPECT_EQ(d(14) & 0xFFFF, 0x3FFu);
  ASSERT_EQ(shadow_stats().produced, 1u);
  EXPECT_TRUE(shadow_sxy(2).live);
  EXPECT_EQ(shadow_sxy(2).x16, 0x5008000);
  EXPECT_EQ(shadow_sxy(2).z, 0x400);
  EXPECT_EQ(shadow_sxy(2).word, d(14));
  // Far beyond the screen the shadow's copy is clamped to 2^28 and the
  // screen position to the 32-bit range (MAC0 flags).
  c(24) = 0x7FF00000;
  set_v(0, 0x7FFF, -0x7FFF, 0x200);
  const uint32_t f = run(RTPS | SF);
  EXPECT_EQ(f & (F_MAC0_POS | F_SX | F_SY), F_MAC0_POS | F_SX | F_SY);
  EXPECT_EQ(d(14), sxy(0x3FF, -0x400));
  EXPECT_EQ(shadow_sxy(2).x16, 0x0FFFFFFF);
  EXPECT_EQ(shadow_sxy(2).y16, -0x10000000);
  c(24) = 0x80000000;
  set_v(0, -0x7FFF, 0, 0x200);
  EXPECT_EQ(run(RTPS | SF) & F_MAC0_NEG, F_MAC0_NEG);
  EXPECT_EQ(shadow_sxy(2).x16, -0x10000000);
}

TEST_F(RtpTest, ScreenSaturatesOnlyBeyondTheEdgePixels) {
  identity_camera(0x200);
  set_v(0, 0, 0, 0x400);  // IR1 = IR2 = 0: the 16.16 screen position is OFX, OFY
  struct Case {
    int32_t ofx, ofy, sx, sy;
    uint32_t flags;
  };
  const Case kCases[] = {
      {0x3FFFFFF, -0x4000000, 0x3FF, -0x400, 0},  // the edge pixels themselves
      {-0x4000000, 0x3FFFFFF, -0x400, 0x3FF, 0},
      {0x4000000, -0x4000000, 0x3FF, -0x400, F_SX},  // one beyond, the other at its edge
      {-0x4000001, 0, -0x400, 0, F_SX},
      {-0x4000000, 0x4000000, -0x400, 0x3FF, F_SY},
      {0, -0x4000001, 0, -0x400, F_SY},
  };
  for (const Case &k : kCases) {
    c(24) = static_cast<uint32_t>(k.ofx);
    c(25) = static_cast<uint32_t>(k.ofy);
    EXPECT_EQ(run(RTPS | SF), with_summary(k.flags)) << std::hex << k.ofx << " " << k.ofy;
    EXPECT_EQ(d(14), sxy(k.sx, k.sy)) << std::hex << k.ofx << " " << k.ofy;
  }
}

TEST_F(RtpTest, RtptAccumulatesFlagsAndCuesDepthFromTheLastVertex) {
  identity_camera(0x200);
  c(27) = sext(-0x200);
  c(28) = 0x2000000;
  const int32_t tr[3] = {0, 0, 0};
  const int32_t v[3][3] = {{0xA00, 0, 0x400}, {0, -0xA00, 0x400}, {0x40, 0x20, 0x300}};
  for (int i = 0; i < 3; ++i) set_v(i, v[i][0], v[i][1], v[i][2]);
  d(17) = 0x1111;  // old SZ1..SZ3 shift out
  d(18) = 0x2222;
  d(19) = 0x3333;
  Ref r[3];
  uint32_t all = 0;
  for (int i = 0; i < 3; ++i) {
    r[i] = ref_rtp(kIdentity, tr, v[i], RTPT | SF, 0x200, 0, 0);
    all |= r[i].flag;
  }
  ref_depth_cue(r[2], -0x200, 0x2000000);
  all |= r[2].flag;
  ASSERT_EQ(all & (F_SX | F_SY), F_SX | F_SY);  // vertex 0 clamps X, vertex 1 clamps Y
  EXPECT_EQ(run(RTPT | SF), with_summary(all));
  EXPECT_EQ(d(12), r[0].sxy);
  EXPECT_EQ(d(13), r[1].sxy);
  EXPECT_EQ(d(14), r[2].sxy);
  EXPECT_EQ(d(16), 0x3333u);
  EXPECT_EQ(d(17), 0x400u);
  EXPECT_EQ(d(18), 0x400u);
  EXPECT_EQ(d(19), 0x300u);
  EXPECT_EQ(mac(0), r[2].mac[0]);
  EXPECT_EQ(ir(0), r[2].ir[0]);
  EXPECT_EQ(mac(1), r[2].mac[1]);
  EXPECT_EQ(g_standins.projected_vertices, 3u);
  EXPECT_EQ(shadow_stats().produced, 3u);
}

TEST_F(RtpTest, SumsNearTheirLimitsKeepEveryBit) {
  // Camera-space sums at and just beyond the IR and SZ3 limits, where RTPS and
  // RTPT with sf take their quickest path or leave it: each must still equal
  // the formulas, down to the floor of negative sums and the limits
  // themselves. The high halves of the VZ and RT33 words hold junk a
  // projection must ignore.
  struct Case {
    const char *what;
    uint32_t lm;
    int32_t rt[9], tr[3], v[3];
    uint32_t flags;  // IR, SZ3, MAC1-3 and division flags expected
  };
  const Case kCases[] = {
      // RT11 x VX + RT12 x VY = 2^31 exactly, brought back by TRX.
      {"2^31 pair", 0, {-0x8000, -0x8000, 0, -0x8000, -0x8000, -0x8000, 0, 0, 0x1000}, {-0x80000, -0x7FFF0, 0x300},
       {-0x8000, -0x8000, 0x100}, 0},
      // The same pair pushed 2^20 beyond the IR1 limit, which a 32-bit lane
      // of the pair alone would take for 0x10.
      {"2^31 pair beyond IR1", 0, {-0x8000, -0x8000, 0, 0, 0, 0, 0, 0, 0x1000}, {0x80010, 0, 0x300},
       {-0x8000, -0x8000, 0x100}, F_IR(1)},
      {"negative floor", 0, {1, 1, 1, -1, 0, 0, 0, 0, 0x1000}, {0, 0, 0x400}, {-5, -7, 3}, 0},
      {"carry of the low bits", 0, {0x800, 0, 0x800, 0x7FF, 0, 0x801, 0, 0, 0x1000}, {0, 0, 0x400}, {1, 0, 1}, 0},
      {"IR limits", 0, {0x1000, 0, 0, 0, 0x1000, 0, 0, 0, 0x1000}, {0, 0, 0}, {-0x8000, 0x7FFF, 0x7FFF}, 0},
      {"IR limits with lm", LM, {0x1000, 0, 0, 0, 0x1000, 0, 0, 0, 0x1000}, {0, 0, 0x400}, {0, 0x7FFF, 0x10}, 0},
      {"IR1 below 0 with lm", LM, {0x1000, 0, 0, 0, 0x1000, 0, 0, 0, 0x1000}, {0, 0, 0x400}, {-1, 0, 0x10}, F_IR(1)},
      {"SZ3 beyond 0x7FFF", 0, {0x1000, 0, 0, 0, 0x1000, 0, 0, 0, 0x1000}, {0, 0, 1}, {0, 0, 0x7FFF}, F_IR(3)},
      {"SZ3 below 0", 0, {0x1000, 0, 0, 0, 0x1000, 0, 0, 0, 0x1000}, {0, 0, 0}, {0, 0, -1}, F_SZ | F_DIV},
      {"SZ3 zero divides to overflow", 0, {0x1000, 0, 0, 0, 0x1000, 0, 0, 0, 0x1000}, {0, 0, 0}, {0x10, -0x10, 0},
       F_DIV},
      {"largest products", 0, {0x7FFF, -0x8000, 0x7FFF, -0x8000, 0x7FFF, -0x8000, 0x7FFF, 0x7FFF, -0x8000},
       {-0xBFFE0, 0xBFFE8 + 5, 0x40000 + 0x500}, {0x7FFF, -0x8000, 0x7FFF}, 0},
  };
  c(24) = static_cast<uint32_t>(0x7F3A21);
  c(25) = static_cast<uint32_t>(-0x512345);
  c(26) = 0x155;
  c(27) = sext(-0x1234);
  c(28) = 0x1400000;
  for (const Case &k : kCases) {
    set_matrix(0, k.rt);
    c(4) |= 0xA5A50000u;
    set_vec3(5, k.tr[0], k.tr[1], k.tr[2]);
    Ref r = ref_rtp(k.rt, k.tr, k.v, RTPS | SF | k.lm, 0x155, 0x7F3A21, -0x512345);
    ref_depth_cue(r, -0x1234, 0x1400000);
    ASSERT_EQ(r.flag & 0x7FC60000u, k.flags) << k.what;
    for (uint32_t cmd : {RTPS, RTPT}) {
      for (int i = 0; i < 3; ++i) {
        set_v(i, k.v[0], k.v[1], k.v[2]);
        d(2 * i + 1) = (d(2 * i + 1) & 0xFFFFu) | 0x5A5A0000u;
      }
      EXPECT_EQ(run(cmd | SF | k.lm), with_summary(r.flag)) << k.what;
      for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(mac(i), r.mac[i]) << k.what << " MAC" << i;
        EXPECT_EQ(ir(i), r.ir[i]) << k.what << " IR" << i;
      }
      EXPECT_EQ(d(14), r.sxy) << k.what;
      EXPECT_EQ(d(19), r.sz3) << k.what;
      const uint32_t colour = lim(r.ir[1] >> 7, 0, 31) | (lim(r.ir[2] >> 7, 0, 31) << 5) |
                              (lim(r.ir[3] >> 7, 0, 31) << 10);
      EXPECT_EQ(d(28), colour) << k.what;
      EXPECT_EQ(d(29), colour) << k.what;
      EXPECT_EQ(d(1), sext(k.v[2])) << k.what;  // left canonical
      EXPECT_EQ(c(4), sext(k.rt[8])) << k.what;
      c(4) |= 0xA5A50000u;
    }
    EXPECT_EQ(d(12), r.sxy) << k.what;  // RTPT's three vertices are equal
    EXPECT_EQ(d(13), r.sxy) << k.what;
    EXPECT_EQ(d(17), r.sz3) << k.what;
    EXPECT_EQ(d(18), r.sz3) << k.what;
  }
}

TEST_F(RtpTest, DepthCueSaturatesIr0) {
  identity_camera(0x200);
  set_v(0, 0, 0, 0x400);  // n = 0x8000
  struct Case {
    int32_t dqa, dqb, mac0, ir0;
    uint32_t flags;
  };
  const Case kCases[] = {
      {0, 0x7FFFF000, 0x7FFFF000, 0x1000, F_IR0},                         // above 0x1000
      {-1, 0, -0x8000, 0, F_IR0},                                         // below 0
      {0x7FFF, 0x7FFFFFFF, static_cast<int32_t>(0x7FFFFFFFLL + 0x7FFF * 0x8000LL - 0x100000000LL), 0x1000,
       F_MAC0_POS | F_IR0},                                               // MAC0 overflow
      {-0x8000, -0x7FFFFFFF - 1, static_cast<int32_t>(-0x80000000LL - 0x40000000LL + 0x100000000LL), 0,
       F_MAC0_NEG | F_IR0},
      {0x10, 0x800, 0x80800, 0x80, 0},
      {0, 0x1000FFF, 0x1000FFF, 0x1000, 0},                                // the last unsaturated values
      {0, 0x1001000, 0x1001000, 0x1000, F_IR0},
      {0, 0, 0, 0, 0},
      {0, -1, -1, 0, F_IR0},
  };
  for (const Case &k : kCases) {
    c(27) = sext(k.dqa);
    c(28) = static_cast<uint32_t>(k.dqb);
    EXPECT_EQ(run(RTPS | SF), with_summary(k.flags)) << k.dqa;
    EXPECT_EQ(mac(0), k.mac0) << k.dqa;
    EXPECT_EQ(ir(0), k.ir0) << k.dqa;
  }
}

TEST_F(RtpTest, WidescreenSuppressionKeepsFarVerticesAt43) {
  identity_camera(0x200);
  gte_set_display_aspect(16, 9);  // 3/4
  gte_ws_set_suppress(1);
  gte_ws_set_far_threshold(900);
  EXPECT_EQ(project_x(0x100, 899), expected_x(0x100, 899, 3, 4));
  EXPECT_EQ(project_x(0x100, 900), expected_x(0x100, 900, 1, 1));
  EXPECT_EQ(project_x(-0x123, 899), expected_x(-0x123, 899, 3, 4));  // truncates towards zero
  int32_t mn, mx, n, far;
  gte_ws_get_sz_stats(&mn, &mx, &n, &far);
  EXPECT_EQ(mn, 899);
  EXPECT_EQ(mx, 900);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(far, 1);
  // Without suppression everything is scaled and nothing is counted.
  gte_ws_set_suppress(0);
  EXPECT_EQ(project_x(0x100, 2000), expected_x(0x100, 2000, 3, 4));
  gte_ws_get_sz_stats(&mn, &mx, &n, &far);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(mn, 0);
  // A picture presented at 4:3 is never scaled.
  g_standins.present_native_43 = 1;
  EXPECT_EQ(project_x(0x100, 500), expected_x(0x100, 500, 1, 1));
}

TEST_F(RtpTest, DomeExpansionStretchesFarVertices) {
  identity_camera(0x200);
  gte_ws_set_dome_expand(1, 16, 9);  // 48/36
  EXPECT_EQ(project_x(0x100, 1000), expected_x(0x100, 1000, 48, 36));
  EXPECT_EQ(project_x(0x100, 800), expected_x(0x100, 800, 1, 1));
  g_standins.present_native_43 = 1;
  EXPECT_EQ(project_x(0x100, 1000), expected_x(0x100, 1000, 1, 1));
  g_standins.present_native_43 = 0;
  gte_ws_get_sz_stats(nullptr, nullptr, nullptr, nullptr);
  // With widescreen and suppression, far vertices take the dome ratio instead.
  gte_set_display_aspect(16, 9);
  gte_ws_set_suppress(1);
  EXPECT_EQ(project_x(0x100, 1000), expected_x(0x100, 1000, 48, 36));
  EXPECT_EQ(project_x(0x100, 800), expected_x(0x100, 800, 3, 4));
  int32_t n = 0;
  gte_ws_get_sz_stats(nullptr, nullptr, &n, nullptr);
  EXPECT_EQ(n, 2);  // each vertex tested once
}

TEST_F(RtpTest, DomeSitesMatchTheCallerReturnAddress) {
  identity_camera(0x200);
  gte_set_display_aspect(16, 9);
  const uint32_t sites[] = {0x80012340, 0x00054320};
  gte_ws_configure_dome_sites(sites, 2);
  struct Case {
    uint32_t ra;
    int64_t num, den;
  };
  const Case kCases[] = {
      {0x80012348, 1, 1},  // JAL at 0x80012340: keeps 4:3
      {0xA0054328, 1, 1},  // any segment of the second site
      {0x80012340, 3, 4},  // not a call site
      {0x80012350, 3, 4},
  };
  for (const Case &k : kCases) {
    cpu.gpr[31] = k.ra;
    EXPECT_EQ(project_x(0x100, 700), expected_x(0x100, 700, k.num, k.den)) << std::hex << k.ra;
  }
  // A dome site with dome expansion on: its far vertices take the dome ratio.
  gte_ws_set_dome_expand(1, 16, 9);
  cpu.gpr[31] = 0x80012348;
  EXPECT_EQ(project_x(0x100, 1000), expected_x(0x100, 1000, 48, 36));
  EXPECT_EQ(project_x(0x100, 700), expected_x(0x100, 700, 1, 1));
}

TEST_F(RtpTest, FieldOfViewScalesH) {
  identity_camera(0x300);
  c(27) = 1;
  gte_set_fov_scale(1000, 1500);  // H / 1.5
  set_v(0, 0, 0, 0x400);
  run(RTPS | SF);
  EXPECT_EQ(static_cast<uint32_t>(mac(0)), unr(0x200, 0x400));
  EXPECT_EQ(c(26), 0x300u);  // H itself is unchanged
  // The scaled H decides the overflow too: 0x300 x 3 = 0x900 >= 2 x 0x400.
  gte_set_fov_scale(3, 1);
  EXPECT_EQ(run(RTPS | SF) & F_DIV, F_DIV);
  // Scaled results are clamped to 1..0xFFFF.
  gte_set_fov_scale(1, 100000);
  run(RTPS | SF);
  EXPECT_EQ(static_cast<uint32_t>(mac(0)), unr(1, 0x400));
}

TEST_F(RtpTest, NetplayIgnoresTheFieldOfViewAndSaysSoOnce) {
  identity_camera(0x300);
  c(27) = 1;
  gte_set_fov_scale(1000, 1500);
  g_standins.netplay = 1;
  set_v(0, 0, 0, 0x400);
  ::testing::internal::CaptureStderr();
  run(RTPS | SF);
  run(RTPS | SF);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(static_cast<uint32_t>(mac(0)), unr(0x300, 0x400));
  EXPECT_EQ(err, "quorvalen: fov_scale ignored while netplay is active\n");
}

TEST_F(RtpTest, DomeProbeCountsFarProjectionsPerCaller) {
  identity_camera(0x200);
  gte_dome_probe(1, 1000);
  const struct {
    uint32_t ra;
    int32_t z;
  } kCalls[] = {{0x80011000, 1200}, {0x80011000, 1500}, {0x80022000, 1000}, {0x80033000, 999}};
  for (const auto &k : kCalls) {
    cpu.gpr[31] = k.ra;
    set_v(0, 0, 0, k.z);
    run(RTPS | SF);
  }
  int32_t keys[4], counts[4], max_sz[4];
  ASSERT_EQ(gte_dome_probe_dump(keys, counts, max_sz, 4), 2);
  EXPECT_EQ(static_cast<uint32_t>(keys[0]), 0x80011000u);
  EXPECT_EQ(counts[0], 2);
  EXPECT_EQ(max_sz[0], 1500);
  EXPECT_EQ(static_cast<uint32_t>(keys[1]), 0x80022000u);
  EXPECT_EQ(counts[1], 1);
  EXPECT_EQ(gte_dome_probe_dump(keys, counts, max_sz, 1), 1);
  EXPECT_EQ(gte_dome_probe_dump(keys, counts, max_sz, 0), 0);
  // Off keeps the slots; on again clears them.
  gte_dome_probe(0, 0);
  EXPECT_EQ(gte_dome_probe_dump(keys, counts, max_sz, 4), 2);
  gte_dome_probe(1, 0);
  EXPECT_EQ(gte_dome_probe_dump(keys, counts, max_sz, 4), 0);
}

TEST_F(RtpTest, DomeProbeHoldsAtMost48Callers) {
  identity_camera(0x200);
  gte_dome_probe(1, 100);
  set_v(0, 0, 0, 500);
  for (uint32_t i = 0; i < 50; ++i) {
    cpu.gpr[31] = 0x80010000 + 8 * i;
    run(RTPS | SF);
  }
  int32_t keys[64], counts[64], max_sz[64];
  EXPECT_EQ(gte_dome_probe_dump(keys, counts, max_sz, 64), 48);
}

TEST_F(RtpTest, DisplayAspectSetsTheHorizontalRatio) {
  struct Case {
    int w, h;
    int64_t num, den;
  };
  const Case kCases[] = {{16, 9, 3, 4}, {21, 9, 4, 7}, {4, 3, 1, 1}, {0, 9, 1, 1}, {16, -9, 1, 1}, {1920, 800, 5, 9},
                         {2000000000, 1, 1, 1}};  // a ratio too fine to scale with is refused
  identity_camera(0x200);
  for (const Case &k : kCases) {
    gte_set_display_aspect(k.w, k.h);
    EXPECT_EQ(project_x(0x300, 0x300), expected_x(0x300, 0x300, k.num, k.den)) << k.w << "x" << k.h;
  }
}

TEST_F(RtpTest, DomeExpansionRatioIsTheAspectOver43) {
  struct Case {
    int num, den;
    int64_t rn, rd;
  };
  const Case kCases[] = {{16, 9, 48, 36}, {4, 3, 1, 1}, {21, 9, 63, 36}, {3, 4, 1, 1}, {16, 0, 1, 1}, {-16, -9, 1, 1}};
  identity_camera(0x200);
  for (const Case &k : kCases) {
    gte_ws_set_dome_expand(1, k.num, k.den);
    EXPECT_EQ(project_x(0x300, 1000), expected_x(0x300, 1000, k.rn, k.rd)) << k.num << "/" << k.den;
  }
  gte_ws_set_dome_expand(0, 16, 9);  // off: no stretch
  EXPECT_EQ(project_x(0x300, 1000), expected_x(0x300, 1000, 1, 1));
}

TEST_F(RtpTest, DomeSiteListKeeps32AndZeroClearsIt) {
  identity_camera(0x200);
  gte_set_display_aspect(16, 9);
  uint32_t sites[40];
  for (uint32_t i = 0; i < 40; ++i) sites[i] = 0x80020000 + 0x10 * i;
  gte_ws_configure_dome_sites(sites, 40);
  cpu.gpr[31] = sites[31] + 8;
  EXPECT_EQ(project_x(0x100, 700), expected_x(0x100, 700, 1, 1));
  cpu.gpr[31] = sites[32] + 8;
  EXPECT_EQ(project_x(0x100, 700), expected_x(0x100, 700, 3, 4));
  gte_ws_configure_dome_sites(sites, 0);
  cpu.gpr[31] = sites[0] + 8;
  EXPECT_EQ(project_x(0x100, 700), expected_x(0x100, 700, 3, 4));
}

TEST_F(RtpTest, FarThresholdAndStatisticsQueries) {
  EXPECT_EQ(gte_ws_get_far_threshold(), 900);
  gte_ws_set_far_threshold(-3);  // stored as given
  EXPECT_EQ(gte_ws_get_far_threshold(), -3);
  EXPECT_EQ(gte_ws_set_suppress(7), 1);
  EXPECT_EQ(gte_ws_set_suppress(0), 0);
  int32_t mn = -1, mx = -1, n = -1, far = -1;
  gte_ws_get_sz_stats(&mn, &mx, &n, &far);
  EXPECT_EQ(mn, 0);  // not 0x7FFFFFFF: nothing was counted
  EXPECT_EQ(mx, 0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(far, 0);
}

// A projection that finds the register file canonical leaves it untouched; one
// narrow word written raw is still brought back, whichever it is, on the
// in-range path of RTPT as on RTPS.
TEST_F(RtpTest, EachRawNarrowWordIsMadeCanonicalByAProjection) {
  auto leading_sign_bits = [](uint32_t v) {
    uint32_t n = 0;
    for (int b = 31; b >= 0 && ((v >> b) & 1u) == (v >> 31); --b) ++n;
    return n;
  };
  // The word keeps its low half and gets a high half it cannot have.
  struct Case {
    bool ctrl;
    int reg;
    uint32_t high;
  } const kCases[] = {
      {false, 1, 0x1234}, {false, 3, 0xFFFF}, {false, 5, 0x0001}, {false, 7, 0xABCD},
      {true, 4, 0x0001},  {true, 12, 0x7FFF}, {true, 20, 0x8000}, {true, 26, 0x0002},
      {true, 27, 0x0000}, {true, 29, 0x00FF}, {true, 30, 0x5555},
  };
  for (uint32_t cmd : {RTPS, RTPT}) {
    for (const Case &k : kCases) {
      SCOPED_TRACE(testing::Message() << "cmd " << cmd << (k.ctrl ? " ctrl " : " data ") << k.reg);
      std::memset(&cpu, 0, sizeof cpu);
      identity_camera(0x155);
      set_vec3(5, 0x20, 0, 0x100);
      for (int i = 0; i < 3; ++i) set_v(i, 0x40 * i, -0x30, 0x300 + 0x10 * i);
      d(7) = 0x8123;
      c(12) = sext(-2);
      c(20) = 0x42;
      c(27) = sext(-0x1234);
      c(29) = sext(-5);
      c(30) = 0x7000;
      d(30) = 0x0003F000u;
      d(31) = leading_sign_bits(d(30));
      const CPUState before = cpu;
      uint32_t &word = k.ctrl ? c(k.reg) : d(k.reg);
      word = (word & 0xFFFFu) | (k.high << 16);
      run(cmd | SF);
      EXPECT_EQ(flag(), 1u << 12);  // every sum in range; only IR0, of a negative DQA, saturates
      for (int r : {1, 3, 5, 7, 31}) EXPECT_EQ(d(r), before.cop2_data[r]) << "data " << r;
      for (int r : {4, 12, 20, 26, 27, 29, 30}) EXPECT_EQ(c(r), before.cop2_ctrl[r]) << "ctrl " << r;
    }
    // LZCR written raw is derived again from LZCS.
    d(31) = 7;
    run(cmd | SF);
    EXPECT_EQ(d(31), leading_sign_bits(d(30)));
  }
}

}  // namespace gte_rtp_test
