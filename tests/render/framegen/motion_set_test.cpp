// Motion sets over a small fake guest memory: snapshots by kind, pairing
// and its plausibility checks, blends written back, and the rotation blend
// (slerp) that projection replay shares.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

#include "render/framegen/motion/motion_set.h"

namespace {

// Stands in for guest RAM with a map of halfwords, reached by the motion code through a table of
// four access functions. A test writes values, begins a numbered frame, tracks an address, which
// takes a snapshot, and prepares the set, which pairs the snapshot with the earlier frame's.
// Blends are then queried directly or applied back to the fake RAM. The last tests call the matrix
// blend and the identity hash without a set. An address that was never written reads as 0.
std::map<uint32_t, uint16_t> g_mem;  // halfword-addressed fake RAM

uint32_t rd_half(uint32_t a) { return g_mem[a & ~1u]; }
// Words are little-endian, low half at the lower address, and need no word alignment here.
uint32_t rd_word(uint32_t a) { return rd_half(a) | rd_half(a + 2) << 16; }
void wr_half(uint32_t a, uint32_t v) { g_mem[a & ~1u] = uint16_t(v); }
void wr_word(uint32_t a, uint32_t v) {
  wr_half(a, v);
  wr_half(a + 2, v >> 16);
}
const MotionGuestMemory kFake = {rd_half, rd_word, wr_half, wr_word};

struct MotionSets : ::testing::Test {
  MotionSet *set = nullptr;
  void SetUp() override {
    g_mem.clear();
    psx_motion_set_guest_memory(&kFake);
    set = psx_motion_set_create(8);
  }
  // The set goes first, while the memory table it was used with is still registered.
  void TearDown() override {
    psx_motion_set_destroy(set);
    psx_motion_set_guest_memory(nullptr);
  }
  // One frame tracking kind at address with the values written first.
  uint32_t frame(uint32_t n, uint32_t kind, const int32_t *words, int count, const double *limits = nullptr,
                 MotionPrepareStats *st = nullptr) {
    // The values must be in place before the track call, because that is when they are copied.
    for (int i = 0; i < count; ++i) wr_word(0x1000 + 4 * uint32_t(i), uint32_t(words[i]));
    psx_motion_begin(set, n);
    EXPECT_EQ(psx_motion_track(set, kind, 0x1000, 7), 1);
    return psx_motion_prepare(set, limits, st);
  }
};

MotionMatrix rot_z(double angle, int32_t tx = 0) {
  // Zero-filled first, so the members not assigned below compare and blend as 0. Entries are 4.12
  // fixed point, 4096 being 1.0.
  MotionMatrix m{};
  const double c = std::cos(angle) * 4096, s = std::sin(angle) * 4096;
  const int16_t v[9] = {int16_t(std::lround(c)), int16_t(std::lround(-s)), 0, int16_t(std::lround(s)),
                        int16_t(std::lround(c)), 0, 0, 0, 4096};
  std::memcpy(m.m, v, sizeof v);
  m.t[0] = tx;
  return m;
}

TEST_F(MotionSets, TranslationLimit) {
  struct Case {
    int32_t x, y;
    uint32_t pairs;
  };
  // limits {2.0, 0} over two frames: at most 4.0 units.
  const Case kCases[] = {{4, 0, 1}, {4, 1, 0} /* 4.12 */, {0, -4, 1}};
  // The limit is a distance, not a bound per axis, and it is inclusive: (4, 0) is exactly 4.0 and
  // pairs, while (4, 1) is the root of 17 and is rejected.
  const double limits[2] = {2.0, 0};
  for (const Case &c : kCases) {
    const int32_t a[3] = {100, 200, 300}, b[3] = {100 + c.x, 200 + c.y, 300};
    frame(10, MOTION_WORDS, a, 3);
    MotionPrepareStats st{};
    EXPECT_EQ(frame(12, MOTION_WORDS, b, 3, limits, &st), c.pairs) << c.x << "," << c.y;
    EXPECT_EQ(st.rejected, 1 - c.pairs);
    EXPECT_EQ(st.frame_distance, 2u);
  }
}

TEST_F(MotionSets, FrameDistanceAndLatestWins) {
  const int32_t a[3] = {1, 2, 3};
  frame(10, MOTION_WORDS, a, 3);
  MotionPrepareStats st{};
  // Nine frames apart is too far to pair, so the entry counts as having no counterpart and the
  // distance is reported as 0.
  EXPECT_EQ(frame(19, MOTION_WORDS, a, 3, nullptr, &st), 0u);
  EXPECT_EQ(st.without_counterpart, 1u);
  EXPECT_EQ(st.frame_distance, 0u);

  psx_motion_begin(set, 20);
  wr_word(0x2000, 5);
  EXPECT_EQ(psx_motion_track(set, MOTION_WORD, 0x2000, 1), 1);
  wr_word(0x2000, 6);
  EXPECT_EQ(psx_motion_track(set, MOTION_WORD, 0x2000, 1), 1);
  int32_t v = 0;
  // The result tells three cases apart: 1 for a blended value, 0 for a snapshot without a pair,
  // whose own value is returned, and -1 for an unknown address or a null set.
  EXPECT_EQ(psx_motion_blend_at(set, MOTION_WORD, 0x2000, 0.5, &v), 0);
  EXPECT_EQ(v, 6) << "before sorting the newest snapshot answers";
  psx_motion_prepare(set, nullptr, &st);
  EXPECT_EQ(st.entries, 1u) << "two snapshots of one address collapse";
  EXPECT_EQ(psx_motion_blend_at(set, MOTION_WORD, 0x2000, 0.5, &v), 0);
  EXPECT_EQ(v, 6);
  EXPECT_EQ(psx_motion_blend_at(set, MOTION_WORD, 0x2004, 0.5, &v), -1);
  EXPECT_EQ(psx_motion_track(set, 8, 0x2000, 1), 0);
  EXPECT_EQ(psx_motion_blend_at(nullptr, MOTION_WORD, 0x2000, 0.5, &v), -1);
}

TEST_F(MotionSets, AnglesWrap) {
  // Two angles share a word. From 4090 to 6 the short way is +12, so halfway is 4090 + 6 = 4096;
  // the query returns that unmasked, the write-back stores 0.
  const int32_t a[2] = {4090 | 0 << 16, 0}, b[2] = {6, 0};
  frame(1, MOTION_ANGLES, a, 2);
  ASSERT_EQ(frame(2, MOTION_ANGLES, b, 2), 1u);
  int32_t v[3] = {};
  EXPECT_EQ(psx_motion_blend_at(set, MOTION_ANGLES, 0x1000, 0.5, v), 1);
  EXPECT_EQ(v[0], 4096) << "the difference wraps to 12";
  psx_motion_apply(set, 0.5);
  EXPECT_EQ(rd_half(0x1000), 0u) << "written masked to 12 bits";
}

TEST_F(MotionSets, MatrixApplyAndRotationLimit) {
  struct Case {
    const char *what;
    double second_limit;
    uint32_t pairs;
  };
  const Case kCases[] = {{"90 degrees within pi", 0, 1}, {"90 degrees over 1.0", 1.0, 0}};
  for (const Case &c : kCases) {
    MotionMatrix m0 = rot_z(0, 100), m1 = rot_z(M_PI / 2, 200);
    psx_motion_write_matrix(0x3000, &m0, 1);
    psx_motion_begin(set, 1);
    psx_motion_track(set, MOTION_MATRIX, 0x3000, 9);
    psx_motion_prepare(set, nullptr, nullptr);
    // Written after the first frame took its snapshot; any earlier and both frames would hold the
    // same matrix.
    psx_motion_write_matrix(0x3000, &m1, 1);
    psx_motion_begin(set, 2);
    psx_motion_track(set, MOTION_MATRIX, 0x3000, 9);
    // A rotation limit of 0 falls back to pi, so 90 degrees (1.57) passes, but not with 1.0. The
    // translation limit of 0 lets the step of 100 through.
    const double limits[2] = {0, c.second_limit};
    EXPECT_EQ(psx_motion_prepare(set, limits, nullptr), c.pairs) << c.what;
    if (!c.pairs) continue;
    psx_motion_apply(set, 0.5);
    MotionMatrix got{};
    psx_motion_read_matrix(0x3000, &got);
    const MotionMatrix want = rot_z(M_PI / 4, 150);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(got.m[i], want.m[i], 1) << i;
    EXPECT_EQ(got.t[0], 150);
  }
}

TEST(MotionBlend, MatrixTable) {
  struct Case {
    const char *what;
    MotionMatrix from, to;
    double t, limit;
    int ok;
    MotionMatrix want;
  };
  // Negating the third row turns the rotation into a reflection, which no rotation can reach.
  MotionMatrix mirrored = rot_z(0.3);
  for (int i = 6; i < 9; ++i) mirrored.m[i] = int16_t(-mirrored.m[i]);
  MotionMatrix not_rot{};
  not_rot.m[0] = 100;
  // A refused blend returns 0 and gives the target matrix whole, translation included. 120 degrees
  // is 2.09 radians and over 1.2; 60 degrees is 1.05 and under it. The limit of 7 exceeds a full
  // turn, so only the handedness can refuse that row. In the last row (4096 + 100) / 2 = 2098.
  const Case kCases[] = {
      {"identity at any t", rot_z(0), rot_z(0), 0.37, 0, 1, rot_z(0)},
      {"120 degrees over 1.2", rot_z(0, 10), rot_z(2 * M_PI / 3, 20), 0.5, 1.2, 0, rot_z(2 * M_PI / 3, 20)},
      {"60 degrees halfway", rot_z(0, 10), rot_z(M_PI / 3, 20), 0.5, 1.2, 1, rot_z(M_PI / 6, 15)},
      {"mixed handedness", rot_z(0.3), mirrored, 0.5, 7, 0, mirrored},
      {"not a rotation: lerp", rot_z(0), not_rot, 0.5, 0, 1, MotionMatrix{{2098, 0, 0, 0, 2048, 0, 0, 0, 2048}, 0, {0, 0, 0}}},
  };
  for (const Case &c : kCases) {
    MotionMatrix out{};
    EXPECT_EQ(psx_motion_blend_matrix(&c.from, &c.to, c.t, c.limit, &out), c.ok) << c.what;
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(out.m[i], c.want.m[i], 1) << c.what << " element " << i;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(out.t[i], c.want.t[i]) << c.what;
  }
}

TEST(MotionBlend, Identity) {
  EXPECT_EQ(psx_motion_identity(0, 0, 0), 0xE23C62B5u) << "FNV-1a of twelve zero bytes";
  // The same value in another position must hash differently.
  EXPECT_NE(psx_motion_identity(1, 0, 0), psx_motion_identity(0, 1, 0));
  EXPECT_EQ(psx_motion_set_create(0), nullptr);
}

}  // namespace
