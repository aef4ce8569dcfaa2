// frontend/video/osd_font.h — 8 x 8 glyphs of the printable ASCII characters
// 32..126 for the on-screen display: eight row bytes per glyph, top row
// first, bit 0 the leftmost pixel. Public-domain basic Latin shapes.
#pragma once

#include <cstdint>

extern const uint8_t FONT8X8[95][8];

// The glyph of c; characters outside 32..126 are drawn as '?'.
inline const uint8_t *osd_glyph(unsigned char c) { return FONT8X8[(c >= 32 && c <= 126 ? c : '?') - 32]; }
