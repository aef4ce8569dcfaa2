// state/font8.h — the glyphs the savestate menu and rewind pictures draw with
// the shared 8 x 8 font (platform/font8.h): characters ' ' (32) to 'Z' (90).
// Lower-case letters draw as capitals; every other character outside that
// range draws as '?'.
#pragma once

#include <cstdint>

#include "platform/font8.h"

namespace qv_state {

using platform::kFont8;

// The glyph that draws c, an index into kFont8.
uint8_t font8_glyph_index(char c);

}  // namespace qv_state
