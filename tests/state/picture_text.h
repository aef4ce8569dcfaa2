// tests/state/picture_text.h — reading text in the savestate menu and rewind
// pictures: both are kW pixels wide and draw the 8 x 8 font (state/state_glyphs.h)
// at its own size, glyph after glyph.
#pragma once

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "state/state_glyphs.h"

namespace qv_state_test {

constexpr int kW = 640;

// True when text is drawn at (x, y) in colour c: every lit font pixel has
// the colour and no unlit one has it.
inline bool text_at(const uint32_t *px, int x, int y, const std::string &text, uint32_t c) {
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t *g = qv::state::kFont8[qv::state::font8_glyph_index(text[i])];
    for (int row = 0; row < 8; ++row)
      for (int col = 0; col < 8; ++col)
        if ((px[(y + row) * kW + x + int(i) * 8 + col] == c) != bool(g[row] >> col & 1)) return false;
  }
  return true;
}

// One pixel the picture must hold, named for the failure message.
struct Pixel {
  const char *what;
  int x, y;
  uint32_t colour;
};

template <size_t N>
void expect_pixels(const uint32_t *px, const Pixel (&pixels)[N]) {
  for (const Pixel &p : pixels) EXPECT_EQ(px[p.y * kW + p.x], p.colour) << p.what;
}

}  // namespace qv_state_test
