// Split-screen local viewports and the view anchor: the tracer of the two
// halves, their ages, the local viewport's layout, the width hook, the
// divider, and the anchored view's share of the reveal.
#include <cstdint>

#include "gpu/gpu_state.h"
#include "gpu/gpu_widescreen.h"
#include "gpu/ws/ws_hooks.h"
#include "runtime/include/psx_host.h"
#include "tests/gpu/gpu_fixture.h"

using qv::gpu::ws::WsView;

namespace {

// Drives the split-screen tracer and the view anchor through GP0 draw areas, GP1 display commands,
// vblanks and guest memory words. The draw areas set within a frame are judged at the vblank,
// which turns them into an age for each half; the local viewport, its divider and the width hook
// then depend on both halves being recent. The anchor takes another path: camera and level bounds
// are sampled from guest memory, and the current view is worked out from that sample while it is
// fresh. The settings are global, so a test that sets one has to have it cleared afterwards.
class WsSplitView : public WsTest {
 protected:
  void SetUp() override {
    WsTest::SetUp();
    gp1(0x03000000);  // display on
  }
  // Viewport and anchor settings outlive a test, so they are cleared here; a state gate or
  // width-site list is not, and the tests that set one clear it themselves.
  void TearDown() override {
    gpu_ws_set_netplay_local_viewport(0, 0);
    gpu_ws_set_view_anchor(0, 0, 0, 0);
    WsTest::TearDown();
  }
  // Right and bottom are inclusive, with y in the bits from 10 up: the left half of a 320-wide
  // display ends at 159, not 160.
  static void area(int left, int top, int right, int bottom) {
    gp0({0xE3000000u | (uint32_t)left | (uint32_t)top << 10, 0xE4000000u | (uint32_t)right | (uint32_t)bottom << 10});
  }
  // Both halves of a 320-wide display drawn, then n vblanks.
  static void split_frame() {
    // Both areas must come before the vblank, since that is where the frame's trace is closed and
    // the ages move on.
    area(0, 0, 159, 239);
    area(160, 0, 319, 239);
    gpu_vblank_tick();
  }
  static void ages(int *left, int *right) { gpu_vertical_split_debug(nullptr, left, right); }
};

// The edge that is tested is the exclusive one, right + 1, against half the width. At 320 the half
// is 160 and the tolerance 10, so right edges 149 to 169 (150 to 170 exclusive) count and 148 or
// 170 do not. At 256, 135 gives 136 = 128 + 8 and still counts.
TEST_F(WsSplitView, TracerSeesEachHalfWithinItsTolerance) {
  struct Case {
    const char *what;
    bool wide;  // 320 (tolerance 10), else 256 (tolerance 8)
    int left, right;
    int left_seen, right_seen;
  };
  const Case kCases[] = {
      {"left half", true, 0, 159, 1, 0},     {"left, right edge 149", true, 0, 149, 1, 0},
      {"left, right edge 169", true, 0, 169, 1, 0}, {"left, right edge 148", true, 0, 148, 0, 0},
      {"left, right edge 170", true, 0, 170, 0, 0}, {"right half", true, 160, 319, 0, 1},
      {"right half from 170", true, 170, 319, 0, 1}, {"right half from 171", true, 171, 319, 0, 0},
      {"whole screen", true, 0, 319, 0, 0},  {"256: left to 135", false, 0, 135, 1, 0},
      {"256: left to 136", false, 0, 136, 0, 0},
  };
  for (const Case &c : kCases) {
    // A fresh GPU for each case, or the ages left by the case before could pass for a sighting.
    gpu_init();
    gp1(0x03000000);
    display_320x240();
    if (!c.wide) gp1(0x08000000);
    gpu_vblank_tick();
    area(c.left, 0, c.right, 239);
    gpu_vblank_tick();
    int l = 0, r = 0;
    ages(&l, &r);
    // Age 0 means the half was seen in the frame that just ended.
    EXPECT_EQ(l == 0, c.left_seen == 1) << c.what << " (left age " << l << ")";
    EXPECT_EQ(r == 0, c.right_seen == 1) << c.what << " (right age " << r << ")";
  }
}

TEST_F(WsSplitView, ShortDisplaysAreNotTraced) {
  gp1(0x07000000 | 16 | 143u << 10);  // 127 lines
  area(0, 0, 159, 239);
  gpu_vblank_tick();
  int l = 0;
  ages(&l, nullptr);
  // 255 is the age of a half that has not been seen, although this area would be a valid left half
  // on a taller display.
  EXPECT_EQ(l, 255);
}

TEST_F(WsSplitView, AgesAndSizeChanges) {
  split_frame();
  EXPECT_EQ(gpu_last_frame_vertical_split_screen(), 1);
  // A reference, so the later checks read what each further vblank leaves there.
  const qv::gpu::GpuSplitFrame &last = qv::gpu::s_gpu.split.last_frame;
  EXPECT_EQ(last.left + last.right, 2) << "the vblank keeps the frame's trace as the last frame's";
  EXPECT_EQ(last.w, 320);
  // The split frame left age 0 and each empty vblank adds one, giving 8, the last age that still
  // counts.
  for (int i = 0; i < 8; i++) gpu_vblank_tick();
  EXPECT_EQ(last.left + last.right, 0) << "a frame that traced nothing";
  int l = 0, r = 0;
  ages(&l, &r);
  EXPECT_EQ(l, 8);
  EXPECT_EQ(gpu_last_frame_vertical_split_screen(), 1) << "age 8 is current";
  gpu_vblank_tick();
  EXPECT_EQ(gpu_last_frame_vertical_split_screen(), 0) << "age 9 is not";
  split_frame();
  gp1(0x08000000);  // 256 wide
  // Only the left half is drawn in the new size. The right one's earlier sighting must not carry
  // over, and without it there is no split screen.
  area(0, 0, 127, 239);
  gpu_vblank_tick();
  ages(&l, &r);
  EXPECT_EQ(l, 0) << "seen in the new size";
  EXPECT_EQ(r, 255) << "a new display size restarts the ages";
  EXPECT_EQ(gpu_last_frame_vertical_split_screen(), 0);
}

TEST_F(WsSplitView, LocalViewportLayoutOfSlotOne) {
  gpu_ws_configure(16, 9, 0, 0, 2);
  gpu_ws_set_netplay_local_viewport(1, 1);
  int slot = -1;
  EXPECT_EQ(gpu_ws_netplay_local_viewport(&slot), 1);
  EXPECT_EQ(slot, 1);
  split_frame();
  int sx = 0, v = 0, target = 0, offset = 0;
  ASSERT_EQ(ws_local_viewport_layout(&sx, &v, &target, &offset), 1);
  EXPECT_EQ(sx, 160);
  EXPECT_EQ(v, 160);
  // 320 * (16/9) / (4/3) = 426.67, cut to 426; the half's 160 pixels sit in its middle, so the
  // offset is (426 - 160) / 2 = 133.
  EXPECT_EQ(target, 426);
  EXPECT_EQ(offset, 133);
  EXPECT_EQ(gpu_ws_display_width(), 160);
  EXPECT_EQ(gpu_ws_configured_x_reveal(), 133);
  EXPECT_EQ(gpu_ws_netplay_local_viewport_base_x(), 160);
  EXPECT_EQ(gpu_ws_netplay_local_viewport_width(), 426);
  EXPECT_EQ(ws_nw_present_width(), 426);
  // The draw target follows the current draw area, so the same call answers differently once the
  // area moves to the other half.
  area(160, 0, 319, 239);
  int x = 0;
  EXPECT_EQ(ws_local_viewport_draw_target(&x), 1);
  EXPECT_EQ(x, 160);
  area(0, 0, 159, 239);
  EXPECT_EQ(ws_local_viewport_draw_target(&x), 0) << "the other player's half";
  // A state gate that does not match switches it off.
  const uint32_t values[] = {5};
  gpu_ws_set_local_viewport_state_gate(0x80001000u, values, 1);
  EXPECT_EQ(ws_local_viewport_layout(nullptr, nullptr, nullptr, nullptr), 0);
  g_nb.guest_words[0x80001000u] = 5;
  EXPECT_EQ(ws_local_viewport_layout(nullptr, nullptr, nullptr, nullptr), 1);
  gpu_ws_set_local_viewport_state_gate(0, nullptr, 0);
}

TEST_F(WsSplitView, DividerIsTheBlackBarAtTheCentre) {
  gpu_ws_configure(16, 9, 0, 0, 2);
  gpu_ws_set_netplay_local_viewport(1, 0);
  split_frame();
  // The bar from 159 to 161 straddles the centre, 160, over the full 240 lines. Each check below
  // changes one property of it.
  EXPECT_EQ(ws_local_viewport_divider(159, 0, 161, 240, 0, 0), 1);
  EXPECT_EQ(ws_local_viewport_divider(159, 0, 161, 240, 0x1F, 0), 0) << "coloured";
  EXPECT_EQ(ws_local_viewport_divider(159, 0, 161, 240, 0, 1), 0) << "semi-transparent";
  EXPECT_EQ(ws_local_viewport_divider(157, 0, 161, 240, 0, 0), 0) << "too wide";
  EXPECT_EQ(ws_local_viewport_divider(159, 0, 161, 200, 0, 0), 0) << "too short";
  gpu_ws_set_netplay_local_viewport(0, 0);
  EXPECT_EQ(ws_local_viewport_divider(159, 0, 161, 240, 0, 0), 0) << "no local viewport";
}

TEST_F(WsSplitView, WidthHookOfScaledSplitScreens) {
  gpu_ws_set_netplay_local_viewport(1, 0);
  gpu_ws_configure(16, 9, 0, 0, 1);
  split_frame();
  // Half of 320 is widened by 4/3, the ratio of 16:9 to 4:3: 160 * 4/3 = 213.3, which comes out as
  // 214 and not 213.
  EXPECT_EQ(psx_ws_local_viewport_width(160), 214u);
  EXPECT_EQ(psx_ws_local_viewport_width(100), 100u) << "not half the display";
  gp1(0x08000000);  // 256 wide: 160 is no half of it
  EXPECT_EQ(psx_ws_local_viewport_width(160), 160u);
  const uint32_t site = 0x800A0000u;
  gpu_ws_set_local_viewport_width_sites(&site, 1);
  // Setting bit 29 turns the address into its uncached mirror, 0xA00A0000, which must match the
  // same site.
  EXPECT_EQ(psx_ws_is_local_viewport_width_site(site | 0x20000000u), 1);
  EXPECT_EQ(psx_ws_is_local_viewport_width_site(site + 4), 0);
  gpu_ws_set_local_viewport_width_sites(nullptr, 0);
}

TEST_F(WsSplitView, AnchoredViewSharesTheReveal) {
  const uint32_t camera = 0x800B0000u, lo = 0x800B0004u, hi = 0x800B0008u, active = 0x800B000Cu;
  gpu_ws_configure(16, 9, 0, 0, 2);
  gpu_ws_set_view_anchor(camera, lo, hi, active);
  struct Case {
    const char *what;
    int16_t camera, lo, hi;
    uint8_t active;
    WsView expected;
  };
  // At 16:9 the reveal is 426 - 320 = 106 pixels, 53 a side. A side cannot show more than the
  // level has there: with the camera at 10 the left gets 10, the right takes the other 96, and the
  // shift is 10 - 53 = -43. If both sides run short, the rest is blank: 53 - 5 = 48 each. A camera
  // outside the bounds, or an inactive view, gives the even split.
  const Case kCases[] = {
      {"near the left end", 10, 0, 1000, 1, {10, 96, -43, 0, 0}},
      {"in the middle", 500, 0, 1000, 1, {53, 53, 0, 0, 0}},
      {"near the right end", 990, 0, 1000, 1, {96, 10, 43, 0, 0}},
      {"a level narrower than the reveal", 5, 0, 10, 1, {5, 5, 0, 48, 48}},
      {"beyond the level", 1200, 0, 1000, 1, {53, 53, 0, 0, 0}},
      {"view switched off", 10, 0, 1000, 0, {53, 53, 0, 0, 0}},
  };
  for (const Case &c : kCases) {
    g_nb.guest_words[camera] = (uint16_t)c.camera;
    g_nb.guest_words[lo] = (uint16_t)c.lo;
    g_nb.guest_words[hi] = (uint16_t)c.hi;
    g_nb.guest_words[active] = c.active;
    ws_view_sample();
    WsView v{};
    ws_view_current(&v);
    EXPECT_EQ(v.left, c.expected.left) << c.what;
    EXPECT_EQ(v.right, c.expected.right) << c.what;
    EXPECT_EQ(v.shift, c.expected.shift) << c.what;
    EXPECT_EQ(v.left_blank, c.expected.left_blank) << c.what;
    EXPECT_EQ(v.right_blank, c.expected.right_blank) << c.what;
  }
  gpu_ws_set_view_bounds_override(1, 0, 1000);
  // This lower bound would put the camera at 10 outside the level and give shift 0, so -43 shows
  // that guest memory's bounds were not used.
  g_nb.guest_words[lo] = 0x7000;
  g_nb.guest_words[camera] = 10;
  g_nb.guest_words[active] = 1;
  ws_view_sample();
  WsView v{};
  ws_view_current(&v);
  EXPECT_EQ(v.shift, -43) << "the override's bounds";
  // A sample two frames old no longer counts.
  ++*g_psx_host_frames;
  ++*g_psx_host_frames;
  // Guest memory still holds the same camera, but without a new sample the view returns to the
  // even split.
  ws_view_current(&v);
  EXPECT_EQ(v.shift, 0);
  EXPECT_EQ(v.left, 53);
}

}  // namespace
