// The software rasteriser's widescreen surfaces: one per display buffer,
// the mapping of primitives onto the current one, clears, scan-out and the
// feedback rectangle.
#include <cstdint>
#include <vector>

#include "gpu/sw/sw_raster.h"
#include "tests/gpu/gpu_fixture.h"

namespace {

// Draws through the ordinary renderer calls with a wide target set, then reads a surface back and
// counts the pixels of one colour. With 426 columns and a margin of 53 the 320-pixel picture sits
// in the middle (53 + 320 + 53), so VRAM column x lands in surface column x - base + 53. Width,
// margin, target and view are renderer state that outlives a call, so SetUp configures them before
// each test and TearDown resets the view and the width afterwards.
class SwWide : public GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    sw_renderer_init(gpu_get_vram());
    sw_set_draw_area(0, 0, 1023, 511);
    sw_wide_configure(426, 53);
  }
  void TearDown() override {
    sw_wide_set_view(0, 0, 0, 0);
    sw_wide_configure(0, 0);
    GpuTest::TearDown();
  }
  // The surface of base as 15-bit pixels (one row of 426 per line).
  static std::vector<uint32_t> dump(int base) {
    std::vector<uint32_t> out(426 * 512);
    int w = 0, h = 0;
    EXPECT_EQ(sw_wide_dump_full(out.data(), (int)out.size(), &w, &h, base), 426 * 512);
    EXPECT_EQ(w, 426);
    EXPECT_EQ(h, 512);
    return out;
  }
  // The rectangle must lie inside the 426 x 512 surface, because the index is not checked.
  static int count(const std::vector<uint32_t> &pixels, int x0, int y0, int w, int h, uint32_t v) {
    int n = 0;
    for (int y = y0; y < y0 + h; y++)
      for (int x = x0; x < x0 + w; x++) n += pixels[(size_t)y * 426 + x] == v;
    return n;
  }
};

constexpr uint32_t kRed = 0xFFFF0000u;  // 0x001F scanned out

TEST_F(SwWide, FourSurfacesAtMostAndNothingEvicted) {
  for (int base : {0, 320, 640, 960}) {
    sw_wide_set_target(base);
    EXPECT_NE(sw_wide_current_surface(), nullptr) << base;
  }
  // All four surfaces are taken, so a fifth base gets none instead of replacing one.
  sw_wide_set_target(160);
  EXPECT_EQ(sw_wide_current_surface(), nullptr);
  sw_draw_flat_rect(160, 0, 10, 10, 0x1F);
  EXPECT_EQ(px(165, 5), 0x1Fu) << "VRAM still drawn";
  // Counting whole surfaces also catches a draw sent to the wrong one: on the surface of base 0
  // the rectangle would start at column 160 + 53 = 213.
  for (int base : {0, 320, 640, 960}) EXPECT_EQ(count(dump(base), 0, 0, 426, 512, kRed), 0) << base;
  sw_wide_set_target(320);
  EXPECT_NE(sw_wide_current_surface(), nullptr) << "an existing surface is found again";
}

TEST_F(SwWide, PrimitivesMapIntoTheMiddle) {
  sw_wide_set_target(320);  // the second display buffer
  sw_draw_flat_rect(330, 20, 4, 2, 0x1F);
  sw_draw_line(320, 40, 323, 40, 0x1F);
  sw_draw_flat_triangle(300, 60, 310, 60, 300, 70, 0x1F);
  const std::vector<uint32_t> s = dump(320);
  EXPECT_EQ(count(s, 63, 20, 4, 2, kRed), 8) << "x 330 lies 10 right of the picture's left edge";
  EXPECT_EQ(count(s, 53, 40, 4, 1, kRed), 4);
  // The triangle fills only part of this 10 x 10 square, so the test asks for some red and not an
  // exact count. Its left edge maps to 300 - 320 + 53 = 33.
  EXPECT_GT(count(s, 33, 60, 10, 10, kRed), 0) << "left of the base lands in the left margin";
  EXPECT_EQ(px(300, 60), 0x1Fu);
}

TEST_F(SwWide, SameWidthKeepsTheSurfaces) {
  sw_wide_set_target(0);
  sw_draw_flat_rect(0, 0, 4, 4, 0x1F);
  // Only the margin changes here. Pixels already drawn stay at column 53 and are not moved to 40.
  sw_wide_configure(426, 40);
  EXPECT_EQ(count(dump(0), 53, 0, 4, 4, kRed), 16);
  sw_wide_configure(500, 40);
  std::vector<uint32_t> out(500 * 512);
  EXPECT_EQ(sw_wide_dump_full(out.data(), (int)out.size(), nullptr, nullptr, 0), 0) << "a new width drops them";
  EXPECT_EQ(sw_wide_current_surface(), nullptr);
}

// A rectangle over the whole 4:3 view covers the whole surface; one that
// starts a pixel right of the base is drawn where it maps.
TEST_F(SwWide, FullWidthFlatRectangles) {
  sw_wide_set_target(320);
  // Columns 310 to 649 contain the whole view, 320 to 639. Mapped plainly they would give only 340
  // pixels, from 43 to 382, and leave both edges of the surface bare.
  sw_draw_flat_rect(310, 0, 340, 1, 0x1F);
  // Column 320 is not covered, so this one is not stretched: 321 maps to 54 and the width stays
  // 320.
  sw_draw_flat_rect(321, 2, 320, 1, 0x1F);
  const std::vector<uint32_t> s = dump(320);
  EXPECT_EQ(count(s, 0, 0, 426, 1, kRed), 426);
  EXPECT_EQ(count(s, 0, 2, 426, 1, kRed), 320);
  EXPECT_EQ(count(s, 54, 2, 320, 1, kRed), 320);
}

TEST_F(SwWide, ClearsAndMargins) {
  // No target is set first, yet the dump expects a surface: a clear names its base and needs no
  // current target.
  sw_wide_clear(0, 10, 2, 0x1F);
  EXPECT_EQ(count(dump(0), 0, 10, 426, 2, kRed), 852);
  sw_wide_clear_margins(0, 20, 1, 0x1F, 1);
  // The last argument is a bit mask: 1 is the left margin, 2 the right one (from 426 - 53 = 373)
  // and 3 both, 106 pixels.
  sw_wide_clear_margins(0, 21, 1, 0x1F, 2);
  sw_wide_clear_margins(0, 22, 1, 0x1F, 3);
  const std::vector<uint32_t> s = dump(0);
  EXPECT_EQ(count(s, 0, 20, 53, 1, kRed), 53);
  EXPECT_EQ(count(s, 0, 20, 426, 1, kRed), 53);
  EXPECT_EQ(count(s, 373, 21, 53, 1, kRed), 53);
  EXPECT_EQ(count(s, 0, 22, 426, 1, kRed), 106);
  sw_wide_configure(426, 0);
  sw_wide_clear_margins(0, 30, 1, 0x1F, 3);
  // 213 is half of 426, so two such margins would wipe the entire row. The width stays 426
  // throughout, which keeps the surface for the dump below.
  sw_wide_configure(426, 213);
  sw_wide_clear_margins(0, 31, 1, 0x1F, 3);
  const std::vector<uint32_t> t = dump(0);
  EXPECT_EQ(count(t, 0, 30, 426, 2, kRed), 0) << "no margin, or margins meeting in the middle";
}

TEST_F(SwWide, ScanOutAndDump) {
  sw_wide_clear(0, 0, 1, 0x1F);
  std::vector<uint32_t> rows(426 * 3, 0);
  // The pitch is in bytes. Three rows from -1 are rows -1, 0 and 1: the first is clamped to 0, and
  // row 1 was never cleared to red, so it comes out opaque black.
  EXPECT_EQ(sw_render_wide_display(rows.data(), 426 * 4, 0, -1, 3), 426 * 3);
  EXPECT_EQ(rows[0], kRed) << "a row above the surface repeats the top row";
  EXPECT_EQ(rows[426], kRed);
  EXPECT_EQ(rows[852], 0xFF000000u);
  EXPECT_EQ(sw_render_wide_display(rows.data(), 426 * 4, 640, 0, 1), 0) << "no surface for that base";
  EXPECT_EQ(sw_render_wide_display(rows.data(), 426 * 4, 0, 0, 0), 0);
  std::vector<uint32_t> out(426 * 512, 7);
  // One pixel too few refuses the whole dump, and the 7s show that no partial copy was made.
  EXPECT_EQ(sw_wide_dump_full(out.data(), 426 * 512 - 1, nullptr, nullptr, 0), 0);
  EXPECT_EQ(out[0], 7u) << "nothing written";
}

TEST_F(SwWide, FeedbackCopiesAnotherSurface) {
  sw_wide_set_target(0);
  sw_draw_flat_rect(0, 0, 8, 8, 0x3E0);  // green on the surface of base 0
  sw_wide_set_target(320);
  sw_wide_feedback_rect(0, 0, 0, 330, 0, 8, 8, 128, 128, 128, 1, -1);
  EXPECT_EQ(count(dump(320), 63, 0, 8, 8, 0xFF00FF00u), 64);
  // The green square at 330 is a valid source, so a copy would show up at 340 - 320 + 53 = 73.
  sw_wide_feedback_rect(320, 330, 0, 340, 0, 8, 8, 128, 128, 128, 1, -1);
  EXPECT_EQ(count(dump(320), 73, 0, 8, 8, 0xFF00FF00u), 0) << "the current surface onto itself";
}

TEST_F(SwWide, ViewPadsClipAndShiftMoves) {
  sw_wide_set_target(0);
  sw_wide_set_view(1, 10, 60, 0);
  sw_draw_flat_rect(-53, 0, 426, 1, 0x1F);  // a full-width rectangle, clipped by the pad
  sw_wide_set_view(0, 0, 0, 0);
  const std::vector<uint32_t> s = dump(0);
  EXPECT_EQ(count(s, 0, 0, 60, 1, kRed), 0) << "left pad";
  EXPECT_EQ(count(s, 60, 0, 366, 1, kRed), 366);
}

// At internal resolution 2 the surfaces are twice as wide and high, made
// again after the scale changed.
TEST_F(SwWide, SurfacesFollowTheInternalResolution) {
  sw_wide_set_target(0);
  sw_renderer_set_scale(2);
  EXPECT_EQ(sw_wide_current_surface(), nullptr) << "a new scale frees the surfaces";
  // The target has to be set again after a scale change, since that is what makes the new surface.
  sw_wide_set_target(0);
  ASSERT_NE(sw_wide_current_surface(), nullptr);
  sw_draw_flat_rect(0, 0, 4, 4, 0x1F);
  std::vector<uint32_t> out(852 * 1024);
  int w = 0, h = 0;
  ASSERT_EQ(sw_wide_dump_full(out.data(), (int)out.size(), &w, &h, 0), 852 * 1024);
  EXPECT_EQ(w, 852);
  EXPECT_EQ(h, 1024);
  int red = 0;
  for (uint32_t p : out) red += p == kRed;
  EXPECT_EQ(red, 64) << "8 x 8 at 2x";
  EXPECT_EQ(out[106], kRed) << "the margin doubled too";
  sw_renderer_set_scale(1);
}

}  // namespace
