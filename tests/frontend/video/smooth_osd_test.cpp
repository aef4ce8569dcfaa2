// Sixty-frame smoothing and the on-screen display's images.
#include <gtest/gtest.h>

#include <vector>

#include "frontend/audio/host_volume.h"
#include "frontend/video/osd/host_osd.h"
#include "frontend/video/present/smooth60.h"

namespace {

using Picture = std::vector<uint32_t>;
Picture flat(size_t n, uint32_t c) { return Picture(n, c); }
// Halving each channel before adding keeps the sum within a byte, and the 0x7F masks drop the bit
// that the shift moves in from the neighbouring channel. The low bits are lost, so 0x10 and 0x11
// give 8 + 8 = 0x10. Alpha is forced opaque.
uint32_t mix(uint32_t a, uint32_t b) { return (((a >> 1) & 0x7F7F7Fu) + ((b >> 1) & 0x7F7F7Fu)) | 0xFF000000u; }

// Runs a sequence of pictures through the smoothing; returns what is shown.
std::vector<Picture> present_all(const std::vector<Picture> &in, uint32_t w, uint32_t h) {
  // One state serves the whole sequence, so each picture is judged against those before it. The
  // loop copies each picture because the smoothing writes its result in place.
  Smooth60State st;
  std::vector<Picture> out;
  for (Picture p : in) {
    smooth_60_present_with(st, true, p.data(), w, h, true);
    out.push_back(p);
  }
  return out;
}

// Step 18 takes about 4,267 samples from 76,800 pixels. The 3,600-pixel picture gets step 1, so no
// pixel of it is skipped.
TEST(Smooth60, SampleStep) {
  EXPECT_EQ(smooth_60_step(320 * 240), 18u);
  EXPECT_EQ(smooth_60_step(60 * 60), 1u);
}

TEST(Smooth60, BlendsOnlyAChangeAfterARepeat) {
  const size_t n = 64 * 64;
  const Picture A = flat(n, 0xFF202020u), B = flat(n, 0xFF404040u), C = flat(n, 0xFF606060u);
  auto shown = present_all({A, A, B, B, C}, 64, 64);
  EXPECT_EQ(shown[0], A);
  EXPECT_EQ(shown[1], A);
  EXPECT_EQ(shown[2], flat(n, mix(0xFF202020u, 0xFF404040u)));
  // The second B must count as a repeat although the first was shown blended, so the comparison
  // has to be with the picture as it came in, not as it was shown.
  EXPECT_EQ(shown[3], B);
  EXPECT_EQ(shown[4], flat(n, mix(0xFF404040u, 0xFF606060u)));
  shown = present_all({A, B, C}, 64, 64);  // no repeats: nothing blended
  EXPECT_EQ(shown[1], B);
  EXPECT_EQ(shown[2], C);
}

TEST(Smooth60, OnePixelDifferenceIsAChange) {
  const size_t n = 320 * 240;
  Picture A = flat(n, 0xFF101010u), A2 = A;
  A2[1] = 0xFF111111u;  // not a sampled position: same fingerprint
  // If the fingerprints differed, the test would no longer show that equal fingerprints alone do
  // not make a repeat.
  ASSERT_EQ(smooth_60_hash(A.data(), n), smooth_60_hash(A2.data(), n));
  auto shown = present_all({A, A, A2}, 320, 240);
  EXPECT_EQ(shown[2][0], 0xFF101010u);
  // The blend gives 0x101010 here, while a picture kept as a repeat would show its own 0x111111.
  EXPECT_EQ(shown[2][1], mix(0xFF101010u, 0xFF111111u));  // blended as a change, not kept as a repeat
}

TEST(Smooth60, SceneCuts) {
  const size_t n = 32 * 32;
  const Picture A = flat(n, 0xFF000000u);
  // Every channel of every sample changes: 3 x 134 = 402 > 360 mean: a cut.
  const Picture cut = flat(n, 0xFF868686u);
  // The two A pictures make a blend due, so an unchanged third picture shows that the cut test
  // held it back.
  EXPECT_EQ(present_all({A, A, cut}, 32, 32)[2], cut);
  // 3 x 110 = 330: above 320 per sample but a mean below 360: blended.
  const Picture soft = flat(n, 0xFF6E6E6Eu);
  EXPECT_EQ(present_all({A, A, soft}, 32, 32)[2], flat(n, mix(0xFF000000u, 0xFF6E6E6Eu)));
}

TEST(Smooth60, SwitchOffForgets) {
  Smooth60State st;
  Picture A = flat(16, 0xFF000000u), B = flat(16, 0xFF808080u);
  smooth_60_present_with(st, true, A.data(), 4, 4, true);
  smooth_60_present_with(st, true, A.data(), 4, 4, true);
  // This call must drop the remembered A pictures. Were they kept, the next B would be a change
  // after a repeat and come out as 0x404040.
  smooth_60_present_with(st, false, B.data(), 4, 4, true);
  EXPECT_FALSE(st.valid);
  smooth_60_present_with(st, true, B.data(), 4, 4, true);
  EXPECT_EQ(B[0], 0xFF808080u);  // starts again unblended
}

uint32_t s_now = 1000;
uint32_t fake_now() { return s_now; }

// Time stands still in these tests unless a test moves s_now, so expiry can be checked to the
// millisecond.
class Osd : public ::testing::Test {
 protected:
  void SetUp() override {
    s_now = 1000;
    host_osd_set_clock(fake_now);
    host_osd_reset();
  }
  void TearDown() override { host_osd_set_clock(nullptr); }
  static void image_size(int *w, int *h) {
    const uint32_t *px = nullptr;
    // The size becomes 0 x 0 when there is no image, so callers can compare it without a separate
    // check.
    if (!host_osd_image(&px, w, h)) *w = *h = 0;
  }
};

// Width is 16 pixels per character of the longest drawn line plus 8, and height is 16 per line
// plus 8: three lines give 56. The empty diagnostic line takes no row, so "diag" alone is 24 high.
TEST_F(Osd, TextImageSizes) {
  struct Case {
    const char *toast, *status, *l1, *l2;
    int w, h;
  };
  const std::string s70(70, 'x'), s63(63, 'y');
  const Case kCases[] = {
      {"Fullscreen", nullptr, nullptr, nullptr, 16 * 10 + 8, 24},
      {s70.c_str(), nullptr, nullptr, nullptr, 16 * 63 + 8, 24},  // cut to 63
      {s63.c_str(), nullptr, nullptr, nullptr, 1016, 24},
      {"toast", "status", "one", "two", 16 * 5 + 8, 56},          // the toast hides the status
      {nullptr, "status", "a\nb", "c", 16 * 6 + 8, 56},           // four lines: three drawn
      {nullptr, nullptr, "", "diag", 16 * 4 + 8, 24},
  };
  for (const Case &c : kCases) {
    host_osd_reset();
    if (c.toast) host_osd_push(c.toast, 1000);
    if (c.status) host_osd_set_status(c.status);
    if (c.l1 || c.l2) host_osd_set_diagnostics(c.l1, c.l2);
    int w, h;
    image_size(&w, &h);
    EXPECT_EQ(w, c.w) << (c.toast ? c.toast : "") << (c.status ? c.status : "");
    EXPECT_EQ(h, c.h) << (c.toast ? c.toast : "") << (c.status ? c.status : "");
  }
  host_osd_reset();
  int w, h;
  image_size(&w, &h);
  EXPECT_EQ(w, 0);  // nothing shown
}

TEST_F(Osd, GlyphPixels) {
  host_osd_push("!", 1000);
  const uint32_t *px = nullptr;
  int w = 0, h = 0;
  ASSERT_TRUE(host_osd_image(&px, &w, &h));
  // '!' row 0 is 0x18: bits 3 and 4, so x = 4 + 2k for k = 3, 4 is lit.
  EXPECT_EQ(px[4 * w + 4 + 6], 0xFFFFFFFFu);
  // Bit 4 covers offsets 8 and 9, and glyph row 0 covers image rows 4 and 5, so this pixel checks
  // the doubling in both directions.
  EXPECT_EQ(px[5 * w + 4 + 9], 0xFFFFFFFFu);
  EXPECT_EQ(px[4 * w + 4 + 4], 0xFF202020u);
  EXPECT_EQ(px[0], 0xFF202020u);
}

TEST_F(Osd, ToastExpiresWithOneClearingPresent) {
  host_osd_push("Saved", 500);
  EXPECT_TRUE(host_osd_needs_present());
  s_now += 499;
  EXPECT_TRUE(host_osd_needs_present());
  // The clock reaches 1500, exactly the push time plus 500, and the toast has expired. A present
  // is still due to take it off the screen, until host_osd_present_done is called.
  s_now += 1;
  EXPECT_TRUE(host_osd_needs_present());  // the clearing present
  EXPECT_FALSE(host_osd_present_done());
  EXPECT_FALSE(host_osd_needs_present());
}

TEST_F(Osd, ExpirySurvivesTheClockWrap) {
  s_now = 0xFFFFFF00u;
  host_osd_push("wrap", 1000);  // expires past the wrap
  // 0xFFFFFF00 + 1000 wraps to 0x2E8. At 0x100, 512 ms have passed and 488 remain; at 0x2E8 itself
  // the toast is gone.
  s_now = 0x100;
  EXPECT_TRUE(host_osd_needs_present());
  const uint32_t *px;
  int w, h;
  EXPECT_TRUE(host_osd_image(&px, &w, &h));
  s_now = 0x2E8;
  EXPECT_FALSE(host_osd_image(&px, &w, &h));
}

TEST_F(Osd, VolumeBar) {
  struct Case {
    int pct;
    int filled_rows;
  };
  const Case kCases[] = {{0, 0}, {1, 2}, {50, 116}, {100, 232}};
  for (const Case &c : kCases) {
    host_osd_show_volume(c.pct, 2000);
    const uint32_t *px = nullptr;
    int w = 0, h = 0;
    ASSERT_TRUE(host_osd_volume_image(&px, &w, &h));
    ASSERT_EQ(w, 32);
    ASSERT_EQ(h, 240);
    int rows = 0;
    // Rows 4 to 235 are the 232 rows that can fill. One percent is 2.32 rows, cut to 2.
    for (int y = 4; y <= 235; ++y) rows += px[y * 32 + 10] == 0xFFFFFFFFu;
    EXPECT_EQ(rows, c.filled_rows) << c.pct;
    EXPECT_EQ(px[0], 0xFFE0E0E0u);
    EXPECT_EQ(px[235 * 32 + 28], 0xFFE0E0E0u);
  }
  host_volume_set(3);
  EXPECT_EQ(host_volume_adjust(-5), 0);
  // The result 5 shows that the volume was stored as 0 after the clamp; from an unclamped -2 it
  // would be 3.
  EXPECT_EQ(host_volume_adjust(+5), 5);
  host_volume_set(250);
  EXPECT_EQ(host_volume_get(), 100);
  s_now += 2000;
  const uint32_t *px;
  int w, h;
  EXPECT_FALSE(host_osd_volume_image(&px, &w, &h));
}

TEST_F(Osd, Layout) {
  struct Case {
    int h, c, m;
  };
  // The table fits a scale of height / 480 held between 1 and 8, with a margin of 8 times the
  // scale. 240 gives 0, raised to 1, and 4320 gives 9, lowered to 8.
  const Case kCases[] = {{240, 1, 8}, {480, 1, 8}, {960, 2, 16}, {4319, 8, 64}, {4320, 8, 64}, {8640, 8, 64}};
  for (const Case &c : kCases) {
    int sc, m;
    host_osd_layout(c.h, &sc, &m);
    EXPECT_EQ(sc, c.c) << c.h;
    EXPECT_EQ(m, c.m) << c.h;
  }
}

}  // namespace
