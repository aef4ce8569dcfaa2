// The native-wide scene decision: gates, forcing settings and recent
// activity, the backdrop detector, the latch, movies and the hold.
#include <cstdint>

#include "gpu/gpu_widescreen.h"
#include "gpu/ws/ws_hooks.h"
#include "gpu/ws/ws_state.h"
#include "runtime/include/psx_host.h"
#include "tests/gpu/gpu_fixture.h"

using qv::gpu::ws::ws_tracking;

namespace {

class WsScene : public WsTest {
 protected:
  void SetUp() override {
    WsTest::SetUp();
    gpu_ws_set_full_2d(0);
    gp1(0x03000000);
    open_draw_area();
  }
  void TearDown() override {
    gpu_ws_set_gte_game_mode(0);
    gpu_ws_set_gameplay_state_gate(0, nullptr, 0);
    psx_mod_set_world_scene_predicate(nullptr);
    psx_mod_set_retained_scene_predicate(nullptr);
    WsTest::TearDown();
  }
  static int64_t now() { return (int64_t)psx_host_frame32(); }
  static void next_frame() { ++*g_psx_host_frames; }
  // A 16 x 16 textured sprite.
  static void tile(int x, int y) {
    gp0({0x7C808080u, (uint32_t)(uint16_t)y << 16 | (uint16_t)x, 0u});
  }
  // A background of tiles over [x0, x1) x [0, 240), then a polygon (whose
  // last word would read as a 10 x 10 size). A one-word command (a NOP) may
  // follow the first tile.
  static void background(int x0, int x1, uint32_t after_first_tile = 0) {
    for (int y = 0; y < 240; y += 16)
      for (int x = x0; x < x1; x += 16) {
        tile(x, y);
        if (after_first_tile && x == x0 && y == 0) gp0({after_first_tile});
      }
    gp0({0x20FFFFFFu, 0, 10, 10u << 16 | 10u});
  }
};

int world_scene() { return 1; }
int retained_answer = 0;
int retained() { return retained_answer; }

TEST_F(WsScene, GatesAndForcingSettings) {
  gpu_ws_configure(16, 9, 0, 0, 0);
  EXPECT_EQ(gpu_ws_present_native_43(), 0) << "mode 0";
  gpu_ws_configure(16, 9, 0, 0, 1);
  EXPECT_EQ(gpu_ws_present_native_43(), 1) << "no gate, no activity";
  gpu_ws_set_full_2d(1);
  EXPECT_EQ(gpu_ws_present_native_43(), 0) << "full 2D";
  const uint32_t values[] = {3};
  gpu_ws_set_gameplay_state_gate(0x80001000u, values, 1);
  g_nb.guest_words[0x80001000u] = 4;
  EXPECT_EQ(gpu_ws_present_native_43(), 1) << "a gate that does not match wins over full 2D";
  g_nb.guest_words[0x80001000u] = 3;
  EXPECT_EQ(gpu_ws_present_native_43(), 0);
  gpu_ws_set_gameplay_state_gate(0, nullptr, 0);
  gpu_ws_set_full_2d(0);
  gpu_ws_set_gte_game_mode(1);
  psx_ws_note_gte_project(3);
  EXPECT_EQ(gpu_ws_present_native_43(), 0) << "geometry projected just now";
  for (int i = 0; i < 45; i++) next_frame();
  EXPECT_EQ(gpu_ws_present_native_43(), 0) << "45 frames ago";
  next_frame();
  EXPECT_EQ(gpu_ws_present_native_43(), 1) << "46 frames ago";
}

TEST_F(WsScene, WorldPredicateInNativeWideMode) {
  gpu_ws_configure(16, 9, 0, 0, 2);
  const uint32_t values[] = {3};
  gpu_ws_set_gameplay_state_gate(0x80001000u, values, 1);
  EXPECT_EQ(gpu_ws_present_native_43(), 1);
  psx_mod_set_world_scene_predicate(world_scene);
  EXPECT_EQ(gpu_ws_present_native_43(), 0) << "a world scene precedes the gate";
  gpu_ws_configure(16, 9, 0, 0, 1);
  EXPECT_EQ(gpu_ws_present_native_43(), 1) << "the world predicate speaks for native-wide mode only";
}

// A hook tag makes the frame and the next two candidates; the latch then
// follows sustained overhanging geometry.
TEST_F(WsScene, TagSightingsAndTheLatch) {
  *g_psx_host_frames = 1000;
  gpu_ws_configure(16, 9, 0, 0, 1);
  ws_tracking.last_tag_stamp = now();
  ws_tracking.sust_ovh_stamp = now();
  EXPECT_EQ(gpu_ws_present_native_43(), 0);
  next_frame();
  next_frame();
  EXPECT_EQ(gpu_ws_present_native_43(), 0) << "tag 2 frames old";
  next_frame();
  EXPECT_EQ(gpu_ws_present_native_43(), 1) << "tag 3 frames old";
  ws_tracking.last_tag_stamp = now();
  ws_tracking.sust_ovh_stamp = now() - 7;
  ws_tracking.last_world3d_stamp = now();
  EXPECT_EQ(gpu_ws_present_native_43(), 1) << "recent 3D without a sustained latch";
  ws_tracking.sust_ovh_stamp = now();
  EXPECT_EQ(gpu_ws_present_native_43(), 0);
  for (int i = 0; i < 2; i++) next_frame();
  ws_tracking.last_tag_stamp = now();
  ws_tracking.last_world3d_stamp = now();
  EXPECT_EQ(gpu_ws_present_native_43(), 0) << "sustained, recent 3D";
  ws_tracking.last_world3d_stamp = now() - 10;
  for (int i = 0; i < 6; i++) next_frame();
  ws_tracking.last_tag_stamp = now();
  EXPECT_EQ(gpu_ws_present_native_43(), 0) << "sustained 6 frames ago";
  next_frame();
  ws_tracking.last_tag_stamp = now();
  EXPECT_EQ(gpu_ws_present_native_43(), 1) << "sustained 7 frames ago";
  // A frame counter that goes back clears the sustained latch.
  ws_tracking.sust_ovh_stamp = now();
  EXPECT_EQ(gpu_ws_present_native_43(), 0);
  *g_psx_host_frames -= 20;
  ws_tracking.last_tag_stamp = now();
  ws_tracking.sust_ovh_stamp = now() - 100;
  ws_tracking.last_world3d_stamp = now();
  EXPECT_EQ(gpu_ws_present_native_43(), 1);
}

// While the MDEC decodes (and for the 30 frames after), and on a 24-bit
// display, the picture is 4:3; the answer is worked out once per frame.
TEST_F(WsScene, MoviesPresentAtFourThree) {
  gpu_ws_configure(16, 9, 0, 0, 1);
  gpu_ws_set_full_2d(1);
  EXPECT_EQ(gpu_ws_present_native_43(), 0);
  g_nb.mdec_active = 1;
  EXPECT_EQ(gpu_ws_present_native_43(), 0) << "cached for this frame";
  next_frame();
  EXPECT_EQ(gpu_ws_present_native_43(), 1);
  EXPECT_EQ(g_nb.mdec_frames_asked, 30);
  g_nb.mdec_active = 0;
  next_frame();
  EXPECT_EQ(gpu_ws_present_native_43(), 0);
  gp1(0x08000010);  // 24-bit
  next_frame();
  EXPECT_EQ(gpu_ws_present_native_43(), 1);
}

TEST_F(WsScene, BackdropDetectorConfirmsA43Background) {
  gpu_ws_configure(16, 9, 0, 0, 2);
  const uint32_t values[] = {1};
  gpu_ws_set_gameplay_state_gate(0x80001000u, values, 1);
  g_nb.guest_words[0x80001000u] = 1;
  ws_tracking.sust_ovh_stamp = now() + 100;  // the latch says widescreen throughout
  background(0, 320);
  EXPECT_EQ(gpu_ws_present_native_43(), 0) << "one detection is not confirmed";
  next_frame();
  ws_tracking.sust_ovh_stamp = now();
  background(0, 320);
  EXPECT_EQ(gpu_ws_present_native_43(), 1) << "confirmed at the second frame";
  int32_t block[8];
  ws_scene_debug(block);
  EXPECT_EQ(block[0], 53) << "margin";
  EXPECT_EQ(block[1], 1) << "full coverage";
  EXPECT_EQ(block[3], 0) << "left margin";
  EXPECT_EQ(block[6], 1) << "confirmed";
  GpuWsDebug d{};
  gpu_ws_get_debug(&d);
  EXPECT_EQ(d.backdrop_veto, 1) << "the confirmed backdrop vetoed this frame's widescreen";
  EXPECT_EQ(d.backdrop_eval_frame, int32_t(now()));
  EXPECT_EQ(d.backdrop_rects, 20 * 15);
  EXPECT_EQ(d.backdrop_x[0], 0);
  EXPECT_EQ(d.backdrop_x[1], 320);
  EXPECT_EQ(d.backdrop_short, 3) << "short of both margins";
  EXPECT_EQ(d.backdrop_last_short, int32_t(now()));
  EXPECT_EQ(d.backdrop_evaluations, 2u);
  EXPECT_EQ(d.backdrop_short_frames, 2u);
  const int32_t short_frame = d.backdrop_last_short;
  for (int i = 0; i < 7; i++) next_frame();
  ws_tracking.sust_ovh_stamp = now();
  EXPECT_EQ(gpu_ws_present_native_43(), 0) << "7 frames later the detection is stale";
  gpu_ws_get_debug(&d);
  EXPECT_EQ(d.backdrop_veto, 0);
  EXPECT_EQ(d.backdrop_last_short, short_frame);
}

// Tiles that fill every row of both margins (the wide surface runs from -53
// to 373, its grid from -53 to 379) are no 4:3 backdrop: the left reach is
// the smaller of the tiles' x and the grid's, so tiles from -50 reach it as
// well as tiles from -64 do. A one-word command among the tiles is no tile.
TEST_F(WsScene, BackdropOverTheMarginsIsNotDetected) {
  struct Case {
    const char *what;
    int x0, right;  // the tiles' left and right reach
    uint32_t after_first_tile;
  };
  const Case kCases[] = {
      {"tiles from -64", -64, 384, 0},
      {"tiles from -50, 3 pixels inside the surface's edge", -50, 398, 0},
      {"a NOP word between the tiles", -64, 384, 0x04000000u},
  };
  for (const Case &c : kCases) {
    SetUp();
    gpu_ws_configure(16, 9, 0, 0, 2);
    const uint32_t values[] = {1};
    gpu_ws_set_gameplay_state_gate(0x80001000u, values, 1);
    g_nb.guest_words[0x80001000u] = 1;
    GpuWsDebug d{};
    gpu_ws_get_debug(&d);
    const uint32_t evaluations = d.backdrop_evaluations;
    for (int f = 0; f < 3; f++) {
      ws_tracking.sust_ovh_stamp = now();
      background(c.x0, 384, c.after_first_tile);
      EXPECT_EQ(gpu_ws_present_native_43(), 0) << c.what << ", frame " << f;
      next_frame();
    }
    int32_t block[8];
    ws_scene_debug(block);
    EXPECT_EQ(block[3], 100) << c.what;
    EXPECT_EQ(block[4], 100) << c.what;
    EXPECT_EQ(block[7], 0) << c.what << ": no detection";
    gpu_ws_get_debug(&d);
    EXPECT_EQ(d.backdrop_short, 0) << c.what;
    EXPECT_EQ(d.backdrop_last_short, -1) << c.what << ": never short";
    EXPECT_EQ(d.backdrop_rects, 28 * 15) << c.what;
    EXPECT_EQ(d.backdrop_x[0], c.x0) << c.what;
    EXPECT_EQ(d.backdrop_x[1], c.right) << c.what;
    EXPECT_EQ(d.backdrop_evaluations - evaluations, 3u) << c.what;
    EXPECT_EQ(d.backdrop_short_frames, 0u) << c.what;
    EXPECT_EQ(d.backdrop_veto, 0) << c.what;
    TearDown();
  }
}

// A retained scene keeps its answer while the display stays where it was.
TEST_F(WsScene, HoldOfARetainedScene) {
  gpu_ws_configure(16, 9, 0, 0, 2);
  gpu_ws_set_full_2d(1);
  psx_mod_set_retained_scene_predicate(retained);
  retained_answer = 1;
  EXPECT_EQ(gpu_ws_present_native_43(), 0);
  gpu_ws_set_full_2d(0);
  EXPECT_EQ(gpu_ws_present_native_43(), 0) << "held";
  retained_answer = 2;
  EXPECT_EQ(gpu_ws_present_native_43(), 0) << "same display: held";
  gp1(0x05000000 | 320);
  EXPECT_EQ(gpu_ws_present_native_43(), 1) << "another display: the new answer";
  retained_answer = 0;
  gpu_ws_set_full_2d(1);
  EXPECT_EQ(gpu_ws_present_native_43(), 0);
  g_nb.mdec_active = 1;
  next_frame();
  retained_answer = 1;
  EXPECT_EQ(gpu_ws_present_native_43(), 1) << "a movie holds 4:3";
  g_nb.mdec_active = 0;
  next_frame();
  EXPECT_EQ(gpu_ws_present_native_43(), 1) << "and keeps it held";
}

}  // namespace
