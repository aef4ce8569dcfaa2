// Widescreen configuration: ratios, margins, the reveal and the displayed
// width, guards, gates and projection activity.
#include <cstdlib>

#include "diag/switches.h"
#include "runtime/include/psx_host.h"
#include "gpu/gpu_widescreen.h"
#include "gpu/ws/ws_state.h"
#include "tests/gpu/gpu_fixture.h"

using qv::gpu::ws::ws_tracking;

namespace {
using WsConfig = WsTest;

// The horizontal factor xnum/xden is 4:3 divided by the configured aspect, in lowest terms. For
// 21:9 that is (4 * 9) / (3 * 21) = 36/63 = 4/7, and 5:4 gives 16/15, a factor above 1. Modes 0
// and 2 leave it at 1/1, and so does the ratio 0:0.
TEST_F(WsConfig, RatiosReduced) {
  struct Case { int num, den, mode, xnum, xden; };
  const Case kCases[] = {{16, 9, 1, 3, 4}, {21, 9, 1, 4, 7}, {0, 0, 1, 1, 1}, {16, 9, 2, 1, 1}, {16, 9, 0, 1, 1},
                         {5, 4, 1, 16, 15}};
  for (const Case &c : kCases) {
    gpu_ws_configure(c.num, c.den, 0, 0, c.mode);
    GpuWsDebug d;
    gpu_ws_get_debug(&d);
    EXPECT_EQ(d.xnum, c.xnum) << c.num << ":" << c.den << " mode " << c.mode;
    EXPECT_EQ(d.xden, c.xden) << c.num << ":" << c.den << " mode " << c.mode;
  }
}

// One configuration is changed step by step, so each expectation depends on the calls before it.
// At 16:9 the 320-pixel screen becomes 426 wide, and (426 - 320) / 2 = 53 is the margin on each
// side; the cull guard is added to that.
TEST_F(WsConfig, Margins) {
  gpu_ws_configure(16, 9, 0, 0, 1);
  EXPECT_EQ(psx_ws_x_margin(), 53);
  gpu_ws_set_cull_guard_pixels(8);
  EXPECT_EQ(psx_ws_x_margin(), 61);
  // An override replaces the computed margin and the guard together, and gpu_ws_configure does not
  // clear it: 10 still holds after the switch to 4:3.
  gpu_ws_set_margin_override(10);
  EXPECT_EQ(psx_ws_x_margin(), 10);
  gpu_ws_configure(4, 3, 0, 0, 0);
  EXPECT_EQ(psx_ws_x_margin(), 10);
  // A negative value releases the override. With widening off the margin is then 0, although the
  // guard of 8 is still set and counts again at 5:4.
  gpu_ws_set_margin_override(-5);
  EXPECT_EQ(psx_ws_x_margin(), 0);
  gpu_ws_configure(5, 4, 0, 0, 1);
  EXPECT_EQ(psx_ws_x_margin(), -9 + 8);
  // While the local-view restriction is on, the margin is 0 outside the scope, even against an
  // override of 10. Opening the scope lets the override through.
  gpu_ws_set_local_view_only(1);
  gpu_ws_set_margin_override(10);
  EXPECT_EQ(psx_ws_x_margin(), 0);
  gpu_ws_set_local_view_scope(1);
  EXPECT_EQ(psx_ws_x_margin(), 10);
  gpu_ws_set_local_view_scope(0);
}

TEST_F(WsConfig, NativeWideRevealAndMargin) {
  gpu_ws_configure(16, 9, 0, 0, 2);
  EXPECT_EQ(gpu_ws_configured_x_reveal(), 53);
  // The guard enlarges the culling margin to 57 but not the picture: native_wide_extra stays at 2
  // * 53 = 106.
  gpu_ws_set_cull_guard_pixels(4);
  EXPECT_EQ(psx_ws_x_margin(), 57);
  GpuWsDebug d;
  gpu_ws_get_debug(&d);
  EXPECT_EQ(d.native_wide_extra, 106);
  gpu_ws_configure(4, 3, 0, 0, 2);
  EXPECT_EQ(gpu_ws_configured_x_reveal(), 0);
}

TEST_F(WsConfig, GuardsClamp) {
  gpu_ws_configure(16, 9, 0, 0, 1);
  // Both guards are capped at 256, and a negative cull guard counts as 0.
  gpu_ws_set_cull_guard_pixels(300);
  EXPECT_EQ(psx_ws_x_margin(), 53 + 256);
  gpu_ws_set_cull_guard_pixels(-3);
  EXPECT_EQ(psx_ws_x_margin(), 53);
  gpu_ws_set_activation_guard_pixels(1000);
  GpuWsDebug d;
  gpu_ws_get_debug(&d);
  EXPECT_EQ(d.activation_margin, 53 + 256);
}

TEST_F(WsConfig, GameplayGateKeepsSixteenValues) {
  uint32_t values[20];
  for (int i = 0; i < 20; i++) values[i] = 100 + (uint32_t)i;
  // Only 100 to 115 are stored, and gameplay is reported while the guest word at the gate's
  // address equals one of them.
  gpu_ws_set_gameplay_state_gate(0x80001000, values, 20);
  GpuWsDebug d;
  g_nb.guest_words[0x80001000] = 115;  // the 16th value
  gpu_ws_get_debug(&d);
  EXPECT_EQ(d.gameplay, 1);
  g_nb.guest_words[0x80001000] = 116;  // the 17th was not kept
  gpu_ws_get_debug(&d);
  EXPECT_EQ(d.gameplay, 0);
  gpu_ws_set_gameplay_state_gate(0x80001000, values, 0);
  // 100 headed the earlier list, so the 0 expected here shows that a count of 0 leaves no old
  // value in force.
  g_nb.guest_words[0x80001000] = 100;
  gpu_ws_get_debug(&d);
  EXPECT_EQ(d.gameplay, 0);
  gpu_ws_set_gameplay_state_gate(0, nullptr, 0);
}

// The gameplay field without a gate: a world scene in native-wide mode (the
// world predicate speaks for that mode only), PSX_WS_FORCE_2D starting with
// '1', full 2D, or geometry projected in the GTE game mode fewer than 46
// frames ago.
int world_scene_yes() { return 1; }

TEST_F(WsConfig, GameplayFromTheWorldPredicateTheGteWindowAndForce2d) {
  struct Case {
    const char *what;
    int mode;
    bool world;
    const char *force_2d;  // null: unset
    int full_2d, gte_game_mode;
    int gte_frames_ago;    // since the last projection
    int gameplay;
  };
  const Case kCases[] = {
      {"nothing", 1, false, nullptr, 0, 0, 1000, 0},
      {"a world scene in native-wide mode", 2, true, nullptr, 0, 0, 1000, 1},
      {"a world scene in scaled mode", 1, true, nullptr, 0, 0, 1000, 0},
      {"PSX_WS_FORCE_2D=1", 1, false, "1", 0, 0, 1000, 1},
      {"PSX_WS_FORCE_2D=10 starts with 1", 1, false, "10", 0, 0, 1000, 1},
      {"PSX_WS_FORCE_2D=0", 1, false, "0", 0, 0, 1000, 0},
      {"PSX_WS_FORCE_2D=yes", 1, false, "yes", 0, 0, 1000, 0},
      {"full 2D", 1, false, nullptr, 1, 0, 1000, 1},
      {"GTE game mode, projected 45 frames ago", 1, false, nullptr, 0, 1, 45, 1},
      {"GTE game mode, projected 46 frames ago", 1, false, nullptr, 0, 1, 46, 0},
      {"projected 10 frames ago, GTE game mode off", 1, false, nullptr, 0, 0, 10, 0},
  };
  uint64_t &frames = *psx_host_frame_counter();
  const uint64_t saved = frames;
  for (const Case &c : kCases) {
    frames = 9000;
    // Each row starts from fresh stamps, so a projection noted for the row before cannot count as
    // recent activity.
    gpu_init();
    gpu_ws_configure(16, 9, 0, 0, c.mode);
    gpu_ws_set_full_2d(c.full_2d);
    gpu_ws_set_gte_game_mode(c.gte_game_mode);
    psx_mod_set_world_scene_predicate(c.world ? world_scene_yes : nullptr);
    if (c.force_2d) setenv("PSX_WS_FORCE_2D", c.force_2d, 1);
    else unsetenv("PSX_WS_FORCE_2D");
    // Switch values are cached, so the variable just changed is read again only after the cache is
    // dropped.
    psx_switch_cache_reset();
    // The counter is moved back just for the projection, which gives its stamp the wanted age: for
    // 45 frames it is 8955, seen from frame 9000.
    frames = 9000 - uint64_t(c.gte_frames_ago);
    psx_ws_note_gte_project(3);
    frames = 9000;
    GpuWsDebug d;
    gpu_ws_get_debug(&d);
    EXPECT_EQ(d.gameplay, c.gameplay) << c.what;
  }
  unsetenv("PSX_WS_FORCE_2D");
  psx_switch_cache_reset();
  psx_mod_set_world_scene_predicate(nullptr);
  gpu_ws_set_gte_game_mode(0);
  gpu_ws_set_full_2d(0);
  frames = saved;
}

TEST_F(WsConfig, DisplayWidthDefaultsTo320) {
  EXPECT_EQ(gpu_ws_display_width(), 320);
  // The sum is 642, which the GPU's width rule rounds down to a multiple of 4.
  gp1(0x08000003);  // 640 mode with the same range: 2560 / 4 + 2
  EXPECT_EQ(gpu_ws_display_width(), 640);
}

TEST_F(WsConfig, ProjectionActivityStamps) {
  uint64_t &frames = *psx_host_frame_counter();
  const uint64_t saved = frames;
  frames = 5000;
  psx_ws_note_gte_project(48);
  frames = 5001;
  // Calls within one frame add up, here to 60, while gte_prev_verts holds the 48 of frame 5000.
  // Two busy frames in a row set the sustained stamp to the later one.
  psx_ws_note_gte_project(30);
  psx_ws_note_gte_project(30);
  EXPECT_EQ(ws_tracking.sust_world3d_stamp, 5001);
  EXPECT_EQ(ws_tracking.gte_prev_verts, 48);
  frames = 5003;
  psx_ws_note_gte_project(1);
  EXPECT_EQ(ws_tracking.gte_prev_verts, 0);  // not consecutive
  frames = saved;
}

// Gameplay: a recent hook tag (fewer than 3 frames) without a gate, and the
// native-wide split view of netplay whatever the gate says; the record's
// tag stamp, prepass rank and view.
TEST_F(WsConfig, GameplayAndTheRecordsLiveValues) {
  uint64_t &frames = *psx_host_frame_counter();
  frames = 7000;
  gpu_init();  // stamps from 1000 frames back
  display_320x240();
  gpu_ws_set_auto_ui_squash(0);  // no prepass result
  gpu_ws_set_full_2d(0);
  GpuWsDebug d;
  gpu_ws_get_debug(&d);
  EXPECT_EQ(d.gameplay, 0);
  EXPECT_EQ(d.last_tag_stamp, 6000);
  EXPECT_EQ(d.prepass_rank, -1);
  ws_tracking.last_tag_stamp = 7000;
  frames = 7002;
  gpu_ws_get_debug(&d);
  EXPECT_EQ(d.gameplay, 1) << "tag 2 frames old";
  EXPECT_EQ(d.last_tag_stamp, 7000);
  frames = 7003;
  gpu_ws_get_debug(&d);
  EXPECT_EQ(d.gameplay, 0) << "tag 3 frames old";

  const uint32_t values[] = {1};
  gpu_ws_set_gameplay_state_gate(0x80001000, values, 1);
  gp1(0x03000000);
  gpu_ws_configure(16, 9, 0, 0, 2);
  gpu_ws_set_local_viewport_native_wide(1);
  gpu_ws_set_netplay_local_viewport(1, 0);
  // Two drawing areas in one frame, x 0 to 159 and 160 to 319, form the split screen. The tick
  // closes that frame before the record is read.
  gp0({0xE3000000u, 0xE4000000u | 159u | 239u << 10, 0xE3000000u | 160u, 0xE4000000u | 319u | 239u << 10});
  gpu_vblank_tick();
  gpu_ws_get_debug(&d);
  EXPECT_EQ(d.gameplay, 1) << "the native-wide split view, though the gate does not match";
  gpu_ws_set_netplay_local_viewport(0, 0);
  gpu_ws_set_local_viewport_native_wide(0);
  gpu_ws_set_gameplay_state_gate(0, nullptr, 0);
  // With the split view and the gate gone, full 2D supplies the gameplay evidence for the 53-pixel
  // view.
  gpu_ws_set_full_2d(1);
  gpu_ws_get_debug(&d);
  EXPECT_EQ(d.view[0], 53);
  EXPECT_EQ(d.view[1], 53);
  EXPECT_EQ(d.view[2], 0);
}
}  // namespace
