// Texel sampling: CLUT depths, wraps, the texture window, the bilinear
// fetch and the texture-coordinate limits.
#include <vector>

#include "gpu/sw_raster.h"
#include "tests/gpu/gpu_fixture.h"

namespace {
using Texel = GpuTest;

constexpr uint16_t kPage4 = 1;             // 4-bit, x base 64
constexpr uint16_t kPage8 = 1 | 1 << 7;    // 8-bit, x base 64
constexpr uint16_t kPage15 = 1 | 2 << 7;   // 15-bit, x base 64

TEST_F(Texel, ClutDepths) {
  set_px(64, 0, 0xABCD);
  for (int i = 0; i < 256; i++) set_px(i, 300, (uint16_t)(0x1000 + i));  // CLUT at (0, 300)
  struct Case { uint16_t page; int u; uint16_t texel; };
  const Case kCases[] = {
      {kPage8, 0, 0x10CD}, {kPage8, 1, 0x10AB},                                            // bytes
      {kPage4, 0, 0x100D}, {kPage4, 1, 0x100C}, {kPage4, 2, 0x100B}, {kPage4, 3, 0x100A},  // nibbles
      {kPage15, 0, 0xABCD}};
  for (const Case &c : kCases) EXPECT_EQ(texel_fetch(c.u, 0, c.page, 0, 300), c.texel) << c.page << " " << c.u;
}

TEST_F(Texel, ClutAndPageWraps) {
  set_px(64, 0, 0x000F);    // 4-bit index 15
  set_px(7, 300, 0x4321);   // column (1016 + 15) & 1023 = 7
  EXPECT_EQ(texel_fetch(0, 0, kPage4, 1016, 300), 0x4321);
  set_px(64, 0, 0x1111);
  set_px(64, 255, 0x2222);
  // Row = (v + y base) & 511: v 255 of the lower page is row 511.
  set_px(64, 511, 0x3333);
  EXPECT_EQ(texel_fetch(0, 255, kPage15 | 16, 0, 0), 0x3333);
  // Page x 15 with 15-bit texels runs past column 1023 and wraps.
  set_px(5, 0, 0x5555);
  EXPECT_EQ(texel_fetch(69, 0, 15 | 2 << 7, 0, 0), 0x5555);
}

TEST_F(Texel, WindowMasksAndOffsets) {
  for (int u = 0; u < 32; u++) set_px(64 + u, 0, (uint16_t)(u + 1));
  gp0({0xE2000000 | 0x1F});  // mask x 0x1F, offset 0: u & 7
  for (int u : {0, 7, 8, 13, 255}) EXPECT_EQ(texel_fetch(u, 0, kPage15, 0, 0), (u & 7) + 1) << u;
  gp0({0xE2000000 | 0x03 | 0x02u << 10});  // mask x 3 (24 texels), offset 2: bits 3-4 from the offset
  EXPECT_EQ(texel_fetch(1, 0, kPage15, 0, 0), 17 + 1);
  gp0({0xE2000000});
}

TEST_F(Texel, BilinearFetch) {
  set_px(64, 0, 0x7FFF);
  set_px(65, 0, 0x0001);
  set_px(66, 0, 0x0000);  // transparent
  set_px(64, 1, 0x7FFF);
  set_px(65, 1, 0x0001);
  // A texel centre returns the texel unchanged.
  EXPECT_EQ(texel_fetch_bilinear(0.5f, 0.5f, kPage15, 0, 0), 0x7FFF);
  // Between 0 and 1 horizontally: half and half.
  EXPECT_EQ(texel_fetch_bilinear(1.0f, 0.5f, kPage15, 0, 0) & 31, (31 + 1) / 2);
  // A transparent base is transparent; a transparent neighbour is ignored.
  EXPECT_EQ(texel_fetch_bilinear(2.5f, 0.5f, kPage15, 0, 0), 0);
  EXPECT_EQ(texel_fetch_bilinear(1.9f, 0.5f, kPage15, 0, 0), 0x0001);
}

TEST_F(Texel, UvLimitsOfScreenAlignedHalf) {
  struct Case { int xs[3], ys[3], us[3], vs[3]; int perspective; int lim[4]; };
  const Case kCases[] = {
      // u grows with x only (Nuy = 0, Nux > 0) and the area is positive: umax - 1.
      {{0, 0, 32}, {0, 32, 0}, {0, 0, 32}, {0, 32, 0}, 0, {0, 0, 31, 31}},
      {{0, 0, 32}, {0, 32, 0}, {0, 0, 32}, {0, 32, 0}, 1, {0, 0, 32, 32}},
      // Mirrored: u falls with x, umin + 1.
      {{0, 0, 32}, {0, 32, 0}, {32, 32, 0}, {0, 32, 0}, 0, {1, 0, 32, 31}},
      // Spanning two pages: the whole page.
      {{0, 0, 32}, {0, 32, 0}, {250, 250, 260}, {0, 10, 0}, 0, {0, 0, 255, 9}},
  };
  for (const Case &c : kCases) {
    int out[4];
    sw_uv_limits_rule(c.xs, c.ys, c.us, c.vs, c.perspective, out);
    EXPECT_EQ(std::vector<int>(out, out + 4), std::vector<int>(c.lim, c.lim + 4));
  }
}

TEST_F(Texel, TexturedTriangleWrapsCoordinates) {
  open_draw_area();
  for (int u = 0; u < 256; u++) set_px(64 + u, 0, (uint16_t)(u == 0 ? 0x7FFF : 0x0421));
  sw_set_draw_area(0, 0, 1023, 511);
  sw_set_color_modulation(128, 128, 128, 1);
  // v runs 0 to 0 and u from 250 to 262: 256..261 wrap to 0..5.
  sw_draw_textured_triangle(0, 100, 250, 0, 12, 100, 262, 0, 0, 101, 250, 0, 0, 0, kPage15);
  EXPECT_EQ(px(6, 100), 0x7FFF);
  EXPECT_EQ(px(5, 100), 0x0421);
}
}  // namespace
