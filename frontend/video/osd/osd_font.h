// frontend/video/osd/osd_font.h — the on-screen display's glyphs: the shared 8
// x 8 font (platform/font8.h), all of printable ASCII 32..126.
#pragma once

#include <cstdint>

#include "platform/font8.h"

// The glyph of c; characters outside 32..126 are drawn as '?'.
inline const uint8_t *osd_glyph(unsigned char c) {
  return qv::platform::kFont8[(c >= qv::platform::kFont8First && c <= qv::platform::kFont8Last ? c : '?') - qv::platform::kFont8First];
}
