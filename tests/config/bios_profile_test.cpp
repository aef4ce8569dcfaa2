/*
 * Writes small TOML texts to a scratch folder, runs the BIOS profile loader on them and compares
 * either the filled record or the text of the refusal. Most texts are put together from two valid
 * blocks plus what a test adds, so a case differs from a loadable profile in little more than the
 * point it checks. Order inside a text matters, because a key belongs to the last table header
 * before it. Expected paths are built from dir_, the fixture's folder, which also receives the
 * image files for the fallback test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/bios_profile.h"
#include "tests/config/game_toml_fixture.h"

namespace bios_profile_test {

namespace fs = std::filesystem;
using namespace QuorvalenV4;
using testing::HasSubstr;

namespace {

// Both helpers write to the same name, bios.toml, so a second load in one test reads the new text
// and not the earlier one.
class BiosProfiles : public qv_test::TomlDirTest {
 protected:
  BiosProfile load(const std::string &text) { return load_bios_config(write("bios.toml", text)); }
  // The refusal's message with the profile's path as {}.
  std::string failure(const std::string &text) {
    // The loaded profile is dropped, since only the exception's text matters here.
    return failure_of(write("bios.toml", text).string(), [](const std::string &path) { load_bios_config(path); });
  }
};

// Has no entry_pc, which the defaults test relies on. The closing newline lets another block
// follow directly.
const std::string kProgram =
    "[program]\nname = \"OpenBIOS\"\nrom = \"openbios.bin\"\nload_address = \"BFC00000\"\ntext_size = \"80000\"\n";
// Holds seeds, the one key that [recompiler] cannot do without. Subtables such as
// [recompiler.address_model] can be appended after it.
const std::string kRecompiler = "[recompiler]\nseeds = \"bios_seeds.txt\"\n";

TEST_F(BiosProfiles, EachRefusalHasItsMessage) {
  struct Case {
    const char *what;
    std::string toml;
    std::string message;
  };
  // The loader stops at the first problem, so a case may lack later blocks: the bad load address
  // is reported although [recompiler] is missing too. Messages about hex fields name the field and
  // carry no path, hence no {} in them. The UTF-8 offset counts from 0: "[program]\n" takes 10
  // bytes and the text up to the opening quote 8, so the bad byte is number 18.
  const Case cases[] = {
      // [runtime] is refused before anything else is looked at.
      {"an empty [runtime]", "[runtime]\n",
       "{}: a BIOS profile has no [runtime] block — it describes an image, not a preference. Runtime options belong "
       "in game.toml / settings.toml. (The BIOS-dependent HLE gating is expressed by [recompiler.runtime_exports]: "
       "shell_entry_phys enables the boot-skip, deliver_event_ret enables the kernel-call HLE tier.)"},
      {"no program", kRecompiler, "{}: missing [program] (or [game]) block"},
      {"neither rom nor exe", "[game]\nname = \"B\"\n" + kRecompiler, "{}: [program] missing 'rom' or 'exe' field"},
      {"a bad load address", "[program]\nname = \"B\"\nexe = \"b.exe\"\nload_address = \"g\"\n",
       "config field 'program.load_address': expected hex string, got 'g' (stoul)"},
      {"no [recompiler]", kProgram, "{}: missing [recompiler] block"},
      {"no seeds", kProgram + "[recompiler]\nstrict = false\n", "{}: [recompiler] missing 'seeds' field"},
      {"another mask", kProgram + kRecompiler + "[recompiler.address_model]\nnormalize_mask = \"0FFFFFFF\"\n",
       "{}: address_model.normalize_mask must be 0x1FFFFFFF"},
      {"a dispatch key in capitals",
       kProgram + kRecompiler +
           "[[recompiler.address_model.copy]]\nname = \"kernel\"\nrom_lo = \"0\"\nrom_hi = \"10\"\nram_lo = \"500\"\n"
           "runtime_base = \"0\"\ndispatch_key = \"RAM\"\n",
       "{}: address_model.copy 'kernel': dispatch_key must be \"ram\" or \"rom\", got 'RAM'"},
      {"resume in capitals", kProgram + kRecompiler + "[[recompiler.install_slots]]\nram_addr = \"A0\"\nresume = \"JALR\"\n",
       "{}: install_slots 0x000000A0: resume must be \"jalr\", \"fallthrough\" or \"none\", got 'JALR'"},
      {"a bad alias", kProgram + kRecompiler + "[[recompiler.bios_aliases]]\nram_addr = \"A0\"\ntarget_key = \"\"\n",
       "config field 'bios_aliases.target_key': expected hex string, got '' (stoul)"},
      {"not UTF-8", "[program]\nname = \"\xc0\xaf\"\n", "TOML syntax error in {}: byte 18 is not valid UTF-8"},
  };
  // A mismatch does not end the loop, and the label tells which case it was.
  for (const Case &c : cases) EXPECT_EQ(failure(c.toml), c.message) << c.what;
  // A missing key is the TOML library's own exception and message.
  EXPECT_THROW(load(kProgram + kRecompiler + "[[recompiler.bios_vectors]]\nram_addr = \"A0\"\n"), std::out_of_range);
  // Only the start is compared, which leaves whatever the library prints after the path line open.
  EXPECT_THAT(failure(kProgram + kRecompiler + "[[recompiler.bios_vectors]]\nram_addr = \"A0\"\n"),
              testing::StartsWith("[error] key \"index_reg\" not found\n --> {}\n"));
  EXPECT_EQ(failure("[program\n"), "TOML syntax error in {}: line 1: an invalid key appeared (is not a valid key)");
  // Never written, and loaded directly because failure() would create its file first.
  const fs::path missing = dir_ / "none.toml";
  try {
    load_bios_config(missing);
    // Without this a load that succeeds would pass the test unnoticed.
    ADD_FAILURE() << "loaded";
  } catch (const std::runtime_error &e) {
    EXPECT_EQ(std::string(e.what()), "config file not found: " + missing.string());
  }
}

TEST_F(BiosProfiles, AMinimalProfileTakesTheDefaults) {
  // The mask may carry a 0x prefix, but this is the only value accepted. It drops the three
  // segment bits: 0xBFC00000 becomes 0x1FC00000.
  const BiosProfile p = load(kProgram + kRecompiler + "[recompiler.address_model]\nnormalize_mask = \"0x1FFFFFFF\"\n");
  EXPECT_EQ(p.config_path, dir_ / "bios.toml");
  // The relative paths checked below are resolved against this root.
  EXPECT_EQ(p.project_root, dir_);
  EXPECT_EQ(p.name, "OpenBIOS");
  EXPECT_EQ(p.image_path, dir_ / "openbios.bin");  // nothing there and no same model: kept
  // With no entry_pc in the text, the load address serves as the entry.
  EXPECT_EQ(p.entry_pc, 0xBFC00000u);
  // Quoted sizes are hex like addresses: "80000" is 524288 bytes, not eighty thousand.
  EXPECT_EQ(p.text_size, 0x80000u);
  EXPECT_EQ(p.seeds_path, dir_ / "bios_seeds.txt");
  EXPECT_EQ(p.out_dir, dir_ / "generated");
  EXPECT_TRUE(p.strict);
  // Taken from the image's file name without its extension.
  EXPECT_EQ(p.out_stem, "openbios");
  EXPECT_TRUE(p.image_sha256.empty());
  EXPECT_FALSE(p.redistributable);
  EXPECT_TRUE(p.vectors.empty() && p.aliases.empty() && p.copies.empty() && p.install_slots.empty());
  EXPECT_EQ(p.shell_entry_phys, 0u);

  // [game] reads as [program]; with both, [program] is taken.
  const BiosProfile game = load("[game]\nname = \"G\"\nexe = \"sub/shell.EXE\"\nrom = \"b.bin\"\n"
                                "load_address = \"80010000\"\nentry_pc = \"80010010\"\ntext_size = \"100\"\n" +
                                kRecompiler);
  EXPECT_EQ(game.name, "G");
  EXPECT_EQ(game.image_path, dir_ / "b.bin");  // rom before exe
  EXPECT_EQ(game.out_stem, "b");
  // A given entry_pc is kept, although it differs from the load address.
  EXPECT_EQ(game.entry_pc, 0x80010010u);
  // [game] comes first in this text, so the choice does not depend on order. The game config
  // loader prefers [game] instead.
  EXPECT_EQ(load("[game]\nname = \"G\"\n" + kProgram + kRecompiler).name, "OpenBIOS");
}

TEST_F(BiosProfiles, TheImageFallsBackToTheSameModelBesideIt) {
  // An empty file is enough: the fallback goes by name and does not look at the contents.
  write("SCPH-1001.BIN", "");
  // The named image does not exist. The file beside it shares the digits 1001 and is taken,
  // whatever its prefix and the case of its extension.
  EXPECT_EQ(load("[program]\nname = \"B\"\nrom = \"retail-1001.bin\"\nload_address = \"0\"\ntext_size = \"1\"\n" +
                 kRecompiler)
                .image_path,
            dir_ / "SCPH-1001.BIN");
  // Here the match lies one folder below the named one and has another extension.
  write("roms/bios/scph5501.rom", "");
  EXPECT_EQ(load("[program]\nname = \"B\"\nrom = \"roms/SCPH5501.bin\"\nload_address = \"0\"\ntext_size = \"1\"\n" +
                 kRecompiler)
                .image_path,
            dir_ / "roms" / "bios" / "scph5501.rom");
}

TEST_F(BiosProfiles, EveryTableIsRead) {
  // Every value differs from its default where a default is tested elsewhere, so a key that went
  // unread would show. Addresses are quoted hex, while index_reg and table_count are plain TOML
  // integers.
  const BiosProfile p = load(
      "[program]\nname = \"B\"\nid = \"ob\"\nexe = \"/abs/b.exe\"\nload_address = \"80030000\"\ntext_size = \"2000\"\n"
      "[program.image]\nsha256 = \"ABC\"\nredistributable = true\n"
      "[recompiler]\nseeds = \"/abs/seeds.txt\"\nout_dir = \"out\"\nstrict = false\nout_stem = \"stem\"\n"
      "[[recompiler.bios_vectors]]\nram_addr = \"A0\"\nindex_reg = 9\ntable_rom_addr = \"BFC10000\"\n"
      "table_count = 4294967297\n"
      "[[recompiler.bios_vectors]]\nram_addr = \"B0\"\nindex_reg = 9\ntable_rom_addr = \"BFC10400\"\ntable_count = 2\n"
      "table_ram_addr = \"874\"\n"
      "[[recompiler.bios_aliases]]\nram_addr = \"C0\"\ntarget_key = \"BFC00C0\"\n"
      "[[recompiler.address_model.copy]]\nname = \"kernel\"\nrom_lo = \"BFC10000\"\nrom_hi = \"BFC20000\"\n"
      "ram_lo = \"500\"\nruntime_base = \"500\"\ndispatch_key = \"ram\"\nkernel_bless = true\n"
      "[[recompiler.address_model.copy]]\nname = \"shell\"\nrom_lo = \"0\"\nrom_hi = \"1\"\nram_lo = \"2\"\n"
      "runtime_base = \"3\"\ndispatch_key = \"rom\"\n"
      "[[recompiler.install_slots]]\nram_addr = \"A0\"\n"
      "[[recompiler.install_slots]]\nram_addr = \"B0\"\nlen = \"20\"\nresume = \"fallthrough\"\n"
      "[[recompiler.install_slots]]\nram_addr = \"C0\"\nresume = \"none\"\n"
      "[recompiler.runtime_exports]\nshell_entry_phys = \"30000\"\ndeliver_event_ret = \"1F00\"\n");
  EXPECT_EQ(p.id, "ob");
  // An absolute path is not joined to the project root, and it is kept although nothing exists
  // there.
  EXPECT_EQ(p.image_path, fs::path("/abs/b.exe"));
  // The digest keeps its capitals, unlike the disc hashes of a game config.
  EXPECT_EQ(p.image_sha256, "ABC");
  EXPECT_TRUE(p.redistributable);
  EXPECT_EQ(p.seeds_path, fs::path("/abs/seeds.txt"));
  EXPECT_EQ(p.out_dir, dir_ / "out");
  EXPECT_FALSE(p.strict);
  EXPECT_EQ(p.out_stem, "stem");
  // ASSERT ends the test on a wrong count, since the lines below index into the list.
  ASSERT_EQ(p.vectors.size(), 2u);
  // 4294967297 is 2^32 + 1, which leaves 1.
  EXPECT_EQ(p.vectors[0].table_count, 1u);  // the low 32 bits
  // The first vector has no table_ram_addr, and 0 stands for that.
  EXPECT_EQ(p.vectors[0].table_ram_addr, 0u);
  EXPECT_EQ(p.vectors[1].table_ram_addr, 0x874u);
  EXPECT_EQ(p.vectors[1].index_reg, 9u);
  ASSERT_EQ(p.aliases.size(), 1u);
  // "BFC00C0" has seven digits, so its top hex digit is 0.
  EXPECT_EQ(p.aliases[0].target_key, 0xBFC00C0u);
  ASSERT_EQ(p.copies.size(), 2u);
  EXPECT_TRUE(p.copies[0].dispatch_ram && p.copies[0].kernel_bless);
  EXPECT_FALSE(p.copies[1].dispatch_ram || p.copies[1].kernel_bless);
  EXPECT_EQ(p.copies[1].runtime_base, 3u);
  ASSERT_EQ(p.install_slots.size(), 3u);
  // No len was given, so 16 is the default. The next slot's "20" is hex and gives 32.
  EXPECT_EQ(p.install_slots[0].len, 16u);
  // An absent resume reads as 0, "fallthrough" as 1 and "none" as 2.
  EXPECT_EQ(p.install_slots[0].resume, 0u);
  EXPECT_EQ(p.install_slots[1].len, 0x20u);
  EXPECT_EQ(p.install_slots[1].resume, 1u);
  EXPECT_EQ(p.install_slots[2].resume, 2u);
  EXPECT_EQ(p.shell_entry_phys, 0x30000u);
  EXPECT_EQ(p.deliver_event_ret, 0x1F00u);
}

}  // namespace

}  // namespace bios_profile_test
