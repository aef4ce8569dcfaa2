// state/font8.cpp — the savestate menu and rewind pictures' choice of glyph.
#include "state/font8.h"

namespace qv_state {

uint8_t font8_glyph_index(char c) {
  constexpr unsigned kFirst = platform::kFont8First, kLast = 'Z';
  unsigned char u = static_cast<unsigned char>(c);
  if (u >= 'a' && u <= 'z') u = static_cast<unsigned char>(u - 'a' + 'A');
  if (u < kFirst || u > kLast) u = '?';
  return static_cast<uint8_t>(u - kFirst);
}

}  // namespace qv_state
