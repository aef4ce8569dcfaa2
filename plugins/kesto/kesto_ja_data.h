// plugins/kesto/kesto_ja_data.h — the Japanese text data of
// "kesto.japanese_text", read from the plugin's "text_data" resource: the
// 256x160 glyph texture, the glyph records sorted by Shift-JIS code, and
// the two Japanese images of the game's text resource.
//
// File layout, integers little-endian: "KQJA", u32 version 1, u32 glyph
// count (0 to 4096), u32 main text size, u32 level-4 text size (each at
// most 32,484); then, unless the glyph count is 0, 256 x 160 16-bit pixels
// and the glyph records (10 bytes: u16 code, signed bytes left, top, right,
// bottom, bytes u, v, width, height); then the main text image and the
// level-4 text image. A glyph count of 0 takes the built-in glyph texture
// and records (kesto_ja_builtin.h), so a file may supply the text images
// alone: the reader then leaves the texture and the glyphs empty and the
// plugin takes the built-in ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::plugins::kesto {

constexpr int kJaFontWidth = 256, kJaFontHeight = 160;
constexpr uint32_t kJaTextMaxBytes = 32484;

struct JaGlyph {
  uint16_t code = 0;  // lead byte in the high half
  int8_t left = 0, top = 0, right = 0, bottom = 0;
  uint8_t u = 0, v = 0, width = 0, height = 0;
};

struct JaData {
  std::vector<uint16_t> font_pixels;  // 256 x 160
  std::vector<JaGlyph> glyphs;        // ascending code
  std::vector<uint8_t> text_main, text_level4;
};

// The built-in data (kesto_ja_builtin.cpp): the glyph texture and records
// made from a Japanese font at build time, and no text images (the build
// has none).
JaData ja_data_builtin();

// Glyph records of 10 bytes each, as the file and the built-in data hold
// them; false with one sentence when they are not sorted by code or reach
// outside the texture.
bool ja_read_glyphs(const uint8_t *records, size_t count, std::vector<JaGlyph> *out, std::string *error);

// Checks the whole file; false with one sentence in *error.
bool ja_data_parse(const uint8_t *data, size_t size, JaData *out, std::string *error);
// Reads and checks the file (at most a few megabytes).
bool ja_data_load(const std::string &path, JaData *out, std::string *error);

// The glyph of a code, or null.
const JaGlyph *ja_find_glyph(const std::vector<JaGlyph> &glyphs, uint16_t code);

}  // namespace qv::plugins::kesto
