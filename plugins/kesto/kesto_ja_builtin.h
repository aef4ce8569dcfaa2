// plugins/kesto/kesto_ja_builtin.h — the Japanese text plugin's built-in
// data, written at build time by psx-ja-glyphs from a Japanese font: the
// 256 x 160 glyph texture of 15-bit texels and the glyph records (10 bytes
// each, sorted by Shift-JIS code: u16 code little-endian, signed left, top,
// right, bottom, bytes u, v, width, height). The two Japanese images of the
// game's text resource translate the game's own text, which this build does
// not have: they are null with size 0 (kesto_ja_data.h reads a file that
// supplies them).
#pragma once

#include <stdint.h>

extern "C" {
extern const uint16_t kesto_ja_font_pixels[256 * 160];
extern const uint8_t kesto_ja_glyphs[];
extern const uint32_t kesto_ja_glyph_count;
extern const uint8_t *const kesto_ja_text_main;
extern const uint32_t kesto_ja_text_main_size;
extern const uint8_t *const kesto_ja_text_level4;
extern const uint32_t kesto_ja_text_level4_size;
}
