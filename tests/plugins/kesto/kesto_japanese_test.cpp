// The language plugins: the language word rule, the Japanese text data
// reader on files the test writes, and the Japanese text plugin's hooks on
// a fake machine with recording texture-bank services.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "plugins/kesto/kesto_addresses.h"
#include "plugins/kesto/kesto_ja_data.h"
#include "plugins/kesto/kesto_japanese_text.h"
#include "plugins/kesto/kesto_plugins.h"
#include "tests/disc/disc_fixture.h"
#include "tests/plugins/kesto/kesto_fixture.h"

namespace kesto_japanese_test {
using namespace qv::plugins::kesto;
using kesto_test::KestoTest;
using Bytes = std::vector<uint8_t>;

// Low byte first, and bits above 16 are dropped: 0x82A0 is written as A0 82, and a count of 1
// through put32 as 01 00 00 00.
void put16(Bytes &b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void put32(Bytes &b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

// A data file of the given glyphs {code, left, top, right, bottom, u, v, w, h}.
Bytes ja_file(const std::vector<std::array<int, 9>> &glyphs, size_t main = 100, size_t level4 = 50) {
  // The header is 20 bytes: the magic, the word 1, the glyph count and the two image lengths. With
  // the two glyphs of kGlyphs the whole file is 20 + 81,920 + 20 + 100 + 50 = 82,110 bytes.
  Bytes b = {'K', 'Q', 'J', 'A'};
  put32(b, 1);
  put32(b, uint32_t(glyphs.size()));
  put32(b, uint32_t(main));
  put32(b, uint32_t(level4));
  for (int i = 0; i < 256 * 160; ++i) put16(b, uint32_t(i * 7) & 0x7FFF);
  for (const auto &g : glyphs) {
    put16(b, uint32_t(g[0]));
    // A record is ten bytes: the code, then eight single bytes, where a negative offset goes out
    // as two's complement, so top -12 is F4.
    for (int k = 1; k < 9; ++k) b.push_back(uint8_t(g[k]));
  }
  // The images open with different letters, 'M' and 'L', so a test can tell from the first byte
  // which one was read or copied.
  for (size_t i = 0; i < main; ++i) b.push_back(uint8_t('M' + i % 7));
  for (size_t i = 0; i < level4; ++i) b.push_back(uint8_t('L' + i % 5));
  return b;
}
// A data file of the two text images alone (glyph count 0): the plugin's
// built-in glyphs serve.
Bytes text_only_file(size_t main = 100, size_t level4 = 50) {
  // No texture and no records follow the header here, so the default file is 20 + 100 + 50 = 170
  // bytes.
  Bytes b = {'K', 'Q', 'J', 'A'};
  put32(b, 1);
  put32(b, 0);
  put32(b, uint32_t(main));
  put32(b, uint32_t(level4));
  for (size_t i = 0; i < main; ++i) b.push_back(uint8_t('M' + i % 7));
  for (size_t i = 0; i < level4; ++i) b.push_back(uint8_t('L' + i % 5));
  return b;
}

// The codes must ascend, as the unsorted row below is refused. Each quad is as large as its
// texels: the second runs from 1 to 11 and from -11 to 1, which is 10 x 12.
const std::vector<std::array<int, 9>> kGlyphs = {{0x82A0, 0, -12, 12, 0, 0, 0, 12, 12},
                                                 {0x82A2, 1, -11, 11, 1, 12, 0, 10, 12}};

TEST(JaData, AWellFormedFileReadsAndEveryBrokenRuleIsRefused) {
  Bytes good = ja_file(kGlyphs);
  JaData data;
  std::string error;
  ASSERT_TRUE(ja_data_parse(good.data(), good.size(), &data, &error)) << error;
  EXPECT_EQ(data.glyphs.size(), 2u);
  EXPECT_EQ(data.text_main.size(), 100u);
  EXPECT_EQ(data.text_level4[0], 'L');
  EXPECT_EQ(ja_find_glyph(data.glyphs, 0x82A2)->u, 12);
  // This code lies between the two in the table, so the lookup must match exactly rather than
  // settle on a neighbour.
  EXPECT_EQ(ja_find_glyph(data.glyphs, 0x82A1), nullptr);

  struct Case {
    const char *what;
    Bytes bytes;
  };
  Bytes cut = good;
  cut.pop_back();
  // In the row past the texture, u 250 plus width 7 is 257, beyond the 256 texels of a line. In
  // the row without glyphs, ja_file still writes the texture although the count is 0.
  const Case kCases[] = {
      {"unsorted glyphs", ja_file({kGlyphs[1], kGlyphs[0]})},
      {"a glyph past the texture", ja_file({{0x82A0, 0, 0, 1, 1, 250, 0, 7, 1}})},
      {"a text image larger than the resource", ja_file(kGlyphs, 32485)},
      {"no glyphs, yet a glyph texture", ja_file({})},
      {"one byte short", cut},
      {"another magic", Bytes{'K', 'Q', 'J', 'B', 1, 0, 0, 0}},
  };
  for (const Case &c : kCases) {
    // The string is shared by the rows, so it is cleared for the check below to see this row's own
    // message. The null output shows that a refusal needs nowhere to store data.
    error.clear();
    EXPECT_FALSE(ja_data_parse(c.bytes.data(), c.bytes.size(), nullptr, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

// The "text_data" resource is the player's file: only a regular file is
// read, a FIFO in its place is refused at once instead of waiting for a
// writer, and every refusal is one sentence naming the file.
TEST(JaData, OnlyARegularFileIsRead) {
  disc_test::TempDir dir;
  const std::string good = (dir / "ja.bin").string(), fifo = (dir / "fifo.bin").string();
  disc_test::write_file(dir / "ja.bin", ja_file(kGlyphs));
  // No process opens the write end, so a loader that opened the FIFO in blocking mode would hang
  // here rather than fail.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char *what;
    std::string path;
    std::string error;  // "" when it reads
  };
  const Case kCases[] = {
      {"a regular file", good, ""},
      {"no file", (dir / "none.bin").string(), "The Japanese text data '" + (dir / "none.bin").string() + "' cannot be opened."},
      {"a FIFO", fifo, "The Japanese text data '" + fifo + "' is not a regular file."},
      {"a folder", dir.path().string(), "The Japanese text data '" + dir.path().string() + "' is not a regular file."},
  };
  for (const Case &c : kCases) {
    JaData data;
    std::string error;
    EXPECT_EQ(ja_data_load(c.path, &data, &error), c.error.empty()) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    if (c.error.empty()) {
      EXPECT_EQ(data.glyphs.size(), 2u) << c.what;
    }
  }
}

TEST(JaData, AFileOfTheTextImagesAloneLeavesTheGlyphsToTheBuiltInOnes) {
  const Bytes file = text_only_file();
  JaData data;
  std::string error;
  ASSERT_TRUE(ja_data_parse(file.data(), file.size(), &data, &error)) << error;
  EXPECT_TRUE(data.glyphs.empty());
  EXPECT_TRUE(data.font_pixels.empty());
  EXPECT_EQ(data.text_main.size(), 100u);
  EXPECT_EQ(data.text_level4.size(), 50u);
  // Having no glyphs does not loosen the length check: 171 bytes are refused where the header adds
  // up to 170.
  Bytes longer = file;
  longer.push_back(0);
  EXPECT_FALSE(ja_data_parse(longer.data(), longer.size(), &data, &error));
}

// The glyph data made from a Japanese font at build time: 152 records in
// code order, each a quad as large as its texels inside the 256 x 160
// texture, each with ink (white texels; the rest transparent 0), two
// glyphs never alike; hiragana, katakana, digits and marks among them.
TEST(JaData, TheBuiltInGlyphsCoverTheKanaInTheirTexture) {
  const JaData data = ja_data_builtin();
  ASSERT_EQ(data.font_pixels.size(), size_t(kJaFontWidth) * kJaFontHeight);
  ASSERT_EQ(data.glyphs.size(), 152u) << "built without a Japanese font (scripts/setup-deps installs fonts-vlgothic)";
  EXPECT_TRUE(data.text_main.empty()) << "the game's text is not ours to translate";
  EXPECT_TRUE(data.text_level4.empty());
  for (uint16_t t : data.font_pixels) ASSERT_TRUE(t == 0 || t == 0x7FFF) << t;
  std::vector<std::vector<uint16_t>> seen;
  for (const JaGlyph &g : data.glyphs) {
    EXPECT_EQ(g.right - g.left, g.width) << std::hex << g.code;
    EXPECT_EQ(g.bottom - g.top, g.height) << std::hex << g.code;
    EXPECT_LE(g.width, 16) << std::hex << g.code;
    EXPECT_GE(g.top, 0) << std::hex << g.code << ": above the 13-pixel line";
    EXPECT_LE(g.bottom, 13) << std::hex << g.code << ": below the 13-pixel line";
    std::vector<uint16_t> texels;
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x) texels.push_back(data.font_pixels[size_t(g.v + y) * kJaFontWidth + g.u + x]);
    EXPECT_NE(std::count(texels.begin(), texels.end(), 0x7FFF), 0) << std::hex << g.code << " has no ink";
    // The width is added because the texels are stored as one flat run: a 2 x 6 and a 3 x 4 glyph
    // both give twelve, and only the width separates them when the runs are equal.
    texels.push_back(g.width);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), texels), 0) << std::hex << g.code << " looks like another";
    seen.push_back(texels);
  }
  for (uint16_t code : {0x8141, 0x815B, 0x824F, 0x8258, 0x829F, 0x82A0, 0x82F1, 0x8341, 0x8362, 0x8393})
    EXPECT_NE(ja_find_glyph(data.glyphs, code), nullptr) << std::hex << code;
}

TEST_F(KestoTest, TheLanguageWordFollowsTheChoiceUntilThePlayerChangesIt) {
  kesto_register_language_plugin();
  machine->game_started = 1;
  struct Case {
    const char *value;
    uint32_t word_before, word_after;
  };
  const Case kCases[] = {{"fr", 2, 4}, {"fr", 3, 3}, {"ja", 4, 2}, {"ja", 2, 2}, {"xx", 0, 0}, {"de", 2, 3}};
  for (const Case &c : kCases) {
    set_option("kesto.localization.language", "language", "language", c.value);
    QuorvalenV4::mod_invoke_activation_plugin("kesto.language");
    // The word is seeded after the activation, so the value checked below comes from the vblank
    // hook. "fr" turns 2 into 4 but leaves 3 as it is, and the unknown "xx" leaves 0.
    set_word(addr::kLanguageWord, c.word_before);
    QuorvalenV4::mod_invoke_vblank_plugin("kesto.language");
    EXPECT_EQ(word(addr::kLanguageWord), c.word_after) << c.value << " over " << c.word_before;
  }
}

// The service lambdas capture nothing, so they record into globals. SetUp empties the list of
// banks, while the texels are replaced with each bank defined.
std::vector<std::string> g_banks;
std::vector<uint16_t> g_bank_texels;  // of the last bank defined
const JaBankServices kRecordingBanks = {
    [](uint32_t id, uint32_t w, uint32_t h, const uint16_t *texels) {
      g_banks.push_back("bank " + std::to_string(id) + " " + std::to_string(w) + "x" + std::to_string(h));
      g_bank_texels.assign(texels, texels + size_t(w) * h);
      return 1;
    },
    [](uint32_t length, uint32_t) {
      // The address alternates between two buffers 0xA000 bytes apart, which is 40,960, room for
      // 512 glyphs of two 40-byte triangles. The static outlives a test, so which buffer comes
      // first depends on earlier allocations, and a test has to take the address from the ordering
      // table.
      static uint32_t next = 0x80800000;
      const uint32_t at = next;
      next = next == 0x80800000 ? 0x8080A000 : 0x80800000;
      return length ? at : 0u;
    },
    [] { return 1; },
};

class JapaneseText : public KestoTest {
 protected:
  static constexpr uint32_t kOt = 0x80120000, kText = 0x80130000, kStack = 0x801FFF00;
  void SetUp() override {
    KestoTest::SetUp();
    g_banks.clear();
    kesto_japanese_text_use_bank_services(&kRecordingBanks);
    kesto_register_japanese_text_plugin();
    set_option("kesto.localization.language", "language", "language", "ja");
  }
  void TearDown() override {
    kesto_japanese_text_use_bank_services(nullptr);
    KestoTest::TearDown();
  }
  // Activates with the data file (none: no resource) as the plugin's resource.
  void activate(const Bytes *file) {
    QuorvalenV4::RuntimeMods &rs = QuorvalenV4::runtime_state();
    QuorvalenV4::ModResolution::Plugin p = mod_test::plan_plugin("kesto.japanese_text", false, "kesto.ja");
    // Each call appends another plugin entry and the activation uses the last one, so a test can
    // activate twice, first without and then with a file.
    rs.committed_plan.plugins.push_back(p);
    if (file) {
      disc_test::write_file(dir / "ja.bin", *file);
      QuorvalenV4::ModResolution::Resource r;
      r.package = "kesto.ja";
      r.feature = "main";
      r.id = "text_data";
      r.path = dir / "ja.bin";
      rs.committed_plan.resources.push_back(r);
    }
    // Built after the push, which may move the elements, and alive until the method returns, so
    // the activation runs within this call.
    QuorvalenV4::PluginCall call(&rs.committed_plan.plugins.back(), nullptr);
    QuorvalenV4::mod_invoke_activation_plugin("kesto.japanese_text");
  }
  // The game's text call: units (lead byte first) at pen (x, y).
  int queue(const std::vector<uint16_t> &codes, uint32_t x, uint32_t y, uint32_t colour, uint32_t font = 106) {
    for (size_t i = 0; i < codes.size(); ++i) {
      // Text is stored high byte first, unlike the machine's halfwords: 0x82A0 becomes 82 A0. A
      // zero halfword ends it.
      set_byte(kText + 2 * uint32_t(i), codes[i] >> 8);
      set_byte(kText + 2 * uint32_t(i) + 1, codes[i] & 0xFF);
    }
    set_half(kText + 2 * uint32_t(codes.size()), 0);
    cpu.gpr[kA0] = kText;
    cpu.gpr[kA1] = x;
    cpu.gpr[kA2] = y;
    cpu.gpr[kA3] = colour;
    cpu.gpr[kSp] = kStack;
    // Four arguments go in registers; the font is the fifth and goes at sp + 16, as in the MIPS
    // calling convention.
    set_word(kStack + 16, font);
    return run_filter("kesto.japanese_text", addr::kTextQueue);
  }
  void flush() {
    set_word(addr::kOrderingTable, kOt);
    run_entry("kesto.japanese_text", addr::kTextFlush);
  }
  disc_test::TempDir dir;
};

TEST_F(JapaneseText, WithoutItsDataThePluginReportsItMissingAndStaysOff) {
  activate(nullptr);
  EXPECT_EQ(counter("kesto.ja.no_data"), 1u);
  EXPECT_EQ(queue({0x82A0}, 10, 20, 0), 0) << "the game draws its own text";
}

// The built-in glyphs serve without a data file, but the game's text is
// replaced only from a file's text images: without one the plugin stays
// off; with the images alone it draws with the built-in glyph texture.
TEST_F(JapaneseText, TheBuiltInGlyphsDrawTheTextImagesOfAFile) {
  activate(nullptr);
  EXPECT_EQ(counter("kesto.ja.no_data"), 1u);
  const Bytes file = text_only_file();
  activate(&file);
  EXPECT_EQ(counter("kesto.ja.no_data"), 1u) << "enabled";
  set_word(kOt + 4, 0x00FFFFFF);
  EXPECT_EQ(queue({0x82A0, 0x8341, 0x8140}, 100, 50, 2), 1);
  flush();
  EXPECT_EQ(counter("kesto.ja.glyphs"), 2u) << "\u3042 and \u30A2 are built in; the ideographic space is not";
  EXPECT_EQ(g_banks, std::vector<std::string>{"bank 19001 256x160"});
  EXPECT_EQ(g_bank_texels, ja_data_builtin().font_pixels);
}

TEST_F(JapaneseText, QueuedTextIsDrawnAsTwoBankTrianglesPerGlyph) {
  const Bytes file = ja_file(kGlyphs);
  activate(&file);
  ASSERT_EQ(counter("kesto.ja.no_data"), 0u);
  // A colour entry is 16 bytes, one word per corner, so colour 2 starts at offset 32. The four
  // values differ by one, which shows which corner each vertex took.
  for (uint32_t k = 0; k < 4; ++k) set_word(addr::kTextColours + 16 * 2 + 4 * k, 0x00102030 + k);
  set_word(kOt + 4, 0x00FFFFFF);  // the slot's link: end of the list
  EXPECT_EQ(queue({0x82A0, 0x8140, 0x82A2}, 100, 50, 2), 1) << "taken from the game";
  flush();
  EXPECT_EQ(counter("kesto.ja.glyphs"), 2u) << "the unknown code draws nothing";
  EXPECT_EQ(g_banks, std::vector<std::string>{"bank 19001 256x160"});

  // The slot now leads to the first glyph's TL-TR-BL triangle, then TR-BL-BR.
  const uint32_t arena = word(kOt + 4) | 0x80000000u;
  const uint32_t second_glyph = arena;  // drawn last, linked first
  // The tag's top byte counts the words after it: nine, so a triangle takes 40 bytes with its tag,
  // and the next one starts at + 40.
  EXPECT_EQ(word(second_glyph) >> 24, 9u);
  EXPECT_EQ(word(second_glyph + 4), 0x34000000u | 0x102030u);
  // Pen 100 + 2 x 13 for the third unit; its glyph's left is 1, top -11.
  EXPECT_EQ(word(second_glyph + 8), uint32_t(127 | (39 << 16)));
  EXPECT_EQ(word(second_glyph + 12), 12u);  // u 12, v 0
  // The bank id travels in the top bytes of the second and third colour words: 0x39 and 0x4A make
  // 0x4A39, which is 19001.
  EXPECT_EQ(word(second_glyph + 16) >> 24, 0x39u);
  EXPECT_EQ(word(second_glyph + 24), (0x0100u << 16) | 22u) << "TR texel with the page field";
  EXPECT_EQ(word(second_glyph + 28) >> 24, 0x4Au);
  EXPECT_EQ(word(second_glyph) & 0xFFFFFF, (second_glyph + 40) & 0xFFFFFF);
  EXPECT_EQ(word(second_glyph + 40 + 4), 0x34000000u | 0x102031u) << "TR-BL-BR starts with C1";
}

TEST_F(JapaneseText, TheQueueAndTheFlushAreBounded) {
  const Bytes file = ja_file(kGlyphs);
  activate(&file);
  EXPECT_EQ(queue({0x82A0}, 0, 0, 9), 1) << "colour 9 is suppressed";
  EXPECT_EQ(counter("kesto.ja.queued"), 0u);
  EXPECT_EQ(queue({0x82A0}, 0, 0, 0, 105), 0) << "another font is the game's";

  const std::vector<uint16_t> long_text(600, 0x82A0);
  // Four texts of 600 are 2,400 units, past the 2,048 the queue stores. The first three take
  // 1,800, so 248 are left for the fourth, yet that call is still taken.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(queue(long_text, 0, 0, 1), 1);
  for (int i = 4; i < 64; ++i) queue({0x82A2}, 0, 0, 1);
  EXPECT_EQ(counter("kesto.ja.queued"), 64u);
  EXPECT_EQ(queue({0x82A2}, 0, 0, 1), 1) << "the 65th call is dropped";
  EXPECT_EQ(counter("kesto.ja.queued"), 64u);
  flush();
  EXPECT_EQ(counter("kesto.ja.glyphs"), 512u) << "2,048 units stored, 512 glyphs drawn";
  flush();
  EXPECT_EQ(counter("kesto.ja.glyphs"), 512u) << "the flush emptied the queue";
}

TEST_F(JapaneseText, TheWidthOfTheDialogueFontIsThirteenPerUnit) {
  const Bytes file = ja_file(kGlyphs);
  activate(&file);
  // 0x4082 lands in memory as 82 40, lead byte first. The code is not among kGlyphs, and the width
  // is still 7 x 13 = 91.
  for (uint32_t i = 0; i < 7; ++i) set_half(kText + 2 * i, 0x4082);
  set_half(kText + 14, 0);
  cpu.gpr[kA0] = kText;
  cpu.gpr[kA1] = 106;
  EXPECT_EQ(run_filter("kesto.japanese_text", addr::kTextWidth), 1);
  EXPECT_EQ(cpu.gpr[kV0], 91u);
  cpu.gpr[kA1] = 3;
  EXPECT_EQ(run_filter("kesto.japanese_text", addr::kTextWidth), 0);
}

TEST_F(JapaneseText, TheStockTextResourceIsReplacedByTheImageOfTheLevel) {
  const Bytes file = ja_file(kGlyphs);
  activate(&file);
  const uint32_t header = 0x80140000, body = 0x80150000;
  set_word(header, 0x454E5432);
  set_word(addr::kTextResourceLoaded, 123);
  set_word(body - 12, 0x454E5432);
  set_word(body + 12, 0x56435F41);
  set_word(body + 20, 32220);
  set_word(body + 32460, 0x45584954);
  // Level 4 selects the second image; its first letter at body - 12 below proves the choice.
  set_word(addr::kCurrentLevel, 4);
  cpu.gpr[kA0] = header;
  cpu.gpr[kA1] = body;
  run_entry("kesto.japanese_text", addr::kResourceLoad);
  EXPECT_EQ(counter("kesto.ja.package"), 1u);
  EXPECT_EQ(*ram(body - 12), 'L') << "the level-4 image";

  set_word(body + 20, 32221);  // not the stock resource
  // The first load wrote over this word, so it is seeded again.
  set_word(body - 12, 0x454E5432);
  run_entry("kesto.japanese_text", addr::kResourceLoad);
  EXPECT_EQ(counter("kesto.ja.package"), 1u);
}

}  // namespace
