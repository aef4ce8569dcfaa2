// tests/launcher/frame_filters_test.cpp — the frame blend and the flash
// guard on small frames the tests fill: the byte average, capture and
// holding, the guard's mean sampling, a cut eased over two frames, flash
// patterns that keep it engaged, and the refusals.
#include <gtest/gtest.h>

#include <vector>

#include "launcher/filters/frame_filters.h"

namespace {

struct Frame {
  int w, h, stride_px;
  std::vector<uint32_t> px;
  Frame(int width, int height, uint32_t fill, int pad = 0)
      : w(width), h(height), stride_px(width + pad), px(size_t(width + pad) * height, fill) {}
  uint32_t *data() { return px.data(); }
  int stride() const { return stride_px * 4; }
  uint32_t at(int x, int y) const { return px[size_t(y) * stride_px + x]; }
};

TEST(FrameBlend, AveragesEachByteWithThePreviousFrame) {
  struct Case {
    uint32_t first, second, out;
  };
  const Case kCases[] = {
      {0x00000000u, 0xFFFFFFFFu, 0x7F7F7F7Fu},
      {0x01010101u, 0x02020202u, 0x01010101u},
      {0xFF00FF00u, 0x00FF00FFu, 0x7F7F7F7Fu},
      {0x80402010u, 0x80402010u, 0x80402010u},
  };
  for (const Case &c : kCases) {
    VelderFrameBlend *b = velder_frame_blend_create();
    Frame f1(3, 2, c.first, 1), f2(3, 2, c.second, 1);
    f1.px[3] = 0x12345678u;  // the padding between rows stays as it is
    EXPECT_EQ(velder_frame_blend_apply(b, f1.data(), 3, 2, f1.stride()), 0) << "the first frame is captured";
    EXPECT_EQ(f1.at(0, 0), c.first);
    EXPECT_EQ(velder_frame_blend_apply(b, f2.data(), 3, 2, f2.stride()), 1);
    EXPECT_EQ(f2.at(2, 1), c.out) << std::hex << c.first << " " << c.second;
    EXPECT_EQ(f2.px[3], c.second);
    // The held frame is now the unblended second one.
    Frame f3(3, 2, c.second);
    EXPECT_EQ(velder_frame_blend_apply(b, f3.data(), 3, 2, f3.stride()), 1);
    EXPECT_EQ(f3.at(0, 0), c.second);
    velder_frame_blend_destroy(b);
  }
}

TEST(FrameBlend, HoldingLeavesTheHeldFrameAlone) {
  VelderFrameBlend *b = velder_frame_blend_create();
  Frame held(4, 4, 0x00000000u);
  Frame in(4, 4, 0xFEFEFEFEu);
  EXPECT_EQ(velder_frame_blend_apply_holding(b, in.data(), 4, 4, in.stride()), 0) << "nothing held yet";
  EXPECT_EQ(in.at(0, 0), 0xFEFEFEFEu);
  EXPECT_EQ(velder_frame_blend_apply(b, held.data(), 4, 4, held.stride()), 0);
  for (int i = 0; i < 2; ++i) {
    Frame again(4, 4, 0xFEFEFEFEu);
    EXPECT_EQ(velder_frame_blend_apply_holding(b, again.data(), 4, 4, again.stride()), 1);
    EXPECT_EQ(again.at(3, 3), 0x7F7F7F7Fu) << "the same output each time: pass " << i;
  }
  Frame other(5, 4, 0xFEFEFEFEu);
  EXPECT_EQ(velder_frame_blend_apply_holding(b, other.data(), 5, 4, other.stride()), 0) << "a new size";
  EXPECT_EQ(velder_frame_blend_apply_holding(b, other.data(), 5, 4, other.stride()), 0)
      << "unprimed until a plain apply captures";
  velder_frame_blend_reset(b);
  EXPECT_EQ(velder_frame_blend_apply(b, other.data(), 5, 4, other.stride()), 0) << "reset: captured again";
  velder_frame_blend_destroy(b);
}

TEST(FrameFilters, RefusalsChangeNothing) {
  VelderFrameBlend *b = velder_frame_blend_create();
  VelderFlashGuard *g = velder_flash_guard_create();
  Frame f(4, 4, 0xFF102030u);
  struct Case {
    const char *what;
    uint32_t *px;
    int w, h, stride;
  };
  const Case kCases[] = {
      {"null pixels", nullptr, 4, 4, 16},
      {"no width", f.data(), 0, 4, 16},
      {"no height", f.data(), 4, -1, 16},
      {"stride below 4 x width", f.data(), 4, 4, 15},
  };
  for (const Case &c : kCases) {
    EXPECT_EQ(velder_frame_blend_apply(b, c.px, c.w, c.h, c.stride), 0) << c.what;
    EXPECT_EQ(velder_frame_blend_apply_holding(b, c.px, c.w, c.h, c.stride), 0) << c.what;
    EXPECT_EQ(velder_flash_guard_apply(g, c.px, c.w, c.h, c.stride), 0) << c.what;
  }
  VelderFlashGuardStats st;
  velder_flash_guard_get_stats(g, &st);
  EXPECT_EQ(st.frames, 0u);
  EXPECT_EQ(velder_frame_blend_apply(nullptr, f.data(), 4, 4, 16), 0);
  EXPECT_EQ(velder_flash_guard_apply(nullptr, f.data(), 4, 4, 16), 0);
  st.frames = 7;
  velder_flash_guard_get_stats(nullptr, &st);
  EXPECT_EQ(st.frames, 0u) << "a null guard's statistics are zero";
  velder_flash_guard_get_stats(g, nullptr);
  velder_frame_blend_destroy(b);
  velder_flash_guard_destroy(g);
}

TEST(FlashGuard, LimitIsClampedAndZeroTurnsItOff) {
  VelderFlashGuard *g = velder_flash_guard_create();
  EXPECT_EQ(velder_flash_guard_get_limit(g), 12);
  const struct {
    int in, out;
  } kLimits[] = {{300, 255}, {-5, 0}, {40, 40}};
  for (const auto &l : kLimits) {
    velder_flash_guard_set_limit(g, l.in);
    EXPECT_EQ(velder_flash_guard_get_limit(g), l.out);
  }
  EXPECT_EQ(velder_flash_guard_get_limit(nullptr), 0);
  velder_flash_guard_set_limit(g, 0);
  Frame f(2, 2, 0);
  EXPECT_EQ(velder_flash_guard_apply(g, f.data(), 2, 2, f.stride()), 0);
  VelderFlashGuardStats st;
  velder_flash_guard_get_stats(g, &st);
  EXPECT_EQ(st.frames, 0u) << "limit 0 counts no frame";
  velder_flash_guard_destroy(g);
}

// The mean samples every fourth pixel of every second row: a step placed
// only on unsampled pixels is not seen.
TEST(FlashGuard, TheMeanSamplesEveryFourthPixelOfEverySecondRow) {
  struct Case {
    const char *what;
    int w, h;
    int x, y;  // the one pixel made white in the second frame
    bool seen;
  };
  const Case kCases[] = {
      {"a sampled pixel", 8, 4, 4, 2, true},
      {"an odd row", 8, 4, 4, 1, false},
      {"a column between samples", 8, 4, 3, 0, false},
      {"a one-pixel-wide frame samples every second row", 1, 4, 0, 2, true},
      {"a one-row frame samples row 0", 5, 1, 4, 0, true},
  };
  for (const Case &c : kCases) {
    VelderFlashGuard *g = velder_flash_guard_create();
    velder_flash_guard_set_limit(g, 1);
    Frame a(c.w, c.h, 0), b(c.w, c.h, 0);
    b.px[size_t(c.y) * c.w + c.x] = 0x00FFFFFFu;
    velder_flash_guard_apply(g, a.data(), c.w, c.h, a.stride());
    velder_flash_guard_apply(g, b.data(), c.w, c.h, b.stride());
    VelderFlashGuardStats st;
    velder_flash_guard_get_stats(g, &st);
    EXPECT_EQ(st.max_step > 0, c.seen) << c.what << " (max step " << st.max_step << ")";
    velder_flash_guard_destroy(g);
  }
}

// A cut from black to white: limited on the first and second frames after
// it, shown unchanged on the third.
TEST(FlashGuard, ACutIsEasedOverTwoFrames) {
  VelderFlashGuard *g = velder_flash_guard_create();
  Frame black(8, 8, 0xFF000000u);
  EXPECT_EQ(velder_flash_guard_apply(g, black.data(), 8, 8, black.stride()), 0) << "first frame captured";
  struct Step {
    int limited;
    uint32_t pixel;
  };
  // Limit 12 of a 255 step: gain 12 x 256 / 255 = 12, so 255 x 12 >> 8 = 11
  // per frame; then the step from the shown mean 11 is 244 (gain 12 again:
  // 11 + 244 x 12 >> 8 = 22); the third frame passes.
  const Step kSteps[] = {{1, 0xFF0B0B0Bu}, {1, 0xFF161616u}, {0, 0xFFFFFFFFu}, {0, 0xFFFFFFFFu}};
  for (const Step &s : kSteps) {
    Frame white(8, 8, 0xFFFFFFFFu);
    EXPECT_EQ(velder_flash_guard_apply(g, white.data(), 8, 8, white.stride()), s.limited);
    EXPECT_EQ(white.at(5, 7), s.pixel) << "byte 3 is taken from the input";
  }
  VelderFlashGuardStats st;
  velder_flash_guard_get_stats(g, &st);
  EXPECT_EQ(st.frames, 5u);
  EXPECT_EQ(st.limited_frames, 2u);
  EXPECT_EQ(st.flashes, 0u);
  EXPECT_EQ(st.max_step, 255u);
  EXPECT_EQ(st.active, 0u);
  velder_flash_guard_destroy(g);
}

// Alternating black and white frames: the first reversal counts one flash
// and holds the guard engaged for 44 frames; further reversals renew the
// hold without counting more flashes. Every white frame is limited to the
// first step of the ease (the black ones differ from what is shown by less
// than the limit).
TEST(FlashGuard, AlternatingFlashesKeepTheGuardEngaged) {
  VelderFlashGuard *g = velder_flash_guard_create();
  VelderFlashGuardStats st;
  for (int i = 0; i < 20; ++i) {
    const bool white = (i & 1) != 0;
    Frame f(4, 4, white ? 0xFFFFFFFFu : 0xFF000000u);
    EXPECT_EQ(velder_flash_guard_apply(g, f.data(), 4, 4, f.stride()), white ? 1 : 0) << "frame " << i;
    EXPECT_EQ(f.at(1, 1), white ? 0xFF0B0B0Bu : 0xFF000000u) << "frame " << i;
    velder_flash_guard_get_stats(g, &st);
    EXPECT_EQ(st.flashes, i >= 2 ? 1u : 0u) << "frame " << i;
    EXPECT_EQ(st.active, i >= 2 ? 1u : 0u) << "frame " << i;
  }
  EXPECT_EQ(st.limited_frames, 10u);
  // A last reversal to grey renews the hold; 43 steady frames count it down
  // to 1, the 44th ends it.
  for (int i = 0; i < 44; ++i) {
    Frame f(4, 4, 0xFF808080u);
    velder_flash_guard_apply(g, f.data(), 4, 4, f.stride());
  }
  velder_flash_guard_get_stats(g, &st);
  EXPECT_EQ(st.active, 1u);
  Frame last(4, 4, 0xFF808080u);
  velder_flash_guard_apply(g, last.data(), 4, 4, last.stride());
  velder_flash_guard_get_stats(g, &st);
  EXPECT_EQ(st.active, 0u);
  EXPECT_EQ(st.flashes, 1u);

  velder_flash_guard_reset(g);
  Frame after(4, 4, 0xFFFFFFFFu);
  EXPECT_EQ(velder_flash_guard_apply(g, after.data(), 4, 4, after.stride()), 0) << "reset: captured again";
  velder_flash_guard_get_stats(g, &st);
  EXPECT_EQ(st.flashes, 1u) << "statistics survive a reset";
  velder_flash_guard_destroy(g);
}

}  // namespace
