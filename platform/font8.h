// platform/font8.h — the 8 x 8 bitmap font the pictures of every layer draw
// text with (the on-screen display, the savestate menu, rewind): the
// public-domain font8x8 basic set of the printable ASCII characters ' ' (32)
// to '~' (126), eight bytes per character, one byte per row from the top,
// bit 0 the leftmost pixel. Each user decides what a character outside the
// set draws as.
#pragma once

#include <cstdint>

namespace qv::platform {

constexpr int kFont8First = 32, kFont8Last = 126;
constexpr int kFont8Glyphs = kFont8Last - kFont8First + 1;
extern const uint8_t kFont8[kFont8Glyphs][8];

}  // namespace qv::platform
