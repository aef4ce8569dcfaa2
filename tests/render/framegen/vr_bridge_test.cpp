// The VR bridge without a VR runtime: its stub answers, the empty input and
// hand snapshots, the surface record's checks and the desktop mirror
// setting.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "render/framegen/vr/vr_bridge.h"

namespace {

// Every entry point has to answer in a defined way when no runtime is built in, because callers
// act on the return value alone. Turning the bridge on is refused with 0, while turning it off
// reports 1.
TEST(VrBridge, NotCompiled) {
  OpenXrStats st;
  // The 0xAB fill makes a field that psx_openxr_stats leaves unwritten show up in the memcmp
  // below.
  std::memset(&st, 0xAB, sizeof st);
  psx_openxr_stats(&st);
  EXPECT_STREQ(st.stage, "not_compiled") << "before anything was asked";
  EXPECT_EQ(psx_openxr_enable(1), 0);
  psx_openxr_stats(&st);
  EXPECT_STREQ(st.stage, "not_compiled");
  OpenXrStats zero{};
  // The text is copied into a zeroed record, so the bytes behind its terminator stay zero. The
  // memcmp therefore also requires the stats call to clear the tail of stage, not just to end the
  // string.
  std::strcpy(zero.stage, "not_compiled");
  EXPECT_EQ(std::memcmp(&st, &zero, sizeof st), 0) << "every other field is zero";
  EXPECT_EQ(psx_openxr_enable(0), 1);
  EXPECT_EQ(psx_openxr_session_active(0, 0), 0);
  EXPECT_EQ(psx_openxr_begin(640, 480, 100), 0);
  EXPECT_EQ(psx_openxr_quad(1, 1, 1), 0);
  EXPECT_EQ(psx_openxr_end(1, nullptr), 0);
  GTERenderPose pose{};
  EXPECT_EQ(psx_openxr_view(0, &pose), 0);
  // The two calls differ in the second argument alone, so that argument is what turns the answer
  // from 1 to 0.
  EXPECT_EQ(psx_openxr_interp_gate(1, 1, 1, 1), 1);
  EXPECT_EQ(psx_openxr_interp_gate(1, 0, 1, 1), 0);
}

TEST(VrBridge, InputAndHands) {
  OpenXrInput in{};
  // The caller states the size of its record, and 95 is one byte short of the 96 that is accepted.
  in.size = 95;
  EXPECT_EQ(psx_openxr_input(&in), 0);
  in.size = 96;
  // A non-zero trigger goes in so that the 0 read back proves the call overwrote the record.
  in.trigger[0] = 0.5f;
  ASSERT_EQ(psx_openxr_input(&in), 1);
  // The counter is compared with its own earlier value, as other calls in the same process may
  // already have advanced it.
  const uint64_t first = in.sequence;
  EXPECT_EQ(in.trigger[0], 0.0f) << "the snapshot is empty";
  ASSERT_EQ(psx_openxr_input(&in), 1);
  EXPECT_EQ(in.sequence, first + 1);
  OpenXrInput snap{};
  // Taking a snapshot does not count as a new input: it repeats the sequence of the last
  // psx_openxr_input call.
  psx_openxr_input_snapshot(&snap);
  EXPECT_EQ(snap.sequence, in.sequence);

  OpenXrHands hands{};
  hands.size = 239;
  EXPECT_EQ(psx_openxr_hands(&hands), 0);
  hands.size = 240;
  ASSERT_EQ(psx_openxr_hands(&hands), 1);
  EXPECT_EQ(hands.age_ms, -1);
  // Each recentre advances a counter and returns the new value, and psx_openxr_hands then reports
  // the latest one. A caller can match hand data to the recentre it follows.
  const uint64_t seq = psx_openxr_recenter();
  EXPECT_EQ(psx_openxr_recenter(), seq + 1);
  ASSERT_EQ(psx_openxr_hands(&hands), 1);
  EXPECT_EQ(hands.sequence, seq + 1);
}

TEST(VrBridge, SurfaceChecks) {
  static const uint8_t kPixels[4] = {1, 2, 3, 4};
  // Each case edits a fresh copy of this accepted record, so a refusal can come only from the one
  // field changed.
  auto valid = [] {
    OpenXrSurface s{};
    s.size = 64;
    s.width = s.height = 1;
    s.orientation[3] = 1;
    s.width_m = s.height_m = 1;
    s.pixels = kPixels;
    return s;
  };
  struct Case {
    const char *what;
    void (*edit)(OpenXrSurface &);
    int ok;
  };
  // The orientation may be slightly off unit length: 1.004 squared is 1.008 and passes, 1.006
  // squared is 1.012 and fails. NaN has its own row because every ordered comparison with it is
  // false, so a test for "too small or too large" alone would let it through.
  const Case kCases[] = {
      {"valid", [](OpenXrSurface &) {}, 1},
      {"width_m 0.0009", [](OpenXrSurface &s) { s.width_m = 0.0009f; }, 0},
      {"width_m 2.1", [](OpenXrSurface &s) { s.width_m = 2.1f; }, 0},
      {"position 100.5", [](OpenXrSurface &s) { s.position[1] = 100.5f; }, 0},
      {"orientation w 1.02", [](OpenXrSurface &s) { s.orientation[3] = 1.02f; }, 0},
      {"orientation w 1.004", [](OpenXrSurface &s) { s.orientation[3] = 1.004f; }, 1},
      {"orientation w 1.006", [](OpenXrSurface &s) { s.orientation[3] = 1.006f; }, 0},
      {"width 1025", [](OpenXrSurface &s) { s.width = 1025; }, 0},
      {"slot 2", [](OpenXrSurface &s) { s.slot = 2; }, 0},
      {"flags 2", [](OpenXrSurface &s) { s.flags = 2; }, 0},
      {"flags 1", [](OpenXrSurface &s) { s.flags = 1; }, 1},
      {"size 63", [](OpenXrSurface &s) { s.size = 63; }, 0},
      {"no pixels", [](OpenXrSurface &s) { s.pixels = nullptr; }, 0},
      {"height_m NaN", [](OpenXrSurface &s) { s.height_m = __builtin_nanf(""); }, 0},
  };
  for (const Case &c : kCases) {
    OpenXrSurface s = valid();
    c.edit(s);
    EXPECT_EQ(psx_openxr_surface_valid(&s), c.ok) << c.what;
  }
  OpenXrSurface s = valid();
  // The record itself passes the check, so the 0 comes from the missing frame.
  EXPECT_EQ(psx_openxr_surface(&s), 0) << "no frame is open without a session";
  EXPECT_EQ(psx_openxr_surface_get(0, &s), 0);
  EXPECT_EQ(psx_openxr_surface_valid(nullptr), 0);
}

TEST(VrBridge, SurfaceVertices) {
  static const uint8_t kPixels[4] = {};
  OpenXrSurface s{};
  s.size = 64;
  s.width = s.height = 1;
  s.position[2] = -1;
  s.orientation[3] = 1;
  s.width_m = 1;
  s.height_m = 0.5f;
  s.pixels = kPixels;
  const float eyes[2][3] = {{0, 0, 0}, {0, 0, 0}};
  const float ahead[4] = {0, 0, 0, 1};
  const float fov[4] = {-0.785398f, 0.785398f, 0.785398f, -0.785398f};  // tangents -1, 1
  OpenXrSurfaceVertex v[6];
  // With tangents of 1 and the surface one metre ahead, the half width 0.5 and half height 0.25
  // come out unchanged as x and y, and w is the distance 1.
  ASSERT_EQ(openxr_surface_vertices(&s, eyes, 0, ahead, fov, v), 1);
  EXPECT_NEAR(v[0].x, -0.5f, 1e-5) << "corner (0, 0): half a metre left at one metre";
  EXPECT_NEAR(v[0].y, -0.25f, 1e-5);
  EXPECT_NEAR(v[0].w, 1, 1e-6);
  EXPECT_NEAR(v[2].x, 0.5f, 1e-5);
  EXPECT_EQ(v[5].u, 0);
  EXPECT_EQ(v[5].v, 1);

  // Facing the viewer from one metre right: turned toward the eyes.
  s.position[0] = 1;
  s.flags = OPENXR_FACE_VIEWER;
  ASSERT_EQ(openxr_surface_vertices(&s, eyes, 0, ahead, fov, v), 1);
  // The centre stays one metre ahead. The surface turns by 45 degrees, so its right edge, half a
  // metre out, comes nearer by 0.5 * 0.7071 = 0.354 and w drops to about 0.646.
  EXPECT_NEAR(v[1].w, 1 - 0.5f * 0.70710678f, 1e-5) << "corner (1, 0) swings toward the eye";

  struct Case {
    const char *what;
    float x, z;
    float fov_right;
  };
  // None of these can be projected: the first lies behind the eye, the second leaves no direction
  // to turn toward, and the third has equal left and right tangents, a view of zero width.
  // OPENXR_FACE_VIEWER is still set from above.
  const Case kSkipped[] = {{"behind the eye", 0, 1, 0.785398f},
                           {"on top of the viewer", 0, 0, 0.785398f},
                           {"degenerate field of view", 0, -1, -0.785398f}};
  for (const Case &c : kSkipped) {
    s.position[0] = c.x;
    s.position[2] = c.z;
    const float f[4] = {-0.785398f, c.fov_right, 0.785398f, -0.785398f};
    EXPECT_EQ(openxr_surface_vertices(&s, eyes, 0, ahead, f, v), 0) << c.what;
  }
}

}  // namespace
