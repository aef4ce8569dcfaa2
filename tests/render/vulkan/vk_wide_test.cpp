// Widescreen surfaces on lavapipe with the validation layer on: a surface
// per base, made once and reused, kept or freed as the width and margin
// change; drawing mirrored into the target shifted by the margin; clears of
// the whole surface or of its margins; and the read-back the widescreen
// engine takes, bounded to the surface's rows.
#include <gtest/gtest.h>

#include <vector>

#include "render/vulkan/vk_internal.h"
#include "tests/render/vulkan/vk_display_fixture.h"

namespace vk_wide_test {
using namespace qv::vk;

using VkWide = VkDisplay;

// Drives the widescreen entries of VK_BACKEND on a started renderer and checks both its state and
// the pixels it returns. Each test calls start, then wide_configure with a width and margin; after
// that, wide_set_target or wide_clear makes the surface for a base, drawing or clearing fills it,
// and read_surface or render_wide_display fetches it. A VRAM column x lands on surface column x -
// base + margin. The width of 426 leaves 320 columns between two margins of 53. Expected colours
// come from argb, which turns a 16-bit VRAM word into the read-back format.
constexpr int kWide = 426, kMargin = 53;
// Surface pixels that nothing has drawn read as opaque black, which differs from the zeros
// read_surface puts in its buffer.
constexpr uint32_t kClearBlack = 0xFF000000u;

// The surface of base as the widescreen engine reads it (scale 1).
std::vector<uint32_t> read_surface(int base, int y = 0, int h = 512) {
  std::vector<uint32_t> px(size_t(kWide) * 512, 0);
  const int n = VK_BACKEND.render_wide_display(px.data(), kWide * 4, base, y, h);
  // The call returns the number of pixels written, so an empty vector means there was no surface
  // or no row to read. The buffer has room for scale 1 alone.
  px.resize(size_t(n));
  return px;
}
// Red sits in the low five bits of the word and moves to bits 19 to 23; each channel is shifted up
// by three with its low bits left zero. 0x03E0 gives 0xFF00F800. Bit 15, the mask bit, is dropped.
uint32_t argb(uint16_t c) {
  return 0xFF000000u | uint32_t(c & 31) << 19 | uint32_t((c >> 5) & 31) << 11 | uint32_t((c >> 10) & 31) << 3;
}

TEST_F(VkWide, EachBaseGetsOneSurfaceAndKeepsIt) {
  std::string out;
  ASSERT_EQ(start(1, &out), 1) << out;
  VK_BACKEND.wide_configure(kWide, kMargin);
  struct Step {
    int base, slot;
  };
  // Slots are handed out in order of first use, and going back to a base finds its old slot. Base
  // 200 comes when the four slots are taken and gets -1; no earlier surface is evicted, as the
  // return to 320 shows.
  const Step kSteps[] = {{0, 0}, {320, 1}, {640, 2}, {0, 0}, {640, 2}, {100, 3}, {200, -1}, {320, 1}};
  VkImage first[kVkWideSurfaces] = {};
  for (const Step &s : kSteps) {
    VK_BACKEND.wide_set_target(s.base);
    EXPECT_EQ(g_vk_renderer.wide.cur, s.slot) << "base " << s.base;
    // The base is recorded even when it got no surface.
    EXPECT_EQ(g_vk_renderer.wide.cur_base, s.base);
    if (s.slot < 0) continue;
    if (!first[s.slot]) first[s.slot] = g_vk_renderer.o.wide[s.slot].img;
    EXPECT_EQ(g_vk_renderer.o.wide[s.slot].img, first[s.slot]) << "base " << s.base << " reuses its surface";
  }
  // A fifth base has no surface: nothing mirrored, nothing read or presented.
  VK_BACKEND.wide_set_target(200);
  VK_BACKEND.draw_flat_triangle(0, 0, 50, 0, 0, 50, 0x001F);
  EXPECT_TRUE(read_surface(200).empty());
  EXPECT_EQ(vk_renderer_present_wide(200, 0, 240, 0), 0);
  VK_BACKEND.wide_disable_target();
  EXPECT_EQ(g_vk_renderer.wide.cur, -1);
}

TEST_F(VkWide, TheWidthFreesTheSurfacesAndTheMarginAloneKeepsThem) {
  std::string out;
  ASSERT_EQ(start(1, &out), 1) << out;
  VK_BACKEND.wide_configure(kWide, kMargin);
  VK_BACKEND.wide_set_target(0);
  const VkImage made = g_vk_renderer.o.wide[0].img;
  ASSERT_NE(made, VK_NULL_HANDLE);
  struct Case {
    const char *what;
    int width, margin;
    bool kept, flushed;
  };
  const Case kCases[] = {
      {"the same width and margin again", kWide, kMargin, true, false},
      {"the margin alone", kWide, 40, true, true},
      {"another width", 400, 40, false, true},
  };
  // The cases build on one another: each starts from the width and margin the one before left, so
  // the last changes the width alone, with the margin already at 40.
  for (const Case &c : kCases) {
    VK_BACKEND.draw_flat_triangle(0, 0, 10, 0, 0, 10, 0x001F);  // pending in the batch
    ASSERT_GT(g_vk_renderer.batch.vcount, 0);
    VK_BACKEND.wide_configure(c.width, c.margin);
    // Repeating the same values must leave the pending vertices in the batch; a new margin or
    // width empties it.
    EXPECT_EQ(g_vk_renderer.batch.vcount == 0, c.flushed) << c.what;
    EXPECT_EQ(g_vk_renderer.o.wide[0].img == made, c.kept) << c.what;
    EXPECT_EQ(g_vk_renderer.wide.w, c.width) << c.what;
    EXPECT_EQ(g_vk_renderer.wide.offset, c.margin) << c.what;
  }
  // Width 0 turns widescreen off, and the margin of 10 passed with it is not kept.
  VK_BACKEND.wide_configure(0, 10);
  EXPECT_EQ(g_vk_renderer.wide.w, 0);
  EXPECT_EQ(g_vk_renderer.wide.offset, 0) << "widescreen off";
  EXPECT_EQ(g_vk_renderer.wide.cur, -1);
  for (const VkWideSurface &s : g_vk_renderer.o.wide) EXPECT_EQ(s.img, VK_NULL_HANDLE);
}

TEST_F(VkWide, DrawingIsMirroredShiftedByTheMargin) {
  std::string out;
  ASSERT_EQ(start(1, &out), 1) << out;
  VK_BACKEND.wide_configure(kWide, kMargin);
  VK_BACKEND.wide_set_target(320);  // content starts at VRAM x 320
  VK_BACKEND.draw_flat_rect(330, 10, 20, 20, 0x03E0);
  VK_BACKEND.draw_gouraud_triangle(300, 50, 0x7C00, 320, 50, 0x7C00, 300, 70, 0x7C00);  // left of the content
  // Set after the first two shapes, so it applies to the next rectangle alone. That one covers
  // VRAM columns 280 to 299, left of the new limit of 320.
  VK_BACKEND.set_draw_area(320, 0, 639, 511);  // the drawing area's x limits do not reach the surface
  VK_BACKEND.draw_flat_rect(280, 100, 20, 5, 0x001F);
  const std::vector<uint32_t> s = read_surface(320);
  ASSERT_EQ(s.size(), size_t(kWide) * 512);
  auto at = [&](int x, int y) { return s[size_t(y) * kWide + size_t(x)]; };
  // VRAM column 330 lands on 330 - 320 + 53 = 63. The rectangle is 20 wide, so 349 (82) is its
  // last column and 350 (83) is still black.
  EXPECT_EQ(at(330 - 320 + kMargin, 10), argb(0x03E0));
  EXPECT_EQ(at(349 - 320 + kMargin, 29), argb(0x03E0));
  EXPECT_EQ(at(350 - 320 + kMargin, 10), 0xFF000000u) << "past the rectangle";
  EXPECT_EQ(at(kMargin - 19, 52), argb(0x7C00)) << "in the left margin";
  EXPECT_EQ(at(280 - 320 + kMargin + 5, 102), argb(0x001F)) << "outside the drawing area's x";
  EXPECT_EQ(VK_BACKEND.vram_read(285, 102), 0) << "but not in VRAM";
  EXPECT_EQ(VK_BACKEND.vram_read(335, 15), 0x03E0);
}

TEST_F(VkWide, PaddedColumnsAreNeverDrawn) {
  std::string out;
  ASSERT_EQ(start(2, &out), 1) << out;
  VK_BACKEND.wide_configure(kWide, kMargin);
  VK_BACKEND.wide_set_view(1, 0, 10, 0);
  VK_BACKEND.wide_set_target(0);
  VK_BACKEND.draw_flat_triangle(-100, 0, 600, 0, -100, 600, 0x7FFF);  // the whole surface
  std::vector<uint32_t> px(size_t(kWide) * 2 * 1024, 0);
  // Row and height are given in native rows, while the stride and the returned count are in scaled
  // pixels: 100 rows at scale 2 are 200 rows of 852 pixels.
  ASSERT_EQ(VK_BACKEND.render_wide_display(px.data(), kWide * 2 * 4, 0, 0, 100), kWide * 2 * 200);
  for (int y = 0; y < 200; y += 7) {
    // The 10 passed to wide_set_view is in native columns, so 20 scaled columns stay black and
    // drawing begins at column 20.
    for (int x = 0; x < 20; ++x) ASSERT_EQ(px[size_t(y) * kWide * 2 + x], 0xFF000000u) << x << "," << y;
    ASSERT_EQ(px[size_t(y) * kWide * 2 + 20], argb(0x7FFF)) << y;
  }
}

TEST_F(VkWide, ClearsCoverTheSurfaceOrOnlyItsMargins) {
  struct Case {
    const char *what;
    int margin, sides;
    bool left, middle, right;  // which parts take the second colour
    uint32_t wclr;
  };
  // In sides, 1 is the left margin and 2 the right. Clearing both counts once in wclr, and a call
  // with no side still counts; with a margin of 0 the call is not counted.
  const Case kCases[] = {
      {"both margins in one clear", kMargin, 3, true, false, true, 2},
      {"the left margin", kMargin, 1, true, false, false, 2},
      {"the right margin", kMargin, 2, false, false, true, 2},
      {"no side", kMargin, 0, false, false, false, 2},
      {"no margin: nothing", 0, 3, false, false, false, 1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::string out;
    ASSERT_EQ(start(1, &out), 1) << out;
    VK_BACKEND.wide_configure(kWide, c.margin);
    // Reset after start, so that the counter holds this case's clears and nothing from starting
    // up.
    g_vk_renderer.perf_cur = PerfFrame{};
    VK_BACKEND.wide_clear(0, 0, 240, 0x001F);
    // Rows 10 to 29: the second value is a height, not an end row. Rows 9 and 30 are checked below
    // as the neighbours.
    VK_BACKEND.wide_clear_margins(0, 10, 20, 0x7C00, c.sides);
    EXPECT_EQ(g_vk_renderer.perf_cur.wclr, c.wclr);
    const std::vector<uint32_t> s = read_surface(0);
    ASSERT_FALSE(s.empty());
    auto at = [&](int x, int y) { return s[size_t(y) * kWide + size_t(x)]; };
    const uint32_t first = argb(0x001F), second = argb(0x7C00);
    const int m = c.margin;
    EXPECT_EQ(at(0, 15), c.left ? second : first);
    // With a margin of 0 the index falls one pixel before row 29, on the last pixel of row 28,
    // which also has the first colour.
    EXPECT_EQ(at(m - 1, 29), c.left ? second : first);
    EXPECT_EQ(at(m, 15), first) << "content";
    EXPECT_EQ(at(kWide / 2, 20), c.middle ? second : first);
    EXPECT_EQ(at(kWide - 1, 10), c.right ? second : first);
    EXPECT_EQ(at(0, 9), first) << "rows above";
    EXPECT_EQ(at(kWide - 1, 30), first) << "rows below";
    EXPECT_EQ(at(0, 240), kClearBlack) << "below the first clear";
    // Each case starts a new renderer, so no colour from the previous one remains.
    vk_renderer_shutdown();
  }
}

// A clear writes the mask bit into the surface's stencil: drawing under mask
// check then leaves the cleared pixels alone.
TEST_F(VkWide, AClearCarriesTheMaskBit) {
  std::string out;
  ASSERT_EQ(start(1, &out), 1) << out;
  VK_BACKEND.wide_configure(kWide, kMargin);
  // Both clears use the same colour and differ in bit 15 alone, over rows 0 to 99 and 100 to 199.
  VK_BACKEND.wide_clear(0, 0, 100, 0x801F);
  VK_BACKEND.wide_clear(0, 100, 100, 0x001F);
  VK_BACKEND.wide_set_target(0);
  // The second argument turns the mask check on; the first, 0, keeps drawing from setting the bit
  // itself.
  VK_BACKEND.set_mask_bits(0, 1);
  VK_BACKEND.draw_flat_triangle(-53, 0, 1000, 0, -53, 1000, 0x03E0);
  const std::vector<uint32_t> s = read_surface(0);
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(s[size_t(50) * kWide + 10], argb(0x001F)) << "masked by the clear";
  EXPECT_EQ(s[size_t(150) * kWide + 10], argb(0x03E0)) << "not masked";
}

// Rows past the surface are not read, and a row never runs past the
// caller's stride.
TEST_F(VkWide, TheReadBackStaysInsideTheSurfaceAndTheCallersRows) {
  struct Case {
    const char *what;
    int y, h, stride_px, rows, cols;
  };
  // A read past the bottom is shortened: 512 - 500 leaves 12 rows. A negative start moves to row 0
  // but keeps its height, so -10 with 30 rows still returns 30.
  const Case kCases[] = {{"inside", 0, 240, kWide, 240, kWide},
                         {"past the bottom", 500, 40, kWide, 12, kWide},
                         {"above the top", -10, 30, kWide, 30, kWide},
                         {"below the surface", 512, 10, kWide, 0, kWide},
                         {"no rows", 10, 0, kWide, 0, kWide},
                         {"rows narrower than the surface", 0, 100, 400, 100, 400},
                         {"no room in a row", 0, 100, 0, 0, 0}};
  std::string out;
  ASSERT_EQ(start(1, &out), 1) << out;
  VK_BACKEND.wide_configure(kWide, kMargin);
  // The clear makes the surface for base 0 by itself, with no target set.
  VK_BACKEND.wide_clear(0, 0, 512, 0x7FFF);
  EXPECT_TRUE(read_surface(320).empty()) << "no surface is made by a read";
  for (const Case &c : kCases) {
    std::vector<uint32_t> px(size_t(kWide) * 600, 0x12345678u);
    EXPECT_EQ(VK_BACKEND.render_wide_display(px.data(), c.stride_px * 4, 0, c.y, c.h), c.cols * c.rows) << c.what;
    if (c.rows > 0) {
      EXPECT_EQ(px[size_t(c.rows - 1) * size_t(c.stride_px) + size_t(c.cols) - 1], argb(0x7FFF)) << c.what;
    }
    // The buffer was filled with this marker, so any write beyond the last row would show. With no
    // rows, the first pixel is checked.
    EXPECT_EQ(px[size_t(c.rows) * size_t(c.stride_px)], 0x12345678u) << c.what << ": nothing past the rows";
  }
}

}  // namespace
