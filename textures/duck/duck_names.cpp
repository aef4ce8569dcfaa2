// textures/duck/duck_names.cpp — the replacement name grammar: the key a
// file name denotes, the rules that make a key valid, and the canonical name
// written back from a key (upper-case hashes, no leading zeros, no
// extension). The same text names a replacement and a dump.
//
//   texupload|texpage - [ST]P4|P8 - <16 hex> - <16 hex> - WxH - X - Y - WxH - P<min> - <max>
//   texupload|texpage - [ST]C16   - <16 hex> - WxH - X - Y - WxH
#include <cstdio>
#include <limits>

#include "textures/duck/duck_pack_internal.h"

namespace qv::textures::duck {
namespace {

// Empty fields are kept, so "a--b" gives three fields and a stray dash changes the count that
// parse tests. The views point into text and must not outlive it.
std::vector<std::string_view> split_fields(std::string_view text) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    const size_t dash = text.find('-', start);
    out.push_back(text.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start));
    if (dash == std::string_view::npos) return out;
    start = dash + 1;
  }
}

// Works on a local key and copies it out only after valid_key, so *out is untouched on failure.
bool parse(std::string_view name, DuckTextureKey *out) {
  if (name.size() > kNameMax || name.find_first_of("/\\") != std::string_view::npos) return false;
  std::string_view stem_text = name;
  // A name without a dot is taken as a bare stem, which is the form that stem and format produce.
  if (const size_t dot = name.find('.'); dot != std::string_view::npos) {
    if (!image_extension(std::filesystem::path(std::string(name)))) return false;
    stem_text = name.substr(0, dot);
  }
  const std::vector<std::string_view> f = split_fields(stem_text);
  // C16 names have seven fields. P4 and P8 names have ten, adding the palette hash and the two
  // ends of the palette range. Whether the count suits the format is checked once the format is
  // known.
  if (f.size() != 7 && f.size() != 10) return false;
  DuckTextureKey key{};
  if (f[0] == "texupload") key.kind = DUCK_KIND_TEXUPLOAD;
  else if (f[0] == "texpage") key.kind = DUCK_KIND_TEXPAGE;
  else return false;
  std::string_view format = f[1];
  if (format.size() > 2 && format.substr(0, 2) == "ST") {
    key.semi_transparent = 1;
    format.remove_prefix(2);
  }
  if (format == "P4") key.format = DUCK_FORMAT_P4;
  else if (format == "P8") key.format = DUCK_FORMAT_P8;
  else if (format == "C16") key.format = DUCK_FORMAT_C16;
  else return false;
  unsigned long long hash = 0;
  // number would accept fewer digits, so the length test is what demands all 16, leading zeros
  // included.
  if (f[2].size() != 16 || !number(f[2], &hash, 16)) return false;
  key.texture_hash = hash;
  size_t next = 3;
  const bool paletted = key.format != DUCK_FORMAT_C16;
  if (paletted) {
    if (f.size() != 10 || f[3].size() != 16 || !number(f[3], &hash, 16)) return false;
    key.palette_hash = hash;
    next = 4;
  } else if (f.size() != 7) {
    return false;
  }
  if (!dimensions(f[next], &key.source_width, &key.source_height) || !number(f[next + 1], &key.offset_x, 10) ||
      !number(f[next + 2], &key.offset_y, 10) || !dimensions(f[next + 3], &key.width, &key.height))
    return false;
  if (paletted) {
    unsigned int lo = 0, hi = 0;
    // The minimum carries the letter P and the maximum doesn't, as in P0-15. Both are read as
    // unsigned int and tested first, because narrowing 256 to uint8_t would turn it into 0.
    if (f[8].empty() || f[8][0] != 'P' || !number(f[8].substr(1), &lo, 10) || !number(f[9], &hi, 10) || lo > 255 ||
        hi > 255)
      return false;
    key.palette_min = uint8_t(lo);
    key.palette_max = uint8_t(hi);
  }
  if (!valid_key(key)) return false;
  *out = key;
  return true;
}

// Returns -1 for an invalid key, otherwise the length the name needs even if the buffer cut it
// short. Callers must therefore compare the result with size.
int format(const DuckTextureKey &k, char *buffer, size_t size) {
  if (!valid_key(k)) return -1;
  const char *kind = k.kind == DUCK_KIND_TEXUPLOAD ? "texupload" : "texpage";
  const char *st = k.semi_transparent ? "ST" : "";
  const char *fmt = k.format == DUCK_FORMAT_P4 ? "P4" : k.format == DUCK_FORMAT_P8 ? "P8" : "C16";
  if (k.format == DUCK_FORMAT_C16)
    return std::snprintf(buffer, size, "%s-%s%s-%016llX-%ux%u-%u-%u-%ux%u", kind, st, fmt,
                         static_cast<unsigned long long>(k.texture_hash), unsigned(k.source_width),
                         unsigned(k.source_height), unsigned(k.offset_x), unsigned(k.offset_y), unsigned(k.width),
                         unsigned(k.height));
  // %016llX pads both hashes to the 16 digits that parse insists on.
  return std::snprintf(buffer, size, "%s-%s%s-%016llX-%016llX-%ux%u-%u-%u-%ux%u-P%u-%u", kind, st, fmt,
                       static_cast<unsigned long long>(k.texture_hash),
                       static_cast<unsigned long long>(k.palette_hash), unsigned(k.source_width),
                       unsigned(k.source_height), unsigned(k.offset_x), unsigned(k.offset_y), unsigned(k.width),
                       unsigned(k.height), unsigned(k.palette_min), unsigned(k.palette_max));
}

}  // namespace

// Both parse and format go through this test, so a key that can't be read back can't be written
// either.
bool valid_key(const DuckTextureKey &k) {
  if (k.kind > 1 || k.format > 2 || k.semi_transparent > 1) return false;
  if (k.source_width < 1 || k.source_width > kVramWidth || k.source_height < 1 || k.source_height > kVramHeight)
    return false;
  if (k.width < 1 || k.height < 1) return false;
  const uint32_t t = texels_per_word(k.format);
  // Replacements start and end on whole VRAM words, since the search divides offsets and widths by
  // t and would lose a remainder.
  if (k.format != DUCK_FORMAT_C16 && (k.offset_x % t != 0 || k.width % t != 0)) return false;
  // source_width is in words, so it is scaled to texels: a P8 source 64 words wide allows offset_x
  // + width up to 128. The sums use 32 bits so that 65535 + 1 can't wrap to 0.
  if (uint32_t(k.offset_x) + k.width > uint32_t(k.source_width) * t ||
      uint32_t(k.offset_y) + k.height > k.source_height)
    return false;
  // A page key's source is the whole page, 64, 128 or 256 words wide for P4, P8 and C16.
  if (k.kind == DUCK_KIND_TEXPAGE && (k.source_height != 256 || k.source_width != 256 / t ||
                                      uint32_t(k.offset_x) + k.width > 256 || uint32_t(k.offset_y) + k.height > 256))
    return false;
  if (k.format == DUCK_FORMAT_C16) return k.palette_hash == 0 && k.palette_min == 0 && k.palette_max == 0;
  return k.palette_min <= k.palette_max && (k.format != DUCK_FORMAT_P4 || k.palette_max <= 15);
}

// Returns an empty string for an invalid key or a name that doesn't fit; finalize_source skips
// such records.
std::string stem(const DuckTextureKey &key) {
  char buffer[kNameMax];
  const int n = format(key, buffer, sizeof buffer);
  return n < 0 || size_t(n) >= sizeof buffer ? std::string() : std::string(buffer, size_t(n));
}

// Only ASCII letters are lowered, by hand, so the result doesn't depend on the locale.
bool image_extension(const std::filesystem::path &path) {
  std::string ext = path.extension().string();
  for (char &c : ext)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".webp";
}

// Accepts digits only, with no sign, blank or prefix, and writes *out only on success.
template <class T>
bool number(std::string_view text, T *out, unsigned base) {
  if (text.empty()) return false;
  T value = 0;
  for (char c : text) {
    unsigned d;
    if (c >= '0' && c <= '9') d = unsigned(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f') d = unsigned(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F') d = unsigned(c - 'A' + 10);
    else return false;
    // Tests for overflow before multiplying. For unsigned short, "65535" reaches 6553 with d = 5
    // and the limit is 6553, so it passes; "65536" has d = 6 and a limit of 6552, so it fails.
    if (d >= base || value > (std::numeric_limits<T>::max() - d) / base) return false;
    value = T(value * base + d);
  }
  *out = value;
  return true;
}
// The template's body is in this source file, so other files can link only against the types
// instantiated here.
template bool number<unsigned long long>(std::string_view, unsigned long long *, unsigned);
template bool number<unsigned int>(std::string_view, unsigned int *, unsigned);
template bool number<unsigned short>(std::string_view, unsigned short *, unsigned);

// Splits at the first x, so "64x32x2" fails on its second part. *a may already be written when b
// fails, so the values count only on true.
bool dimensions(std::string_view text, uint16_t *a, uint16_t *b) {
  const size_t x = text.find('x');
  return x != std::string_view::npos && number(text.substr(0, x), a, 10) && number(text.substr(x + 1), b, 10);
}

std::string_view trim(std::string_view text) {
  constexpr std::string_view kBlank = " \t\r\n";
  const size_t a = text.find_first_not_of(kBlank);
  if (a == std::string_view::npos) return {};
  return text.substr(a, text.find_last_not_of(kBlank) - a + 1);
}

// Quotes are handled first, so a " #" inside them survives. Outside quotes the blank before # is
// required: a#b stays whole. The size test keeps a lone quote character from passing as a quoted
// value.
std::string unquote(std::string_view value) {
  value = trim(value);
  if (value.size() > 1 && (value.front() == '\'' || value.front() == '"') && value.back() == value.front())
    return std::string(value.substr(1, value.size() - 2));
  if (const size_t comment = value.find(" #"); comment != std::string_view::npos)
    return std::string(trim(value.substr(0, comment)));
  return std::string(value);
}

}  // namespace qv::textures::duck

// Splitting and path building can allocate; catching everything keeps exceptions from crossing the
// C interface.
extern "C" int duck_texture_parse_name(const char *name, DuckTextureKey *key) {
  if (!name || !key) return 0;
  try {
    return qv::textures::duck::parse(name, key) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

// Returns 0 for a name that doesn't fit, although the buffer then already holds its cut-off start.
extern "C" int duck_texture_format_name(const DuckTextureKey *key, char *buffer, size_t size) {
  if (!key || !buffer || size == 0) return 0;
  const int n = qv::textures::duck::format(*key, buffer, size);
  return n >= 0 && size_t(n) < size ? 1 : 0;
}
