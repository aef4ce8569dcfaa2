// state/state_glyphs.cpp — the savestate menu and rewind pictures' choice of glyph.
#include "state/state_glyphs.h"

namespace qv::state {

// Maps characters to glyphs and paints them into a pixel buffer, going through unsigned char so
// that bytes above 127 become '?' rather than negative indexes.
uint8_t font8_glyph_index(char c) {
  constexpr unsigned kFirst = qv::platform::kFont8First, kLast = 'Z';
  unsigned char u = static_cast<unsigned char>(c);
  if (u >= 'a' && u <= 'z') u = static_cast<unsigned char>(u - 'a' + 'A');
  if (u < kFirst || u > kLast) u = '?';
  return static_cast<uint8_t>(u - kFirst);
}

// Each character advances x by 8 * scale, so at scale 2 the second starts 16 pixels on. Bit 0 of a
// glyph row is its leftmost pixel.
void font8_draw(uint32_t *pixels, int w, int h, int x, int y, const char *text, uint32_t c, int scale) {
  for (; *text; ++text, x += 8 * scale) {
    const uint8_t *g = kFont8[font8_glyph_index(*text)];
    for (int row = 0; row < 8; ++row)
      for (int col = 0; col < 8; ++col)
        if (g[row] >> col & 1)
          for (int dy = 0; dy < scale; ++dy)
            for (int dx = 0; dx < scale; ++dx) {
              const int px = x + col * scale + dx, py = y + row * scale + dy;
              if (px >= 0 && px < w && py >= 0 && py < h) pixels[py * w + px] = c;
            }
  }
}

}  // namespace qv::state
