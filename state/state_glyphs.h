// state/state_glyphs.h — the glyphs the savestate menu and rewind pictures draw with
// the shared 8 x 8 font (platform/font8.h): characters ' ' (32) to 'Z' (90).
// Lower-case letters draw as capitals; every other character outside that
// range draws as '?'.
#pragma once

#include <cstdint>

#include "platform/font8.h"

namespace qv::state {

using qv::platform::kFont8;

// The glyph that draws c, an index into kFont8.
uint8_t font8_glyph_index(char c);

// Draws text at (x, y) into a w x h picture (rows top to bottom), each lit
// glyph pixel a scale x scale block of colour c; what falls outside the
// picture is left out.
void font8_draw(uint32_t *pixels, int w, int h, int x, int y, const char *text, uint32_t c, int scale = 1);

}  // namespace qv::state
