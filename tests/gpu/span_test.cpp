// The Gouraud span's fixed-point form against its float form: the same
// colour at every pixel, over seeded random spans and over the spans where
// the float quotient lands just below a whole number.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "gpu/sw/sw_span.h"

namespace {

using qv::sw::gouraud_span_fixed;
using qv::sw::gouraud_span_float;

struct Span {
  int k0, n, span;
  int lc[3], dc[3];
};

std::vector<uint16_t> float_form(const Span &s) {
  std::vector<uint16_t> out(s.n, 0xFFFF);
  gouraud_span_float(s.k0, s.n, s.span, s.lc, s.dc, [&](int i, uint16_t c) { out[i] = c; });
  return out;
}

std::vector<uint16_t> fixed_form(const Span &s) {
  std::vector<uint16_t> out(s.n, 0xFFFF);
  int covered = 0;
  gouraud_span_fixed(s.k0, s.n, s.span, s.lc, s.dc, [&](int i, int count, uint16_t c) {
    EXPECT_EQ(i, covered) << "runs in order, without gaps";
    EXPECT_GT(count, 0);
    for (int j = i; j < i + count; j++) out[j] = c;
    covered = i + count;
  });
  EXPECT_EQ(covered, s.n);
  return out;
}

void expect_same(const Span &s, const char *what) {
  ASSERT_TRUE(qv::sw::span_fixed_exact(s.span, s.dc)) << what;
  const auto f = float_form(s), x = fixed_form(s);
  for (int i = 0; i < s.n; i++) {
    ASSERT_EQ(x[i], f[i]) << what << ": pixel " << s.k0 + i << " of a span " << s.span << " wide, channels "
                          << s.lc[0] << "+" << s.dc[0] << " " << s.lc[1] << "+" << s.dc[1] << " " << s.lc[2] << "+"
                          << s.dc[2];
  }
}

// Channel start and change with both ends in 0..31, as an edge gives them.
void random_channels(std::mt19937 &rng, Span &s) {
  std::uniform_int_distribution<int> v(0, 31);
  for (int c = 0; c < 3; c++) {
    s.lc[c] = v(rng);
    s.dc[c] = v(rng) - s.lc[c];
  }
}

TEST(GouraudSpan, FixedPointMatchesFloatOnRandomSpans) {
  std::mt19937 rng(20261217);
  std::uniform_int_distribution<int> width(1, 1 << 12);
  for (int round = 0; round < 20000; round++) {
    Span s{};
    s.span = round % 4 ? width(rng) % 700 + 1 : width(rng) * (round % 3 + 1);
    s.k0 = std::uniform_int_distribution<int>(0, s.span - 1)(rng);
    s.n = std::uniform_int_distribution<int>(1, s.span - s.k0)(rng);
    random_channels(rng, s);
    expect_same(s, "random span");
  }
}

// Whole spans whose widths share factors with the change, so that many
// pixels sit on whole-number quotients; 3 and 1/3 round below 1 in float.
TEST(GouraudSpan, FixedPointMatchesFloatWhereTheQuotientIsWhole) {
  const int kWidths[] = {1, 2, 3, 6, 7, 9, 10, 21, 31, 62, 93, 96, 155, 186, 255, 256, 310, 341, 1023, 3069, 8184};
  for (int span : kWidths) {
    for (int d = -31; d <= 31; d++) {
      Span s{};
      s.span = span;
      s.k0 = 0;
      s.n = span;
      s.lc[0] = d < 0 ? 31 : 0;
      s.dc[0] = d;
      s.lc[1] = 16;
      s.dc[1] = d / 2;
      s.lc[2] = 31;
      s.dc[2] = -31;
      expect_same(s, "whole-number quotients");
    }
  }
}

TEST(GouraudSpan, WideOrSteepSpansAreLeftToTheFloatForm) {
  const int flat[3] = {0, 0, 0}, steep[3] = {0, 32, 0};
  EXPECT_TRUE(qv::sw::span_fixed_exact(1, flat));
  EXPECT_FALSE(qv::sw::span_fixed_exact(0, flat));
  EXPECT_FALSE(qv::sw::span_fixed_exact(1 << 17, flat));
  EXPECT_FALSE(qv::sw::span_fixed_exact(100, steep));
}

}  // namespace
