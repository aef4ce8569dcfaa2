// tools/ja-glyphs/ja_glyphs_main.cpp — writes the C++ source of the Japanese
// text plugin's built-in glyph data: a 256 x 160 texture of 15-bit texels
// (kesto_ja_font_pixels) and 152 glyph records sorted by Shift-JIS code
// (kesto_ja_glyphs), rasterised with stb_truetype from a Japanese font.
//
//   psx-ja-glyphs --font FILE.ttf|.ttc --out kesto_ja_glyphs.cpp
//   psx-ja-glyphs --no-font --out kesto_ja_glyphs.cpp   (no glyphs: the
//       plugin then reports its data missing)
//
// The glyphs: the whole hiragana block (83), the 46 basic katakana with the
// small ッャュョ and the long-vowel mark, the full-width digits and eight
// marks of punctuation, 152 in all. Each sits in a 16 x 16 cell (16 cells a
// row, 10 rows), drawn 12 pixels to the em on a 13-pixel line (the game's
// dialogue font advances 13): the record's left, top, right and bottom are
// offsets from the pen at the top left of the line. Texels are white
// (0x7FFF) where the outline covers a quarter of the pixel or more, 0 (the
// GPU's transparent texel) elsewhere, so the vertex colours tint the ink.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb/stb_truetype.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

constexpr int kWidth = 256, kHeight = 160, kCell = 16, kColumns = kWidth / kCell;
constexpr float kEmPixels = 12.0f;
constexpr int kLinePixels = 13;
constexpr uint16_t kInk = 0x7FFF;
// Coverage (of 255) that inks a texel: a quarter, so the one-pixel strokes
// of a 12-pixel em, which fall across two rows, keep one of them.
constexpr int kInkCoverage = 64;

struct Glyph {
  uint16_t sjis;
  uint32_t codepoint;
};

// Katakana U+30A1..U+30F6 follow Shift-JIS 0x8340.. with 0x837F left out.
uint16_t katakana_sjis(uint32_t cp) {
  const uint32_t k = cp - 0x30A1;
  return uint16_t(0x8340 + k + (k >= 0x3F ? 1 : 0));
}

std::vector<Glyph> glyph_list() {
  std::vector<Glyph> g;
  for (uint32_t cp = 0x3041; cp <= 0x3093; ++cp) g.push_back({uint16_t(0x829F + (cp - 0x3041)), cp});
  static const uint32_t kKatakana[] = {
      0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB, 0x30AD, 0x30AF, 0x30B1, 0x30B3, 0x30B5, 0x30B7,
      0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1, 0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC, 0x30CD,
      0x30CE, 0x30CF, 0x30D2, 0x30D5, 0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4,
      0x30E6, 0x30E8, 0x30E9, 0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F2, 0x30F3,  // the basic 46
      0x30C3, 0x30E3, 0x30E5, 0x30E7,                                                  // small ッャュョ
  };
  for (uint32_t cp : kKatakana) g.push_back({katakana_sjis(cp), cp});
  for (uint32_t cp = 0xFF10; cp <= 0xFF19; ++cp) g.push_back({uint16_t(0x824F + (cp - 0xFF10)), cp});
  static const Glyph kMarks[] = {{0x8141, 0x3001}, {0x8142, 0x3002}, {0x8145, 0x30FB}, {0x8148, 0xFF1F},
                                 {0x8149, 0xFF01}, {0x815B, 0x30FC}, {0x8160, 0x301C}, {0x8175, 0x300C},
                                 {0x8176, 0x300D}};
  g.insert(g.end(), std::begin(kMarks), std::end(kMarks));
  std::sort(g.begin(), g.end(), [](const Glyph &a, const Glyph &b) { return a.sjis < b.sjis; });
  return g;
}

struct Record {
  uint16_t code;
  int8_t left, top, right, bottom;
  uint8_t u, v, width, height;
};

bool rasterise(const std::vector<uint8_t> &font_file, std::vector<uint16_t> *pixels, std::vector<Record> *records,
               std::string *error) {
  stbtt_fontinfo font;
  const int offset = stbtt_GetFontOffsetForIndex(font_file.data(), 0);
  if (offset < 0 || !stbtt_InitFont(&font, font_file.data(), offset)) {
    *error = "not a TrueType or OpenType font";
    return false;
  }
  const float scale = stbtt_ScaleForMappingEmToPixels(&font, kEmPixels);
  const std::vector<Glyph> list = glyph_list();
  // The line's baseline: the glyphs' extent above and below it (dakuten
  // reach highest, the hooks of the descending kana lowest) centred on
  // the 13-pixel line.
  int top = 0, bottom = 0;
  for (const Glyph &g : list) {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetCodepointBitmapBox(&font, int(g.codepoint), scale, scale, &x0, &y0, &x1, &y1);
    top = std::min(top, y0);
    bottom = std::max(bottom, y1);
  }
  if (bottom - top > kLinePixels) {
    *error = "its kana do not fit a 13-pixel line at 12 pixels to the em";
    return false;
  }
  const int baseline = (kLinePixels - (bottom - top)) / 2 - top;
  int index = 0;
  for (const Glyph &g : list) {
    const int glyph = stbtt_FindGlyphIndex(&font, int(g.codepoint));
    if (glyph == 0) {
      char text[64];
      std::snprintf(text, sizeof text, "the font has no glyph for U+%04X", g.codepoint);
      *error = text;
      return false;
    }
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(&font, glyph, scale, scale, &x0, &y0, &x1, &y1);
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(&font, glyph, &advance, &bearing);
    const int w = std::min(x1 - x0, kCell), h = std::min(y1 - y0, kCell);
    const int cell_u = (index % kColumns) * kCell, cell_v = (index / kColumns) * kCell;
    Record r{};
    r.code = g.sjis;
    // Full-width glyphs are centred in the 13-pixel advance.
    const int pen_left = int(std::lround((kLinePixels - float(advance) * scale) / 2.0f));
    r.left = int8_t(pen_left + x0);
    r.top = int8_t(baseline + y0);
    r.u = uint8_t(cell_u);
    r.v = uint8_t(cell_v);
    r.width = uint8_t(std::max(w, 0));
    r.height = uint8_t(std::max(h, 0));
    r.right = int8_t(r.left + r.width);
    r.bottom = int8_t(r.top + r.height);
    if (w > 0 && h > 0) {
      std::vector<uint8_t> coverage(size_t(w) * size_t(h));
      stbtt_MakeGlyphBitmap(&font, coverage.data(), w, h, w, scale, scale, glyph);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          if (coverage[size_t(y) * size_t(w) + size_t(x)] >= kInkCoverage)
            (*pixels)[size_t(cell_v + y) * kWidth + size_t(cell_u + x)] = kInk;
    }
    records->push_back(r);
    ++index;
  }
  return true;
}

void write_source(std::FILE *out, const std::vector<uint16_t> &pixels, const std::vector<Record> &records,
                  const std::string &origin) {
  std::fprintf(out,
               "// Written by psx-ja-glyphs at build time from %s; do not edit.\n"
               "#include \"plugins/kesto/kesto_ja_builtin.h\"\n\n"
               "extern \"C\" {\n\n"
               "const uint16_t kesto_ja_font_pixels[256 * 160] = {",
               origin.c_str());
  for (size_t i = 0; i < pixels.size(); ++i) std::fprintf(out, "%s0x%04X,", i % 16 ? " " : "\n    ", pixels[i]);
  std::fprintf(out, "\n};\n\n// code (little-endian), left, top, right, bottom (signed, two's complement),\n// u, v, width, height\n");
  std::fprintf(out, "const uint8_t kesto_ja_glyphs[%zu] = {", records.empty() ? size_t(1) : records.size() * 10);
  for (const Record &r : records)
    std::fprintf(out, "\n    0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, %u, %u, %u, %u,", r.code & 0xFF, r.code >> 8,
                 uint8_t(r.left), uint8_t(r.top), uint8_t(r.right), uint8_t(r.bottom), r.u, r.v, r.width, r.height);
  if (records.empty()) std::fprintf(out, "0");
  std::fprintf(out,
               "\n};\nconst uint32_t kesto_ja_glyph_count = %zu;\n\n"
               "// The two Japanese images of the game's text resource are a translation of\n"
               "// the game's own text, which this build does not have.\n"
               "const uint8_t *const kesto_ja_text_main = nullptr;\n"
               "const uint32_t kesto_ja_text_main_size = 0;\n"
               "const uint8_t *const kesto_ja_text_level4 = nullptr;\n"
               "const uint32_t kesto_ja_text_level4_size = 0;\n\n"
               "}\n",
               records.size());
}

}  // namespace

int main(int argc, char **argv) {
  std::string font_path, out_path;
  bool no_font = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--font" && i + 1 < argc) font_path = argv[++i];
    else if (a == "--out" && i + 1 < argc) out_path = argv[++i];
    else if (a == "--no-font") no_font = true;
    else {
      std::fprintf(stderr, "usage: psx-ja-glyphs (--font FILE | --no-font) --out FILE\n");
      return 2;
    }
  }
  if (out_path.empty() || (font_path.empty() && !no_font)) {
    std::fprintf(stderr, "usage: psx-ja-glyphs (--font FILE | --no-font) --out FILE\n");
    return 2;
  }
  std::vector<uint16_t> pixels(size_t(kWidth) * kHeight, 0);
  std::vector<Record> records;
  std::string origin = "no font";
  if (!no_font) {
    std::ifstream in(font_path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error = "cannot be read";
    if (file.empty() || !rasterise(file, &pixels, &records, &error)) {
      std::fprintf(stderr, "psx-ja-glyphs: %s: %s\n", font_path.c_str(), error.c_str());
      return 1;
    }
    origin = font_path.substr(font_path.find_last_of('/') + 1);
  }
  const std::string temp = out_path + ".new";
  std::FILE *out = std::fopen(temp.c_str(), "w");
  if (!out) {
    std::fprintf(stderr, "psx-ja-glyphs: cannot write %s\n", temp.c_str());
    return 1;
  }
  write_source(out, pixels, records, origin);
  if (std::fclose(out) != 0 || std::rename(temp.c_str(), out_path.c_str()) != 0) {
    std::fprintf(stderr, "psx-ja-glyphs: cannot write %s\n", out_path.c_str());
    return 1;
  }
  return 0;
}
