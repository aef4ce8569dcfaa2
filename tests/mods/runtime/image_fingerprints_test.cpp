// Image fingerprints and ranges of the stock disc: cue sheets, track files
// and CHD images of one fixture disc, the cue reading of raw_image_path, and
// stock ranges in both streams.
#include <gtest/gtest.h>

#include <filesystem>

#include "disc/iso_reader.h"
#include "disc/sha256.h"
#include "mods/runtime/image_fingerprints.h"
#include "mods/runtime/runtime_state.h"
#include "mods/runtime/cue_first_file.h"
#include "tests/disc/disc_fixture.h"

namespace image_fingerprints_test {

using namespace QuorvalenV4;
namespace fs = std::filesystem;
using disc_test::Bytes;

namespace {

// 20 hunks of chdman's default size: Debian 12's chdman writes the hunk map
// of an image of a few hunks with its last bytes zeroed (it refuses the file
// itself), so the fixture is made large enough to be out of its reach.
constexpr uint32_t kSectors = 160;

// Hashes the fixture's bytes in memory, so expected values do not depend on the file and image
// reading under test.
std::string sha_of(const uint8_t *data, size_t size) {
  uint8_t digest[32];
  psx_sha256_compute(data, size, digest);
  return psx_sha256_hex(digest);
}
std::string sha_of(const Bytes &b) { return sha_of(b.data(), b.size()); }

// The fixture disc: a raw Mode 2 Form 1 BIN of an ISO 9660 volume with its
// cue sheet, the same volume as 2,048-byte sectors, and as raw Mode 1
// sectors (the dump a 2,048-byte Mode 1 image is cut from).
class FixtureDisc : public testing::Test {
 protected:
  // Builds three streams from the same sectors, so that one offset can be checked in each. The
  // 2,048 user bytes of a sector go into cooked as they are and are wrapped into 2,352-byte
  // sectors for the other two.
  void SetUp() override {
    for (const Bytes &sector : disc_test::iso_volume(kSectors)) {
      // Must be worked out before this sector is appended: an empty buffer gives 0, and 2,048
      // bytes give 1 for the second sector.
      const uint32_t lba = uint32_t(cooked.size() / 2048);
      cooked.insert(cooked.end(), sector.begin(), sector.end());
      const Bytes r = disc_test::mode2_form1_sector(lba, sector.data());
      raw.insert(raw.end(), r.begin(), r.end());
      const Bytes m = disc_test::mode1_sector(lba, sector.data());
      raw_mode1.insert(raw_mode1.end(), m.begin(), m.end());
    }
    disc_test::write_file(dir / "game.bin", raw);
    disc_test::write_text(dir / "game.cue", "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
    disc_test::write_file(dir / "game.iso", cooked);
    // Describes game.iso as Mode 1, so that make_chd can also build an image whose track has no
    // raw sectors of its own.
    disc_test::write_text(dir / "mode1.cue", "FILE \"game.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n");
  }
  // The fixture's sheet made a CHD by chdman; false with the reason when
  // chdman is not installed.
  bool make_chd(const char *sheet, const char *chd, std::string *why) {
    if (!disc_test::have_chdman(why)) return false;
    std::string out;
    // A failed conversion fails the test but still returns true. Only a missing chdman returns
    // false, so a broken conversion is not mistaken for a reason to skip.
    EXPECT_TRUE(disc_test::run_chdman(dir / sheet, dir / chd, "cdzl", &out)) << out;
    PS1::ISOReader reader;
    EXPECT_TRUE(reader.Open((dir / chd).string())) << reader.GetLastError();
    return true;
  }
  bool make_chd(std::string *why) { return make_chd("game.cue", "game.chd", why); }
  disc_test::TempDir dir;
  Bytes raw, cooked, raw_mode1;
};

TEST_F(FixtureDisc, OneDiscHasOneFingerprintInEveryForm) {
  std::string fp, error;
  ASSERT_TRUE(sha256_file(dir / "game.cue", fp, &error)) << error;
  EXPECT_EQ(fp, sha_of(raw)) << "a cue sheet is fingerprinted by its data track's file";
  ASSERT_TRUE(sha256_file(dir / "game.bin", fp, &error)) << error;
  EXPECT_EQ(fp, sha_of(raw)) << "a chosen track file, through its sheet";
  // An empty path is a success with an empty fingerprint. As fp still holds the previous hash,
  // this also shows that it is cleared.
  ASSERT_TRUE(sha256_file({}, fp, &error));
  EXPECT_EQ(fp, "");
  EXPECT_FALSE(sha256_file(dir / "missing.iso", fp, &error));
  EXPECT_EQ(error, "cannot fingerprint image: " + (dir / "missing.iso").string());

  // The CHD part comes last because GTEST_SKIP leaves the test. The checks above still run where
  // chdman is not installed.
  if (std::string why; !make_chd(&why)) GTEST_SKIP() << why;
  ASSERT_TRUE(sha256_file(dir / "game.chd", fp, &error)) << error;
  EXPECT_EQ(fp, sha_of(raw)) << "a CHD is fingerprinted over its decoded raw sectors";
  std::string why;
  // chdman is known to be there by now, so a false result is a failure and not a skip.
  ASSERT_TRUE(make_chd("mode1.cue", "mode1.chd", &why)) << why;
  ASSERT_TRUE(sha256_file(dir / "mode1.chd", fp, &error)) << error;
  // The hash covers rebuilt 2,352-byte sectors, not the 2,048-byte ones in game.iso, so it has to
  // equal the raw Mode 1 dump.
  EXPECT_EQ(fp, sha_of(raw_mode1)) << "a CHD of a 2,048-byte Mode 1 track, as the raw dump it was cut from";
}

TEST(RawImagePath, TheFirstFileLineOfACueSheet) {
  struct Case {
    const char *text;
    const char *name;  // null: none
  };
  // The keyword matches in any letter case after leading blanks. A FILE line with no name or an
  // unclosed quote is passed over for the next one, and "FILEX.bin" shows that no blank is needed
  // after the keyword.
  const Case kCases[] = {
      {"FILE \"game.bin\" BINARY\n", "game.bin"},
      {"  \tfile \"my game (track 1).bin\" BINARY\r\n", "my game (track 1).bin"},
      {"REM x\nFILE\nFILE second.bin BINARY\n", "second.bin"},
      {"FILE \"unclosed.bin BINARY\nFiLe\tplain.bin\n", "plain.bin"},
      {"FILEX.bin\n", "X.bin"},
      {"TRACK 01 MODE2/2352\n", nullptr},
      {"FIL", nullptr},
      {"", nullptr},
  };
  for (const Case &c : kCases) {
    const std::optional<std::string> name = cue_first_file_name(c.text);
    if (c.name) {
      ASSERT_TRUE(name) << c.text;
      EXPECT_EQ(*name, c.name) << c.text;
    } else {
      EXPECT_FALSE(name) << c.text;
    }
  }
  disc_test::TempDir dir;
  fs::create_directories(dir / "sub");
  // The name is relative to the sheet's folder, so sub/../b c.bin has to come back as "b c.bin"
  // one level up. Paths compare by their text, which means the ".." must be resolved. The file
  // itself is not created here.
  disc_test::write_text(dir / "sub" / "a.cue", " file \"../b c.bin\" BINARY\n");
  disc_test::write_text(dir / "none.cue", "REM nothing\n");
  std::string error;
  EXPECT_EQ(raw_image_path(dir / "sub" / "a.cue", &error), dir / "b c.bin");
  EXPECT_EQ(raw_image_path(dir / "x.ISO", &error), dir / "x.ISO") << "not a cue sheet: unchanged";
  EXPECT_EQ(raw_image_path(dir / "none.cue", &error), fs::path());
  EXPECT_EQ(error, "disc CUE has no source file: " + (dir / "none.cue").string());
  // A sheet that cannot be opened and a sheet without a FILE line both give an empty path; only
  // the error text tells them apart.
  EXPECT_EQ(raw_image_path(dir / "gone.cue", &error), fs::path());
  EXPECT_EQ(error, "cannot open disc CUE: " + (dir / "gone.cue").string());
}

TEST_F(FixtureDisc, StockRangesInBothStreams) {
  struct Case {
    const char *image;
    ModPatchTarget target;
    uint64_t offset, length;
    const uint8_t *expected;  // null: refused
    const char *error;
  };
  const uint64_t raw_size = raw.size(), user_size = cooked.size();
  // The ranges cross sector borders on purpose. User offset 2000 with length 100 takes 48 bytes of
  // sector 0 and 52 of sector 1. Offset 4095 with length 2050 takes the last byte of sector 1, all
  // of sector 2 and one byte of sector 3. A range one byte too long is refused, not shortened.
  const Case kCases[] = {
      {"game.cue", ModPatchTarget::disc_user, 2000, 100, cooked.data() + 2000, ""},
      {"game.cue", ModPatchTarget::disc_user, 0, user_size, cooked.data(), ""},
      {"game.iso", ModPatchTarget::disc_user, 4095, 2050, cooked.data() + 4095, ""},
      {"game.cue", ModPatchTarget::disc_raw, 2352 * 5 + 7, 3000, raw.data() + 2352 * 5 + 7, ""},
      {"game.cue", ModPatchTarget::disc_raw, 0, 0, raw.data(), ""},
      {"game.cue", ModPatchTarget::disc_raw, raw_size - 10, 11, nullptr, "overlay expected range exceeds stock image"},
      {"game.cue", ModPatchTarget::disc_user, user_size - 10, 11, nullptr, "overlay expected range exceeds stock image"},
      {"game.iso", ModPatchTarget::disc_user, 0xFFFFFFFFFFFFF000ull, 16, nullptr,
       "overlay expected range exceeds stock image"},
  };
  for (const Case &c : kCases) {
    // Fresh strings for each case, so an error left by one case cannot satisfy the next, and a
    // success must leave the error empty.
    std::string fp, error;
    const bool ok = sha256_disc_range(dir / c.image, c.target, c.offset, c.length, fp, &error);
    EXPECT_EQ(ok, c.expected != nullptr) << c.image << " " << c.offset;
    EXPECT_EQ(error, c.error) << c.image << " " << c.offset;
    if (c.expected) {
      EXPECT_EQ(fp, sha_of(c.expected, size_t(c.length))) << c.image << " " << c.offset;
    }
  }
  std::string fp, error;
  EXPECT_FALSE(sha256_disc_range(dir / "gone.iso", ModPatchTarget::disc_raw, 0, 1, fp, &error));
  EXPECT_EQ(error, "cannot open stock image range: " + (dir / "gone.iso").string());

  if (std::string why; !make_chd(&why)) GTEST_SKIP() << why;
  ASSERT_TRUE(sha256_disc_range(dir / "game.chd", ModPatchTarget::disc_user, 2000, 100, fp, &error)) << error;
  EXPECT_EQ(fp, sha_of(cooked.data() + 2000, 100));
  // 5,000 bytes from raw sector 3 cover sectors 3 and 4 in full (4,704 bytes) and the first 296
  // bytes of sector 5.
  ASSERT_TRUE(sha256_disc_range(dir / "game.chd", ModPatchTarget::disc_raw, 2352 * 3, 5000, fp, &error)) << error;
  EXPECT_EQ(fp, sha_of(raw.data() + 2352 * 3, 5000));
  // The last user byte exists but the one after it does not. The CHD path reports this with its
  // own message.
  EXPECT_FALSE(sha256_disc_range(dir / "game.chd", ModPatchTarget::disc_user, user_size - 1, 2, fp, &error));
  EXPECT_EQ(error, "overlay expected range exceeds stock CHD");
}

}  // namespace

}  // namespace image_fingerprints_test
