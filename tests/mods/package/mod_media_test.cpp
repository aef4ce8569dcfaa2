/*
 * Checks the registries through which resolvers, media preparers and plugins are found by id, and
 * the loader that turns donor files into verified bytes. The registries are shared by the whole
 * process, so their test clears them before and after itself. The loader tests write small files
 * to a temporary directory and pass load_mod_media() a format, a size and a digest. Whatever the
 * layout of the file, the size and digest describe the normalized bytes: big-endian for a ROM,
 * 2,048 data bytes per sector for a disc.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "disc/sha256.h"
#include "mods/mod_registries.h"
#include "mods/mod_services.h"
#include "tests/disc/disc_fixture.h"

namespace mod_media_test {

using namespace QuorvalenV4;
using Bytes = std::vector<uint8_t>;

namespace {

std::string sha_of(const Bytes &b) {
  uint8_t d[32];
  psx_sha256_compute(b.data(), b.size(), d);
  return psx_sha256_hex(d);
}

void plugin_callback() {}

TEST(ModRegistries, FirstRegistrationStaysAndIdsFollowTheIdRule) {
  // Registrations left by other tests in this process would make the first calls below fail as
  // duplicates.
  mod_clear_builtin_resolvers_for_tests();
  mod_clear_media_preparers_for_tests();
  mod_clear_plugins_for_tests();
  auto yes = [](const ModPackage &, const ModSelection &, const ModBuiltinResolverContext &,
                std::vector<ModResolution::Write> &, std::vector<std::string> &) { return true; };
  EXPECT_TRUE(mod_register_builtin_resolver("kesto.tables", yes));
  EXPECT_FALSE(mod_register_builtin_resolver("kesto.tables", yes));
  // The capital letter breaks the id rule; in the next call the id is well formed and the null
  // callback is the reason.
  EXPECT_FALSE(mod_register_builtin_resolver("Kesto", yes));
  EXPECT_FALSE(mod_register_builtin_resolver("empty", nullptr));
  EXPECT_EQ(builtin_resolvers().size(), 1u);

  auto prep = [](const ModPrepareContext &, std::map<std::string, std::filesystem::path> &, std::string &) {
    return true;
  };
  EXPECT_TRUE(mod_register_media_preparer("n64.extract", prep, nullptr));
  // This call also offers a second operation. It must be refused whole, which the check below
  // confirms by finding the second operation still unset.
  EXPECT_FALSE(mod_register_media_preparer("n64.extract", prep, prep));
  // The first operation is required, while the second may be null.
  EXPECT_FALSE(mod_register_media_preparer("no-first", nullptr, prep));
  EXPECT_FALSE(mod_register_media_preparer(".bad", prep, nullptr));
  ASSERT_EQ(media_preparers().size(), 1u);
  EXPECT_FALSE(media_preparers().at("n64.extract").second);

  EXPECT_FALSE(mod_plugin_registered("psx.pgxp"));
  EXPECT_TRUE(mod_register_activation_plugin("psx.pgxp", plugin_callback));
  EXPECT_FALSE(mod_register_activation_plugin("psx.pgxp", plugin_callback));
  EXPECT_FALSE(mod_register_activation_plugin("psx.null", nullptr));
  EXPECT_TRUE(mod_plugin_registered("psx.pgxp"));
  EXPECT_FALSE(mod_plugin_registered("psx.null"));
  EXPECT_EQ(mod_registered_plugin_ids(), std::vector<std::string>{"psx.pgxp"});

  mod_clear_builtin_resolvers_for_tests();
  mod_clear_media_preparers_for_tests();
  mod_clear_plugins_for_tests();
}

Bytes n64_rom() {
  Bytes rom(128);
  const uint8_t header[4] = {0x80, 0x37, 0x12, 0x40};
  // The bytes after the header are i * 7 modulo 256, so the four bytes of any word differ and a
  // wrong swap shows up. Index 37, for example, gives 259, stored as 3.
  for (size_t i = 0; i < rom.size(); ++i) rom[i] = i < 4 ? header[i] : uint8_t(i * 7);
  return rom;
}

// rom in the byte-swapped (v64) or little-endian (n64) order.
Bytes reorder(const Bytes &rom, bool swap_words) {
  Bytes out = rom;
  // Works on whole groups of four, so the length must be a multiple of 4. The header 80 37 12 40
  // becomes 40 12 37 80 with swap_words and 37 80 40 12 without.
  for (size_t i = 0; i < out.size(); i += 4) {
    if (swap_words) {
      std::swap(out[i], out[i + 3]);
      std::swap(out[i + 1], out[i + 2]);
    } else {
      std::swap(out[i], out[i + 1]);
      std::swap(out[i + 2], out[i + 3]);
    }
  }
  return out;
}

TEST(DonorMedia, FilesAndRoms) {
  disc_test::TempDir dir;
  const Bytes data = {1, 2, 3, 4, 5};
  disc_test::write_file(dir / "data.bin", data);
  const Bytes rom = n64_rom();
  disc_test::write_file(dir / "rom.z64", rom);
  disc_test::write_file(dir / "rom.v64", reorder(rom, false));
  disc_test::write_file(dir / "rom.n64", reorder(rom, true));
  Bytes unknown = rom;
  unknown[0] = 0x12;
  disc_test::write_file(dir / "rom.bad", unknown);
  // 66 is even but not a multiple of 4, so a check for whole 16-bit units would let it through.
  disc_test::write_file(dir / "rom.odd", Bytes(66, 0x80));
  const std::string sha = sha_of(data);
  // One digest serves all three ROM files, so it has to be compared after the bytes are put in
  // big-endian order.
  const std::string rom_sha = sha_of(rom);

  struct Case {
    const char *what;
    const char *file;
    const char *format;
    uint64_t size;
    std::string sha256;
    const char *error;  // empty: loads, with the expected bytes
    Bytes bytes;
  };
  // Several rows are wrong in two ways and so fix the order of the checks: rom.bad and rom.odd do
  // not match rom_sha either, yet the byte order and the size are reported. 536870913 is 512 MiB
  // plus one byte. Sixty-four 'A's are a malformed digest, sixty-four '0's a well-formed one that
  // does not match.
  const Case cases[] = {
      {"a plain file", "data.bin", "file", 5, sha, "", data},
      {"size 0", "data.bin", "file", 0, sha, "invalid donor size or SHA-256", {}},
      {"size above 512 MiB", "data.bin", "file", 536870913, sha, "invalid donor size or SHA-256", {}},
      {"upper-case digest", "data.bin", "file", 5, std::string(64, 'A'), "invalid donor size or SHA-256", {}},
      {"unknown format", "data.bin", "zip", 5, sha, "unsupported donor media format", {}},
      {"wrong size", "data.bin", "file", 6, sha, "donor file size does not match", {}},
      {"missing file", "none.bin", "file", 5, sha, "cannot read complete donor file", {}},
      {"wrong digest", "data.bin", "file", 5, std::string(64, '0'), "donor SHA-256 does not match", {}},
      {"big-endian ROM", "rom.z64", "n64-rom", 128, rom_sha, "", rom},
      {"byte-swapped ROM", "rom.v64", "n64-rom", 128, rom_sha, "", rom},
      {"little-endian ROM", "rom.n64", "n64-rom", 128, rom_sha, "", rom},
      {"ROM of another order", "rom.bad", "n64-rom", 128, rom_sha, "unrecognized N64 ROM byte order", {}},
      {"ROM size not a multiple of 4", "rom.odd", "n64-rom", 66, rom_sha, "invalid N64 ROM size", {}},
      {"ROM too small", "data.bin", "n64-rom", 5, sha, "invalid N64 ROM size", {}},
  };
  for (const Case &c : cases) {
    // Both results start with old contents, to show that success empties the error and failure
    // resets the media pointer.
    ModMediaBytes out = std::make_shared<const Bytes>(Bytes{42});
    std::string error = "stale";
    const bool ok = load_mod_media(dir / c.file, c.format, c.size, c.sha256, out, &error);
    // The first character of an empty string is its terminating zero, so this reads: the load
    // succeeds exactly when no error is expected.
    EXPECT_EQ(ok, *c.error == 0) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    if (ok) {
      ASSERT_TRUE(out) << c.what;
      EXPECT_EQ(*out, c.bytes) << c.what;
    } else {
      EXPECT_FALSE(out) << c.what;
    }
  }
}

// What the reader finds after the size check: a file that shrank or grew
// since its size was taken is not complete.
TEST(DonorMedia, ADonorFileReadsExactlyItsSizeAndNothingAfterIt) {
  struct Case {
    const char *what;
    std::string content;
    uint64_t size;
    bool complete;
  };
  const Case cases[] = {
      {"the size it had", "ABCDE", 5, true},
      {"one byte more", "ABCDEF", 5, false},
      {"one byte less", "ABCD", 5, false},
  };
  for (const Case &c : cases) {
    // The stream stands in for a file that changed after its size was taken; to notice the sixth
    // byte, the reader has to look past the five it wants.
    std::istringstream in(c.content);
    Bytes bytes;
    EXPECT_EQ(read_donor_bytes(in, c.size, bytes), c.complete) << c.what;
    if (c.complete) { EXPECT_EQ(bytes, Bytes(c.content.begin(), c.content.end())) << c.what; }
  }
}

TEST(DonorMedia, PlayStationDataVolumes) {
  disc_test::TempDir dir;
  constexpr uint32_t kSectors = 40;
  // In ISO 9660, sector 16 holds the primary volume descriptor, where the fields below are set.
  std::vector<Bytes> volume = disc_test::iso_volume(kSectors);
  // Logical block size 2,048, both byte orders.
  volume[16][128] = 0x00;
  volume[16][129] = 0x08;
  volume[16][130] = 0x08;
  volume[16][131] = 0x00;
  // Volume space size, both byte orders.
  volume[16][80] = kSectors;
  // The little-endian copy fills bytes 80 to 83 and the big-endian one bytes 84 to 87; a count of
  // 40 fits in the lowest byte of each.
  volume[16][87] = kSectors;
  Bytes cooked, raw, mixed, gap, torn_size;
  for (uint32_t lba = 0; lba < kSectors; ++lba) {
    cooked.insert(cooked.end(), volume[lba].begin(), volume[lba].end());
    const Bytes r = disc_test::mode2_form1_sector(lba, volume[lba].data());
    raw.insert(raw.end(), r.begin(), r.end());
    // Sector 30 carries the same data in another sector mode, so the extracted volume must still
    // equal cooked.
    const Bytes m = lba == 30 ? disc_test::mode1_sector(lba, volume[lba].data()) : r;
    mixed.insert(mixed.end(), m.begin(), m.end());
    Bytes g = r;
    // Byte 15 is the mode byte, after 12 sync bytes and 3 address bytes.
    if (lba == 31) g[15] = 0;  // mode 0: an empty sector
    gap.insert(gap.end(), g.begin(), g.end());
    const Bytes &plain = volume[lba];
    torn_size.insert(torn_size.end(), plain.begin(), plain.end());
  }
  // The little-endian half still says 40 while this one says 41, and the volume must be refused
  // though the file length is right.
  torn_size[16 * 2048 + 87] = kSectors + 1;  // the big-endian half disagrees
  disc_test::write_file(dir / "cooked.iso", cooked);
  disc_test::write_file(dir / "raw.bin", raw);
  disc_test::write_file(dir / "mixed.bin", mixed);
  disc_test::write_file(dir / "gap.bin", gap);
  disc_test::write_file(dir / "torn_size.iso", torn_size);
  disc_test::write_file(dir / "noise.iso", Bytes(kSectors * 2048, 0x5A));
  // The raw images are checked against this same digest, so it applies to the extracted data and
  // not to the file as stored.
  const std::string sha = sha_of(cooked);
  const uint64_t size = uint64_t(kSectors) * 2048;

  struct Case {
    const char *file;
    uint64_t size;
    const char *error;
  };
  const Case cases[] = {
      {"cooked.iso", size, ""},
      {"raw.bin", size, ""},
      {"raw.bin", size - 2048, "donor data-track size does not match"},
      {"mixed.bin", size, ""},  // a Mode 1 sector gives its 2,048 bytes after the header
      {"gap.bin", size, "donor volume contains a non-data sector"},
      {"torn_size.iso", size, "donor data-track size does not match"},
      {"noise.iso", size, "donor disc is not a 2048-byte ISO9660 volume"},
      {"missing.iso", size, "cannot open donor disc"},
  };
  for (const Case &c : cases) {
    ModMediaBytes out;
    std::string error;
    const bool ok = load_mod_media(dir / c.file, "psx-disc", c.size, sha, out, &error);
    EXPECT_EQ(error, c.error) << c.file;
    EXPECT_EQ(ok, *c.error == 0) << c.file;
    if (ok) {
      EXPECT_EQ(*out, cooked) << c.file;
    }
  }
}

}  // namespace

}  // namespace mod_media_test
