// plugins/kesto/kesto_ja_data.cpp — reading the Japanese text data file.
#include "plugins/kesto/kesto_ja_data.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/fs.h"
#include "platform/printable.h"

namespace qv::plugins::kesto {
namespace {

// Turns the bytes of a text data file into a JaData, and looks glyphs up in the result.
// ja_data_load reads the file into a bounded buffer and hands it to ja_data_parse, which checks
// the header and the exact size before it reads any part behind them. Glyph records go through
// ja_read_glyphs, whose ordering check is what ja_find_glyph's binary search relies on.
constexpr size_t kHeaderBytes = 20, kGlyphBytes = 10, kMaxGlyphs = 4096;
constexpr size_t kFontBytes = size_t(kJaFontWidth) * kJaFontHeight * 2;
constexpr size_t kMaxFileBytes = kHeaderBytes + kFontBytes + kMaxGlyphs * kGlyphBytes + 2 * kJaTextMaxBytes;

uint32_t u32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

bool fail(std::string *error, const std::string &sentence) {
  if (error) *error = sentence;
  return false;
}

}  // namespace

// No byte length is passed, so the caller must vouch for count * 10 readable bytes. On failure
// *out keeps its full size with the records partly filled, and the caller has to discard it.
bool ja_read_glyphs(const uint8_t *p, size_t count, std::vector<JaGlyph> *out, std::string *error) {
  out->resize(count);
  for (size_t i = 0; i < count; ++i, p += kGlyphBytes) {
    JaGlyph &g = (*out)[i];
    g.code = uint16_t(p[0] | p[1] << 8);
    g.left = int8_t(p[2]);
    g.top = int8_t(p[3]);
    g.right = int8_t(p[4]);
    g.bottom = int8_t(p[5]);
    g.u = p[6];
    g.v = p[7];
    g.width = p[8];
    g.height = p[9];
    if (i > 0 && g.code <= (*out)[i - 1].code)
      return fail(error, "The Japanese glyph records are not sorted by code without repeats.");
    // The sums are computed as int and do not wrap at 255; the far edge is exclusive, so v 150
    // with height 10 passes and height 11 fails.
    if (g.u + g.width > kJaFontWidth || g.v + g.height > kJaFontHeight)
      return fail(error, "A Japanese glyph reaches outside the 256x160 glyph texture.");
  }
  return true;
}

bool ja_data_parse(const uint8_t *d, size_t size, JaData *out, std::string *error) {
  if (!d || size < kHeaderBytes || std::memcmp(d, "KQJA", 4) != 0)
    return fail(error, "The Japanese text data does not begin with a \"KQJA\" header.");
  if (u32(d + 4) != 1) return fail(error, "The Japanese text data is not of version 1.");
  const size_t glyphs = u32(d + 8), main = u32(d + 12), level4 = u32(d + 16);
  if (glyphs > kMaxGlyphs) return fail(error, "The Japanese text data's glyph count is above 4096.");
  if (main > kJaTextMaxBytes || level4 > kJaTextMaxBytes)
    return fail(error, "A Japanese text image is larger than the game's 32,484-byte text resource.");
  const size_t glyph_part = glyphs ? kFontBytes + glyphs * kGlyphBytes : 0;
  // With 2 glyphs and texts of 100 and 50 bytes the size must be 20 + 81,920 + 20 + 150 = 82,110.
  // This equality keeps every later read inside the buffer.
  if (size != kHeaderBytes + glyph_part + main + level4)
    return fail(error, "The Japanese text data's size does not match its header.");
  // Filled locally and moved out only at the end, so a failed parse leaves *out untouched.
  JaData data;
  const uint8_t *p = d + kHeaderBytes;
  if (glyphs != 0) {
    data.font_pixels.resize(size_t(kJaFontWidth) * kJaFontHeight);
    for (size_t i = 0; i < data.font_pixels.size(); ++i) data.font_pixels[i] = uint16_t(p[2 * i] | p[2 * i + 1] << 8);
    p += kFontBytes;
    if (!ja_read_glyphs(p, glyphs, &data.glyphs, error)) return false;
    p += glyphs * kGlyphBytes;
  }
  data.text_main.assign(p, p + main);
  data.text_level4.assign(p + main, p + main + level4);
  if (out) *out = std::move(data);
  return true;
}

// The resource is the player's file: it is read only when it is a regular
// file, opened without waiting, and its name is quoted escaped.
bool ja_data_load(const std::string &path, JaData *out, std::string *error) {
  const std::string named =
      "The Japanese text data '" + qv::platform::printable_text(path, qv::platform::PrintableForm::kOneLine) + "'";
  std::unique_ptr<std::FILE, int (*)(std::FILE *)> in(qv::platform::open_regular_file(path.c_str()), &std::fclose);
  if (!in) return fail(error, named + (errno == EINVAL || errno == EISDIR ? " is not a regular file." : " cannot be opened."));
  // The one byte beyond the limit lets a single read reveal an oversized file.
  std::vector<uint8_t> bytes(kMaxFileBytes + 1);
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), in.get());
  if (std::ferror(in.get())) return fail(error, named + " cannot be read.");
  if (got > kMaxFileBytes) return fail(error, named + " is larger than any valid file.");
  return ja_data_parse(bytes.data(), got, out, error);
}

// The result points into the vector, so it lasts only until the vector is changed or destroyed.
const JaGlyph *ja_find_glyph(const std::vector<JaGlyph> &glyphs, uint16_t code) {
  const auto it = std::lower_bound(glyphs.begin(), glyphs.end(), code,
                                   [](const JaGlyph &g, uint16_t c) { return g.code < c; });
  return it != glyphs.end() && it->code == code ? &*it : nullptr;
}

}  // namespace qv::plugins::kesto
