/*
 * Builds a small ISO 9660 volume of 2048-byte sectors in a temporary directory, mounts it with
 * ISOReader and checks lookups, listings, file reads and size limits against the fixture's known
 * contents. A path lookup yields an entry with a start sector and a byte size, and the tests check
 * those numbers as well as the bytes read by path. A second group hands single directory records
 * straight to the parser and the directory walker, then tries a blank image and a reader that was
 * never opened. The sector numbers expected here follow the layout that iso_volume produces, so
 * both must change together.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "disc/iso_reader.h"
#include "tests/disc/disc_fixture.h"

using disc_test::Bytes;
using disc_test::TempDir;
using PS1::ISOFileEntry;
using PS1::ISOReader;

namespace {

constexpr uint32_t kSectors = 40;

class Iso9660 : public ::testing::Test {
 protected:
  void SetUp() override {
    Bytes img;
    for (const auto &s : disc_test::iso_volume(kSectors)) img.insert(img.end(), s.begin(), s.end());
    disc_test::write_file(dir_ / "disc.iso", img);
    // A fatal failure in SetUp keeps the test body from running, so the tests can take an open
    // reader for granted.
    ASSERT_TRUE(reader_.Open((dir_ / "disc.iso").string()));
  }
  // Members are destroyed in reverse order, so the reader goes before the directory that holds its
  // image.
  TempDir dir_;
  ISOReader reader_;
};

TEST_F(Iso9660, RootListingSpansTwoSectorsAndDropsVersions) {
  // The root's first sector ends in zeros; the walk goes on in the next.
  const auto root = reader_.ListFiles("");
  std::vector<std::string> names;
  for (const auto &e : root) names.push_back(e.name);
  // The order is part of the check, and the indexes 0 and 2 below depend on it.
  EXPECT_EQ(names, (std::vector<std::string>{"A", "MOVIE", "README.TXT", "SYSTEM.CNF", "HUGE.BIN"}));
  EXPECT_TRUE(root[0].directory);
  EXPECT_FALSE(root[2].directory);
  EXPECT_EQ(root[2].lba, 24u);
  EXPECT_EQ(root[2].size, 3000u);
}

TEST_F(Iso9660, FindFile) {
  struct Case {
    const char *path;
    bool found;
    uint32_t lba;
  };
  // Lookup ignores case, takes either slash and allows one in front. A version suffix in the path
  // finds nothing, because stored names have already lost theirs.
  const Case kCases[] = {
      {"SYSTEM.CNF", true, 26},  {"system.cnf", true, 26},     {"/SYSTEM.CNF", true, 26},
      {"\\SYSTEM.CNF", true, 26}, {"SYSTEM.CNF;1", false, 0},  {"readme.txt", true, 24},
      {"MOVIE/INTRO.STR", true, 28}, {"movie\\intro.str", true, 28}, {"MOVIE", true, 20},
      {"A/B", true, 22},         {"A/B/C.DAT", false, 0},      {"NOPE.TXT", false, 0},
      {"", false, 0},
  };
  for (const auto &c : kCases) {
    ISOFileEntry e;
    EXPECT_EQ(reader_.FindFile(c.path, &e), c.found) << c.path;
    if (c.found) {
      EXPECT_EQ(e.lba, c.lba) << c.path;
    }
  }
  EXPECT_TRUE(reader_.ListFiles("A/B").empty()) << "only directories under the root can be listed";
  EXPECT_EQ(reader_.ListFiles("movie").size(), 1u) << "a directory recorded with size 0 lists one sector";
}

TEST_F(Iso9660, ReadFile) {
  const std::string readme = disc_test::readme_text();
  std::vector<uint8_t> buf(8192, 0xEE);
  EXPECT_EQ(reader_.ReadFile("README.TXT", buf.data(), 100), 100u);
  EXPECT_EQ(0, std::memcmp(buf.data(), readme.data(), 100));
  // The 0xEE fill shows that the read stopped at the 100 bytes asked for.
  EXPECT_EQ(buf[100], 0xEE);
  // 3000 bytes cross a sector boundary (2048 + 952), and the file's size, not the larger buffer,
  // sets the result.
  EXPECT_EQ(reader_.ReadFile("readme.txt", buf.data(), buf.size()), 3000u);
  EXPECT_EQ(0, std::memcmp(buf.data(), readme.data(), 3000));
  EXPECT_EQ(reader_.ReadFile("SYSTEM.CNF", buf.data(), buf.size()), std::strlen(disc_test::kSystemCnf));
  EXPECT_EQ(reader_.ReadFile("SYSTEM.CNF", nullptr, 10), 0u);
  EXPECT_EQ(reader_.ReadFile("NOPE", buf.data(), 10), 0u);
  EXPECT_EQ(reader_.GetFileSize("system.cnf"), std::strlen(disc_test::kSystemCnf));
  EXPECT_EQ(reader_.GetFileSize("NOPE"), 0u);
}

TEST_F(Iso9660, SizesAreBoundedByTheImage) {
  // Mended: a hostile size used to reach callers unchanged (and a directory
  // of 4 GiB was allocated before its first read failed).
  EXPECT_EQ(reader_.GetFileSize("HUGE.BIN"), (kSectors - 27) * 2048u);
  // The 4096 spare bytes make the end of the image, not the buffer, the limit: 13 sectors from 27
  // to 39 give 26624 bytes.
  std::vector<uint8_t> buf((kSectors - 27) * 2048 + 4096);
  EXPECT_EQ(reader_.ReadFile("HUGE.BIN", buf.data(), buf.size()), (kSectors - 27) * 2048u);
  EXPECT_TRUE(reader_.ListFilesByLBA(20, 0xFFFFFFFFu).empty());
  EXPECT_TRUE(reader_.ListFilesByLBA(kSectors, 2048).empty());
  EXPECT_TRUE(reader_.ListFilesByLBA(0, 2048).empty());
  // The same sector with a plausible size does list its entry, so the empty result for sector 20
  // above comes from the size alone.
  EXPECT_EQ(reader_.ListFilesByLBA(20, 2048).size(), 1u);
}

TEST(Iso9660Records, EachRecordIsBoundedByItsLength) {
  struct Case {
    const char *what;
    std::vector<uint8_t> record;
    bool ok;
    const char *name;
  };
  // Bytes 2 and 10 are the low bytes of the little-endian start sector and size. The buffer is 255
  // bytes whatever length is claimed, so a parser that trusted the buffer size instead of byte 0
  // would accept the bad cases.
  auto rec = [](uint8_t length, uint8_t id_length, const char *id) {
    std::vector<uint8_t> r(255, 0);
    r[0] = length;
    r[32] = id_length;
    std::memcpy(&r[33], id, std::strlen(id));
    r[2] = 7;
    r[10] = 9;
    return r;
  };
  // An identifier starts at byte 33, so a one-character name needs 34 bytes and README.TXT;1 needs
  // 45, padded to 46. The 200-byte identifier would end at 233, inside the buffer but past its
  // 34-byte record.
  const Case kCases[] = {
      {"plain", rec(46, 12, "README.TXT;1"), true, "README.TXT"},
      {"no version", rec(40, 5, "MOVIE"), true, "MOVIE"},
      {"dot", rec(34, 1, ""), true, "."},
      {"dot dot", rec(34, 1, "\1"), true, ".."},
      {"record of 32 bytes", rec(32, 1, "A"), false, ""},
      {"empty identifier", rec(34, 0, ""), false, ""},
      {"identifier past the record", rec(34, 200, "LONGNAME"), false, ""},
  };
  for (const auto &c : kCases) {
    ISOFileEntry e;
    EXPECT_EQ(PS1::iso9660_parse_record(c.record.data(), c.record.size(), &e), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(e.name, c.name) << c.what;
      EXPECT_EQ(e.lba, 7u) << c.what;
      EXPECT_EQ(e.size, 9u) << c.what;
    }
  }
  // A record that claims more bytes than the buffer holds ends the walk.
  std::vector<uint8_t> dir(2048, 0);
  auto r = rec(46, 12, "README.TXT;1");
  std::memcpy(&dir[0], r.data(), 46);
  dir[46] = 250;  // would end at 296 of a 200-byte directory buffer
  EXPECT_EQ(PS1::iso9660_walk_directory(dir.data(), 200, 2048).size(), 1u);
}

TEST(Iso9660Records, NoVolumeDescriptorMeansNoFiles) {
  TempDir dir;
  // Twenty sectors are enough for sector 16, where a volume descriptor belongs, to be readable and
  // still hold none.
  disc_test::write_file(dir / "blank.iso", Bytes(2048 * 20, 0));
  ISOReader r;
  ASSERT_TRUE(r.Open((dir / "blank.iso").string()));
  ISOFileEntry e;
  EXPECT_FALSE(r.FindFile("SYSTEM.CNF", &e));
  EXPECT_TRUE(r.ListFiles("").empty());
  ISOReader closed;
  EXPECT_FALSE(closed.FindFile("SYSTEM.CNF", &e));
  EXPECT_TRUE(closed.ListFilesByLBA(18, 2048).empty());
}

}  // namespace
