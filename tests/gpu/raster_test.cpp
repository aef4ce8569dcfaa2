// The software rasteriser: fill rules, the pixel pipeline, rectangles,
// lines, fills, copies, transfers and scan-out, driven through its own
// functions on the GPU's VRAM.
#include <vector>

#include "gpu/sw/sw_raster.h"
#include "tests/gpu/gpu_fixture.h"

namespace {
// Opens the draw area to all 1024x512 pixels, corners inclusive, so that tests which set no area
// of their own are clipped only by the edges of VRAM.
class Raster : public GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    sw_set_draw_area(0, 0, 1023, 511);
  }
};

// Pixels on the top and left edges are drawn, those on the hypotenuse x + y = 4 are not: row 0
// covers x 0-3, row 3 only x 0, row 4 nothing.
TEST_F(Raster, TriangleCoversTopLeftRule) {
  sw_draw_flat_triangle(0, 0, 4, 0, 0, 4, 0x7FFF);
  const char *kRows[5] = {"####.", "###..", "##...", "#....", "....."};
  for (int y = 0; y < 5; y++)
    for (int x = 0; x < 5; x++) EXPECT_EQ(px(x, y) == 0x7FFF, kRows[y][x] == '#') << x << "," << y;
}

TEST_F(Raster, SharedEdgesAreDrawnOnce) {
  // Additive blending over black: a pixel drawn twice would read 2.
  sw_set_semi_transparency(1, 1);
  struct Quad { int x0, y0, x1, y1, x2, y2, x3, y3; };
  // The quads wind in opposite directions, so the shared edge is tested for both vertex orders.
  const Quad kQuads[] = {{0, 0, 37, 3, 5, 29, 41, 33}, {100, 100, 90, 150, 140, 95, 133, 160}};
  for (const Quad &q : kQuads) {
    sw_draw_flat_triangle(q.x0, q.y0, q.x1, q.y1, q.x2, q.y2, 1);
    sw_draw_flat_triangle(q.x2, q.y2, q.x1, q.y1, q.x3, q.y3, 1);
  }
  for (int y = 0; y < 200; y++)
    for (int x = 0; x < 200; x++) ASSERT_LE(px(x, y), 1) << x << "," << y;
  // Without a lower bound a rasteriser that draws nothing would pass; the quads cover roughly 1061
  // and 2407 pixels.
  EXPECT_GT(count_px(0, 0, 200, 200, 1), 1500);
}

TEST_F(Raster, NegativeCoordinatesAreClipped) {
  // Hypotenuse x + y = 10: row 0 covers x 0-9, row 9 only x 0.
  sw_draw_flat_triangle(-10, -10, 20, -10, -10, 20, 0x1F);
  EXPECT_EQ(count_px(0, 0, 1024, 1, 0x1F), 10);
  EXPECT_EQ(count_px(0, 9, 1024, 1, 0x1F), 1);
  EXPECT_EQ(count_px(0, 10, 1024, 502, 0x1F), 0);
  // An x of -10 to -1 taken modulo 1024 would land in columns 1014-1023.
  EXPECT_EQ(count_px(1014, 0, 10, 512, 0x1F), 0);  // nothing wrapped
}

TEST_F(Raster, SemiTransparencyModes) {
  // B = (20, 10, 4), F = (12, 30, 31).
  const uint16_t b = 20 | 10 << 5 | 4 << 10, f = 12 | 30 << 5 | 31 << 10;
  struct Case { int mode; int r, g, bl; };
  // Worked per mode: 0 averages, (4 + 31) / 2 = 17; 1 adds and stops at 31; 2 subtracts, 20 - 12 =
  // 8, and stops at 0; 3 adds a quarter of F, 10 + 30 / 4 = 17.
  const Case kCases[] = {{0, 16, 20, 17}, {1, 31, 31, 31}, {2, 8, 0, 0}, {3, 23, 17, 11}};
  for (const Case &c : kCases) {
    // The blend reads the destination, so B has to be put back before each mode.
    set_px(0, 0, b);
    sw_set_semi_transparency(1, c.mode);
    sw_draw_flat_rect(0, 0, 1, 1, f);
    EXPECT_EQ(px(0, 0), c.r | c.g << 5 | c.bl << 10) << c.mode;
  }
}

TEST_F(Raster, MaskBitsInEveryTarget) {
  sw_renderer_set_scale(2);
  set_px(1, 1, 0x8000);
  sw_fill_rect(0, 0, 16, 16, 0);  // also clears the internal-resolution buffer
  // Marks the pixel in native VRAM only. The enlarged block keeps the fill's 0, so with mask
  // checking on the two targets must decide differently.
  set_px(1, 1, 0x8005);
  sw_set_mask_bits(0, 1);
  sw_draw_flat_rect(0, 0, 4, 4, 0x1F);
  EXPECT_EQ(px(1, 1), 0x8005);
  EXPECT_EQ(px(2, 1), 0x1F);
  // The internal-resolution block of (1, 1) was written before the mask was
  // set in native VRAM; the check reads each target's own pixels.
  std::vector<uint32_t> hi(8 * 8);
  sw_render_display_hires(hi.data(), 8 * 4, 0, 0, 4, 4);
  // At scale 2 native (1, 1) starts at (2, 2) in rows of 8 pixels; 0x1F scans out as opaque red.
  EXPECT_EQ(hi[2 * 8 + 2], 0xFFFF0000u);
  sw_set_mask_bits(1, 0);
  sw_draw_flat_triangle(10, 10, 14, 10, 10, 14, 0x1F);
  // With the first argument set, drawing adds bit 15: 0x1F is stored as 0x801F.
  EXPECT_EQ(px(10, 10), 0x801F);
  sw_set_mask_bits(0, 0);
}

TEST_F(Raster, DrawStateClamps) {
  sw_set_draw_area(-5, -5, 2000, 900);
  int x1, y1, x2, y2;
  sw_get_draw_area(&x1, &y1, &x2, &y2);
  EXPECT_EQ((std::vector<int>{x1, y1, x2, y2}), (std::vector<int>{0, 0, 1023, 511}));
  sw_renderer_set_scale(9);
  EXPECT_EQ(sw_renderer_scale(), 4);
  sw_renderer_set_scale(0);
  EXPECT_EQ(sw_renderer_scale(), 1);
}

TEST_F(Raster, FaithfulModeHoldsBackEnhancements) {
  sw_set_faithful_authority(1);
  sw_set_texture_filter(1);
  // The request is held back, not dropped: the getter gives 0 under faithful authority and 1 once
  // it is released, with no second call to set it.
  EXPECT_EQ(sw_texture_filter(), 0);
  sw_set_precise_triangle(1, 0, 0, 0, 0, 0, 0);
  sw_set_faithful_authority(0);
  EXPECT_EQ(sw_texture_filter(), 1);
  sw_set_texture_filter(0);
}

TEST_F(Raster, FillWrapsAndIgnoresDrawAreaAndMask) {
  sw_set_draw_area(100, 100, 200, 200);
  sw_set_mask_bits(1, 1);
  set_px(1021, 511, 0x8000);
  // Covers columns 1020-1023 and 0-3, rows 510, 511, 0 and 1, all outside the draw area. Mask
  // setting is on too, yet 0x1234 must not become 0x9234.
  sw_fill_rect(1020, 510, 8, 4, 0x1234);
  for (int y : {510, 511, 0, 1})
    for (int x : {1020, 1023, 0, 3}) EXPECT_EQ(px(x, y), 0x1234) << x << "," << y;
  EXPECT_EQ(px(4, 0), 0);
  EXPECT_EQ(px(1020, 2), 0);
  sw_fill_rect(50, 50, 0, 4, 0x1234);
  EXPECT_EQ(px(50, 50), 0);
  sw_set_mask_bits(0, 0);
}

TEST_F(Raster, OverlappingCopyShiftsTheRowAsItWas) {
  for (int x = 0; x < 8; x++) set_px(x, 0, (uint16_t)(x + 1));
  // Source and destination overlap by 7 pixels. Copying pixel by pixel from the left would smear
  // the first value over the row, so a row has to be read whole before it is written.
  sw_copy_rect(0, 0, 1, 0, 8, 1);
  const uint16_t expect[9] = {1, 1, 2, 3, 4, 5, 6, 7, 8};
  for (int x = 0; x < 9; x++) EXPECT_EQ(px(x, 0), expect[x]) << x;
  // Between rows a later row reads what an earlier row wrote.
  set_px(0, 10, 7);
  // Row 11 takes the 7 from row 10, row 12 takes it from 11 and row 13 from 12. Reading the whole
  // block first would leave row 13 at 0.
  sw_copy_rect(0, 10, 0, 11, 1, 3);
  EXPECT_EQ(px(0, 13), 7);
}

TEST_F(Raster, CopyRespectsMaskedDestinationInBothBuffers) {
  sw_renderer_set_scale(2);
  set_px(0, 0, 0x1F);
  // Goes through the rasteriser's own write so that the enlarged block receives the colour as
  // well.
  sw_vram_write(5, 0, 0x8001);
  sw_set_mask_bits(0, 1);
  sw_copy_rect(0, 0, 5, 0, 1, 1);
  sw_set_mask_bits(0, 0);
  EXPECT_EQ(px(5, 0), 0x8001);
  std::vector<uint32_t> hi(4);
  sw_render_display_hires(hi.data(), 8, 5, 0, 1, 1);
  EXPECT_EQ(hi[0], 0xFF080000u);  // the block still holds 0x8001's colour
}

TEST_F(Raster, LinesAndShadedLines) {
  // Both ends are drawn; y is rounded to the nearest row, so 1/3 at x 1 stays on row 0 and 2/3 at
  // x 2 moves to row 1.
  sw_draw_line(0, 0, 3, 1, 0x1F);
  const std::vector<std::pair<int, int>> pts = {{0, 0}, {1, 0}, {2, 1}, {3, 1}};
  EXPECT_EQ(count_px(0, 0, 8, 4, 0x1F), 4);
  for (auto [x, y] : pts) EXPECT_EQ(px(x, y), 0x1F) << x << "," << y;
  sw_draw_line(10, 10, 10, 10, 0x1F);
  EXPECT_EQ(count_px(9, 9, 3, 3, 0x1F), 1);
  sw_draw_shaded_line(0, 20, 0, 31, 20, 31);
  // The red ramp of 31 over 31 steps gives one level per pixel, so pixel k holds k.
  for (int k = 0; k <= 31; k++) EXPECT_EQ(px(k, 20), k) << k;
}

TEST_F(Raster, MirroredScaledRectangleSamplesDownward) {
  for (int u = 0; u < 16; u++) set_px(512 + u, 0, (uint16_t)(u + 1));  // 15-bit page at x 512
  const uint16_t page = 8 | 2 << 7;
  sw_set_color_modulation(128, 128, 128, 1);
  // u runs from 10 towards 0 over 10 pixels, so pixel j samples u = 10 - j, and that texel holds u
  // + 1.
  sw_draw_textured_rect_scaled(0, 100, 10, 1, 10, 0, 0, 1, 0, 0, page);
  for (int j = 0; j < 10; j++) EXPECT_EQ(px(j, 100), 10 - j + 1) << j;  // u 10 down to 1
}

TEST_F(Raster, TransferOutWrapsAtRightEdge) {
  for (int i = 0; i < 8; i++) set_px((1020 + i) & 1023, 0, (uint16_t)(i + 1));
  uint16_t out[8];
  sw_vram_transfer_out(1020, 0, 8, 1, out);
  for (int i = 0; i < 8; i++) EXPECT_EQ(out[i], i + 1);
}

TEST_F(Raster, ScanOut) {
  set_px(0, 0, 0x001F);
  set_px(1, 0, 0x8000);
  set_px(1023, 0, 0x7C00);
  uint32_t out[4];
  EXPECT_EQ(sw_render_display(out, 16, 1023, 0, 3, 1), 3);
  // Column 1023 comes first and the row then wraps to columns 0 and 1. The mask bit does not show:
  // 0x8000 scans out as opaque black.
  EXPECT_EQ(out[0], 0xFF0000FFu);
  EXPECT_EQ(out[1], 0xFFFF0000u);
  EXPECT_EQ(out[2], 0xFF000000u);
  uint32_t again[4];
  EXPECT_EQ(sw_render_display_hires(again, 16, 1023, 0, 3, 1), 3);
  EXPECT_EQ(std::vector<uint32_t>(out, out + 3), std::vector<uint32_t>(again, again + 3));
  EXPECT_EQ(psx_texture_filter_from_ui(-1), 0);
  EXPECT_EQ(psx_texture_filter_from_ui(4), 0);
  EXPECT_EQ(psx_texture_filter_from_ui(3), 3);
}

TEST_F(Raster, CollinearTexturedTriangleDrawsNothing) {
  sw_renderer_set_scale(2);
  sw_set_texture_filter(1);
  const int *lim = sw_uv_limits();
  // The pointer leads to the rasteriser's own limits, so they are copied; comparing through it
  // alone would compare them with themselves.
  const std::vector<int> before(lim, lim + 4);
  for (int u = 0; u < 4; u++) set_px(u, 256, 0x7FFF);
  // (0, 0), (5, 5) and (10, 10) enclose no area to derive texture steps from, so the call must
  // neither draw nor touch the limits.
  sw_draw_textured_triangle(0, 0, 0, 0, 5, 5, 10, 0, 10, 10, 20, 0, 0, 0, 16 | 2 << 7);
  EXPECT_EQ(std::vector<int>(lim, lim + 4), before);
  EXPECT_EQ(count_px(0, 0, 16, 16, 0x7FFF), 0);
  sw_set_texture_filter(0);
}
}  // namespace
