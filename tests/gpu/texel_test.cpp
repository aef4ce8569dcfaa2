// Texel sampling: CLUT depths, wraps, the texture window, the bilinear
// fetch and the texture-coordinate limits.
#include <vector>

#include "gpu/sw/sw_raster.h"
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
    gpu_texel_triangle_limits(c.xs, c.ys, c.us, c.vs, c.perspective, out, nullptr, nullptr);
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
// Fills the 8-bit texture page at x base 64 with one CLUT index everywhere.
void uniform_index_texture(int index) {
  for (int v = 0; v < 256; v++)
    for (int x = 64; x < 192; x++) gpu_get_vram()[v * 1024 + x] = (uint16_t)(index | index << 8);
}

// Paints rows 200 to 299 of columns 300 to 555, where the triangles below lie.
void background(uint16_t colour) {
  for (int y = 200; y < 300; y++)
    for (int x = 300; x < 556; x++) gpu_get_vram()[y * 1024 + x] = colour;
}

TEST_F(Texel, LargeClutTrianglesWriteThePixelPipelinesColours) {
  // A large triangle takes each CLUT colour through the pixel pipeline once
  // per draw; every index must still give what the pipeline gives a texel:
  // nothing for 0x0000, the modulated colour with the texel's bit 15, and
  // the mask bit when it is set.
  struct Case {
    const char *what;
    uint16_t texel;
    int mod, raw, mask_set;
    uint16_t expected;  // 0xFFFF: the pixel keeps its background
  };
  const Case kCases[] = {
      {"transparent", 0x0000, 128, 0, 0, 0xFFFF},
      {"halved", 0x7FFF, 64, 0, 0, 0x3DEF},
      {"raised and clamped", 0x4103, 255, 0, 0, 0x7DE5},
      {"raw keeps bit 15", 0x8421, 64, 1, 0, 0x8421},
      {"black with bit 15 is drawn", 0x8000, 128, 0, 0, 0x8000},
      {"modulated to black is drawn", 0x0001, 8, 0, 0, 0x0000},
      {"mask bit set", 0x0421, 128, 0, 1, 0x8421},
  };
  open_draw_area();
  sw_set_draw_area(0, 0, 1023, 511);
  uniform_index_texture(7);
  for (const Case &c : kCases) {
    background(0x1234);
    set_px(7, 400, c.texel);  // CLUT at (0, 400)
    sw_set_color_modulation(c.mod, c.mod, c.mod, c.raw);
    sw_set_mask_bits(c.mask_set, 0);
    sw_draw_textured_triangle(300, 200, 0, 0, 500, 200, 200, 0, 300, 300, 0, 100, 0, 400, kPage8);
    const uint16_t want = c.expected == 0xFFFF ? 0x1234 : c.expected;
    for (int k = 0; k < 3; k++) EXPECT_EQ(px(310 + 20 * k, 210 + 10 * k), want) << c.what;
    EXPECT_EQ(px(550, 210), 0x1234) << c.what;  // outside the triangle
  }
  sw_set_mask_bits(0, 0);
}

TEST_F(Texel, ADrawOverItsOwnClutReadsTheColoursItWrote) {
  // The CLUT row lies inside the triangle: once the walk has drawn over
  // entry 5, later pixels read the colour drawn there, halved again.
  open_draw_area();
  sw_set_draw_area(0, 0, 1023, 511);
  uniform_index_texture(5);
  background(0x7FFF);  // the CLUT at (300, 250) included
  sw_set_color_modulation(64, 64, 64, 0);
  sw_draw_textured_triangle(300, 200, 0, 0, 500, 200, 200, 0, 300, 300, 0, 100, 300, 250, kPage8);
  EXPECT_EQ(px(320, 240), 0x3DEF);  // above the CLUT row: 31 halved
  EXPECT_EQ(px(305, 250), 0x3DEF);  // the entry itself
  EXPECT_EQ(px(320, 260), 0x1CE7);  // below it: 15 halved
}

TEST_F(Texel, ARowDrawnOverItsOwnTexelsOrClutReadsWhatItsEarlierPixelsWrote) {
  // A rectangle on the CLUT's row, one column to its right: each pixel takes
  // the entry that the pixel before it has just overwritten, so the first
  // entry spreads along the row. The same with 15-bit texels one column to
  // the left of the rectangle.
  sw_set_draw_area(0, 0, 1023, 511);
  sw_set_color_modulation(128, 128, 128, 1);
  set_px(64, 0, 0x3210);  // 4-bit indices 0, 1, 2, 3
  const uint16_t entries[4] = {0x0011, 0x0022, 0x0033, 0x0044};
  for (int i = 0; i < 4; i++) set_px(10 + i, 400, entries[i]);
  sw_draw_textured_rect(11, 400, 4, 1, 0, 0, 10, 400, kPage4);
  for (int x = 11; x < 15; x++) EXPECT_EQ(px(x, 400), 0x0011) << x;
  for (int i = 0; i < 4; i++) set_px(64 + i, 1, entries[i]);
  sw_draw_textured_triangle(65, 1, 0, 1, 69, 1, 4, 1, 65, 2, 0, 2, 0, 0, kPage15);
  for (int x = 65; x < 69; x++) EXPECT_EQ(px(x, 1), 0x0011) << x;
}
}  // namespace
