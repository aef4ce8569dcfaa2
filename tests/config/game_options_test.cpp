/*
 * Pins down how the game options module treats its TOML schema, its name=value file and the guest
 * memory behind each field. The fixture gives a test its own folder and a zeroed RAM array, which
 * the module reaches through the two C-linkage byte functions defined here. A typical test writes
 * an options file, arms the module on it, asks psx_game_option_store what a guest store should
 * become, changes RAM, saves and reads the file back. The module keeps its fields between calls,
 * so arming must come before storing, saving or reporting, and teardown configures it with zero
 * fields.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "config/game_options.h"

namespace game_options_test {

namespace fs = std::filesystem;
using namespace QuorvalenV4;
using testing::HasSubstr;

// The guest bus the module reads and writes: 2 MiB of RAM, mirrored.
namespace {
// Static storage outlives a test, so SetUp clears it; otherwise a byte left by one test would turn
// up in another's saved file.
uint8_t g_ram[0x200000];
}
// The mask drops the segment bits, so 0x800F0000 and 0xA00F0000 both read g_ram[0xF0000]. C
// linkage keeps the name unmangled, which the linker needs to match it.
extern "C" uint32_t psx_read_byte(uint32_t addr) { return g_ram[addr & 0x1FFFFF]; }
// The value comes in as 32 bits and its low byte alone is kept: 0x1234 stores 0x34.
extern "C" void psx_host_write_byte(uint32_t addr, uint32_t value) { g_ram[addr & 0x1FFFFF] = uint8_t(value); }

namespace {

class GameOptions : public testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep test processes running at the same time out of each
    // other's folders.
    dir_ = fs::temp_directory_path() / ("qv_options_" + std::to_string(getpid()) + "_" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a run that died before TearDown may have left a folder of this
    // name with stale files in it.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    file_ = dir_ / "KESTO.options";
    std::memset(g_ram, 0, sizeof g_ram);
  }
  void TearDown() override {
    // Zero fields, so the next test does not begin with this one's fields still armed on a path
    // that is about to be deleted.
    game_options_configure(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    fs::remove_all(dir_);
  }

  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // module opens the file. Binary mode keeps the CR bytes of the line-end cases as written.
  static void write(const fs::path &p, const std::string &text) { std::ofstream(p, std::ios::binary) << text; }
  // A file that cannot be opened reads as an empty string, so a save that wrote nothing shows up
  // as a failed comparison.
  static std::string read(const fs::path &p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // The message load_game_options throws for a schema, with its path as {}.
  std::string schema_failure(const std::string &text) {
    const fs::path p = dir_ / "game_options.toml";
    write(p, text);
    try {
      load_game_options(p);
    } catch (const std::exception &e) {
      std::string msg = e.what();
      // Replaces each occurrence of the path. The loop ends because the "{}" put in its place does
      // not contain the path.
      for (size_t at; (at = msg.find(p.string())) != std::string::npos;) msg.replace(at, p.string().size(), "{}");
      return msg;
    }
    return "(loaded)";
  }

  // Two fields: speed, one byte at 0x800F0000 in 0..9; volume, two bytes at
  // 0x800F0002 without a range.
  void arm(const fs::path &file) {
    // These arrays live only until arm returns, while the tests store and save after that.
    const uint32_t addrs[] = {0x800F0000, 0x800F0002};
    const uint8_t sizes[] = {1, 2};
    const char *const names[] = {"speed", "volume"};
    // The full int32 range stands for "no range" on volume: a two-byte value, 0 to 65535, cannot
    // fall outside it.
    const int32_t mins[] = {0, INT32_MIN}, maxs[] = {9, INT32_MAX};
    game_options_configure(file.c_str(), addrs, sizes, names, mins, maxs, 2);
  }
  static std::string json() {
    char buf[4096];
    // The report places count and path ahead of the fields, so checks on those two hold even when
    // a long field list overruns the buffer.
    game_options_debug_json(buf, sizeof buf);
    return buf;
  }

  fs::path dir_, file_;
};

// Saved files are compared byte for byte, so a change to this wording in the module has to be made
// here too.
const char kHeader[] = "# Persistent game options (issue #5). Written by the runtime on exit.\nformat_version=1\n";

TEST_F(GameOptions, SchemaRefusals) {
  struct Case {
    const char *what;
    const char *toml;
    const char *message;
  };
  // The UTF-8 case counts bytes from 0: "[[option]]" with its line feed is 11 bytes and "name = '"
  // is 8 more, so the bad byte is at 19. The name cases follow from the line format of the options
  // file: a line break in a name would start a second line such as format_version=9, '=' would
  // blur where the value starts, and a leading '#' would turn the line into a comment.
  const Case cases[] = {
      {"size 3", "[[option]]\nname = \"speed\"\naddr = \"800F0000\"\nsize = 3\n",
       "game_options [[option]] 'speed' size must be 1 or 2: 3"},
      {"size 0", "[[option]]\nname = \"speed\"\naddr = \"800F0000\"\nsize = 0\n",
       "game_options [[option]] 'speed' size must be 1 or 2: 0"},
      {"max below min", "[[option]]\nname = \"speed\"\naddr = \"800F0000\"\nsize = 1\nmin = 5\nmax = 3\n",
       "game_options 'speed' max (3) < min (5)"},
      {"a bad address", "[[option]]\nname = \"speed\"\naddr = \"zz\"\nsize = 1\n",
       "config field 'game_options [[option]] 'speed' addr': expected hex string, got 'zz' (stoul)"},
      {"a bad store pc", "[[option]]\nname = \"speed\"\naddr = \"1\"\nsize = 1\ninit_store_pc = \"\"\n",
       "config field 'game_options 'speed' init_store_pc': expected hex string, got '' (stoul)"},
      {"not UTF-8", "[[option]]\nname = '\xff'\n", "TOML syntax error in {}: byte 19 is not valid UTF-8"},
      {"a line break in a name", "[[option]]\nname = \"a\\nformat_version=9\"\naddr = \"1\"\nsize = 1\n",
       "game_options [[option]] name 'a\\nformat_version=9' cannot be kept in the options file: a name holds no "
       "line break or '=' and does not begin with '#'"},
      {"a carriage return in a name", "[[option]]\nname = \"a\\rb\"\naddr = \"1\"\nsize = 1\n",
       "game_options [[option]] name 'a\\rb' cannot be kept in the options file: a name holds no line break or '=' "
       "and does not begin with '#'"},
      {"an equals sign in a name", "[[option]]\nname = \"a=b\"\naddr = \"1\"\nsize = 1\n",
       "game_options [[option]] name 'a=b' cannot be kept in the options file: a name holds no line break or '=' and "
       "does not begin with '#'"},
      {"a leading hash in a name", "[[option]]\nname = \"#speed\"\naddr = \"1\"\nsize = 1\n",
       "game_options [[option]] name '#speed' cannot be kept in the options file: a name holds no line break or '=' "
       "and does not begin with '#'"},
  };
  for (const Case &c : cases) EXPECT_EQ(schema_failure(c.toml), c.message) << c.what;
  EXPECT_EQ(schema_failure("[[option]]\naddr = \"1\"\nsize = 1\n"), "{}: line 1: key \"name\" not found (in this table)");
  EXPECT_EQ(schema_failure("[[option]\n"), "TOML syntax error in {}: line 1: an invalid key appeared (is not a valid key)");
}

// An empty path, an absent file and a file without [[option]] tables are not errors; each gives an
// empty list.
TEST_F(GameOptions, SchemaOptionsAndTheirDefaults) {
  EXPECT_TRUE(load_game_options({}).empty());
  EXPECT_TRUE(load_game_options(dir_ / "absent.toml").empty());
  const fs::path p = dir_ / "game_options.toml";
  write(p, "[other]\nx = 1\n");
  EXPECT_TRUE(load_game_options(p).empty());

  // The two addresses show that the 0x prefix is optional. The second size is 2^32 + 2, whose low
  // 32 bits are 2.
  write(p,
        "[[option]]\nname = \"speed\"\naddr = \"800F0000\"\nsize = 1\ninit_store_pc = \"80012340\"\nmin = -1\n"
        "max = 9\n"
        "[[option]]\nname = \"volume\"\naddr = \"0x800F0002\"\nsize = 4294967298\nmin = 5\n");
  const std::vector<GameOption> options = load_game_options(p);
  ASSERT_EQ(options.size(), 2u);
  EXPECT_EQ(options[0].name, "speed");
  EXPECT_EQ(options[0].addr, 0x800F0000u);
  EXPECT_EQ(options[0].init_store_pc, 0x80012340u);
  EXPECT_TRUE(options[0].has_range);
  EXPECT_EQ(options[0].min, -1);
  EXPECT_EQ(options[0].max, 9);
  EXPECT_EQ(options[1].size, 2);  // the low 32 bits of the size count
  EXPECT_EQ(options[1].init_store_pc, 0u);
  EXPECT_FALSE(options[1].has_range);  // a min without a max is no range
  // The file's min = 5 is dropped along with the missing max, so the field holds 0 rather than
  // half a range.
  EXPECT_EQ(options[1].min, 0);
}

TEST_F(GameOptions, RoundTripThroughGuestRamAndTheFile) {
  // A first run: no file to read, so nothing is offered.
  arm(file_);
  // With no loaded value the guest's own 7 comes back unchanged.
  EXPECT_EQ(psx_game_option_store(0x800F0000, 7), 7u);
  g_ram[0xF0000] = 3;
  // Two-byte fields are little-endian: 0x34 then 0x12 is 0x1234, saved as decimal 4660.
  g_ram[0xF0002] = 0x34;
  g_ram[0xF0003] = 0x12;
  game_options_save_now();
  EXPECT_EQ(read(file_), std::string(kHeader) + "speed=3\nvolume=4660\n");

  // The next run: the file's values are offered to stores only; arming
  // writes nothing into guest memory, and the exit save writes what the
  // guest holds.
  std::memset(g_ram, 0, sizeof g_ram);
  arm(file_);
  // The result is the value the guest store should use: the file's 3 takes the place of the 1.
  // Both addresses are physical 0x000F0000.
  EXPECT_EQ(psx_game_option_store(0xA00F0000, 1), 3u);  // a KSEG1 store to the KSEG0 field
  EXPECT_EQ(psx_game_option_store(0x800F0001, 1), 1u);  // no field there
  // The store call above only returned a value; writing it to memory is left to the caller, so RAM
  // is still 0.
  EXPECT_EQ(g_ram[0xF0000], 0);
  EXPECT_EQ(g_ram[0xF0002] | g_ram[0xF0003] << 8, 0);
  g_ram[0xF0000] = 1;
  // With the file gone, the next read can only see what the save created. It holds the guest's 1,
  // not the 3 loaded earlier.
  fs::remove(file_);
  game_options_save_now();
  EXPECT_EQ(read(file_), std::string(kHeader) + "speed=1\nvolume=0\n");
  for (const auto &e : fs::directory_iterator(file_.parent_path()))
    EXPECT_NE(e.path().extension(), ".tmp") << "a temporary was left behind: " << e.path();
}

TEST_F(GameOptions, ValueLinesOfTheFile) {
  struct Case {
    const char *what;
    const char *file;
    // A separate marker is needed because 0 is a real result: "speed=abc" is accepted as 0 and
    // counted as matched.
    int speed;  // -1: no value accepted
    int matched, rejected;
  };
  const Case cases[] = {
      {"hexadecimal", "speed=0x9\n", 9, 1, 0},
      {"octal", "speed=010\n", 8, 1, 0},
      {"no digits read as 0", "speed=abc\n", 0, 1, 0},
      {"a blank before = keeps it in the name", "speed =3\n", -1, 0, 0},
      {"above max", "speed=10\n", -1, 0, 1},
      {"below min", "speed=-1\n", -1, 0, 1},
      {"a later line wins and counts again", "speed=1\nspeed=2\n", 2, 2, 0},
      {"names match exactly", "Speed=1\nunknown=1\n", -1, 0, 0},
      {"comments, blank and CR lines, no =", "# speed=1\n\n\r\nspeed\n", -1, 0, 0},
      {"format_version 1 or less is read on", "format_version=-3\nspeed=4\n", 4, 1, 0},
  };
  for (const Case &c : cases) {
    write(file_, c.file);
    arm(file_);
    // 0xEE is 238, outside speed's 0..9, so getting it back can only mean that no file value took
    // its place.
    EXPECT_EQ(static_cast<int>(psx_game_option_store(0x800F0000, 0xEE)), c.speed < 0 ? 0xEE : c.speed) << c.what;
    EXPECT_THAT(json(), HasSubstr(fmt::format("\"matched\":{},\"rejected\":{},", c.matched, c.rejected))) << c.what;
  }
}

// Anything but a regular file in the options file's place reads as no file,
// at once: a FIFO is not waited on.
TEST_F(GameOptions, AnOptionsFileThatIsNoRegularFileIsPassedOver) {
  ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0);
  arm(file_);
  // Here fopen is 0, while a file refused for its version reports 1: the FIFO is turned away
  // without being opened. Opening one for reading would normally block until a writer came,
  // hanging the test.
  EXPECT_THAT(json(), HasSubstr("\"have_file\":0,\"fopen\":0,"));
  fs::remove(file_);
  fs::create_directories(file_);
  arm(file_);
  EXPECT_THAT(json(), HasSubstr("\"have_file\":0,\"fopen\":0,"));
}

TEST_F(GameOptions, ANewerFormatIsRefusedAndReplacedAtExit) {
  write(file_, "speed=5\nformat_version=2\nvolume=7\n");
  arm(file_);
  EXPECT_THAT(json(), HasSubstr("\"have_file\":0,\"fopen\":1,\"matched\":0,\"rejected\":0,\"version_rejected\":1,"));
  EXPECT_EQ(psx_game_option_store(0x800F0000, 1), 1u);  // the value before the version line is not offered either
  game_options_save_now();  // every value 0 and no file accepted: nothing written
  EXPECT_EQ(read(file_), "speed=5\nformat_version=2\nvolume=7\n");
  // One non-zero value is enough for the save to go ahead, and it then replaces the whole file,
  // including the newer version line.
  g_ram[0xF0002] = 1;
  game_options_save_now();
  EXPECT_EQ(read(file_), std::string(kHeader) + "speed=0\nvolume=1\n");
}

TEST_F(GameOptions, LimitsOfNamesFieldsAndPaths) {
  // 40 fields: the first 32 are armed. Names are kept to 31 characters.
  std::vector<uint32_t> addrs;
  std::vector<uint8_t> sizes;
  std::vector<std::string> names;
  for (uint32_t i = 0; i < 40; ++i) {
    addrs.push_back(0x800F0000 + i);
    sizes.push_back(1);
    names.push_back(i == 0 ? std::string(40, 'n') : "o" + std::to_string(i));
  }
  std::vector<const char *> name_ptrs;
  for (const std::string &n : names) name_ptrs.push_back(n.c_str());
  // Field 1 is therefore saved as "f=0", between the truncated first name and o2.
  name_ptrs[1] = nullptr;  // a missing name is "f"

  // The options file deep enough that its path passes 1023 characters.
  fs::path deep = dir_;
  while (deep.string().size() < 1100) deep /= std::string(60, 'd');
  // Each turn of the loop adds a separator and 60 characters, so single folder names stay short
  // while the whole path passes 1100.
  fs::create_directories(deep);
  const fs::path file = deep / "KESTO.options";
  // The key has 31 letters and the configured name 40, so they match only once the name has been
  // cut. The null range arrays leave the 5 unrestricted.
  write(file, std::string(31, 'n') + "=5\n");
  game_options_configure(file.c_str(), addrs.data(), sizes.data(), name_ptrs.data(), nullptr, nullptr, 40);
  EXPECT_EQ(psx_game_option_store(0x800F0000, 0), 5u);
  EXPECT_THAT(json(), HasSubstr("\"count\":32,"));
  EXPECT_THAT(json(), HasSubstr("\"path\":\"" + file.string() + "\""));
  g_ram[0xF0002] = 9;
  game_options_save_now();
  const std::string saved = read(file);
  EXPECT_THAT(saved, HasSubstr("\n" + std::string(31, 'n') + "=0\nf=0\no2=9\n"));
  EXPECT_THAT(saved, HasSubstr("\no31=0\n"));
  EXPECT_THAT(saved, testing::Not(HasSubstr("o32=")));
}

TEST_F(GameOptions, DebugReport) {
  // volume's loaded value stays from an earlier read that the last one does not repeat.
  write(file_, "volume=0\n");
  arm(file_);
  write(file_, "speed=4\n");
  arm(file_);
  // cur comes from guest memory at the time of the report and loaded from the file, so the two can
  // differ: volume shows cur 2 and loaded 0.
  g_ram[0xF0002] = 2;
  const std::string expected = "{\"count\":2,\"have_file\":1,\"fopen\":1,\"matched\":1,\"rejected\":0,"
                               "\"version_rejected\":0,\"format_version\":1,\"path\":\"" + file_.string() +
                               "\",\"fields\":[{\"name\":\"speed\",\"addr\":\"0x800F0000\",\"size\":1,\"min\":0,"
                               "\"max\":9,\"loaded\":4,\"valid\":1,\"cur\":0},{\"name\":\"volume\",\"addr\":"
                               "\"0x800F0002\",\"size\":2,\"min\":-2147483648,\"max\":2147483647,\"loaded\":0,"
                               "\"valid\":0,\"cur\":2}]}";
  EXPECT_EQ(json(), expected);
  char small[16];
  // Works like snprintf: 15 characters and a terminator go into the 16 bytes, while the return
  // value is the length of the full report.
  EXPECT_EQ(game_options_debug_json(small, sizeof small), static_cast<int>(expected.size()));
  EXPECT_EQ(std::string(small), expected.substr(0, 15));

  // A name is escaped rather than breaking the report.
  const uint32_t addr = 0x800F0000;
  const uint8_t size = 1;
  const char *name = "a\"b";
  game_options_configure(file_.c_str(), &addr, &size, &name, nullptr, nullptr, 1);
  EXPECT_THAT(json(), HasSubstr("\"name\":\"a\\\"b\""));
}

}  // namespace

}  // namespace game_options_test
