// The replacements-folder pack's names and hashes: the name grammar both
// ways and its refusals, the value cleaning of config.yaml, and XXH3 over
// VRAM words, rectangles and palettes against the library's own one-shot
// hash of the same bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <xxhash.h>

#include "tests/textures/texture_fixtures.h"
#include "textures/duck/duck_pack_internal.h"
#include "textures/duck/duck_texture_pack.h"

namespace {

// Compares field by field, so any padding bytes, which may still hold the fill value a test put
// there, have no say in the result.
bool same_key(const DuckTextureKey &a, const DuckTextureKey &b) {
  return a.texture_hash == b.texture_hash && a.palette_hash == b.palette_hash && a.source_width == b.source_width &&
         a.source_height == b.source_height && a.offset_x == b.offset_x && a.offset_y == b.offset_y &&
         a.width == b.width && a.height == b.height && a.kind == b.kind && a.format == b.format &&
         a.semi_transparent == b.semi_transparent && a.palette_min == b.palette_min && a.palette_max == b.palette_max;
}

// Turns a refusal into an empty string, which cannot be mistaken for a name and so fails any
// comparison with a canonical one.
std::string format(const DuckTextureKey &key) {
  char buffer[256];
  return duck_texture_format_name(&key, buffer, sizeof buffer) ? buffer : "";
}

// The canonical form drops the extension, writes hashes in upper case and strips leading zeros
// from the numbers: 0256x0256-0016-032-08x008 becomes 256x256-16-32-8x8. An ST before the format
// sets semi_transparent, and a C16 name, which has no palette fields, gives a palette hash and
// range of 0.
TEST(DuckNames, WellFormedNamesRoundTripToTheirCanonicalForm) {
  struct Case {
    const char *name;
    const char *canonical;
    DuckTextureKey key;
  };
  const Case kCases[] = {
      {"texupload-P4-0123456789ABCDEF-FEDCBA9876543210-64x256-0-192-64x64-P0-14.png",
       "texupload-P4-0123456789ABCDEF-FEDCBA9876543210-64x256-0-192-64x64-P0-14",
       {0x0123456789ABCDEFull, 0xFEDCBA9876543210ull, 64, 256, 0, 192, 64, 64, DUCK_KIND_TEXUPLOAD, DUCK_FORMAT_P4, 0,
        0, 14}},
      {"texupload-STP8-00000000000000ff-abcdef0123456789-128x64-2-3-100x10-P1-200.PNG",
       "texupload-STP8-00000000000000FF-ABCDEF0123456789-128x64-2-3-100x10-P1-200",
       {0xFF, 0xABCDEF0123456789ull, 128, 64, 2, 3, 100, 10, DUCK_KIND_TEXUPLOAD, DUCK_FORMAT_P8, 1, 1, 200}},
      {"texpage-C16-1111111111111111-256x256-16-32-8x8.webp", "texpage-C16-1111111111111111-256x256-16-32-8x8",
       {0x1111111111111111ull, 0, 256, 256, 16, 32, 8, 8, DUCK_KIND_TEXPAGE, DUCK_FORMAT_C16, 0, 0, 0}},
      {"texpage-STC16-0000000000000001-0256x0256-0016-032-08x008.JpEg",
       "texpage-STC16-0000000000000001-256x256-16-32-8x8",
       {1, 0, 256, 256, 16, 32, 8, 8, DUCK_KIND_TEXPAGE, DUCK_FORMAT_C16, 1, 0, 0}},
      {"texpage-P4-0000000000000002-0000000000000003-64x256-4-0-252x256-P0-15",  // no extension
       "texpage-P4-0000000000000002-0000000000000003-64x256-4-0-252x256-P0-15",
       {2, 3, 64, 256, 4, 0, 252, 256, DUCK_KIND_TEXPAGE, DUCK_FORMAT_P4, 0, 0, 15}},
      {"texupload-C16-FFFFFFFFFFFFFFFF-1024x512-1023-511-1x1.jpg",
       "texupload-C16-FFFFFFFFFFFFFFFF-1024x512-1023-511-1x1",
       {~0ull, 0, 1024, 512, 1023, 511, 1, 1, DUCK_KIND_TEXUPLOAD, DUCK_FORMAT_C16, 0, 0, 0}},
  };
  for (const Case &c : kCases) {
    DuckTextureKey key;
    // The fill makes a field the parser leaves unset show up: the palette values of a C16 key must
    // be written as 0, not left at 0xEE.
    std::memset(&key, 0xEE, sizeof key);
    ASSERT_EQ(duck_texture_parse_name(c.name, &key), 1) << c.name;
    EXPECT_TRUE(same_key(key, c.key)) << c.name;
    EXPECT_EQ(format(key), c.canonical) << c.name;
    // stem and duck_texture_format_name must agree on the spelling, as both give the canonical
    // name of a key.
    EXPECT_EQ(qv::textures::duck::stem(key), c.canonical) << c.name;
    DuckTextureKey again{};
    // Parsing the canonical name again must give the same key, which shows that nothing was lost
    // in the shortening.
    ASSERT_EQ(duck_texture_parse_name(format(key).c_str(), &again), 1) << c.name;
    EXPECT_TRUE(same_key(key, again)) << c.name;
  }
}

// Each name breaks the grammar or a limit. Some faults need arithmetic to see: the rectangle past
// its source starts at 250 and is 8 wide, so it ends at 258 in a source of 256. The long name is
// padded to 193 characters, counting the dot and the 4 of the extension.
TEST(DuckNames, MalformedNamesAreRefusedAndTheKeyUntouched) {
  const std::string good = "texupload-P4-0123456789ABCDEF-FEDCBA9876543210-64x256-0-192-64x64-P0-14";
  const std::string c16 = "texpage-C16-1111111111111111-256x256-16-32-8x8";
  struct Case {
    const char *what;
    std::string name;
  };
  const Case kCases[] = {
      {"another extension", good + ".bmp"},
      {"a second extension after the image one", good + ".png.bak"},
      {"a C16 name of 10 fields", "texpage-C16-1111111111111111-1111111111111111-256x256-16-32-8x8-P0-0"},
      {"a P4 name of 7 fields", "texupload-P4-0123456789ABCDEF-64x256-0-192-64x64"},
      {"a texpage P4 source that is not 64 x 256", "texpage-P4-0000000000000002-0000000000000003-128x256-0-0-4x4-P0-15"},
      {"a texpage height of 255", "texpage-C16-1111111111111111-256x255-16-32-8x8"},
      {"a P4 offset not divisible by 4", "texupload-P4-0123456789ABCDEF-FEDCBA9876543210-64x256-2-192-64x64-P0-14"},
      {"a P4 width not divisible by 4", "texupload-P4-0123456789ABCDEF-FEDCBA9876543210-64x256-0-192-62x64-P0-14"},
      {"a P4 palette maximum of 16", "texupload-P4-0123456789ABCDEF-FEDCBA9876543210-64x256-0-192-64x64-P0-16"},
      {"palette minimum above maximum", "texupload-P8-0123456789ABCDEF-FEDCBA9876543210-64x256-0-0-64x64-P9-8"},
      {"a palette value of 256", "texupload-P8-0123456789ABCDEF-FEDCBA9876543210-64x256-0-0-64x64-P0-256"},
      {"a hash of 15 digits", "texupload-C16-111111111111111-256x256-16-32-8x8"},
      {"a hash of 17 digits", "texupload-C16-11111111111111111-256x256-16-32-8x8"},
      {"an upper-case X", "texpage-C16-1111111111111111-256X256-16-32-8x8"},
      {"an offset with a sign", "texpage-C16-1111111111111111-256x256-+16-32-8x8"},
      {"a palette field of P alone", "texupload-P4-0123456789ABCDEF-FEDCBA9876543210-64x256-0-192-64x64-P-14"},
      {"a rectangle past its source", "texpage-C16-1111111111111111-256x256-250-32-8x8"},
      {"a zero-sized rectangle", "texpage-C16-1111111111111111-256x256-16-32-0x8"},
      {"a source wider than VRAM", "texupload-C16-1111111111111111-1025x1-0-0-1x1"},
      {"a C16 key with a palette range", "texupload-C16-1111111111111111-8x8-0-0-8x8-P1-1"},
      {"field 2 of ST alone", "texupload-ST-1111111111111111-8x8-0-0-8x8"},
      {"a VRAM-write name", "vram-write-1111111111111111-8x8-0-0-8x8-0-0.png"},
      {"another kind word", "texture-C16-1111111111111111-8x8-0-0-8x8"},
      {"a slash", "texupload-C16-1111111111111111-8x8-0/0-8x8"},
      {"a backslash", "texupload-C16-1111111111111111-8x8-0\\0-8x8"},
      {"193 characters", c16 + "." + std::string(193 - c16.size() - 5, 'a') + ".png"},
      {"an empty field", "texupload-C16--8x8-0-0-8x8"},
      {"a 16-bit overflow", "texupload-C16-1111111111111111-8x8-65536-0-8x8"},
  };
  for (const Case &c : kCases) {
    DuckTextureKey key;
    // With this fill a write to the hash is visible: after a refusal it must still read as eight
    // bytes of 0x5A.
    std::memset(&key, 0x5A, sizeof key);
    EXPECT_EQ(duck_texture_parse_name(c.name.c_str(), &key), 0) << c.what;
    EXPECT_EQ(key.texture_hash, 0x5A5A5A5A5A5A5A5Aull) << c.what;
  }
  EXPECT_EQ(duck_texture_parse_name(nullptr, nullptr), 0);
  DuckTextureKey key{};
  char small[20];
  ASSERT_EQ(duck_texture_parse_name(c16.c_str(), &key), 1);
  // The name has 46 characters, so 20 bytes cannot hold it; the answer is 0 instead of a shortened
  // name.
  EXPECT_EQ(duck_texture_format_name(&key, small, sizeof small), 0);
  EXPECT_EQ(duck_texture_format_name(&key, small, 0), 0);
  // No name exists for this format value, and stem says so with an empty string.
  key.format = 3;
  EXPECT_EQ(qv::textures::duck::stem(key), "");
}

// Quotes come off when the same mark stands at both ends of the value, and a # starts a comment
// when a space precedes it, so a#b stays whole. The last case shows the order: '' # x does not end
// in a quote, so it loses its comment and keeps both marks.
TEST(DuckNames, ConfigValuesAreTrimmedUnquotedAndLoseComments) {
  struct Case {
    const char *raw;
    const char *clean;
  };
  const Case kCases[] = {
      {"  value  ", "value"},          {"'a # b'", "a # b"},  {"\" spaced \"", " spaced "},
      {"value  # comment", "value"},   {"a#b", "a#b"},        {"'", "'"},
      {"'mixed\"", "'mixed\""},        {" \t\r\n", ""},       {"'' # x", "''"},
  };
  for (const Case &c : kCases) EXPECT_EQ(qv::textures::duck::unquote(c.raw), c.clean) << c.raw;
}

// The product alone would repeat every 65,536 words, which is 64 rows. The shifted term grows by 1
// every two rows, so row 64 differs from row 0 by 32 and a hash taken from the wrong rows does not
// match by chance.
std::vector<uint16_t> patterned_vram() {
  std::vector<uint16_t> vram = qv::test::make_vram();
  for (size_t i = 0; i < vram.size(); ++i) vram[i] = uint16_t(i * 40503u + (i >> 11));
  return vram;
}

// Hashes the words as they lie in memory, two bytes each. That equals the little-endian order the
// pack hashes in as long as the host is little-endian.
uint64_t reference(const uint16_t *words, size_t count) { return XXH3_64bits(words, count * 2); }

TEST(DuckHash, XxhThreeOverLittleEndianWords) {
  const std::vector<uint16_t> vram = patterned_vram();
  // A full-width band of rows is the same words in VRAM order.
  EXPECT_EQ(duck_texture_hash_rect(vram.data(), vram.size(), 0, 10, 1024, 3), reference(&vram[10 * 1024], 3 * 1024));
  EXPECT_EQ(duck_texture_hash_words_le(vram.data(), vram.size()), reference(vram.data(), vram.size()));
  // One word more than a whole VRAM is refused with 0.
  EXPECT_EQ(duck_texture_hash_words_le(vram.data(), vram.size() + 1), 0u);
  // No words is a valid input and gives the hash of zero bytes; a null pointer with a count above
  // 0 is refused.
  EXPECT_EQ(duck_texture_hash_words_le(nullptr, 0), XXH3_64bits(nullptr, 0));
  EXPECT_EQ(duck_texture_hash_words_le(nullptr, 1), 0u);

  std::vector<uint16_t> rect;
  // Gathers columns 1000 to 1023 of the last 12 rows without gaps, since a rectangle is hashed as
  // its rows joined together. It touches the right and bottom edges of VRAM, so the first two
  // refusals below are one step too far: 1000 + 25 = 1025 and 500 + 13 = 513.
  for (int y = 500; y < 512; ++y) rect.insert(rect.end(), &vram[y * 1024 + 1000], &vram[y * 1024 + 1024]);
  EXPECT_EQ(duck_texture_hash_rect(vram.data(), vram.size(), 1000, 500, 24, 12), reference(rect.data(), rect.size()));
  struct Refused {
    const char *what;
    uint16_t x, y, w, h;
    size_t words;
  };
  const Refused kRefused[] = {{"one word past x 1024", 1000, 500, 25, 12, vram.size()},
                              {"one row past y 512", 1000, 500, 24, 13, vram.size()},
                              {"width 0", 0, 0, 0, 1, vram.size()},
                              {"a VRAM of 524,287 words", 0, 0, 4, 4, vram.size() - 1}};
  for (const Refused &r : kRefused)
    EXPECT_EQ(duck_texture_hash_rect(vram.data(), r.words, r.x, r.y, r.w, r.h), 0u) << r.what;
}

// A palette hash covers palette_max - palette_min + 1 words from the CLUT's
// first entry; the full range stops at the right edge of VRAM.
TEST(DuckHash, PaletteHashesCountFromTheClutOrigin) {
  std::vector<uint16_t> a = patterned_vram(), b = a;
  // Changes words 42 to 46 of row 7. Five words from x 32 end at 36 and miss them; sixteen end at
  // 47 and take them in, so just the longer hash may differ.
  for (int i = 10; i <= 14; ++i) b[7 * 1024 + 32 + i] ^= 0x7FFF;
  EXPECT_EQ(qv::textures::duck::palette_hash(a.data(), 32, 7, 5), qv::textures::duck::palette_hash(b.data(), 32, 7, 5));
  EXPECT_NE(qv::textures::duck::palette_hash(a.data(), 32, 7, 16), qv::textures::duck::palette_hash(b.data(), 32, 7, 16));
  // The run ends exactly at the edge, as 896 + 128 = 1024.
  EXPECT_EQ(qv::textures::duck::palette_hash(a.data(), 896, 7, 128), reference(&a[7 * 1024 + 896], 128));
  qv::textures::duck::Source s;
  s.rect = {0, 0, 4, 3};
  s.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // The rectangle skips one column and one row of the 4 x 3 snapshot: row 1 is 5 to 8 and gives 6,
  // 7; row 2 is 9 to 12 and gives 10, 11.
  const uint16_t middle[] = {6, 7, 10, 11};
  EXPECT_EQ(qv::textures::duck::snapshot_hash(s, {1, 1, 2, 2}), reference(middle, 4));
  // A rectangle without rows gives the hash of zero bytes, not 0.
  EXPECT_EQ(qv::textures::duck::snapshot_hash(s, {1, 1, 2, 0}), XXH3_64bits(nullptr, 0));
}

}  // namespace
