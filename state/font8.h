// state/font8.h — the 8 x 8 bitmap font of the savestate menu and rewind
// pictures: characters ' ' (32) to 'Z' (90), eight bytes per character, one
// byte per row from the top, bit 0 the leftmost pixel. Lower-case letters
// draw as capitals; every other character outside the set draws as '?'.
#pragma once

#include <cstdint>

namespace qv_state {

constexpr int kFont8First = 32, kFont8Last = 90;
constexpr int kFont8Glyphs = kFont8Last - kFont8First + 1;
extern const uint8_t kFont8[kFont8Glyphs][8];

// The glyph that draws c.
uint8_t font8_glyph_index(char c);

}  // namespace qv_state
