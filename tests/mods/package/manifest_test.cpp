/*
 * Runs manifest texts through ModPackageManager::read_manifest and checks either the package that
 * comes out or the exact error text. The fixture lays out a package folder with its payload files,
 * and read() then writes one text over manifest.toml, reads it back and folds both outcomes into a
 * single string. Acceptance and refusal can thus be checked by the same comparison, and one test
 * may read many manifests in a row. The last test calls the reader directly, because its paths
 * must stay missing or be something other than a regular file.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mods/package/file_digest.h"
#include "mods/package/mod_packages.h"
#include "tests/disc/disc_fixture.h"
#include "tests/mods/package/manifest_fixture.h"

namespace manifest_test {

namespace fs = std::filesystem;
using namespace QuorvalenV4;
using mod_test::fs_manifest;
using mod_test::kA64;
using mod_test::legacy_manifest;

namespace {

// Holds one package folder inside a temporary directory. GoogleTest builds a new fixture object
// for each test, so no manifest or payload carries over from one test to the next.
class ManifestTest : public testing::Test {
 protected:
  void SetUp() override {
    folder = dir.path() / "pkg";
    fs::create_directories(folder);
    disc_test::write_text(folder / "payload.bin", "ABCD");
    disc_test::write_text(folder / "empty.bin", "");
    disc_test::write_text(folder / "delta.vcdiff", "VCD");
    disc_test::write_text(dir.path() / "outside.bin", "ABCD");
    // The link's target has the same four bytes as payload.bin, so a digest taken through the link
    // would match and only the path rule can refuse it.
    fs::create_symlink(dir.path() / "outside.bin", folder / "escape.bin");
  }

  // Reads text as the manifest; "(accepted)" or the error text without the path.
  std::string read(const std::string &text, ModPackage *out = nullptr) {
    const fs::path manifest = folder / "manifest.toml";
    disc_test::write_text(manifest, mod_test::expand(text));
    // A new package for each read keeps the result free of values from an earlier manifest.
    ModPackage p;
    std::string error;
    if (!ModPackageManager::read_manifest(manifest, p, &error)) {
      const std::string prefix = manifest.string() + ": ";
      // rfind with start position 0 can match only at the beginning, so 0 means that the error
      // starts with the manifest path.
      EXPECT_EQ(error.rfind(prefix, 0), 0u) << error;
      // The smaller of the two lengths keeps substr from throwing when the error is shorter than
      // the prefix; the expectation above has then failed already.
      return error.substr(std::min(prefix.size(), error.size()));
    }
    if (out) *out = p;
    return "(accepted)";
  }

  disc_test::TempDir dir;
  fs::path folder;
};

TEST_F(ManifestTest, GoldenManifestReadsEverySection) {
  ModPackage p;
  ASSERT_EQ(read(mod_test::golden_manifest(), &p), "(accepted)");
  const ModPackage expected = mod_test::golden_package(folder);
  // The sections are compared one by one so that a failure names the one that differs; the
  // comparison of whole packages at the end covers the remaining fields.
  EXPECT_EQ(p.format_version, expected.format_version);
  EXPECT_EQ(p.author_link, expected.author_link);
  EXPECT_EQ(p.source_name, expected.source_name);
  EXPECT_EQ(p.target, expected.target);
  EXPECT_EQ(p.dependency, expected.dependency);
  EXPECT_EQ(p.conflicts, expected.conflicts);
  EXPECT_EQ(p.feature, expected.feature);
  EXPECT_EQ(p.option, expected.option);
  EXPECT_EQ(p.resource, expected.resource);
  EXPECT_EQ(p.constraint, expected.constraint);
  EXPECT_EQ(p.requirement, expected.requirement);
  EXPECT_EQ(p.patch, expected.patch);
  EXPECT_EQ(p.overlay, expected.overlay);
  EXPECT_EQ(p.plugin, expected.plugin);
  EXPECT_EQ(p, expected);
}

TEST_F(ManifestTest, LegacyManifestHasOneLegacyFeatureAndDerivedDiscs) {
  ModPackage p;
  ASSERT_EQ(read(legacy_manifest(R"(
[[derived_disc]]
patch = "delta.vcdiff"
patch_sha256 = "{A64}"
output_size = 1000
output_sha256 = "{A64}"
when_option = "on"
when_value = "true"
)",
                                 "author = \"Me\"\ndescription = \"About\"\nchannel = \"experimental\""),
                 &p),
            "(accepted)");
  // A manifest without feature tables gets one feature made by the reader, which takes its name,
  // author, description and channel from the top-level keys. The assertion on the size must come
  // before the element is used.
  ASSERT_EQ(p.feature.size(), 1u);
  EXPECT_EQ(p.feature[0].id, "legacy");
  EXPECT_TRUE(p.feature[0].legacy);
  EXPECT_EQ(p.feature[0].name, "Pkg");
  EXPECT_EQ(p.feature[0].author, "Me");
  EXPECT_EQ(p.feature[0].description, "About");
  EXPECT_EQ(p.feature[0].channel, ModChannel::experimental);
  ASSERT_EQ(p.derived_disc.size(), 1u);
  // The table names no kind, so "vcdiff" is what the reader fills in.
  EXPECT_EQ(p.derived_disc[0].kind, "vcdiff");
  EXPECT_EQ(p.derived_disc[0].patch, folder / "delta.vcdiff");
  // when_option and when_value are joined into one map entry, here on = true.
  EXPECT_EQ(p.derived_disc[0].when, (ModConditionMap{{"on", "true"}}));
  EXPECT_EQ(p.option[0].feature, "legacy");
}

TEST_F(ManifestTest, EachRefusalHasItsMessage) {
  for (const mod_test::ManifestCase &c : mod_test::refusal_cases()) {
    std::string message = c.message;
    // Messages that quote a path hold {FOLDER}, since the temporary folder is known only at run
    // time. The 8 is the length of that mark, and only its first occurrence is replaced.
    if (const size_t at = message.find("{FOLDER}"); at != std::string::npos) message.replace(at, 8, folder.string());
    EXPECT_EQ(read(c.text), message) << c.what;
  }
}

TEST_F(ManifestTest, EachVersionGateAtVersionMinusOneAndAtVersion) {
  for (const mod_test::GateCase &g : mod_test::gate_cases()) {
    // The text is built twice, differing in the version passed in: a gate at version 5 would be
    // read as 4, which must give the message, and as 5, which must be accepted.
    EXPECT_EQ(read(g.text(g.version - 1)), g.message) << g.what;
    EXPECT_EQ(read(g.text(g.version)), "(accepted)") << g.what;
  }
}

TEST_F(ManifestTest, MipsLuiOriGuardAcceptedAndItsMutationRefused) {
  // LUI r4, 0x8001 then ORI r4, r4, 0x1234.
  const char *patch = R"(
[[patch]]
feature = "main"
target = "main_exe"
address = 0x80010000
expected = "%s"
replace_from = {option = "wide", encoding = "mips_lui_ori_u32"}
)";
  // Puts the guard bytes in place of the two characters "%s"; this is a plain text replacement,
  // not printf formatting.
  auto with = [&](const char *bytes) {
    std::string body = patch;
    body.replace(body.find("%s"), 2, bytes);
    return fs_manifest(body, "", 3);
  };
  ModPackage p;
  // The words are little-endian: 01 80 04 3C is 0x3C048001, and 34 12 84 34 is 0x34841234.
  EXPECT_EQ(read(with("01 80 04 3C 34 12 84 34"), &p), "(accepted)");
  ASSERT_EQ(p.patch.size(), 1u);
  EXPECT_EQ(p.patch[0].replace_from_encoding, ModValueEncoding::mips_lui_ori_u32);
  // With 85 the ORI still reads r4 but writes r5, so the two halves do not end up in one register.
  EXPECT_EQ(read(with("01 80 04 3C 34 12 85 34")), "typed MIPS encoding guard is not a linked LUI/ORI register pair");
  // Here both instructions name r0, which always reads as zero on MIPS and so cannot hold a value.
  EXPECT_EQ(read(with("01 80 00 3C 34 12 00 34")), "typed MIPS encoding guard is not a linked LUI/ORI register pair");
  // With 38 the second word is XORI r4, r4, 0x1234: the registers are linked but the opcode is
  // wrong.
  EXPECT_EQ(read(with("01 80 04 3C 34 12 84 38")), "typed MIPS encoding guard is not a linked LUI/ORI register pair");
}

TEST_F(ManifestTest, HostileFilesAreRefusedBeforeParsing) {
  // The padding alone is exactly 1 MiB, so the rest of the manifest takes the file over the limit.
  const std::string big = fs_manifest("description_padding = \"" + std::string(1 << 20, 'x') + "\"\n");
  EXPECT_EQ(read(big), "file is larger than 1 MiB");
  // The brackets are balanced, so depth is the only thing to refuse; a recursive parser could run
  // out of stack on them.
  const std::string deep = fs_manifest("[[patch]]\nx = " + std::string(100000, '[') + std::string(100000, ']') + "\n");
  EXPECT_EQ(read(deep), "arrays and tables nest too deep");
  EXPECT_EQ(read(fs_manifest("[[plugin]]\nx = " + std::string(40, '[') + std::string(40, ']') + "\n")),
            "arrays and tables nest too deep");
  EXPECT_EQ(read(fs_manifest("[[plugin]]\nx = " + std::string(40, '{') + std::string(40, '}') + "\n")),
            "arrays and tables nest too deep");
  std::string dotted = "a";
  // Forty additions to the first "a" make a key of 41 parts.
  for (int i = 0; i < 40; ++i) dotted += ".a";
  EXPECT_EQ(read(fs_manifest("", dotted + " = 1")), "key has too many dotted parts");
  EXPECT_EQ(read(fs_manifest("[" + dotted + "]\n")), "table header has too many dotted parts");
  // Brackets and dots inside strings and comments, and float values, do not count.
  EXPECT_EQ(read(fs_manifest("", "license = \"" + std::string(40, '[') + "a.b.c\" # [[[[ " + dotted +
                                     "\nfloats = [1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5, 9.5, 1.5, 2.5, 3.5, 4.5, 5.5, "
                                     "6.5, 7.5, 8.5, 9.5, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5, 9.5, 1.5, 2.5, 3.5, "
                                     "4.5, 5.5, 6.5, 7.5]")),
            "(accepted)");
  // In UTF-8 the byte 0xE9 opens a sequence of three bytes, and the quote after it cannot continue
  // one.
  std::string not_utf8 = fs_manifest("", "license = 'caf\xe9'");
  EXPECT_EQ(read(not_utf8).find("is not valid UTF-8") != std::string::npos, true);
}

TEST_F(ManifestTest, PayloadsThatLeaveThePackageThroughALinkAreRefused) {
  const std::string sha = QuorvalenV4::modpkg::fingerprint_text("ABCD");
  const std::string overlay = "[[overlay]]\nfeature = \"main\"\ntarget = \"disc_raw\"\noffset = 0\nfile = \"%s\"\nsha256 = \"" +
                              sha + "\"\n";
  auto with = [&](const char *file) {
    std::string body = overlay;
    body.replace(body.find("%s"), 2, file);
    return fs_manifest(body);
  };
  EXPECT_EQ(read(with("payload.bin")), "(accepted)");
  // The digest is right for this file too, which leaves the link as the reason for the refusal.
  EXPECT_EQ(read(with("escape.bin")), "overlay file path is unsafe");
  EXPECT_EQ(read(legacy_manifest(
                "[[derived_disc]]\npatch = \"escape.bin\"\npatch_sha256 = \"{A64}\"\noutput_size = 1\noutput_sha256 = \"{A64}\"\n")),
            "derived_disc patch path is unsafe");
}

// The TOML library's reports (a headline, an excerpt of the file and a
// caret) become one sentence: the line, the headline without the library's
// function name, and the caret's note.
TEST_F(ManifestTest, TheLibrarysReportsBecomeOneSentenceWithTheLine) {
  struct Case {
    const char *what;
    std::string text;
    std::string starts;  // the sentence begins so
    const char *holds;   // and holds this
  };
  const Case cases[] = {
      {"a syntax error", fs_manifest("", "license = \n"), "line 5: ", "missing value"},
      {"a missing required key", "format_version = 10\nversion = \"1.0.0\"\n", "line 1: ", "key \"id\" not found"},
      {"a key of another type", fs_manifest("", "license = 5"), "line 5: ", "bad_cast to string"},
      {"a table defined twice", fs_manifest("[[feature]]\nid = \"x\"\nname = \"X\"\n[x]\n[x]\n"), "line ", "already exists"},
  };
  for (const Case &c : cases) {
    const std::string sentence = read(c.text);
    EXPECT_EQ(sentence.find('\n'), std::string::npos) << c.what << ": " << sentence;
    EXPECT_EQ(sentence.rfind(c.starts, 0), 0u) << c.what << ": " << sentence;
    EXPECT_NE(sentence.find(c.holds), std::string::npos) << c.what << ": " << sentence;
    EXPECT_EQ(sentence.find("toml::"), std::string::npos) << c.what << ": " << sentence;
    EXPECT_EQ(sentence.find("[error]"), std::string::npos) << c.what << ": " << sentence;
  }
}

// A manifest that is missing or no regular file names its path; a FIFO in
// its place is refused at once rather than holding the read.
TEST_F(ManifestTest, MissingManifestNamesThePath) {
  fs::create_directories(folder / "fifo");
  ASSERT_EQ(::mkfifo((folder / "fifo" / "manifest.toml").c_str(), 0600), 0);
  // A directory that bears the manifest's name; "none" is not created at all, so the loop covers
  // three different ways to fail with one message.
  fs::create_directories(folder / "folder" / "manifest.toml");
  for (const char *where : {"none", "fifo", "folder"}) {
    ModPackage p;
    std::string error;
    const fs::path manifest = folder / where / "manifest.toml";
    EXPECT_FALSE(ModPackageManager::read_manifest(manifest, p, &error)) << where;
    EXPECT_EQ(error, manifest.string() + ": cannot open file") << where;
  }
}

}  // namespace

}  // namespace manifest_test
