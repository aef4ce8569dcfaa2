// Initialisation of the mod runtime from a fixture mods root: the lines it
// prints, the default texture-pack folders, the disc fingerprint, and a
// failed scan that leaves the runtime uninitialised.
#include <gtest/gtest.h>

#include <functional>

#include "disc/sha256.h"
#include "mods/mod_services.h"
#include "mods/runtime/runtime_state.h"
#include "tests/mods/package/catalog_fixture.h"

namespace initialize_test {

using namespace QuorvalenV4;
namespace fs = std::filesystem;

namespace {

// An HD-texture package whose feature "main" has a "pack" folder resource.
std::string hd_package(const std::string &id, const std::string &game = "kesto") {
  // The default for game makes a package for the fixture game. Passing "*" instead makes one that
  // matches every game.
  return "format_version = 10\nid = \"" + id + "\"\nversion = \"1.0.0\"\nname = \"" + id +
         "\"\n\n[[target]]\ngame_id = \"" + game + "\"\n" + mod_test::feature("main", "default_enabled = true\n") +
         "\n[[plugin]]\nfeature = \"main\"\nid = \"psx.hd-textures\"\n"
         "\n[[resource]]\nfeature = \"main\"\nid = \"pack\"\nlabel = \"Pack\"\nformat = \"folder\"\n";
}

// The extra text goes after the package tables, so it can open tables of its own, such as a
// [[feature]] with a chosen resource folder.
std::string selection_of(const std::vector<std::string> &ids, const std::string &extra = "") {
  std::string text = "format_version = 2\n";
  for (const std::string &id : ids) text += "\n[[package]]\nid = \"" + id + "\"\n";
  return text + extra;
}

class Initialize : public testing::Test {
 protected:
  // The runtime state is shared by the whole process. Initialising it with empty values drops the
  // paths into this test's folder, which is removed only after TearDown.
  void TearDown() override { mod_runtime_initialize({}, "", 0, {}, nullptr); }
  void add(const std::string &id, const std::string &text) {
    mod_test::write_package(root(), "installed", id, "1.0.0", text);
  }
  fs::path root() const { return dir / "mods"; }
  // Initialises, returning the result and what went to stdout and stderr.
  bool init(const std::string &game, uint32_t entry, const fs::path &disc, std::string *error, std::string *out,
            std::string *err) {
    // Capturing starts right before the call and ends right after it, also when the call fails, so
    // later output is not swallowed. Both out and err must be valid pointers.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool ok = mod_runtime_initialize(root(), game, entry, disc, error);
    *out = testing::internal::GetCapturedStdout();
    *err = testing::internal::GetCapturedStderr();
    return ok;
  }
  disc_test::TempDir dir;
};

TEST_F(Initialize, PrintsIgnoredManifestsAndDormantSelections) {
  add("hd", hd_package("hd"));
  mod_test::write_package(root(), "installed", "broken", "1.0.0", "format_version = 10\nid = \"broken\"\n");
  // "gone" is selected but no such package is installed. That must give a notice on stdout, not a
  // failure.
  disc_test::write_text(root() / "state.toml", selection_of({"hd", "gone"}));
  std::string error, out, err;
  ASSERT_TRUE(init("kesto", 0x80010000u, {}, &error, &out, &err)) << error;
  const fs::path broken = root() / "installed" / "broken" / "1.0.0" / "manifest.toml";
  // A search with rfind at position 0 tests how the text begins. The reason that follows the path
  // is left open.
  EXPECT_EQ(err.rfind("quorvalen: mod manifest ignored: " + broken.string() + ": ", 0), 0u) << err;
  // Starting at 1 skips the prefix of the first line, so a hit would mean that a second manifest
  // was reported.
  EXPECT_EQ(err.find("quorvalen:", 1), std::string::npos) << "one ignored manifest: " << err;
  EXPECT_EQ(out, "quorvalen: mod selection kept but inactive: gone is not in this build's mod catalog\n");
  EXPECT_TRUE(mod_runtime_initialized());
  // The entry address is stored without its segment bits: 0x80010000 becomes 0x00010000.
  EXPECT_EQ(runtime_state().entry_address, 0x00010000u);
  EXPECT_EQ(runtime_state().game_id, "kesto");
  EXPECT_EQ(mod_runtime_root(), root());
}

TEST_F(Initialize, TexturePackFolderNames) {
  struct Case {
    const char *game;
    const char *folder;
  };
  // Each byte other than letters, digits, "-" and "_" becomes "_", as far as these cases go. The
  // "ä" is two bytes in UTF-8 and so gives two underscores. An empty id falls back to "game".
  const Case kCases[] = {{"A B:C", "A_B_C"}, {"", "game"}, {"kesto-1_x", "kesto-1_x"}, {"ä", "__"}};
  for (const Case &c : kCases) EXPECT_EQ(mod_texture_pack_folder_name(c.game), c.folder) << c.game;
}

// The four packages differ in one point each: this game's id, the "*" target, another game's id,
// and a folder already set in state.toml. Only the first two may receive the default folder.
TEST_F(Initialize, DefaultTexturePackFoldersForSelectedFeaturesOfThisGame) {
  add("hd", hd_package("hd", "A B:C"));
  add("anygame", hd_package("anygame", "*"));
  add("other", hd_package("other", "another"));
  add("chosen", hd_package("chosen", "A B:C"));
  const fs::path chosen = dir / "my pack";
  fs::create_directories(chosen);
  disc_test::write_text(root() / "state.toml",
                        selection_of({"hd", "anygame", "other", "chosen"},
                                     "\n[[feature]]\npackage_id = \"chosen\"\nid = \"main\"\nenabled = true\n"
                                     "resources = { pack = \"" + chosen.string() + "\" }\n"));
  std::string error, out, err;
  ASSERT_TRUE(init("A B:C", 0, {}, &error, &out, &err)) << error;
  EXPECT_EQ(err, "");
  const fs::path pack = root() / "texture-packs" / "A_B_C";
  for (const char *sub : {"replacements", "dumps"}) EXPECT_TRUE(fs::is_directory(pack / sub)) << sub;
  const ModPackageManager &catalog = runtime_state().catalog;
  EXPECT_EQ(catalog.feature_resource_path("hd", "main", "pack"), pack);
  EXPECT_EQ(catalog.feature_resource_path("anygame", "main", "pack"), pack) << "\"*\" matches every game";
  EXPECT_EQ(catalog.feature_resource_path("other", "main", "pack"), fs::path()) << "another game's package";
  EXPECT_EQ(catalog.feature_resource_path("chosen", "main", "pack"), chosen) << "the player's folder is kept";
  // The subfolders belong to the default pack only; a folder picked by the player is left without
  // additions.
  EXPECT_FALSE(fs::exists(chosen / "replacements"));
}

TEST_F(Initialize, TheDiscFingerprintAndAnImageThatCannotBeRead) {
  // The root exists but holds no packages and no state.toml, which is still a valid start.
  fs::create_directories(root());
  disc_test::write_text(dir / "disc.iso", "not much of a disc");
  uint8_t digest[32];
  // 18 is the length of the text without its terminating zero, matching what was written to the
  // file.
  psx_sha256_compute("not much of a disc", 18, digest);
  std::string error, out, err;
  ASSERT_TRUE(init("kesto", 0, dir / "disc.iso", &error, &out, &err));
  EXPECT_EQ(runtime_state().image_sha256, psx_sha256_hex(digest));

  // This runs on top of the first initialisation, so the empty fingerprint also shows that the
  // earlier one was dropped.
  ASSERT_TRUE(init("kesto", 0, dir / "missing.iso", &error, &out, &err)) << "an unreadable image is no failure";
  EXPECT_EQ(runtime_state().image_sha256, "");
  EXPECT_EQ(runtime_state().error_text, "");
}

TEST_F(Initialize, AFailedScanLeavesTheRuntimeUninitialised) {
  struct Case {
    const char *what;
    std::function<void(const fs::path &)> spoil;
    const char *error_start;
  };
  // The first case puts a file where the folder of packages belongs. The second has format_version
  // 7, where the working selection uses 2. In the last, the link's target is relative to its own
  // folder, so following it leads back to itself.
  const Case kCases[] = {
      {"installed is a file",
       [](const fs::path &r) {
         fs::remove_all(r / "installed");
         disc_test::write_text(r / "installed", "x");
       },
       "cannot scan packages: "},
      {"malformed state.toml", [](const fs::path &r) { disc_test::write_text(r / "state.toml", "format_version = 7\n"); },
       ""},
      {"an id folder that is a link to itself",
       [](const fs::path &r) { fs::create_symlink("loop", r / "installed" / "loop"); },
       "cannot scan packages: Too many levels of symbolic links: "},
  };
  for (const Case &c : kCases) {
    // Removes what the previous case spoiled, so that every case starts from a root that
    // initialises.
    fs::remove_all(root());
    add("hd", hd_package("hd"));
    disc_test::write_text(root() / "state.toml", selection_of({"hd"}));
    std::string error, out, err;
    ASSERT_TRUE(init("kesto", 0x80010000u, {}, &error, &out, &err)) << error;
    // Set by hand, because a reset can only be seen on flags that were on before the failed call.
    runtime_state().main_writes_done = 1;
    runtime_state().disc_patches_enabled = 1;
    c.spoil(root());
    EXPECT_FALSE(init("kesto", 0x80010000u, {}, &error, &out, &err)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    // The malformed state.toml case has an empty start, which matches any text. For it, only the
    // checks for a non-empty, single-line error count.
    EXPECT_EQ(error.rfind(c.error_start, 0), 0u) << c.what << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.what << ": " << error;
    EXPECT_FALSE(mod_runtime_initialized()) << c.what;
    EXPECT_EQ(runtime_state().disc_patches_enabled, 0) << c.what;
    EXPECT_EQ(runtime_state().main_writes_done, 0) << c.what;
    EXPECT_FALSE(runtime_state().committed_plan.valid) << c.what;
    EXPECT_EQ(mod_runtime_fingerprint(), "") << c.what;
    EXPECT_EQ(mod_runtime_effective_disc_path(), fs::path()) << c.what;
  }
}

}  // namespace

}  // namespace initialize_test
