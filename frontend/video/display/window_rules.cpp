// frontend/video/display/window_rules.cpp — window size and aspect rules.
#include "frontend/video/display/window_rules.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {
// Works out the window size, display aspect and pixel height from plain numbers, with integer
// arithmetic for sizes and no state kept.
constexpr int kMinWindowWidth = 640;
}

namespace qv::frontend::display {

WindowSize psx_window_size(bool bounds_known, int usable_w, int usable_h, int num, int den, int configured_w) {
  if (num <= 0 || den <= 0) num = 4, den = 3;
  WindowSize s;
  if (bounds_known && usable_w > 0 && usable_h > 0) {
    int w;
    if (configured_w <= 0) {
      // A usable height of 1440 gives n = 4 and, at 4:3, a width of 1280.
      const int n = usable_h > 719 ? usable_h / 360 : 2;
      w = n * 240 * num / den;
    } else {
      w = configured_w;
    }
    w = std::min(std::max(w, kMinWindowWidth), usable_w);
    int h = den * w / num;
    // At 16:9 in 1920x1040, a width of 1920 needs 1080 lines, so it shrinks to 1848x1039.
    if (usable_h < h) {
      w = usable_h * num / den;
      h = den * w / num;
    }
    s.w = w;
    s.h = h;
    return s;
  }
  s.w = configured_w > 0 ? std::max(configured_w, kMinWindowWidth) : std::max(480 * num / den, kMinWindowWidth);
  s.h = den * s.w / num;
  return s;
}

bool psx_adaptive_aspect(int w, int h, int max_num, int max_den, int *num, int *den) {
  if (w <= 0 || h <= 0 || !num || !den) return false;
  // Widened to 64 bits against overflow. At 480 lines, 641 pixels still count as 4:3 and 642 do
  // not.
  if (3LL * (w - 1) <= 4LL * h) {
    *num = 4;
    *den = 3;
  } else if (max_num > 0 && max_den > 0 && int64_t(w) * max_den >= int64_t(h) * max_num) {
    *num = max_num;
    *den = max_den;
  } else {
    const int g = std::max(std::gcd(w, h), 1);
    *num = w / g;
    *den = h / g;
  }
  return true;
}

int psx_display_pixel_height_of(int mode_h, float density) {
  if (mode_h <= 0) return 0;
  // Negated so that a NaN density also becomes 1.
  if (!(density > 0.0f)) density = 1.0f;
  return int(std::lround(double(mode_h) * double(density)));
}

}  // namespace qv::frontend::display
