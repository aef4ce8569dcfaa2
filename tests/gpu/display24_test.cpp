// 24-bit display scan-out: upload span, present hold, row and frame
// staging, displayed-pixel readers and the screen colour table.
#include <vector>

#include "gpu/color_lut.h"
#include "gpu/gpu_display24.h"
#include "gpu/gpu_state.h"
#include "tests/gpu/gpu_fixture.h"

using qv::gpu::s_gpu;

namespace display24_test {
using Display24 = GpuTest;

// Uploads a w x h block of 0xFFFF at (x, y).
void upload(int x, int y, int w, int h) {
  gpu_write_gp0(0xA0000000);
  gpu_write_gp0((uint32_t)x | (uint32_t)y << 16);
  gpu_write_gp0((uint32_t)w | (uint32_t)h << 16);
  for (int i = 0; i < (w * h + 1) / 2; i++) gpu_write_gp0(0xFFFFFFFF);
}

TEST_F(Display24, FrameUploadedInTwoHalves) {
  gp1(0x08000000 | 0x13);  // 24-bit, 640 wide
  gp1(0x07000000 | 16 | 256u << 10);
  upload(0, 0, 480, 2);
  GpuDisplayInfo info;
  gpu_get_display_info(&info);
  ASSERT_EQ(info.frame_height, 240);
  std::vector<uint32_t> out((size_t)640 * 240);
  EXPECT_EQ(gpu_depth24_stage_scanout(&info, out.data(), 640, 1), 240);
  EXPECT_EQ(out[319], 0xFFFFFFFFu);  // uploaded
  EXPECT_EQ(out[320], 0xFF000000u);  // not uploaded yet
  upload(480, 0, 480, 2);
  gpu_depth24_stage_scanout(&info, out.data(), 640, 1);
  EXPECT_EQ(out[638], 0xFFFFFFFFu);
  EXPECT_EQ(out[639], 0xFF000000u);  // the trailing margin only
  EXPECT_EQ(gpu_depth24_rgb_limit(0, 700), 640);
}

TEST_F(Display24, HeightChangeHoldsThreePresentsOnlyIn24Bit) {
  for (int depth24 = 0; depth24 < 2; depth24++) {
    gpu_init();
    gp1(0x08000000 | (depth24 ? 0x11u : 0x01u));
    gp1(0x07000000 | 16 | 256u << 10);
    gp1(0x07000000 | 16 | 200u << 10);  // a new height
    int skipped = 0;
    for (int i = 0; i < 6; i++) {
      gpu_vblank_tick();
      skipped += gpu_depth24_present_hold_tick();
    }
    EXPECT_EQ(skipped, depth24 ? 3 : 0) << depth24;
  }
}

TEST_F(Display24, UploadsDuringHoldDoNotAdvanceTheSpan) {
  gp1(0x08000000 | 0x11);
  gp1(0x07000000 | 16 | 256u << 10);
  gp1(0x07000000 | 16 | 255u << 10);  // hold
  upload(0, 0, 300, 1);
  EXPECT_EQ(s_gpu.s_d24_upload_x1, 0);
  for (int i = 0; i < 3; i++) gpu_vblank_tick();
  upload(0, 0, 300, 1);
  EXPECT_EQ(s_gpu.s_d24_upload_x1, 300);
  upload(0, 0, 255, 1);  // narrower than 256 columns: not tracked
  upload(900, 0, 200, 1);
  EXPECT_EQ(s_gpu.s_d24_upload_x1, 300);
  upload(900, 0, 256, 1);
  EXPECT_EQ(s_gpu.s_d24_upload_x1, 1024);
  gp1(0x08000000 | 0x01);  // depth change restarts the span
  EXPECT_EQ(s_gpu.s_d24_upload_x1, 0);
}

TEST_F(Display24, RowAtColumn1023IsBlack) {
  set_px(1023, 0, 0x7FFF);
  GpuDisplayInfo info{};
  info.x = 1023;
  info.is24 = 1;
  std::vector<uint32_t> row(8, 1);
  gpu_depth24_present_row(&info, 0, row.data(), 8);
  for (uint32_t p : row) EXPECT_EQ(p, 0xFF000000u);
}

TEST_F(Display24, PixelReaders) {
  // 24-bit: bytes 0..5 of row 0 are R G B R G B.
  set_px(0, 0, 0x2211);
  set_px(1, 0, 0x4433);
  set_px(2, 0, 0x6655);
  GpuDisplayInfo info{};
  info.is24 = 1;
  EXPECT_EQ(gpu_display_pixel_argb(&info, 0, 0), 0xFF112233u);
  EXPECT_EQ(gpu_display_pixel_argb(&info, 1, 0), 0xFF445566u);
  info.x = 1022;
  EXPECT_EQ(gpu_display_pixel_argb(&info, 1, 0), 0xFF000000u);  // runs past the row
  info = GpuDisplayInfo{};
  set_px(5, 5, 0x7FFF);
  uint8_t r, g, b;
  gpu_display_pixel_rgb(&info, 5, 5, &r, &g, &b);
  EXPECT_EQ(r, 248);
  EXPECT_EQ(g, 248);
  EXPECT_EQ(b, 248);
}

TEST_F(Display24, ScreenKindsAndTables) {
  gpu_set_screen_kind(7);  // kind 0, no table: plain conversion
  GpuDisplayInfo info{};
  set_px(0, 0, 0x001F);
  EXPECT_EQ(gpu_display_pixel_argb(&info, 0, 0), 0xFFF80000u);
  gpu_set_screen_kind(SCREEN_KIND_CRT);
  const uint32_t crt = gpu_display_pixel_argb(&info, 0, 0);
  EXPECT_NE(crt, 0xFFF80000u);
  gpu_set_screen_kind(SCREEN_KIND_CRT);  // same kind: the same table
  EXPECT_EQ(gpu_display_pixel_argb(&info, 0, 0), crt);
  gpu_set_screen_kind(0);

  uint8_t r_ = 0, g_ = 0, b_ = 0;
  ColorLut *pass = color_lut_create(nullptr);
  ASSERT_NE(pass, nullptr);
  EXPECT_EQ(color_lut_is_passthrough(pass), 1);
  color_lut_map555(pass, 0x7FFF, &r_, &g_, &b_);
  EXPECT_EQ(r_, 255);
  EXPECT_EQ(b_, 255);
  color_lut_map555(pass, 1, &r_, &g_, &b_);
  EXPECT_EQ(r_, 8);
  EXPECT_EQ(g_, 0);
  color_lut_destroy(pass);
  EXPECT_EQ(color_lut_is_passthrough(nullptr), 0);

  int kind = 9;
  EXPECT_FALSE(screen_kind_from_name("CRT", &kind));
  EXPECT_EQ(kind, 9);
  EXPECT_TRUE(screen_kind_from_name("trinitron", &kind));
  EXPECT_EQ(kind, 3);
}
}  // namespace
