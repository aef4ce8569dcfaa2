// The displayed picture and the vertical blank.
#include "gpu/gpu_diag.h"
#include "gpu/gpu_state.h"
#include "tests/gpu/gpu_fixture.h"

namespace {
using Display = GpuTest;

// One row of register writes and the display geometry expected from them. frame_height is the full
// picture, height the part the vertical range shows, top the blank lines above it, and cut the
// lines lost before the first visible one.
struct DisplayCase {
  const char *name;
  uint32_t mode;   // GP1 08 parameter
  uint32_t h_range, v_range;
  int width, height, frame_height, top, cut, centre;
};

// Horizontal ranges are in video clocks, not pixels: 0xC60 - 0x260 = 2560 clocks, which is 320
// pixels at 8 clocks each.
uint32_t hrange(int x1, int x2) { return 0x06000000u | (uint32_t)x1 | (uint32_t)x2 << 12; }
uint32_t vrange(int y1, int y2) { return 0x07000000u | (uint32_t)y1 | (uint32_t)y2 << 10; }

TEST_F(Display, InfoFromRegisters) {
  const DisplayCase kCases[] = {
      {"ntsc 320", 0x01, hrange(0x260, 0xC60), vrange(16, 256), 320, 240, 240, 0, 0, 0},
      {"range shorter than two steps", 0x01, hrange(0x260, 0x261), vrange(16, 256), 4, 240, 240, 0, 0, 0},
      {"640 limited", 0x03, hrange(0x100, 0x100 + 2568), vrange(16, 256), 640, 240, 240, 0, 0, 0},
      {"368 mode", 0x40, hrange(0x260, 0xC60), vrange(16, 256), 364, 240, 240, 0, 0, 0},
      {"ntsc interlaced", 0x25, hrange(0x260, 0xC60), vrange(16, 256), 320, 480, 480, 0, 0, 0},
      {"pal interlaced full", 0x2D, hrange(0x260, 0xC60), vrange(20, 308), 320, 512, 512, 0, 0, 2},
      {"24-bit ntsc cut", 0x11, hrange(0x260, 0xC60), vrange(10, 250), 320, 234, 240, 0, 6, -3},
      {"24-bit interlaced", 0x35, hrange(0x260, 0xC60), vrange(26, 256), 320, 460, 480, 20, 0, 10},
      {"empty range", 0x01, hrange(0x260, 0xC60), vrange(100, 100), 320, 240, 240, 0, 0, 0},
      {"empty range pal vres", 0x0D, hrange(0x260, 0xC60), vrange(200, 10), 320, 480, 480, 0, 0, 0},
      {"nothing visible 15-bit", 0x01, hrange(0x260, 0xC60), vrange(2, 10), 320, 0, 0, 0, 0, 0},
      {"nothing visible 24-bit", 0x11, hrange(0x260, 0xC60), vrange(2, 10), 320, 0, 240, 0, 0, 0},
      {"centred pal", 0x09, hrange(0x260, 0xC60), vrange(40, 300), 320, 260, 260, 0, 0, 7},
  };
  // The GPU is not reset between rows, so each row writes the mode and both ranges itself.
  for (const DisplayCase &c : kCases) {
    gp1(0x08000000 | c.mode);
    gp1(c.h_range);
    gp1(c.v_range);
    GpuDisplayInfo d;
    gpu_get_display_info(&d);
    EXPECT_EQ(d.width, c.width) << c.name;
    EXPECT_EQ(d.height, c.height) << c.name;
    EXPECT_EQ(d.frame_height, c.frame_height) << c.name;
    EXPECT_EQ(d.top, c.top) << c.name;
    EXPECT_EQ(d.cut, c.cut) << c.name;
    EXPECT_EQ(d.centre, c.centre) << c.name;
    EXPECT_EQ(d.is24, (int)((c.mode >> 4) & 1)) << c.name;
  }
}

TEST_F(Display, OriginAndDisabledFlag) {
  gp1(0x05000000 | 320u | 256u << 10);
  GpuDisplayInfo d;
  gpu_get_display_info(&d);
  EXPECT_EQ(d.x, 320);
  EXPECT_EQ(d.y, 256);
  EXPECT_EQ(d.disabled, 1);
  gp1(0x03000000);
  gpu_get_display_info(&d);
  EXPECT_EQ(d.disabled, 0);
}

// The vblank callback takes no argument, so its results live at file level. Tests must zero
// s_presents themselves, because the fixture does not know about it.
int s_presents = 0;
size_t s_irqs_at_present = 0;
void count_present() {
  s_presents++;
  s_irqs_at_present = g_nb.irqs.size();
}

TEST_F(Display, VblankRaisesInterruptThenPresents) {
  s_presents = 0;
  gpu_set_vblank_callback(count_present);
  gpu_vblank_tick();
  ASSERT_EQ(g_nb.irqs.size(), 1u);
  EXPECT_EQ(g_nb.irqs[0], (std::pair<uint32_t, int32_t>{0, 0}));
  EXPECT_EQ(s_presents, 1);
  EXPECT_EQ(s_irqs_at_present, 1u);  // the interrupt came first
  // Bit 31 flips at each vblank: 1 after the first tick, 0 after the second.
  EXPECT_EQ(gpu_read_gpustat() >> 31, 1u);
  gpu_set_vblank_callback(nullptr);
  gpu_vblank_tick();  // no callback: the interrupt still comes
  EXPECT_EQ(g_nb.irqs.size(), 2u);
  EXPECT_EQ(gpu_read_gpustat() >> 31, 0u);
}

TEST_F(Display, InterlaceFieldAlternatesOppositeLcf) {
  gp1(0x08000000 | 0x24);  // interlaced, 480 lines
  for (int i = 0; i < 4; i++) {
    gpu_vblank_tick();
    const uint32_t s = gpu_read_gpustat();
    // Bit 13 is the field and bit 31 the odd/even line flag; exactly one of them is set after each
    // tick.
    EXPECT_EQ((s >> 13) & 1, 1 - (s >> 31)) << i;
  }
  gp1(0x08000000);  // progressive: the field is 0
  EXPECT_EQ((gpu_read_gpustat() >> 13) & 1, 0u);
}

// Each blocking condition is tried alone and lifted before the next. The final flush can succeed
// only if the blocked ones left the present pending.
TEST_F(Display, NetplayDefersPresentToSafePoint) {
  s_presents = 0;
  gpu_set_vblank_callback(count_present);
  g_nb.netplay = 1;
  gpu_vblank_tick();
  EXPECT_EQ(s_presents, 0);
  EXPECT_EQ(gpu_vblank_present_pending(), 1);
  g_nb.card_hold = 1;
  gpu_vblank_flush_present();
  EXPECT_EQ(s_presents, 0);
  g_nb.card_hold = 0;
  // Resuming at either of these two guest addresses holds the present back.
  for (uint32_t pc : {0x8006CD54u, 0x800768C8u}) {
    g_nb.resume_pc = pc;
    gpu_vblank_flush_present();
    EXPECT_EQ(s_presents, 0);
  }
  // This address is not one of the two above, so only the exception flag can block the next flush.
  g_nb.resume_pc = 0x80010000;
  g_nb.in_exception = 1;
  gpu_vblank_flush_present();
  EXPECT_EQ(s_presents, 0);
  g_nb.in_exception = 0;
  gpu_vblank_flush_present();
  EXPECT_EQ(s_presents, 1);
  EXPECT_EQ(gpu_vblank_present_pending(), 0);
  g_nb.netplay = 0;
}

TEST_F(Display, ClearingDeferredPresentDropsIt) {
  s_presents = 0;
  gpu_set_vblank_callback(count_present);
  // Arming directly gives a pending present without netplay or a tick.
  gpu_vblank_arm_deferred_present();
  gpu_vblank_clear_deferred_present();
  gpu_vblank_flush_present();
  EXPECT_EQ(s_presents, 0);
}

TEST_F(Display, DrawOffsetStatisticsRollOverAtVblank) {
  // The Y offset is an 11-bit signed field from bit 11, so -3 is sent as 0x7FD and must come back
  // sign-extended.
  gp0({0xE5000000 | 5u << 11, 0xE5000000 | (uint32_t)(-3 & 0x7FF) << 11});
  gpu_vblank_tick();
  EXPECT_EQ(g_doff_cnt_last, 2u);
  EXPECT_EQ(g_doff_min_last, -3);
  EXPECT_EQ(g_doff_max_last, 5);
  gpu_vblank_tick();  // a frame without offsets keeps the last values
  EXPECT_EQ(g_doff_cnt_last, 2u);
}
}  // namespace
