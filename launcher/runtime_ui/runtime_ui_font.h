// launcher/runtime_ui/runtime_ui_font.h — the software renderer's 5 by 7
// font: character codes 32 to 95; lower case draws as upper case.
#pragma once

#include <cstdint>

namespace qv::launcher::runtime_ui {

// Seven rows, top first; bit 4 of a row is the leftmost of its five columns.
struct RuntimeUiGlyph {
  uint8_t rows[7];
};

// The glyph of a byte below 128 (the question-mark placeholder for codes the
// font has no shape for), or null for a byte of 128 or above, which is
// skipped without advancing.
const RuntimeUiGlyph *runtime_ui_glyph(unsigned char c);

}  // namespace qv::launcher::runtime_ui
