// The replacements-folder pack on disk: the layout and its scan, the entry
// table with ambiguous names, config.yaml's options and aliases, and the
// notes and information text.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string_view>
#include <cstring>
#include <string>
#include <vector>

#include "tests/textures/texture_fixtures.h"
#include "textures/duck/duck_pack_internal.h"
#include "textures/duck/duck_texture_pack.h"

namespace duck_pack_test {

using qv::test::TempDir;
using qv::test::write_file;
using qv::test::write_png;

// Checks what a pack folder on disk turns into once it is opened. The folder tests build a
// temporary directory, open it through Pack, and compare the entry table, the settings and the
// joined notes text with what the files call for. Refusals that leave a pack usable show up as
// notes in the information text, while a refused root gives a null pack and an error string. The
// last test needs no folder: it fills a bare pack by hand to pin down how notes, the pack's error
// and the worker's error are put together.
const std::string kUpload = "texupload-C16-1111111111111111-8x8-0-0-8x8";
const std::string kPage = "texpage-P4-0000000000000002-0000000000000003-64x256-0-0-16x16-P0-15";

// Ties one opened pack to a scope. pack stays null when creation is refused, and error then holds
// the reason. The tests declare it after their TempDir, so it is destroyed before the directory
// object is.
struct Pack {
  DuckTexturePack *pack = nullptr;
  std::string error;
  // err starts uninitialised and is copied whatever the outcome, so creation has to write a
  // terminated string on success too. The roots table relies on this by expecting "" for each root
  // that opens.
  explicit Pack(const std::string &root) {
    char err[256];
    duck_texture_pack_create(root.c_str(), &pack, err, sizeof err);
    error = err;
  }
  // Also runs after a refused root, when pack is still null, so destroy has to accept null.
  ~Pack() { duck_texture_pack_destroy(pack); }
  // The struct is returned by value, but its text member is a pointer, so the characters are not
  // copied with it. Use them while the Pack is alive.
  DuckTexturePackInfo info() const {
    DuckTexturePackInfo i;
    duck_texture_pack_get_info(pack, &i);
    return i;
  }
};

std::vector<uint8_t> text(const std::string &s) { return {s.begin(), s.end()}; }

// Splits the joined notes at each "; " and keeps duplicates, so "a; a; b" gives a twice and b
// once. Order is left out of the comparison. A note that held "; " itself would count as two, and
// text must not be null.
std::multiset<std::string> notes_of(const char *text) {
  std::multiset<std::string> out;
  std::string_view rest = text;
  while (!rest.empty()) {
    const size_t sep = rest.find("; ");
    // Without a further separator sep is npos, and substr then takes the whole remainder as the
    // last note.
    out.emplace(rest.substr(0, sep));
    rest = sep == std::string_view::npos ? std::string_view{} : rest.substr(sep + 2);
  }
  return out;
}

TEST(DuckPack, TheScanIndexesNamesAndNotesWhatItIgnores) {
  // Has a hash of its own, so it makes an entry instead of joining the copies of kUpload. Like the
  // .bmp below it is written by write_png: the ending decides which becomes an entry and which a
  // format note.
  const std::string deep_name = "texupload-C16-3333333333333333-8x8-0-0-8x8.webp";
  TempDir dir;
  write_png(dir / ("replacements/a/" + kUpload + ".png"), 1, 1);
  write_file(dir / ("replacements/b/" + kUpload + ".jpg"), qv::test::jpeg_bytes(1, 1));  // same stem: ambiguous
  // The shared stem still makes one entry and adds 1 to ambiguous, however many files carry it.
  write_png(dir / ("replacements/c/" + kUpload + ".PNG"), 1, 1);                         // a third copy
  write_png(dir / ("replacements/" + kPage + ".png"), 1, 1);
  // Starts like a replacement name but is not a kind the scan takes, so it earns a filename note,
  // as the broken name below does. readme.txt is passed over without a note.
  write_png(dir / "replacements/vram-write-1111111111111111-8x8-0-0-8x8.png", 1, 1);
  write_png(dir / "replacements/texupload-C16-1111111111111111-8x8-0-0-8x8.bmp", 1, 1);
  write_png(dir / "replacements/texupload-P4-broken.png", 1, 1);
  write_file(dir / "replacements/readme.txt", text("not a candidate"));
  std::string deep = "replacements";
  for (int i = 0; i < 16; ++i) deep += "/d";
  write_png(dir / (deep + "/" + deep_name), 1, 1);  // 16 folders down: noted, still read
  // Shares its stem with the page image at the top of replacements. If this folder were entered,
  // that entry would turn ambiguous and the count would be 2, not 1.
  write_png(dir / (deep + "/d/" + kPage + ".png"), 1, 1);  // in a folder 16 down: not entered
  Pack p(dir.path());
  ASSERT_NE(p.pack, nullptr) << p.error;
  const DuckTexturePackInfo info = p.info();
  // The kUpload copies as one, the deep file, and the page image at the top.
  EXPECT_EQ(info.entries, 3u);
  EXPECT_EQ(info.ambiguous, 1u);
  EXPECT_TRUE(p.pack->entries[0].ambiguous);  // the first in path order owns the stem
  EXPECT_EQ(p.pack->entries[0].path, dir / ("replacements/a/" + kUpload + ".png"));
  // Path order puts d/ after a/, and the copies under b/ and c/ take no slot, so the deep file
  // comes second.
  EXPECT_EQ(p.pack->entries[1].path, dir / (deep + "/" + deep_name));
  // One for the .bmp, two for the names that do not parse, and two for depth: the file 16 folders
  // down and the folder beside it.
  EXPECT_EQ(info.notes, 5u);
  EXPECT_EQ(notes_of(info.text), (std::multiset<std::string>{"replacement nesting exceeds 16 levels",
                                                             "replacement nesting exceeds 16 levels",
                                                             "unsupported replacement image format",
                                                             "invalid or unsupported replacement filename",
                                                             "invalid or unsupported replacement filename"}));
  EXPECT_EQ(std::string(info.root), dir.path());
  EXPECT_EQ(duck_texture_pack_request_decode(p.pack, 1), -1);  // ambiguous entries never decode
}

TEST(DuckPack, RootsAndTheirRefusals) {
  TempDir dir;
  write_png(dir / ("pack/replacements/" + kUpload + ".png"), 1, 1);
  write_file(dir / "file", text("x"));
  struct Case {
    const char *what;
    std::string root;
    const char *error;  // "" when created
    uint64_t entries;
    // Not read for refused roots, because the loop moves on before reaching it.
    std::string root_reported;
  };
  // A missing directory is not a refusal: it opens as a pack with no entries. Only an empty root
  // and a root that is a plain file are turned down here.
  const Case kCases[] = {
      {"a pack root", dir / "pack", "", 1, dir / "pack"},
      {"its replacements folder stands for it", dir / "pack/replacements", "", 1, dir / "pack"},
      {"a trailing separator", dir / "pack/", "", 1, dir / "pack"},
      {"a root that does not exist", dir / "absent", "", 0, dir / "absent"},
      {"a file", dir / "file", "texture pack root is not a directory", 0, ""},
      {"an empty root", "", "texture pack root is unset", 0, ""},
  };
  for (const Case &c : kCases) {
    Pack p(c.root);
    EXPECT_EQ(p.error, c.error) << c.what;
    if (c.error[0]) {
      EXPECT_EQ(p.pack, nullptr) << c.what;
      continue;
    }
    ASSERT_NE(p.pack, nullptr) << c.what;
    EXPECT_EQ(p.info().entries, c.entries) << c.what;
    EXPECT_EQ(std::string(p.info().root), c.root_reported) << c.what;
    // Dumps sit beside replacements, not inside it: opening pack/replacements gives pack/dumps.
    EXPECT_EQ(p.pack->dumps_dir, std::filesystem::path(c.root_reported) / "dumps") << c.what;
  }
  char err[64];
  // The place for the result is null as well, so the refusal has to come before anything is stored
  // through it.
  EXPECT_EQ(duck_texture_pack_create(nullptr, nullptr, err, sizeof err), 0);
  EXPECT_STREQ(err, "texture pack root is unset");
}

TEST(DuckPack, ConfigYamlSetsOptionsAndNotesWhatItRefuses) {
  using Check = std::function<bool(const DuckTexturePack &)>;
  // Shorthand for the parsed options. The reference keeps the lambda alive to the end of the test,
  // which the checks in the table need because they capture it by reference.
  const auto &c = [](const DuckTexturePack &p) -> const DuckTexturePackConfig & { return p.settings.config; };
  struct Case {
    const char *what;
    std::string yaml;
    const char *notes;
    Check check;
  };
  // Cache limits that are too large are lowered in silence: 9999 entries become 4096, and 65 MB
  // become 64. Values that cannot be accepted, such as 70000, -1 or maybe, keep the default and
  // leave a note. In the last case the option line is 22 bytes and the padding brings the file to
  // 1,048,577; its valid first line has no effect either.
  const Case kCases[] = {
      {"defaults", "", "",
       [&](const DuckTexturePack &p) {
         return c(p).DumpTextureWidthThreshold == 16 && c(p).DumpVRAMWriteWidthThreshold == 128 &&
                c(p).ReducePaletteRange == 1 && c(p).DumpVRAMWriteForceAlphaChannel == 1 && c(p).DumpC16Textures == 0 &&
                p.settings.max_hash_cache_entries == 256 && p.settings.snapshot_limit == 64 * qv::textures::duck::kMiB &&
                p.settings.decode_budget == 64 * qv::textures::duck::kMiB;
       }},
      {"cache entries above 4,096", "MaxHashCacheEntries: 9999", "",
       [](const DuckTexturePack &p) { return p.settings.max_hash_cache_entries == 4096; }},
      {"snapshot megabytes above 64", "MaxHashCacheVRAMUsageMB: 65", "",
       [](const DuckTexturePack &p) { return p.settings.snapshot_limit == 64 * qv::textures::duck::kMiB; }},
      {"decoding off", "MaxReplacementCacheVRAMUsage: 0", "",
       [](const DuckTexturePack &p) { return p.settings.decode_budget == 0 && p.worker.budget == 0; }},
      {"YES in any case", "DumpC16Textures: YES", "", [&](const DuckTexturePack &p) { return c(p).DumpC16Textures == 1; }},
      {"a quoted off", "ReducePaletteRange: 'off'", "",
       [&](const DuckTexturePack &p) { return c(p).ReducePaletteRange == 0; }},
      {"a comment after the value", "ReplacementScaleLinearFilter: on # smooth", "",
       [](const DuckTexturePack &p) { return duck_texture_pack_linear_filter(&p) == 1; }},
      {"later lines win", "MaxVRAMWriteSplits: 3\nMaxVRAMWriteSplits: 5", "",
       [&](const DuckTexturePack &p) { return c(p).MaxVRAMWriteSplits == 5; }},
      {"a bad boolean", "DumpTexturePages: maybe", "invalid config.yaml boolean: DumpTexturePages",
       [&](const DuckTexturePack &p) { return c(p).DumpTexturePages == 0; }},
      {"an integer above 65,535", "DumpTextureWidthThreshold: 70000", "invalid config.yaml integer: DumpTextureWidthThreshold",
       [&](const DuckTexturePack &p) { return c(p).DumpTextureWidthThreshold == 16; }},
      {"a negative cache limit", "MaxHashCacheEntries: -1", "invalid config.yaml cache limit: MaxHashCacheEntries",
       [](const DuckTexturePack &p) { return p.settings.max_hash_cache_entries == 256; }},
      {"an unknown option", "Unknown: 1", "unsupported config.yaml option: Unknown", nullptr},
      {"a line without a colon", "just text", "unsupported config.yaml syntax", nullptr},
      {"a key with terminal escapes", "\x1B]0;owned\x07Key\x1B[2J\\: 1",
       "unsupported config.yaml option: \\x1B]0;owned\\x07Key\\x1B[2J\\\\", nullptr},
      {"a nested option", "DumpTexturePages: true\n  Nested: 1", "unsupported nested config.yaml option: Nested",
       [&](const DuckTexturePack &p) { return c(p).DumpTexturePages == 1; }},
      {"comments, blank lines and CR LF", "# header\r\n\r\nDumpFullTexturePages: true\r\n", "",
       [&](const DuckTexturePack &p) { return c(p).DumpFullTexturePages == 1; }},
      {"a line of 4,097 bytes", "DumpC16Textures: true" + std::string(4097, ' '), "oversized config.yaml line",
       [&](const DuckTexturePack &p) { return c(p).DumpC16Textures == 0; }},
      {"a file of 1 MiB + 1", "DumpC16Textures: true\n" + std::string(1048577 - 22, '#'), "config.yaml exceeds 1 MiB",
       [&](const DuckTexturePack &p) { return c(p).DumpC16Textures == 0; }},
  };
  for (const Case &k : kCases) {
    TempDir dir;
    write_file(dir / "config.yaml", text(k.yaml));
    // A new folder and pack for each case, so no option carries over from the one before.
    Pack p(dir.path());
    ASSERT_NE(p.pack, nullptr) << k.what;
    // The whole text is compared, so an unexpected extra note fails too. Control bytes in a key
    // come out as readable escapes: byte 1B becomes the four characters \x1B, and a backslash
    // becomes two.
    EXPECT_EQ(std::string(p.info().text), k.notes) << k.what;
    // Rows with nullptr test the note alone; calling an empty std::function would throw.
    if (k.check) {
      EXPECT_TRUE(k.check(*p.pack)) << k.what;
    }
  }
  // A FIFO in config.yaml's place cannot be opened as a file: the pack
  // opens at once with its defaults and says nothing.
  {
    TempDir dir;
    // Nothing ever writes to this FIFO, so a plain blocking open for reading would wait forever: a
    // regression here shows as a hang, not as a failed check.
    ASSERT_EQ(mkfifo((dir / "config.yaml").c_str(), 0600), 0);
    Pack p(dir.path());
    ASSERT_NE(p.pack, nullptr);
    EXPECT_EQ(std::string(p.info().text), "");
    EXPECT_EQ(p.pack->settings.config.DumpTextureWidthThreshold, 16);
  }
  DuckTexturePackConfig none;
  // Fills the struct with nonzero bytes first, so the zeros below can only come from the call.
  std::memset(&none, 1, sizeof none);
  duck_texture_pack_get_config(nullptr, &none);
  EXPECT_EQ(none.DumpTextureWidthThreshold, 0);  // zeros, not the defaults
  EXPECT_EQ(none.ReducePaletteRange, 0);
}

TEST(DuckPack, AliasesMapFurtherNamesToImagesBelowReplacements) {
  const std::string alias = "texupload-C16-2222222222222222-8x8-0-0-8x8";
  struct Case {
    const char *what;
    std::string yaml;
    std::string notes;
    // Expected on top of the entry that the kUpload file makes.
    uint64_t entries;  // besides the one file
  };
  // A block value has to be indented deeper than its key: with the key at 2 spaces, a value at 6
  // is taken and one at 2 is refused. An alias that repeats a file's name adds nothing and leaves
  // no note. Any top-level key ends the Aliases block, after which an indented line is reported as
  // a nested option.
  const Case kCases[] = {
      {"an alias", "Aliases:\n  " + alias + ": sub/a.png\n", "", 1},
      {"a quoted block key", "'Aliases': x\n  " + alias + ": \"sub/a.png\"\n", "", 1},
      {"a literal block value", "Aliases:\n  " + alias + ": |\n      sub/a.png\n", "", 1},
      {"a block value too little indented", "Aliases:\n  " + alias + ": >-\n  sub/a.png\n", "unsupported alias block", 0},
      {"a block value at the end", "Aliases:\n  " + alias + ": |", "unsupported alias block", 0},
      {"the name of a file", "Aliases:\n  " + kUpload + ": sub/a.png\n", "", 0},
      {"a path that climbs out", "Aliases:\n  " + alias + ": ../x.png\n", "unsupported alias path", 0},
      {"an absolute path", "Aliases:\n  " + alias + ": /tmp/x.png\n", "unsupported alias path", 0},
      {"a path that is no image", "Aliases:\n  " + alias + ": sub/a.txt\n", "unsupported alias path", 0},
      {"a missing target", "Aliases:\n  " + alias + ": sub/none.png\n", "alias target missing", 0},
      {"a bad key", "Aliases:\n  texupload-nonsense: sub/a.png\n", "invalid alias key", 0},
      {"the block closes at a top-level key",
       "Aliases:\nDumpC16Textures: true\n  " + alias + ": sub/a.png\n",
       "unsupported nested config.yaml option: " + alias, 0},
  };
  for (const Case &c : kCases) {
    TempDir dir;
    write_png(dir / ("replacements/" + kUpload + ".png"), 1, 1);
    // a.png is no replacement name, so by itself it adds neither an entry nor a note.
    write_png(dir / "replacements/sub/a.png", 2, 2);
    write_file(dir / "config.yaml", text(c.yaml));
    Pack p(dir.path());
    ASSERT_NE(p.pack, nullptr) << c.what;
    EXPECT_EQ(std::string(p.info().text), c.notes) << c.what;
    // Stops the test on a wrong count, since entries[1] is read next.
    ASSERT_EQ(p.info().entries, 1 + c.entries) << c.what;
    if (c.entries) {
      // The alias entry follows the file's entry, and its path is resolved against replacements.
      EXPECT_EQ(p.pack->entries[1].path, dir / "replacements/sub/a.png") << c.what;
    }
  }
}

TEST(DuckPack, NotesStopGrowingAtTwoThousandCharacters) {
  DuckTexturePack pack;
  qv::textures::duck::note(pack, std::string(2047, 'n'));
  // The length is tested before adding, and a note is never cut: at 2,047 characters this one
  // still goes in whole, with 2 for the separator and 22 of its own, giving 2,071.
  qv::textures::duck::note(pack, "one more of any length");
  const size_t length = pack.notes.size();
  EXPECT_EQ(length, 2047u + 2 + 22);
  qv::textures::duck::note(pack, "lost");
  EXPECT_EQ(pack.notes.size(), length);
  // The dropped note is still counted.
  EXPECT_EQ(pack.note_count, 3u);

  DuckTexturePack quiet;
  // Set by hand in place of a real failure. With no notes and no pack error before it, the text
  // has no leading separator.
  quiet.worker.error = "cannot write texture dump PNG";
  DuckTexturePackInfo info;
  duck_texture_pack_get_info(&quiet, &info);
  EXPECT_STREQ(info.text, "cannot write texture dump PNG");
  quiet.error = "palette record budget exhausted";
  qv::textures::duck::note(quiet, "a note");
  duck_texture_pack_get_info(&quiet, &info);
  // The order is fixed: notes, then the pack's error, then the worker's.
  EXPECT_STREQ(info.text, "a note; palette record budget exhausted; cannot write texture dump PNG");
  duck_texture_pack_get_info(nullptr, &info);
  // info still held the text from the call before, so a null pack must overwrite it, and with
  // nullptr instead of "".
  EXPECT_EQ(info.text, nullptr);
  EXPECT_EQ(duck_texture_pack_revision(nullptr), 0u);
  EXPECT_EQ(duck_texture_pack_revision(&quiet), 1u);
}

}  // namespace
