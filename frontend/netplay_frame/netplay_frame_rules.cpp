// frontend/netplay_frame/netplay_frame_rules.cpp — see netplay_frame_rules.h.
#include "frontend/netplay_frame/netplay_frame_rules.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {
constexpr int kHoldMaxMs = 33, kHoldMinMs = 8;
constexpr uint32_t kStallDefaultMs = 20000, kStallMinMs = 2000, kStallMaxMs = 600000;
}  // namespace

int netplay_hold_interval_ms(double frame_period_ms) {
  // Adding 0.5 before truncation rounds to nearest: 16.67 becomes 17. A period of 40 is cut to 33,
  // and one of 4 is raised to 8.
  int ms = int(frame_period_ms + 0.5);
  if (ms > kHoldMaxMs) ms = kHoldMaxMs;
  if (ms < kHoldMinMs) ms = kHoldMinMs;
  return ms;
}

uint32_t netplay_admit_stall_limit_ms(const char *text) {
  if (!text || !text[0]) return kStallDefaultMs;
  // strtoll sets errno on overflow but never clears it, so an old error would otherwise reject a
  // good value.
  errno = 0;
  char *end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  // Out-of-range values fall back to the default and are not clamped: 1999 gives 20000, not 2000.
  // Text after the digits is ignored, so "5000ms" reads as 5000.
  if (errno || end == text || v < kStallMinMs || v > kStallMaxMs) return kStallDefaultMs;
  return uint32_t(v);
}

uint32_t netplay_fmv_present_div(const char *text) {
  unsigned v = 0;
  if (!text || std::sscanf(text, "%u", &v) != 1 || v < 1 || v > 8) return 2;
  return v;
}

NetplayViewportAspect netplay_viewport_aspect(int setting, int video_num, int video_den) {
  NetplayViewportAspect a;
  switch (setting) {
    case 1: a.fixed_num = 16, a.fixed_den = 9; break;
    case 2: a.fixed_num = 21, a.fixed_den = 9; break;
    case 3:
      a.fixed_num = 16, a.fixed_den = 9;
      a.adaptive = true;
      break;
    case 4: {
      // Exactly 21:9 by cross-multiplication: 64:27 (2560 x 1080) is not.
      const bool wide = int64_t(video_num) * 9 == int64_t(video_den) * 21;
      a.fixed_num = wide ? 21 : 16;
      a.fixed_den = 9;
      break;
    }
    default: break;
  }
  return a;
}

void NetplayPresentGaps::note(uint32_t now_ms) {
  // Once 128 gaps are kept, further ones are dropped, but last_ms still advances.
  if (last_ms != 0 && last_ms <= now_ms && count < kMax) gaps[count++] = now_ms - last_ms;
  // 0 means no present yet, so a present at time 0 is stored as 1.
  last_ms = now_ms ? now_ms : 1;
}

NetplayPresentView netplay_present_view(const NetplayViewFacts &f) {
  NetplayPresentView v;
  if (f.display_w <= 0 || f.lines <= 0) return v;
  if (f.local_view) {
    const int x0 = std::max(f.view_x, 0), y0 = std::max(f.view_y, 0);
    // The sum is taken in 64 bits so that a large offset plus width cannot overflow. With view_x
    // -10, view_w 200 and a 320-wide picture, x runs from 0 to 190.
    const int x1 = std::min(int64_t(f.view_x) + f.view_w, int64_t(f.display_w));
    const int y1 = std::min(int64_t(f.view_y) + f.view_h, int64_t(f.lines));
    if (x1 > x0 && y1 > y0) {
      v.kind = 1;
      v.x = x0, v.y = y0, v.w = x1 - x0, v.h = y1 - y0;
    }
    // A local view that misses the picture ends here with kind 0; it does not fall through to the
    // split half.
    return v;
  }
  if (f.split_layout && f.session_active && f.split_frame && (f.local_port == 0 || f.local_port == 1) &&
      f.display_w >= 2) {
    v.kind = 2;
    // An odd width loses its last column: 321 gives two halves of 160, at x 0 and 160.
    v.w = f.display_w / 2;
    v.x = f.local_port * v.w;
    v.h = f.lines;
  }
  return v;
}

void netplay_present_gap_stats(const NetplayPresentGaps &g, uint32_t *p95, uint32_t *max) {
  uint32_t a = 0, b = 0;
  // count is a public field, so it is bounded before it is used as a copy length.
  const int n = std::clamp(g.count, 0, NetplayPresentGaps::kMax);
  if (n > 0) {
    std::array<uint32_t, NetplayPresentGaps::kMax> sorted{};
    std::copy(g.gaps, g.gaps + n, sorted.begin());
    std::sort(sorted.begin(), sorted.begin() + n);
    // With 128 gaps this is element 120 and the maximum element 127; with a single gap both are
    // element 0.
    a = sorted[size_t((n * 95 - 95) / 100)];
    b = sorted[size_t(n - 1)];
  }
  if (p95) *p95 = a;
  if (max) *max = b;
}
