// The hash-named pack's index: file names, the two layouts, Hashes.ini,
// ambiguous keys and the pack identity.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/textures/texture_fixtures.h"
#include "textures/beetle/hd_texture_pack.h"
#include "textures/beetle/hd_texture_pack_internal.h"

namespace {

using qv::test::TempDir;
using qv::test::write_file;
using qv::test::write_png;

// Owns one pack for the length of a scope and keeps the outcome of its creation for the test to
// check. A refused creation leaves the pack null, which the destroy call accepts. Do not copy a
// holder: both copies would destroy the same pack.
struct PackHolder {
  HdTexturePack *pack = nullptr;
  std::string error;
  int result = 0;
  explicit PackHolder(const char *root) {
    char err[256];
    result = hd_texture_pack_create(root, &pack, err, sizeof err);
    error = err;
  }
  ~PackHolder() { hd_texture_pack_destroy(pack); }
};

HdTexturePackInfo info_of(const HdTexturePack *pack) {
  HdTexturePackInfo info;
  hd_texture_pack_get_info(pack, &info);
  return info;
}

TEST(HdTextureIndex, FileNamesAreKeysOrRefused) {
  struct Case {
    const char *name;
    bool accepted;
    uint64_t key;
  };
  // The texture hash fills the upper 32 bits of the key and the palette hash the lower 32, so
  // 1234-abcd gives 0x000012340000ABCD. Leading zeros and letter case do not matter, and the word
  // index stands for a palette half of FFFFFFFF. That word is accepted only after the hyphen.
  const Case kCases[] = {
      {"00001234-0000ABCD.png", true, 0x000012340000ABCDull},
      {"1234-abcd.PNG", true, 0x000012340000ABCDull},
      {"1A-0.png", true, 0x0000001A00000000ull},
      {"5-index.png", true, 0x00000005FFFFFFFFull},
      {"5-INDEX.Png", true, 0x00000005FFFFFFFFull},
      {"FFFFFFFF-FFFFFFFE.png", true, 0xFFFFFFFFFFFFFFFEull},
      {"123456789-0.png", false, 0},  // nine digits
      {"12-34-56.png", false, 0},     // two hyphens
      {"-1.png", false, 0},
      {"1-.png", false, 0},
      {"12.png", false, 0},  // no hyphen
      {"1-2.jpg", false, 0},
      {".png", false, 0},  // a name that begins with its only dot has no extension
      {"1-2.png.bak", false, 0},
      {"1 -2.png", false, 0},
      {"1-2g.png", false, 0},
      {"index-1.png", false, 0},
  };
  for (const Case &c : kCases) {
    uint64_t key = 0;
    EXPECT_EQ(qv::textures::hd_pack::parse_png_filename(c.name, &key), c.accepted) << c.name;
    // The key is compared for accepted names only; a refused name promises nothing about the
    // output.
    if (c.accepted) {
      EXPECT_EQ(key, c.key) << c.name;
    }
  }
}

TEST(HdTextureIndex, TwoSpellingsOfOneKeyAreOneAmbiguousKey) {
  TempDir dir;
  ASSERT_TRUE(write_png(dir / "00001234-0000ABCD.png", 2, 2));
  ASSERT_TRUE(write_png(dir / "1234-abcd.PNG", 2, 2));
  // This name differs from the one above only in letter case, so the counts below need a file
  // system that tells the two apart.
  ASSERT_TRUE(write_png(dir / "1234-ABCD.png", 2, 2));  // a third copy is still one ambiguous key
  ASSERT_TRUE(write_png(dir / "7-1.png", 2, 2));
  PackHolder p(dir.path().c_str());
  ASSERT_EQ(p.result, 1) << p.error;
  const HdTexturePackInfo info = info_of(p.pack);
  // All four files are counted, but three share one key. That key is counted as ambiguous and not
  // as a replacement, which leaves 7-1 as the single replacement.
  EXPECT_EQ(info.png_count, 4u);
  EXPECT_EQ(info.ambiguous_count, 1u);
  EXPECT_EQ(info.replacement_count, 1u);
  HdTextureLookup look;
  // The result tells the cases apart: 1 is a usable file, 2 an ambiguous key with no path, 0 an
  // unknown key and -1 a missing pack.
  EXPECT_EQ(hd_texture_pack_lookup(p.pack, 0x1234, 0xABCD, &look), 2);
  EXPECT_EQ(look.path, nullptr);
  ASSERT_EQ(hd_texture_pack_lookup(p.pack, 7, 1, &look), 1);
  EXPECT_EQ(std::string(look.path), dir / "7-1.png");
  EXPECT_EQ(hd_texture_pack_lookup(p.pack, 7, 2, &look), 0);
  EXPECT_EQ(hd_texture_pack_lookup(nullptr, 7, 1, &look), -1);
  EXPECT_EQ(hd_texture_pack_has_texture(p.pack, 0x1234), 1);  // ambiguous keys count
  EXPECT_EQ(hd_texture_pack_has_texture(p.pack, 0x1235), 0);
}

// The identity depends only on the set of keys: spelling, file order on
// disk and contents do not change it; a changed key does.
TEST(HdTextureIndex, IdentityDependsOnlyOnTheKeys) {
  // Builds a pack in a folder of its own and returns only the number, so the folder and the pack
  // can go before the identities are compared. The colour varies the contents of the files without
  // touching their keys.
  auto identity = [](const std::vector<std::pair<std::string, uint32_t>> &files) {
    TempDir dir;
    for (const auto &[name, colour] : files) write_png(dir / name, 1, 1, colour);
    PackHolder p(dir.path().c_str());
    EXPECT_EQ(p.result, 1) << p.error;
    return hd_texture_pack_identity(p.pack);
  };
  const uint32_t base = identity({{"1A-0.png", 1}, {"2-3.png", 2}, {"4-index.png", 3}});
  // Zero is the answer for a null pack, so a real pack must give something else.
  EXPECT_NE(base, 0u);
  // The same three keys in another order, with other spellings and colours: 001a-00 is 1A-0 and
  // 0002-00000003 is 2-3.
  EXPECT_EQ(identity({{"4-INDEX.png", 9}, {"0002-00000003.png", 8}, {"001a-00.png", 7}}), base);
  // Only the palette half of one key changes here, from 0 to 1; the next check removes a key
  // instead.
  EXPECT_NE(identity({{"1A-1.png", 1}, {"2-3.png", 2}, {"4-index.png", 3}}), base);
  EXPECT_NE(identity({{"1A-0.png", 1}, {"2-3.png", 2}}), base);
  EXPECT_EQ(hd_texture_pack_identity(nullptr), 0u);
}

TEST(HdTextureIndex, CreationRefusalsNameTheProblem) {
  struct Case {
    const char *what;
    // Fills the empty folder before the pack is opened. The root is then taken relative to that
    // folder, so an empty string means the folder itself, while null tests the call without a
    // root.
    void (*make)(const TempDir &);
    const char *root;  // relative to the folder; null passes no root
    const char *message;
  };
  const Case kCases[] = {
      {"no root and no environment", [](const TempDir &) {}, nullptr,
       "HD asset root is unset (QUORVALEN_HD_TEXTURE_ROOT)"},
      {"missing folder", [](const TempDir &) {}, "absent", "HD asset root is not a directory"},
      {"a file for a folder", [](const TempDir &d) { write_file(d / "file", {1}); }, "file",
       "HD asset root is not a directory"},
      {"only names that are not keys",
       [](const TempDir &d) {
         // Every file here is a real image, so the refusal can come only from the names.
         for (const char *n : {"123456789-0.png", "12-34-56.png", "-1.png", "1-.png", "12.png", "1-2.jpg"})
           write_png(d / n, 1, 1);
       },
       "", "no numeric PNGs or Hashes.ini + replacement directory found"},
      {"two replacement folders",
       [](const TempDir &d) {
         // An empty Hashes.ini is enough to select the layout with a replacement folder. Without
         // it these roots would fail with the message about finding no numeric PNGs.
         write_file(d / "Hashes.ini", {});
         write_png(d / "a-texture-replacements/1-2.png", 1, 1);
         // The different capitals show that the folder suffix is matched regardless of case, so
         // this one counts as a second candidate.
         write_png(d / "B-Texture-Replacements/1-2.png", 1, 1);
       },
       "", "pack root must contain exactly one *-texture-replacements directory"},
      {"no replacement folder", [](const TempDir &d) { write_file(d / "Hashes.ini", {}); }, "",
       "pack root must contain exactly one *-texture-replacements directory"},
      {"an empty replacement folder",
       [](const TempDir &d) {
         write_file(d / "Hashes.ini", {});
         // Writing the text file also creates the folder, so the search finds exactly one
         // candidate and fails only at the later step of looking for PNGs.
         write_file(d / "x-texture-replacements/readme.txt", {});
       },
       "", "replacement directory has no numeric PNGs"},
  };
  // A value inherited from the environment would serve as the root in the first case and hide the
  // expected message.
  unsetenv("QUORVALEN_HD_TEXTURE_ROOT");
  for (const Case &c : kCases) {
    TempDir dir;
    c.make(dir);
    // The string is kept in a variable because the holder receives a pointer into it. Null is
    // passed separately, since a string cannot represent it.
    const std::string root = c.root ? dir / c.root : std::string();
    PackHolder p(c.root ? root.c_str() : nullptr);
    EXPECT_EQ(p.result, 0) << c.what;
    EXPECT_EQ(p.pack, nullptr) << c.what;
    EXPECT_EQ(p.error, c.message) << c.what;
  }
  char err[64];
  // The root is a folder that exists, so the message can only concern the missing output pointer.
  EXPECT_EQ(hd_texture_pack_create("/", nullptr, err, sizeof err), 0);
  EXPECT_STREQ(err, "out_pack is null");
}

TEST(HdTextureIndex, FolderLayoutAndEnvironmentRoot) {
  TempDir dir;
  write_file(dir / "Hashes.ini", {});
  write_png(dir / "B-Texture-Replacements/1-2.png", 1, 1);
  write_png(dir / "B-Texture-Replacements/sub/3-4.png", 1, 1);  // sub-folders are not read
  setenv("QUORVALEN_HD_TEXTURE_ROOT", dir.path().c_str(), 1);
  // An empty root counts as unset, just like null, and falls back to the environment variable.
  PackHolder p("");
  // Cleared before the first assertion, because a failed ASSERT leaves the test at once and would
  // let the variable leak into later tests.
  unsetenv("QUORVALEN_HD_TEXTURE_ROOT");
  ASSERT_EQ(p.result, 1) << p.error;
  const HdTexturePackInfo info = info_of(p.pack);
  EXPECT_EQ(std::string(info.root_dir), dir.path());
  EXPECT_EQ(std::string(info.replacement_dir), dir / "B-Texture-Replacements");
  EXPECT_EQ(info.png_count, 1u);
}

TEST(HdTextureIndex, HashesIniNamesKeys) {
  const std::string text =
      "[section]\n"
      "# comment\n"
      "1-2 = a\r\n"
      "1-2=b\n"
      "3-4=\n"      // empty name
      "x-2=c\n"     // bad key
      "no equals\n"
      "  00000005-INDEX =  five  \n";
  const auto names = qv::textures::hd_pack::parse_hashes_ini(text);
  // Of the six lines that are neither section nor comment, three name a key with a value, and two
  // of those share 1-2. The later one wins, so two entries remain. Spaces around key and value are
  // dropped.
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names.at(0x0000000100000002ull), "b");
  EXPECT_EQ(names.at(0x00000005FFFFFFFFull), "five");

  // A flat root without its own Hashes.ini takes the parent's.
  TempDir dir;
  // The list lies one level above the root that is opened, and the flat folder has none of its
  // own.
  write_file(dir / "Hashes.ini", {'1', '-', '2', '=', 'p', '\n'});
  write_png(dir / "flat/1-2.png", 1, 1);
  const std::string root = dir / "flat";
  PackHolder p(root.c_str());
  ASSERT_EQ(p.result, 1) << p.error;
  HdTextureLookup look;
  ASSERT_EQ(hd_texture_pack_lookup(p.pack, 1, 2, &look), 1);
  EXPECT_STREQ(look.name, "p");
  EXPECT_EQ(info_of(p.pack).hashes_ini_count, 1u);
}

// The parent's name list is read only when it is a regular file: a FIFO in
// its place is passed over at once (no writer ever comes) and the pack opens
// without names.
TEST(HdTextureIndex, ANameListThatIsNoRegularFileIsPassedOver) {
  TempDir dir;
  // Opening a FIFO for reading normally blocks until a writer appears, so a loader that did not
  // look at the file type first would hang here instead of failing.
  ASSERT_EQ(mkfifo((dir / "Hashes.ini").c_str(), 0600), 0);
  write_png(dir / "flat/1-2.png", 1, 1);
  const std::string root = dir / "flat";
  PackHolder p(root.c_str());
  ASSERT_EQ(p.result, 1) << p.error;
  HdTextureLookup look;
  ASSERT_EQ(hd_texture_pack_lookup(p.pack, 1, 2, &look), 1);
  // A key without a listed name still gives a valid empty string, not null.
  EXPECT_STREQ(look.name, "");
  EXPECT_EQ(info_of(p.pack).hashes_ini_count, 0u);
}

}  // namespace
