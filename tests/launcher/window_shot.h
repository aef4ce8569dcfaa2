// tests/launcher/window_shot.h — a launcher screenshot as the window tests
// read it: an RGB PNG with named pixels and regions compared to theme
// colours within a small tolerance.
#pragma once

#include <cstdlib>
#include <string>

#include "frontend/video/stb_image_static.h"
#include "launcher/launcher_records.h"

namespace launcher_test {

struct Shot {
  int w = 0, h = 0;
  unsigned char *px = nullptr;
  explicit Shot(const std::string &path) {
    int channels;
    px = stbi_load(path.c_str(), &w, &h, &channels, 3);
  }
  ~Shot() { stbi_image_free(px); }
  // True when the pixel is the colour within a tolerance of 3 per channel.
  bool is(int x, int y, const LauncherColor &c) const {
    const unsigned char *p = px + (static_cast<size_t>(y) * w + x) * 3;
    const float want[3] = {c.r * 255, c.g * 255, c.b * 255};
    for (int i = 0; i < 3; ++i)
      if (std::abs(p[i] - want[i]) > 3) return false;
    return true;
  }
  // True when some pixel of the region [x0, x1) x [y0, y1) is the colour (text is antialiased).
  bool any(int x0, int y0, int x1, int y1, const LauncherColor &c) const {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (is(x, y, c)) return true;
    return false;
  }
};

}  // namespace launcher_test
