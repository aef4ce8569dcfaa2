// The shard cache's names and the ".ranges" manifest grammar, and the
// delay-slot rule over guest words.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "dyncode/formats/shard_manifest.h"

namespace {

// One manifest text and what parse_manifest_text must give for it. The defaults are the results
// for text without S, P or provenance lines, so a row spells out just what differs. For a refused
// text the fields after accepted are not compared.
struct ManifestCase {
  const char *what;
  std::string text;
  bool accepted;
  int count = 0;
  uint32_t segment = 0x80000000u;
  int has_pair = 0;
  uint64_t pair = 0;
  // 0 without such a line, 1 for hosted, 2 for orphan, and -1 when the line is overlong or appears
  // twice.
  int provenance = 0;
};

// An accepted body: one entry at 0x80010000 with one range of 0x100 bytes.
const std::string kEntry = "F 80010000 1234ABCD\nR 80010000 00000100\n";
// Exactly 40 characters, so one more makes the 41-character line that a row below expects to be
// reported as -1 while the manifest is still accepted.
const std::string kHosted = "# quorvalen overlay provenance hosted-v1";

// n ranges of one word each, from 0x80010000 on every 16 bytes.
std::string ranges(int n) {
  std::string r;
  char line[32];
  for (int i = 0; i < n; ++i) {
    // The 16-byte step leaves 12 bytes between ranges, so they never overlap and the count alone
    // decides: ranges(16) ends with "R 800100F0 4", and the 17th would start at 80010100.
    std::snprintf(line, sizeof line, "R %08X 4\n", 0x80010000u + 16u * static_cast<uint32_t>(i));
    r += line;
  }
  return r;
}

TEST(ShardManifest, Grammar) {
  // Entries must lie in the segment named by S, while ranges stay in KSEG0 form: F A0010000 goes
  // with R 80010000. A range of 0x100 bytes at 80010000 ends before 80010100, so 800100FC is the
  // last entry word it can hold. A structurally bad entry refuses the text when it comes last; an
  // earlier one is kept and counted, hence the count of 2. The NUL row gives its length, 6,
  // because a plain literal would end at the NUL.
  const ManifestCase cases[] = {
      {"one entry and its range", kEntry, true, 1},
      {"CR before LF, lower-case hex", "F 80010000 1234abcd\r\nR 80010000 100\r\n", true, 1},
      {"blank lines, comments and an R before any F", "\n; text\nR 80020000 4\n" + kEntry, true, 1},
      {"entry on the last word of its range", "F 800100FC 0\nR 80010000 100\n", true, 1},
      {"entry one word before its range", "F 80010000 0\nR 80010004 100\n", false},
      {"range length 0", "F 80010000 0\nR 80010000 0\n", false},
      {"16 ranges", "F 80010000 0\n" + ranges(16), true, 1},
      {"a 17th range", "F 80010000 0\n" + ranges(17), false},
      {"a second P", "P 1\nP 2\n" + kEntry, false},
      {"an S after an F", kEntry + "S 80000000\n", false},
      {"a P line", "P 0123456789ABCDEF\n" + kEntry, true, 1, 0x80000000u, 1, 0x0123456789ABCDEFull},
      {"S A0000000 with a KSEG1 entry", "S A0000000\nF A0010000 0\nR 80010000 100\n", true, 1, 0xA0000000u},
      {"S 00000000 with a KUSEG entry", "S 0\nF 00010000 0\nR 80010000 100\n", true, 1, 0x00000000u},
      {"an entry outside the segment", "S A0000000\n" + kEntry, false},
      {"a segment of other bits", "S C0000000\n" + kEntry, false},
      {"a 0x prefix", "F 0x80010000 0\nR 80010000 100\n", false},
      {"nine digits", "F 080010000 0\nR 80010000 100\n", false},
      {"a trailing field", "F 80010000 0 5\nR 80010000 100\n", false},
      {"a missing field", "F 80010000\nR 80010000 100\n", false},
      {"no entry at all", "; nothing\n", false},
      {"a line of 129 characters without CR", kEntry + std::string(129, ';') + "\n", false},
      {"a line of 128 characters", kEntry + std::string(128, ';') + "\n", true, 1},
      {"160 bytes on a line (CR within 128)", kEntry + ";\r" + std::string(158, 'x') + "\n", false},
      {"a byte 0xE2", kEntry + "; \xE2\x80\x94\n", false},
      {"a NUL byte", kEntry + std::string("; a\0b\n", 6), false},
      {"hosted provenance", kHosted + "\n" + kEntry, true, 1, 0x80000000u, 0, 0, 1},
      {"orphan provenance", "# quorvalen overlay provenance orphan-v1\n" + kEntry, true, 1, 0x80000000u, 0, 0, 2},
      {"a 41-character provenance line", kHosted + "x\n" + kEntry, true, 1, 0x80000000u, 0, 0, -1},
      {"a second provenance line", kHosted + "\n" + kHosted + "\n" + kEntry, true, 1, 0x80000000u, 0, 0, -1},
      {"a range outside 8 MiB", "F 80010000 0\nR 80010000 100\nR 807FFFFC 8\n", false},
      {"the last entry fails the structural check (length 6)", kEntry + "F 80020000 0\nR 80020000 6\n", false},
      {"an earlier entry fails the structural check", "F 80020000 0\nR 80020000 6\n" + kEntry, true, 2},
  };
  for (const ManifestCase &c : cases) {
    SCOPED_TRACE(c.what);
    // The starting values of these three and of pair are ones that no accepted row expects, so an
    // output the parser forgets to write shows up. Provenance needs -9 because -1 is a real
    // answer.
    int count = -1, has_pair = -1, provenance = -9;
    uint64_t pair = 1;
    uint32_t segment = 0;
    ShardManifestEntry *m =
        parse_manifest_text(c.text.data(), c.text.size(), &count, &pair, &has_pair, &provenance, &segment);
    EXPECT_EQ(m != nullptr, c.accepted);
    if (m) {
      EXPECT_EQ(count, c.count);
      EXPECT_EQ(segment, c.segment);
      EXPECT_EQ(has_pair, c.has_pair);
      EXPECT_EQ(pair, c.pair);
      EXPECT_EQ(provenance, c.provenance);
    } else {
      // A refusal must still write the count: it started at -1 and has to come back as 0.
      EXPECT_EQ(count, 0);
    }
    // The caller owns the returned array. After a refusal m is null, which free ignores.
    std::free(m);
  }
}

TEST(ShardManifest, TheLibraryDigestLine) {
  // 64 digits for 32 bytes, lower case in the first half and upper case in the second, so both
  // spellings must decode.
  const std::string hex = "00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF";
  struct Row {
    const char *what;
    std::string text;
    // 1 for a single well-formed H line, 0 when there is none, -1 when one is malformed or there
    // are two. "Hash" is not an H line and gives 0.
    int answer;
  } rows[] = {
      {"one line among the records", "P 1111\nH " + hex + "\n" + kEntry, 1},
      {"blanks around it and a CR", kEntry + "\t H  " + hex + " \r\n", 1},
      {"none", kEntry, 0},
      {"a line that only starts with H", "Hash " + hex + "\n" + kEntry, 0},
      {"63 digits", "H " + hex.substr(1) + "\n", -1},
      {"65 digits", "H " + hex + "0\n", -1},
      {"something after the digits", "H " + hex + " x\n", -1},
      {"no digits", "H\n", -1},
      {"two lines", "H " + hex + "\nH " + hex + "\n", -1},
  };
  for (const Row &r : rows) {
    uint8_t d[32] = {};
    EXPECT_EQ(shard_manifest_library_sha256(r.text.data(), r.text.size(), d), r.answer) << r.what;
    // The digest is compared only after a success; bytes 0, 1 and 31 show that decoding starts at
    // the first digit pair and reaches the last.
    if (r.answer == 1) {
      EXPECT_EQ(d[0], 0x00) << r.what;
      EXPECT_EQ(d[1], 0x11) << r.what;
      EXPECT_EQ(d[31], 0xFF) << r.what;
    }
  }
  // The entries read the same with or without the line.
  int a = 0, b = 0;
  uint32_t seg = 0;
  const std::string with = "H " + hex + "\n" + kEntry;
  ShardManifestEntry *m1 = parse_manifest_text(kEntry.data(), kEntry.size(), &a, nullptr, nullptr, nullptr, &seg);
  ShardManifestEntry *m2 = parse_manifest_text(with.data(), with.size(), &b, nullptr, nullptr, nullptr, &seg);
  // Both pointers are checked before the counts, since two refusals would give 0 and 0 and look
  // equal.
  ASSERT_NE(m1, nullptr);
  ASSERT_NE(m2, nullptr);
  EXPECT_EQ(a, b);
  std::free(m1);
  std::free(m2);
}

TEST(ShardManifest, StructuralCheck) {
  // Builds an entry without the parser, so that shapes it would refuse can reach the check
  // directly.
  auto entry = [](uint32_t e, std::initializer_list<std::pair<uint32_t, uint32_t>> ranges) {
    ShardManifestEntry m{};
    m.entry = e;
    m.valid = 1;
    for (auto [s, l] : ranges) {
      m.start[m.nranges] = s;
      // nranges indexes both arrays and may advance only after the length is stored; the zeroed m
      // starts it at 0.
      m.length[m.nranges++] = l;
    }
    return m;
  };
  struct Case {
    const char *what;
    ShardManifestEntry m;
    // In the overlap row the first range ends at 80010100 and the second starts at 800100FC, so
    // they share one word. An entry at 800100FE would need bytes up to 80010102, past the range's
    // end.
    int ok;
  } cases[] = {
      {"plain", entry(0x80010000u, {{0x80010000u, 0x100}}), 1},
      {"KUSEG entry, ranges in KSEG0 form", entry(0x00010000u, {{0x80010000u, 0x100}}), 1},
      {"range written in KUSEG form", entry(0x00010000u, {{0x00010000u, 0x100}}), 0},
      {"length 6", entry(0x80010000u, {{0x80010000u, 6}}), 0},
      {"overlapping ranges", entry(0x80010000u, {{0x80010000u, 0x100}, {0x800100FCu, 8}}), 0},
      {"entry word leaves the range", entry(0x800100FEu, {{0x80010000u, 0x100}}), 0},
      {"misaligned entry", entry(0x80010002u, {{0x80010000u, 0x100}}), 0},
      {"second range holds the entry", entry(0x80020000u, {{0x80010000u, 4}, {0x80020000u, 4}}), 1},
  };
  for (const Case &c : cases) EXPECT_EQ(man_structurally_valid(&c.m), c.ok) << c.what;
  ShardManifestEntry none = entry(0x80010000u, {{0x80010000u, 0x100}});
  // The same entry as the "plain" row, so the cleared flag alone must cause the refusal.
  none.valid = 0;
  EXPECT_EQ(man_structurally_valid(&none), 0) << "not parsed";
}

TEST(ShardNames, Grammar) {
  struct Case {
    const char *name;
    int ok;
    // The first two hex fields of the name. The optional third must have eight digits but is not
    // returned. Hex digits may be in either case, the ".so" suffix may not.
    uint32_t region, crc;
  } cases[] = {
      {"00010000_1234abcd.so", 1, 0x00010000u, 0x1234ABCDu},
      {"00010000_1234ABCD_DEADBEEF.so", 1, 0x00010000u, 0x1234ABCDu},
      {"00010000_1234ABCD.SO", 0, 0, 0},
      {"00010000-1234ABCD.so", 0, 0, 0},
      {"0001000_01234ABCD.so", 0, 0, 0},
      {"00010000_1234ABCG.so", 0, 0, 0},
      {"00010000_1234ABCD_DEADBEE.so", 0, 0, 0},
      {"00010000_1234ABCD.dll", 0, 0, 0},
  };
  for (const Case &c : cases) {
    // Refused names expect zeros, so a parser that stores the region before finding the bad digit
    // in 1234ABCG would fail here.
    uint32_t region = 0, crc = 0;
    EXPECT_EQ(psx_overlay_cache_name_parse(c.name, &region, &crc), c.ok) << c.name;
    EXPECT_EQ(region, c.region) << c.name;
    EXPECT_EQ(crc, c.crc) << c.name;
  }
  EXPECT_EQ(shard_name_shape_ok("zzzzzzzz_yyyyyyyy.so"), 1) << "the sweep checks the shape only";

  // The segment comes from a whole folder name, in either case and between slashes of either kind;
  // "xseg-kuseg" does not count, and without a match the answer is KSEG0.
  const std::map<std::string, uint32_t> segments = {
      {"/c/g/gcc/linux-x64/tag/seg-kuseg/a.so", 0x00000000u}, {"/c/tag/SEG-KSEG1/a.so", 0xA0000000u},
      {"/c/tag/a.so", 0x80000000u},                           {"a.so", 0x80000000u},
      {"/a.so", 0x80000000u},                                 {"seg-kuseg/a.so", 0x00000000u},
      {"c\\seg-kseg1\\a.so", 0xA0000000u},                     {"/c/xseg-kuseg/a.so", 0x80000000u},
  };
  for (const auto &[path, seg] : segments) EXPECT_EQ(cache_seg_from_path(path.c_str()), seg) << path;

  // Paths compare without regard to case or to the kind of slash, but over their full length, as
  // the next line shows.
  EXPECT_EQ(cache_path_equal("/A/b\\c.so", "/a\\B/c.so"), 1);
  EXPECT_EQ(cache_path_equal("/a/b.so", "/a/b.so2"), 0);
  EXPECT_EQ(path_component_eq("/cache/game/GCC/linux-x64", "gcc"), 1);
  EXPECT_EQ(path_component_eq("/cache/game/gccx/linux-x64", "gcc"), 0);
  EXPECT_EQ(path_component_eq("c:\\cache\\tcc\\x", "tcc"), 1);
}

// Words of a small code image at physical 0x1000.
struct Words {
  std::map<uint32_t, uint32_t> w;
  // Static, with the object passed as self, so that it can serve as a plain callback.
  static uint32_t read(void *self, uint32_t phys) {
    auto &m = static_cast<Words *>(self)->w;
    auto it = m.find(phys);
    // An address not listed reads as 0, which is a MIPS nop.
    return it == m.end() ? 0u : it->second;
  }
};

TEST(ShardManifest, DelaySlotRule) {
  constexpr uint32_t kJrRa = 0x03E00008u, kNop = 0, kBeq = 0x10000003u, kJ = 0x08000400u;
  struct Case {
    const char *what;
    std::map<uint32_t, uint32_t> words;
    // Eight bytes cover the words at 0x1000 and 0x1004. In rows that list one word the slot reads
    // as a nop inside the range, so the refusal must come from the branch word itself. A jump at
    // 0x1004 has its slot at 0x1008, just outside.
    uint32_t length;
    int ok;
  } cases[] = {
      {"a return with its slot", {{0x1000, kJrRa}, {0x1004, kNop}}, 8, 1},
      {"the slot outside the range", {{0x1000, kNop}, {0x1004, kJrRa}}, 8, 0},
      {"a branch in the slot", {{0x1000, kBeq}, {0x1004, kJ}}, 8, 0},
      {"a branch-likely opcode", {{0x1000, 0x50000001u}}, 8, 0},
      {"a coprocessor branch", {{0x1000, 0x45000001u}}, 8, 0},
      {"REGIMM with rt 2", {{0x1000, 0x04020001u}}, 8, 0},
      {"words above 0x60000000 are no branches", {{0x1000, 0x8C020000u}, {0x1004, 0xAC020000u}}, 8, 1},
  };
  for (const Case &c : cases) {
    Words words{c.words};
    // The range is given by its KSEG0 address while the words are keyed by physical address. The
    // function under test must convert 0x80001000 to 0x1000 before reading, or it would see
    // nothing but nops.
    const uint32_t start = 0x80001000u;
    EXPECT_EQ(ranges_delay_slots_hashed(&start, &c.length, 1, 0x200000u, Words::read, &words), c.ok) << c.what;
  }
}

}  // namespace
