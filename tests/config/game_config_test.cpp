/*
 * Checks how a game.toml becomes a GameConfig: defaults, refusals, addresses taken from the
 * executable's header, disc and recompiler keys, and the search for the project root. Most tests
 * write a text into dir_, load it and compare fields, or compare the message of the exception that
 * ended the load. The smaller helpers under the loader, for hex texts, output stems and ranged
 * fields, are called directly at the points where whole files would hide their edge cases. Tests
 * that need an executable write one first, because the loader looks for it while it reads the
 * config.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "config/config_loader.h"
#include "config/ps1_exe_parser.h"
#include "tests/config/game_toml_fixture.h"

namespace game_config_test {

namespace fs = std::filesystem;
using namespace QuorvalenV4;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

using qv_test::game;
using qv_test::kAddresses;
using qv_test::kRecompiler;

// Adds a writer for executables to the load and failure calls of the shared fixture.
class GameToml : public qv_test::GameTomlTest {
 protected:
  // A PS-X EXE whose header carries the given fields.
  void write_exe(const fs::path &rel, uint32_t load, uint32_t entry, uint32_t text_size, uint32_t stack_base,
                 uint32_t word_at_038) {
    // Zeroed first, so that header fields not set below hold 0 and cannot vary between runs.
    Quorvalen::PS1ExeHeader h{};
    // Copies the eight characters without the literal's terminating zero.
    std::memcpy(h.magic, "PS-X EXE", 8);
    h.load_address = load;
    h.entry_pc = entry;
    h.text_size = text_size;
    h.stack_base = stack_base;
    // Goes in as raw bytes, since the header type has no named field for this word.
    std::memcpy(h.reserved_038, &word_at_038, 4);
    // The file is the header followed by text_size zero bytes, so its length agrees with what the
    // header claims.
    std::string bytes(reinterpret_cast<const char *>(&h), sizeof h);
    bytes.append(text_size, '\0');
    write(rel, bytes);
  }
};

TEST_F(GameToml, MinimalFileFillsTheRecordAndTheDefaults) {
  // No GAME.EXE has been written at this point, so nothing below can come from a header.
  GameConfig cfg = load(game());
  EXPECT_EQ(cfg.config_path, dir_ / "game.toml");
  EXPECT_EQ(cfg.project_root, dir_);
  EXPECT_EQ(cfg.name, "Kesto");
  EXPECT_EQ(cfg.players, 1);
  EXPECT_EQ(cfg.exe, dir_ / "GAME.EXE");  // need not exist with all four addresses given
  EXPECT_EQ(cfg.load_address, 0x80010000u);
  EXPECT_EQ(cfg.entry_pc, 0x80010000u);
  EXPECT_EQ(cfg.text_size, 0x1000u);
  // Differs from the fallback 0x801FFFF0 seen in the header test, which shows that the given
  // address was used.
  EXPECT_EQ(cfg.stack_base, 0x801FFF00u);
  EXPECT_EQ(cfg.seeds, dir_ / "seeds.txt");
  EXPECT_EQ(cfg.out_dir, dir_ / "generated");
  EXPECT_TRUE(cfg.bios_thunks.empty());
  EXPECT_TRUE(cfg.strict);
  EXPECT_EQ(cfg.discovery, "whole-image");
  EXPECT_EQ(cfg.out_stem, "GAME");
  // A separate flag, because 0 is itself a valid disc_crc.
  EXPECT_FALSE(cfg.has_disc_crc);
  EXPECT_FALSE(cfg.offer_vulkan);
  EXPECT_TRUE(cfg.ws_native_wide);
  EXPECT_TRUE(cfg.ws_offer);
  EXPECT_EQ(cfg.ws_cull_screen_w_imms, (std::vector<uint32_t>{0x140, 0x141}));
  // Compares the whole record, so a runtime option that the loader changed without a key in the
  // text would show here.
  EXPECT_EQ(cfg.runtime, RuntimeConfig{});

  // players keeps the integer's low 32 bits, unchecked.
  const std::pair<const char *, int32_t> kPlayers[] = {{"players = 2\n", 2}, {"players = 4294967298\n", 2}};
  // The second value is 2^32 + 2, which leaves 2. The line follows the addresses so that the key
  // falls in [game].
  for (const auto &[line, players] : kPlayers)
    EXPECT_EQ(load(game(std::string(kAddresses) + line)).players, players) << line;
}

TEST_F(GameToml, EachRefusalHasItsMessage) {
  struct Case {
    std::string toml;
    const char *message;
  };
  // Each text breaks at one point and the first error ends the load. With no executable on disk, a
  // lone entry_pc leaves load_address unknown, and a lone load_address leaves text_size unknown.
  // The patches that share both id and address are reported by id, so that check comes first.
  // Patch addresses are compared without segment bits: 0x80012340 and 0x00012340 are both physical
  // 0x00012340. 0x80800000 is refused as a site because it lies exactly 8 MiB into the segment,
  // just past the range.
  const Case cases[] = {
      {kRecompiler, "{}: missing [game] (or [program]) block"},
      {"[game]\nname = \"K\"\n" + std::string(kAddresses) + kRecompiler, "{}: [game] missing 'exe' or 'rom' field"},
      {game("entry_pc = \"80010000\"\n"),
       "game.toml: missing 'load_address' in [game] and could not auto-detect from EXE header"},
      {game("load_address = \"80010000\"\n"),
       "game.toml: missing 'text_size' in [game] and could not auto-detect from EXE header"},
      {game("load_address = \"8001O000\"\n"),
       "config field 'game.load_address': expected hex string, got '8001O000' (stoul)"},
      {game(std::string(kAddresses) + "disc_crc = \"\"\n"),
       "config field 'game.disc_crc': expected hex string, got '' (stoul)"},
      {game(kAddresses, ""), "{}: missing [recompiler] block"},
      {game(kAddresses, "[recompiler]\nstrict = true\n"), "{}: [recompiler] missing 'seeds' field"},
      {game(kAddresses, std::string(kRecompiler) + "discovery = \"Reachable\"\n"),
       "{}: [recompiler].discovery must be 'whole-image' or 'reachable'"},
      {game(kAddresses, std::string(kRecompiler) +
                            "[[recompiler.patch]]\nid = \"\"\naddress = \"80012340\"\nexpected = \"0\"\n"
                            "replacement = \"0\"\n"),
       "recompiler.patch.id must not be empty"},
      {game(kAddresses, std::string(kRecompiler) +
                            "[[recompiler.patch]]\nid = \"a\"\naddress = \"80012342\"\nexpected = \"0\"\n"
                            "replacement = \"0\"\n"),
       "{}: recompiler patch 'a' address 0x80012342 is not instruction-aligned"},
      {game(kAddresses, std::string(kRecompiler) +
                            "[[recompiler.patch]]\nid = \"a\"\naddress = \"80012340\"\nexpected = \"0\"\n"
                            "replacement = \"0\"\n[[recompiler.patch]]\nid = \"a\"\naddress = \"80012340\"\n"
                            "expected = \"0\"\nreplacement = \"0\"\n"),
       "{}: duplicate [[recompiler.patch]] id 'a'"},
      {game(kAddresses, std::string(kRecompiler) +
                            "[[recompiler.patch]]\nid = \"a\"\naddress = \"80012340\"\nexpected = \"0\"\n"
                            "replacement = \"0\"\n[[recompiler.patch]]\nid = \"b\"\naddress = \"00012340\"\n"
                            "expected = \"0\"\nreplacement = \"0\"\n"),
       "{}: duplicate [[recompiler.patch]] physical address 0x00012340 (KUSEG/KSEG aliases are one site)"},
      {game(kAddresses, std::string(kRecompiler) +
                            "[[recompiler.patch]]\nid = \"a\"\naddress = \"80012340\"\nexpected = \"xyz\"\n"
                            "replacement = \"0\"\n"),
       "config field 'recompiler.patch.expected': expected hex string, got 'xyz' (stoul)"},
      {game(kAddresses, std::string(kRecompiler) + "mod_instruction_sites = [\"A0012340\", \"C0001000\"]\n"),
       "mod instruction site must be aligned main RAM"},
      {game(kAddresses, std::string(kRecompiler) + "mod_instruction_sites = [\"80800000\"]\n"),
       "mod instruction site must be aligned main RAM"},
      {game(kAddresses, std::string(kRecompiler) + "[data_shards]\nfuncs = [\"80010000\", \"g\"]\n"),
       "config field 'data_shards.funcs': expected hex string, got 'g' (stoul)"},
      {game(kAddresses, std::string(kRecompiler) + "[load_accel.vsync_query]\nfunc = \"80010000\"\n"),
       "{}: [load_accel.vsync_query] func, counter_addr, gpustat_ptr_addr, timer1_ptr_addr, and timer1_cache_addr "
       "must be set together"},
      {game(kAddresses, std::string(kRecompiler) + "[audio]\nbuffer_ms = 10\n"),
       "[audio] buffer_ms out of range (30..500): 10"},
  };
  // The text itself is the label, as the cases have no names.
  for (const Case &c : cases) EXPECT_EQ(failure(c.toml), c.message) << c.toml;
}

TEST_F(GameToml, LibraryErrorsAndMissingFilesEndTheLoad) {
  // The value is missing on the second line, and the message counts lines from 1.
  EXPECT_EQ(failure("[game]\nname = \n"),
            "TOML syntax error in {}: line 2: missing value after key-value separator '=' (expected value, but got "
            "nothing)");
  // Text that is not UTF-8 is refused before the library (which overflows its
  // buffer on these literal strings) sees it.
  EXPECT_EQ(failure("a = '\xff'\n"), "TOML syntax error in {}: byte 5 is not valid UTF-8");
  // The same check covers bytes in a table header, not just those in values.
  EXPECT_EQ(failure("['\xff']\n"), "TOML syntax error in {}: byte 2 is not valid UTF-8");
  // The offset counts from 0. The seven bytes of a = ''' stand between the end of game() and the
  // bad byte.
  EXPECT_EQ(failure(game() + "a = '''\xff'''\n"),
            "TOML syntax error in {}: byte " + std::to_string(game().size() + 7) + " is not valid UTF-8");
  // A hexadecimal value written as a TOML integer, or a required key left
  // out, ends the load with the library's own exception and message.
  EXPECT_THROW(load(game("load_address = 0x80010000\n")), toml::type_error);
  // The rest of the library's text is left open. The type matters as much as the number: addresses
  // must be quoted strings.
  EXPECT_THAT(failure(game("load_address = 0x80010000\n")),
              StartsWith("[error] toml::value::as_string(): bad_cast to string\n --> {}\n"));
  // Only name is reported, although the addresses and [recompiler] are absent as well.
  EXPECT_THROW(load("[game]\nexe = \"G.EXE\"\n"), std::out_of_range);
  EXPECT_THAT(failure("[game]\nexe = \"G.EXE\"\n"), StartsWith("[error] key \"name\" not found\n --> {}\n"));
  fs::path absent = dir_ / "none.toml";
  try {
    // Called directly, because the fixture's load would write a file first.
    load_game_config(absent);
    // Reached only if the load succeeds, which would otherwise pass silently.
    FAIL();
  } catch (const std::exception &e) {
    EXPECT_EQ(std::string(e.what()), "game config not found: " + absent.string());
  }
}

TEST_F(GameToml, ProgramIsAnAliasOfGame) {
  GameConfig cfg = load("[program]\nname = \"P\"\nrom = \"bin/MAIN.EXE\"\n" + std::string(kAddresses) + kRecompiler);
  EXPECT_EQ(cfg.name, "P");
  EXPECT_EQ(cfg.exe, dir_ / "bin/MAIN.EXE");
  // The stem comes from the file name alone, without the folder bin.
  EXPECT_EQ(cfg.out_stem, "MAIN");
  // With both tables present [game] is taken, the reverse of the BIOS profile loader's choice.
  cfg = load(game() + "[program]\nname = \"ignored\"\n");
  EXPECT_EQ(cfg.name, "Kesto");
}

TEST_F(GameToml, MissingAddressesComeFromTheExecutableHeader) {
  // The stack address is the header's word at 0x038, not its stack field at 0x030.
  write_exe("GAME.EXE", 0x80010000, 0x80010100, 0x1E804, 0x801FFF00, 0x12345678);
  // All four addresses come from the header here. The size 0x1E804 is rounded up to 0x1F000.
  GameConfig cfg = load(game(""));
  EXPECT_EQ(cfg.load_address, 0x80010000u);
  EXPECT_EQ(cfg.entry_pc, 0x80010100u);
  EXPECT_EQ(cfg.text_size, 0x1F000u);
  EXPECT_EQ(cfg.stack_base, 0x12345678u);

  // Replaces the executable, now with a size that needs no rounding and a zero word at 0x038.
  write_exe("GAME.EXE", 0x80010000, 0x80010100, 0x1E000, 0x801FFF00, 0);
  // A key in the text beats the header for that field alone, while the others are still filled
  // from the header.
  cfg = load(game("text_size = \"2000\"\n"));
  EXPECT_EQ(cfg.text_size, 0x2000u);
  // The header's stack field holds 0x801FFF00, so this value shows that the field is not used as a
  // second choice.
  EXPECT_EQ(cfg.stack_base, 0x801FFFF0u);  // a zero word supplies nothing
  cfg = load(game(""));
  // 0x1E000 is already a multiple of the rounding step and stays as it is.
  EXPECT_EQ(cfg.text_size, 0x1E000u);

  // Load address and size are the two values that cannot be guessed. Given both, the load succeeds
  // without an executable: the entry becomes the load address and the stack takes its fixed
  // fallback.
  fs::remove(dir_ / "GAME.EXE");
  cfg = load(game("load_address = \"80020000\"\ntext_size = \"1000\"\n"));
  EXPECT_EQ(cfg.entry_pc, 0x80020000u);
  EXPECT_EQ(cfg.stack_base, 0x801FFFF0u);
}

TEST_F(GameToml, DiscKeys) {
  // An empty discs list still counts as given, so disc is not consulted and the result stays
  // empty.
  GameConfig cfg = load(game(std::string(kAddresses) +
                             "discs = []\ndisc = \"a.cue\"\ndisc_crc = \"0\"\ndisc_sha1 = \"ABCdef\"\n"));
  EXPECT_TRUE(cfg.discs.empty());
  // A CRC of "0" is a real value, and only this flag tells it from an absent key.
  EXPECT_TRUE(cfg.has_disc_crc);
  EXPECT_EQ(cfg.disc_crc, 0u);
  // Lower-cased on loading. The six digits also show that the length is not checked.
  EXPECT_EQ(cfg.disc_sha1, "abcdef");
  // Without discs, the single disc becomes a list of one, resolved against the project root.
  cfg = load(game(std::string(kAddresses) + "disc = \"img/a.cue\"\ndisc_serials = [\"ZKVQ_627.19\"]\n"));
  EXPECT_EQ(cfg.discs, (std::vector<fs::path>{dir_ / "img/a.cue"}));
  EXPECT_EQ(cfg.disc_serials, (std::vector<std::string>{"ZKVQ_627.19"}));
}

TEST_F(GameToml, RecompilerListsAndTheVsyncHook) {
  GameConfig cfg = load(game(kAddresses,
                             "[recompiler]\nseeds = \"s\"\nout_dir = \"/abs/out\"\nstrict = false\n"
                             "discovery = \"reachable\"\nhot_funcs = [\"80010000\"]\nload_charge_batch = true\n"
                             "[[recompiler.patch]]\nid = \"p\"\naddress = \"0x80012340\"\nexpected = \"1\"\n"
                             "replacement = \"2\"\nnote = \"n\"\n"
                             "[load_accel.vsync_query]\nevent_horizon_any = true\n"));
  // An absolute out_dir is not joined to the project root.
  EXPECT_EQ(cfg.out_dir, fs::path("/abs/out"));
  EXPECT_FALSE(cfg.strict);
  EXPECT_EQ(cfg.discovery, "reachable");
  // load_charge_batch has no list of its own: when true, it takes over the addresses of hot_funcs.
  EXPECT_EQ(cfg.load_charge_batch_funcs, (std::vector<uint32_t>{0x80010000}));
  // ASSERT, because the next lines index into the list.
  ASSERT_EQ(cfg.patches.size(), 1u);
  // Stored with its segment bits, although duplicates are looked for by physical address.
  EXPECT_EQ(cfg.patches[0].address, 0x80012340u);
  EXPECT_EQ(cfg.patches[0].replacement, 2u);
  EXPECT_EQ(cfg.patches[0].note, "n");
  EXPECT_FALSE(cfg.vsync_query_event_horizon_any);  // without the five addresses nothing is used

  // The same kind of block with all five addresses. Their tiny values pass, so only their presence
  // is checked here, not alignment or range.
  cfg = load(game(kAddresses,
                  std::string(kRecompiler) +
                      "hot_funcs = [\"80010000\"]\n"
                      "[load_accel.vsync_query]\nfunc = \"1\"\ncounter_addr = \"2\"\ngpustat_ptr_addr = \"3\"\n"
                      "timer1_ptr_addr = \"4\"\ntimer1_cache_addr = \"5\"\nevent_horizon_sites = [\"6\"]\n"
                      "event_horizon_any = true\n"));
  // hot_funcs alone does not switch the batch on.
  EXPECT_TRUE(cfg.load_charge_batch_funcs.empty());
  EXPECT_EQ(cfg.vsync_query_func, 1u);
  EXPECT_EQ(cfg.vsync_query_timer1_cache_addr, 5u);
  EXPECT_EQ(cfg.vsync_query_event_horizon_sites, (std::vector<uint32_t>{6}));
  EXPECT_TRUE(cfg.vsync_query_event_horizon_any);
}

TEST_F(GameToml, OfferVulkanIsReadBesideTheOptionBlock) {
  GameConfig cfg = load(game(kAddresses, std::string(kRecompiler) +
                                             "[video]\noffer_vulkan = true\nrenderer = \"vulkan\"\n"));
  // The key feeds two fields, one on the game record and one in the runtime options, and both must
  // agree.
  EXPECT_TRUE(cfg.offer_vulkan);
  EXPECT_TRUE(cfg.runtime.offer_vulkan);
  EXPECT_EQ(cfg.runtime.renderer, 2);
}

// The limit applies to the value and not to the number of digits: 000000000001 gives 1, while
// 100000000 is 2^32 and is refused. Blanks around the number are allowed, but not between 0x and
// the digits. A minus sign wraps as in stoul, so -1 becomes 0xFFFFFFFF, and -100000000 is refused
// because its result does not fit.
TEST(ParseHex, AcceptsWholeHexTextsOnly) {
  struct Case {
    const char *text;
    bool ok;
    uint32_t value;
  };
  const Case cases[] = {
      {"80010000", true, 0x80010000},  {"0x80010000", true, 0x80010000}, {"0X80010000", true, 0x80010000},
      {"  80010000", true, 0x80010000}, {"80010000 ", true, 0x80010000}, {"-1", true, 0xFFFFFFFF},
      {"+10", true, 0x10},             {"ffffffff", true, 0xFFFFFFFF},  {"000000000001", true, 1},
      {"8001O000", false, 0},          {"80010000h", false, 0},         {"0x", false, 0},
      {"", false, 0},                  {"zz", false, 0},                {"100000000", false, 0},
      {"-100000000", false, 0},        {"0x 1", false, 0},
  };
  for (const Case &c : cases) {
    if (c.ok) {
      // The field name "f" would appear only in a refusal.
      EXPECT_EQ(parse_hex(c.text, "f"), c.value) << c.text;
      continue;
    }
    try {
      parse_hex(c.text, "game.load_address");
      // Records the failure and lets the loop go on to the remaining texts.
      ADD_FAILURE() << c.text << " accepted";
    } catch (const std::runtime_error &e) {
      // Bad characters, empty text and overflow share one message, which quotes the input
      // unchanged.
      EXPECT_EQ(std::string(e.what()),
                std::string("config field 'game.load_address': expected hex string, got '") + c.text + "' (stoul)");
    }
  }
}

// The match ignores case and needs the dot: "exe" stays, while ".exe" leaves an empty stem. In
// "a.bin.bak" the .bin is not at the end, so nothing is removed.
TEST(DeriveOutStem, StripsOnlyAFinalBinOrExe) {
  const std::pair<const char *, const char *> cases[] = {
      {"MAIN.EXE", "MAIN"}, {"main.exe", "main"}, {"image.Bin", "image"}, {"game.elf", "game.elf"},
      {"a.bin.bak", "a.bin.bak"}, {".exe", ""}, {"exe", "exe"}, {"", ""},
  };
  for (const auto &[in, out] : cases) EXPECT_EQ(derive_out_stem(in), out) << in;
}

TEST_F(GameToml, ProjectRootSearch) {
  // The folder itself with the licence marker wins over markers above it.
  write("a/licenses/quorvalen-LICENSE", "");
  // dir_ has a marker too, as the next check shows, and the nearer one is taken.
  EXPECT_EQ(find_project_root(dir_ / "a/game.toml"), dir_ / "a");
  // A marker in a parent.
  fs::create_directories(dir_ / "b/c");
  // Neither b/c nor b has a marker yet, so the search climbs to dir_.
  EXPECT_EQ(find_project_root(dir_ / "b/c/game.toml"), dir_);
  // A CMakeLists.txt counts as a marker as well, and b now stops the climb before dir_.
  write("b/CMakeLists.txt", "");
  EXPECT_EQ(find_project_root(dir_ / "b/c/game.toml"), dir_ / "b");
  // Eight folders are searched: the file's and 7 ancestors.
  fs::path deep = dir_ / "1/2/3/4/5/6/7";
  fs::create_directories(deep);
  EXPECT_EQ(find_project_root(deep / "game.toml"), dir_);
  fs::path deeper = deep / "8";
  // One level deeper dir_ would be the ninth folder. The search gives up and returns the file's
  // own folder, which need not even exist.
  EXPECT_EQ(find_project_root(deeper / "game.toml"), deeper);
  // Relative paths of the file resolve against the root found.
  write("b/c/game.toml", game());
  // Depends on the marker written to b above: the executable is expected there and not beside
  // game.toml.
  EXPECT_EQ(load_game_config(dir_ / "b/c/game.toml").exe, dir_ / "b/GAME.EXE");
}

TEST_F(GameToml, FieldReadersCheckTheirRanges) {
  std::istringstream in("reg = 31\nbad = 32\nneg = -1\nn = 4294967295\nzero = 0\nbig = 4294967296\nh = \"0x10\"\n"
                        "notab = 1\n");
  // The name is only a label for the library's messages; no such file is opened.
  toml::value t = toml::parse(in, "t.toml");
  // 31 is the top of the range, and 32 is refused below.
  EXPECT_EQ(read_site_register(t, "reg", 7, "P"), 31u);
  EXPECT_EQ(read_site_register(t, "absent", 7, "P"), 7u);
  // 2^32 - 1 is the largest value accepted. 4294967296 and 0 fail below.
  EXPECT_EQ(read_positive_u32(t, "n", 9), 0xFFFFFFFFu);
  EXPECT_EQ(read_positive_u32(t, "absent", 9), 9u);
  EXPECT_EQ(read_hex_field(t, "h"), 0x10u);
  // An absent hex field reads as 0, so the result alone does not tell it from a written "0".
  EXPECT_EQ(read_hex_field(t, "absent"), 0u);
  // Turns a call into its message, so that one comparison covers both a wrong text and a missing
  // exception.
  auto message = [](auto fn) {
    try {
      fn();
    } catch (const std::exception &e) {
      return std::string(e.what());
    }
    // Matches none of the expected messages, so a call that does not throw fails the check.
    return std::string("(accepted)");
  };
  EXPECT_EQ(message([&] { read_site_register(t, "bad", 0, "P"); }),
            "P: [[widescreen.cull.aspect_cone.sites]] bad must be in [0, 31]");
  EXPECT_EQ(message([&] { read_site_register(t, "neg", 0, "P"); }),
            "P: [[widescreen.cull.aspect_cone.sites]] neg must be in [0, 31]");
  EXPECT_EQ(message([&] { read_positive_u32(t, "zero", 1); }), "widescreen.bg2d.zero must be a positive 32-bit integer");
  EXPECT_EQ(message([&] { read_positive_u32(t, "big", 1); }), "widescreen.bg2d.big must be a positive 32-bit integer");
  // reg is an integer, and the hex reader takes strings only.
  EXPECT_THAT(message([&] { read_hex_field(t, "reg"); }), HasSubstr("bad_cast to string"));
  // notab holds an integer and not a table. The lookup itself throws, so the default 1 is not
  // used.
  EXPECT_THAT(message([&] { read_positive_u32(t.as_table().at("notab"), "x", 1); }),
              HasSubstr("toml::value::contains(key): "));
}

}  // namespace

}  // namespace game_config_test
