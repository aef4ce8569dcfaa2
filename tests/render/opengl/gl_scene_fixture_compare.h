// tests/render/opengl/gl_scene_fixture_compare.h — how far the OpenGL
// renderer's VRAM lies from the software rasteriser's.
#pragma once

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

// How far the OpenGL renderer's VRAM may lie from the software
// rasteriser's: words whose mask bits agree and whose 5-bit channels differ
// by at most channel_tolerance count as equal; at most pixels_allowed other
// words may differ. Every non-zero allowance says why in the row.
struct VramAllowance {
  int channel_tolerance;
  int pixels_allowed;
};

struct VramComparison {
  int tolerated = 0;  // within the channel tolerance
  int differing = 0;  // beyond it
  std::string first;  // the first few differing words
};

inline VramComparison compare_vram(const std::vector<uint16_t> &gl, const std::vector<uint16_t> &sw, int tolerance) {
  VramComparison c;
  std::ostringstream out;
  for (size_t i = 0; i < gl.size(); ++i) {
    const uint16_t a = gl[i], b = sw[i];
    if (a == b) continue;
    int worst = 0;
    for (int shift = 0; shift < 15; shift += 5) {
      const int d = int((a >> shift) & 31) - int((b >> shift) & 31);
      worst = std::max(worst, d < 0 ? -d : d);
    }
    if ((a & 0x8000) == (b & 0x8000) && worst <= tolerance) {
      ++c.tolerated;
      continue;
    }
    if (c.differing++ < 6) out << " (" << i % 1024 << ", " << i / 1024 << ") " << std::hex << a << " vs " << b << std::dec;
  }
  c.first = out.str();
  return c;
}
