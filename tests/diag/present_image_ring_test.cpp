/*
 * Pushes small made-up frames into a process-wide ring of thumbnails and reads them back as RGB,
 * by frame number or by push sequence. The ring keeps its contents, its frozen state and an
 * environment switch between calls, so the fixture resets it before and after each test. A
 * successful read hands over a heap image that the caller frees.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "diag/switches.h"
#include "diag/telemetry/present_image_ring.h"

namespace {

class PresentImageRing : public testing::Test {
 protected:
  void SetUp() override { fresh(nullptr); }
  void TearDown() override { fresh(nullptr); }
  void fresh(const char *value) {
    if (value)
      setenv("PSX_PRESENT_IMAGE_RING", value, 1);
    else
      unsetenv("PSX_PRESENT_IMAGE_RING");
    // The switch's value is cached, so the cache is dropped after the variable changes; the ring
    // could otherwise go on with the earlier setting.
    psx_switch_cache_reset();
    present_image_ring_reset_for_tests();
  }
  // 120 rows of one RGBA colour.
  static std::vector<uint8_t> rows(int width, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> px(size_t(width) * 4 * PRESENT_IMAGE_RING_HEIGHT);
    for (size_t i = 0; i < px.size(); i += 4) {
      px[i] = r;
      px[i + 1] = g;
      px[i + 2] = b;
      px[i + 3] = 255;
    }
    return px;
  }
};

TEST_F(PresentImageRing, ThumbnailWidthKeepsTheAspectWithinOneTo720) {
  struct Case {
    int w, h, thumb;
  };
  // The width is 120 x w / h, cut to a whole number and held within 1 to 720: 1280x720 gives
  // 213.3, so 213, while 100000x1 is capped at 720 and 1x100000 is raised from 0 to 1. A side of
  // zero or less gives 0.
  for (const Case &c : {Case{1280, 720, 213}, Case{640, 480, 160}, Case{0, 720, 0}, Case{720, 0, 0},
                        Case{100000, 1, 720}, Case{1, 100000, 1}, Case{-4, 3, 0}})
    EXPECT_EQ(present_image_ring_thumb_w(c.w, c.h), c.thumb) << c.w << "x" << c.h;
}

TEST_F(PresentImageRing, APushedFrameComesBackAsRgbByFrameOrSequence) {
  EXPECT_EQ(present_image_ring_accepting(), 1);
  // These values have zeros in the bits that 5-6-5 loses, so they come back exactly.
  const auto px = rows(4, 0xF8, 0xFC, 0x08);
  present_image_ring_push(41, px.data(), 4, 16, 0);
  uint8_t *image = nullptr;
  int w = 0, h = 0;
  ASSERT_EQ(present_image_ring_get_rgb(41, &image, &w, &h), 1);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 120);
  EXPECT_EQ(image[0], 0xF8);  // low bits of each channel are dropped by 5-6-5
  EXPECT_EQ(image[1], 0xFC);
  EXPECT_EQ(image[2], 0x08);
  std::free(image);
  uint32_t frame = 0;
  ASSERT_EQ(present_image_ring_get_sequence_rgb(1, &image, &w, &h, &frame), 1);
  EXPECT_EQ(frame, 41u);
  std::free(image);
  EXPECT_EQ(present_image_ring_get_rgb(42, &image, &w, &h), 0);
  EXPECT_EQ(present_image_ring_get_rgb(41, nullptr, &w, &h), 0);
}

TEST_F(PresentImageRing, AFlippedPushTakesTheRowsBottomUp) {
  std::vector<uint8_t> px(size_t(1) * 4 * 120);
  px[0] = 0xFF;  // only source row 0 is red
  present_image_ring_push(7, px.data(), 1, 4, 1);
  uint8_t *image = nullptr;
  int w = 0, h = 0;
  ASSERT_EQ(present_image_ring_get_rgb(7, &image, &w, &h), 1);
  EXPECT_EQ(image[0], 0) << "row 0 of the thumbnail is source row 119";
  // At one pixel of 3 bytes per row, row 119 starts at byte 357.
  EXPECT_EQ(image[119 * 3], 0xF8);
  std::free(image);
}

TEST_F(PresentImageRing, AnArgbFrameIsAveragedBoxByBox) {
  // 4 x 240: the left half white, the right half black; each thumbnail
  // pixel averages a 2 x 2 box.
  const int w = 4, h = 240;
  std::vector<uint32_t> argb(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) argb[size_t(y) * w + x] = x < 2 ? 0xFFFFFFFFu : 0xFF000000u;
  argb[0] = 0xFF000000u;  // one black pixel in the first box
  // The last argument is the row pitch in pixels, 4 here, where present_image_ring_push takes it
  // in bytes.
  present_image_ring_push_argb(9, argb.data(), w, h, w);
  uint8_t *image = nullptr;
  int tw = 0, th = 0;
  ASSERT_EQ(present_image_ring_get_rgb(9, &image, &tw, &th), 1);
  ASSERT_EQ(tw, 2);
  // (3 x 255 + 0) / 4 is 191, and five bits of red keep 184 of it.
  EXPECT_EQ(image[0], (191 >> 3) << 3) << "three white and one black: 191";
  EXPECT_EQ(image[3], 0) << "the right half stays black";
  EXPECT_EQ(image[6 * 10], 0xF8) << "a white box further down";
  std::free(image);
}

TEST_F(PresentImageRing, BadWidthsAreIgnoredAndThe601stPushOverwritesTheOldest) {
  const auto px = rows(721, 1, 2, 3);
  present_image_ring_push(1, px.data(), 721, 721 * 4, 0);
  present_image_ring_push(1, px.data(), 0, 0, 0);
  present_image_ring_push(1, nullptr, 4, 16, 0);
  // The 9s show that the span call writes zeros for an empty ring.
  uint32_t first = 9, last = 9, count = 9;
  present_image_ring_span(&first, &last, &count);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(last, 0u);

  for (uint32_t f = 1000; f < 1601; ++f) present_image_ring_push(f, px.data(), 1, 4, 0);
  present_image_ring_span(&first, &last, &count);
  EXPECT_EQ(count, 600u);
  EXPECT_EQ(first, 1001u) << "frame 1000 was overwritten";
  EXPECT_EQ(last, 1600u);
  uint32_t sfirst = 0, slast = 0;
  present_image_ring_sequence_span(&sfirst, &slast);
  // The refused pushes took no sequence number: the 601 accepted ones got 1 to 601, and the first
  // is gone.
  EXPECT_EQ(sfirst, 2u);
  EXPECT_EQ(slast, 601u);
}

TEST_F(PresentImageRing, FrozenOrSwitchedOffItTakesNothing) {
  const auto px = rows(2, 9, 9, 9);
  EXPECT_EQ(present_image_ring_set_frozen(1), 1);
  EXPECT_EQ(present_image_ring_accepting(), 0);
  present_image_ring_push(5, px.data(), 2, 8, 0);
  EXPECT_EQ(present_image_ring_set_frozen(0), 0);
  uint32_t count = 9;
  present_image_ring_span(nullptr, nullptr, &count);
  EXPECT_EQ(count, 0u);

  // The ring is thawed by now, so the switch alone causes this refusal.
  fresh("0");
  EXPECT_EQ(present_image_ring_accepting(), 0);
  present_image_ring_push(5, px.data(), 2, 8, 0);
  uint8_t *image = nullptr;
  int w = 0, h = 0;
  EXPECT_EQ(present_image_ring_get_rgb(5, &image, &w, &h), 0);
}

}  // namespace
