// The text translator: translation files and language choice, the dispatch
// hook that redirects guest text, the in-place rewrites, VRAM glyph patches
// and the diagnostics, on a RAM buffer and VRAM the test owns.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gpu/gpu_backend.h"
#include "plugins/text_xlate.h"
#include "plugins/text_xlate_internal.h"
#include "runtime/include/psx_runtime.h"
#include "tests/frontend/json_reader.h"

// Stand-ins for the execution core and the renderer dispatcher: main RAM and
// VRAM are the test's own buffers.
uint8_t *g_psx_ram = nullptr;
// Main RAM is 2 MiB, so the mask turns a guest address into an offset in the buffer: 0x80011000 &
// 0x1FFFFF = 0x11000.
uint32_t g_psx_ram_mask = 0x1FFFFF;
namespace {
// One halfword per pixel, row after row, so pixel (x, y) is at y * 1024 + x.
std::vector<uint16_t> g_vram(1024 * 512);
std::vector<uint32_t> g_blessed;  // RAM offsets the translator blessed
}  // namespace
// Notes the offset of each byte instead of the range, so a test can look up a single byte however
// the translator splits its calls. The data pointer is not used.
extern "C" void dirty_ram_text_bless(uint32_t addr, const uint8_t *, uint32_t len) {
  for (uint32_t i = 0; i < len; ++i) g_blessed.push_back(addr + i);
}
// Both accessors wrap their coordinates at 1024 and 512, which keeps the index inside the buffer
// for out-of-range values too.
uint16_t gr_vram_read(int x, int y) { return g_vram[static_cast<size_t>((y & 511) * 1024 + (x & 1023))]; }
void gr_vram_write(int x, int y, uint16_t pixel) { g_vram[static_cast<size_t>((y & 511) * 1024 + (x & 1023))] = pixel; }

namespace text_xlate_test {

namespace fs = std::filesystem;
using namespace QuorvalenV4::xlate;

namespace {

constexpr uint32_t kSp = 0x801FFF00;
// 0x801FFF00 - 0x900 = 0x801FF600, already a multiple of 8, so the rounding changes nothing for
// this stack pointer.
constexpr uint32_t kScratch = (kSp - 0x900) & ~7u;  // where a redirected copy lands
constexpr uint32_t kText = 0x80010000;

// The translator keeps its tables, language, captured records and switches in globals that outlive
// a test. The fixture therefore resets what the tests depend on and gives each test its own RAM
// buffer and translation folder.
class TextXlate : public ::testing::Test {
 protected:
  void SetUp() override {
    ram_.assign(0x200000, 0);
    g_psx_ram = ram_.data();
    g_psx_ram_mask = 0x1FFFFF;
    std::fill(g_vram.begin(), g_vram.end(), 0);
    g_blessed.clear();
    // The process id and the test name keep test programs running side by side out of each other's
    // folders. Anything left under the same name is removed first.
    root_ = fs::temp_directory_path() / ("xlate_" + std::to_string(getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "translations");
    // The variable overrides the language passed to the loader, so a value from the caller's shell
    // would change the results.
    unsetenv("PSX_LANG");
    {
      std::lock_guard<std::mutex> lock(g_mtx);
      g_inv.clear();
    }
    g_capture_on.store(0);
    cpu_ = CPUState{};
    // Register 29 is the stack pointer, from which the place of a redirected copy is worked out.
    cpu_.gpr[29] = kSp;
  }
  void TearDown() override {
    fs::remove_all(root_);
    g_dir.clear();
    std::lock_guard<std::mutex> lock(g_mtx);
    // The reload runs with g_mtx held and with the folder path already emptied, so it does not
    // read the folder just deleted. The RAM pointer is dropped afterwards because ram_ is
    // destroyed together with the fixture.
    load_tables_locked();
    g_psx_ram = nullptr;
  }

  void write_file(const std::string &name, const std::string &text) {
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // a following load(). Writing the same name again replaces the old file.
    std::ofstream(root_ / "translations" / name) << text;
  }
  // Loads the folder for a language and returns the loader's log line.
  std::string load(const char *lang) {
    // Puts the language back to a known value, so that an earlier load() in the same test does not
    // carry its choice over.
    g_lang = "en";
    ::testing::internal::CaptureStderr();
    text_xlate_init(root_.c_str(), lang);
    return ::testing::internal::GetCapturedStderr();
  }
  std::string report(const char *sub, int capacity = 1 << 20) {
    // The string serves as the output buffer and is then cut to the length the report returns. A
    // small capacity lets a test see how a report ends when space runs out.
    std::string out(static_cast<size_t>(capacity), '\0');
    out.resize(static_cast<size_t>(text_xlate_debug_json(sub, out.data(), capacity)));
    return out;
  }
  qvtest::JsonValue parsed(const char *sub) {
    qvtest::JsonValue v;
    std::string error;
    const std::string text = report(sub);
    // A parse failure is recorded but does not stop the test, and the value is returned as the
    // reader left it.
    EXPECT_TRUE(qvtest::JsonReader(text).read(&v, &error)) << error << " in " << text;
    return v;
  }
  void poke(uint32_t a, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) ram_[(a++) & 0x1FFFFF] = b;
  }
  std::vector<uint8_t> peek(uint32_t a, size_t n) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < n; ++i) out.push_back(ram_[(a + i) & 0x1FFFFF]);
    return out;
  }
  // Dispatches with a0 = a and returns where a0 points afterwards.
  uint32_t dispatch_a0(uint32_t a) {
    // Register 4 is a0. The registers stay as they are between calls, so a test that changes sp
    // must put it back itself before the next dispatch.
    cpu_.gpr[4] = a;
    text_xlate_on_dispatch(&cpu_, 0x80020000);
    return cpu_.gpr[4];
  }
  // Runs dispatches until the next in-place pass has run.
  void run_pass() {
    for (int i = 0; i < 512; ++i) text_xlate_on_dispatch(&cpu_, 0x80020000);
  }

  std::vector<uint8_t> ram_;
  std::vector<uint16_t> &vram_ = g_vram;
  fs::path root_;
  CPUState cpu_{};
};

// The source is the bytes of "ABC", which the tests poke into RAM as letters.
const char kAbcEntry[] = "[[entry]]\nsrc_hex = \"414243\"\nen = \"Hi\"\n";

TEST_F(TextXlate, LanguageChoiceAndFallback) {
  struct Case {
    const char *what, *entry;
    const char *expect;  // text in the table, nullptr when skipped
  };
  // English steps in only when the entry has no key for the language. A key that is there but
  // empty or not a string drops the whole entry, even with an English text beside it.
  const Case kCases[] = {
      {"own language wins", "fr = \"Salut\"\nen = \"Hi\"", "Salut"},
      {"English when the language is absent", "en = \"Hi\"", "Hi"},
      {"an empty own text skips the entry", "fr = \"\"\nen = \"Hi\"", nullptr},
      {"a non-string own text skips it", "fr = 3\nen = \"Hi\"", nullptr},
  };
  for (const Case &c : kCases) {
    write_file("a.toml", std::string("[[entry]]\nsrc_hex = \"414243\"\n") + c.entry + "\n");
    load("fr");
    // Taken after load() has returned and released at the end of the round. g_mtx is not
    // recursive, so holding it across a call that locks it would hang the test.
    std::lock_guard<std::mutex> lock(g_mtx);
    const uint8_t abc[] = {0x41, 0x42, 0x43};
    // The table is keyed by a hash of the source bytes, without their terminator.
    const auto it = g_table.find(translation_hash(abc, 3));
    if (!c.expect) {
      EXPECT_TRUE(it == g_table.end()) << c.what;
    } else {
      ASSERT_TRUE(it != g_table.end()) << c.what;
      EXPECT_EQ(it->second.text, c.expect) << c.what;
    }
  }
}

TEST_F(TextXlate, LaterFileWinsAndEveryAcceptedEntryIsCounted) {
  write_file("a.toml", kAbcEntry);
  write_file("b.toml", "[[entry]]\nsrc_hex = \"414243\"\nen = \"Yo\"\nterm = \"ffff\"\n");
  write_file("c.txt", kAbcEntry);
  write_file("d.toml", "this is = = not toml");
  const std::string log = load("en");
  // The two entries counted are a.toml's and b.toml's, though they share a source and leave one
  // record in the table. c.txt has the wrong extension and d.toml does not parse, so neither is
  // among the 2 files.
  EXPECT_EQ(log, "[xlate] loaded 2 entries + 0 glyph-labels + 0 vram-patches + 0 msg-inplace from 2 file(s) in " +
                     (root_ / "translations").string() + " (lang=en apply=on)\n");
  std::lock_guard<std::mutex> lock(g_mtx);
  ASSERT_EQ(g_table.size(), 1u);
  EXPECT_EQ(g_table.begin()->second.text, "Yo");
  EXPECT_EQ(g_table.begin()->second.term, kTermFFFF);
}

TEST_F(TextXlate, HexFields) {
  struct Case {
    const char *hex;
    std::vector<uint8_t> bytes;
  };
  const Case kCases[] = {
      {"8260aB", {0x82, 0x60, 0xAB}},
      {"82 60", {}},          // a blank empties the value
      {"41424", {0x41, 0x42}},  // the fifth digit is ignored
      {"4g", {}},
      {"", {}},
  };
  for (const Case &c : kCases) EXPECT_EQ(hex_to_bytes(c.hex), c.bytes) << c.hex;
  // Halfwords are read low byte first, so "3412" is 0x1234. Three bytes do not make whole
  // halfwords and give an empty result.
  EXPECT_EQ(hex_to_halfwords("34127856"), (std::vector<uint16_t>{0x1234, 0x5678}));
  EXPECT_TRUE(hex_to_halfwords("341278").empty());
}

TEST_F(TextXlate, MalformedTablesAreSkippedOneByOne) {
  // The first patch has the right amount of data, 128 digits for 32 halfwords, but 1000 + 32
  // passes the VRAM width of 1024. In the second, w * h is 2^124, which wraps to 0 in 64 bits and
  // would agree with its empty data, so the size alone can't reject it. The third has one
  // replacement halfword for two pixels. Among the labels, one has four source bytes for a width
  // of 3 and one has address 0.
  write_file("a.toml",
             "[[vram_patch]]\nx = 1000\ny = 0\nw = 32\nh = 1\nsrc_hex = \"" + std::string(128, '0') +
                 "\"\nen_hex = \"" + std::string(128, '1') +
                 "\"\n"
                 "[[vram_patch]]\nx = 0x4000000000000000\ny = 0x4000000000000000\nw = 0x4000000000000000\n"
                 "h = 0x4000000000000000\nsrc_hex = \"\"\nen_hex = \"\"\n"
                 "[[vram_patch]]\nx = 0\ny = 0\nw = 2\nh = 1\nsrc_hex = \"00000000\"\nen_hex = \"1111\"\n"
                 "[[vram_patch]]\nx = 0\ny = 0\nw = 2\nh = 1\nsrc_hex = \"00000000\"\nen_hex = \"11112222\"\n"
                 "[[glyph_label]]\naddr = 0x80010000\nsrc_hex = \"41424344\"\nen = \"Hi\"\nwidth = 3\n"
                 "[[glyph_label]]\naddr = 0\nsrc_hex = \"4142\"\nen = \"Hi\"\nwidth = 4\n"
                 "[[glyph_label]]\naddr = 0x80010000\nsrc_hex = \"4142\"\nen = \"Hi\"\nwidth = 4\n"
                 "[[msg_sep]]\naddr = 0\n"
                 "[[msg_sep]]\naddr = 0x80010100\n"
                 "[[entry]]\nsrc_hex = \"41 42\"\nen = \"Hi\"\n"
                 // An address that is not an integer is ignored: the text
                 // replacement stays, with no in-place message.
                 "[[entry]]\nsrc_hex = \"4142\"\nen = \"Hi\"\nram_addr = \"x\"\n");
  const std::string log = load("en");
  EXPECT_NE(log.find("loaded 1 entries + 1 glyph-labels + 1 vram-patches + 0 msg-inplace from 1 file(s)"),
            std::string::npos)
      << log;
  std::lock_guard<std::mutex> lock(g_mtx);
  // The separator at address 0 is dropped. The log line has no count for separators, so the list
  // itself is checked.
  EXPECT_EQ(g_msg_seps.size(), 1u);
  // The values show which patch was kept: the fourth, whose two halfwords fill its 2 x 1 area.
  EXPECT_EQ(g_vram_patches[0].replacement, (std::vector<uint16_t>{0x1111, 0x2222}));
}

TEST_F(TextXlate, RestrictedLanguagesLoadEntriesOnly) {
  write_file("a.toml", std::string(kAbcEntry) +
                           "[[glyph_label]]\naddr = 0x80010000\nsrc_hex = \"4142\"\nen = \"Hi\"\nwidth = 4\n"
                           "[[msg_sep]]\naddr = 0x80010100\n");
  for (const char *lang : {"jp", "off"}) {
    const std::string log = load(lang);
    EXPECT_NE(log.find("loaded 1 entries + 0 glyph-labels + 0 vram-patches + 0 msg-inplace from 1 file(s)"),
              std::string::npos)
        << lang;
    // The entry is still loaded, with its English text, but applying is off, so a dispatch leaves
    // the register alone.
    EXPECT_NE(log.find("apply=off"), std::string::npos) << lang;
    EXPECT_EQ(g_apply_armed.load(), 0);
    EXPECT_EQ(dispatch_a0(kText), kText);
  }
}

TEST_F(TextXlate, EmptyFolderAndMissingFolder) {
  write_file("notes.txt", "x");
  EXPECT_NE(load("en").find("loaded 0 entries + 0 glyph-labels + 0 vram-patches + 0 msg-inplace from 0 file(s)"),
            std::string::npos);
  // Applying stays off when nothing was loaded, even for a language that would allow it.
  EXPECT_EQ(g_apply_armed.load(), 0);
  fs::remove_all(root_);
  EXPECT_EQ(load("en"), "");  // no folder: nothing said
}

TEST_F(TextXlate, LanguageSwitchReloadsOnlyOnChangeAndEnvironmentWins) {
  write_file("a.toml", kAbcEntry);
  load("en");
  ::testing::internal::CaptureStderr();
  text_xlate_set_language("en");
  // Silence stands for "no reload" here, since a reload of an existing folder writes its log line.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ::testing::internal::CaptureStderr();
  text_xlate_set_language("fr");
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("lang=fr"), std::string::npos);
  setenv("PSX_LANG", "de", 1);
  ::testing::internal::CaptureStderr();
  text_xlate_set_language("es");
  // The request was for "es", but the log names the language from the environment.
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("lang=de"), std::string::npos);
  unsetenv("PSX_LANG");
}

// PSX_XLATE_CAPTURE is read at start-up by its first character only.
TEST_F(TextXlate, CaptureSwitchReadsTheFirstCharacter) {
  struct Case {
    const char *value;  // nullptr: unset
    uint8_t before, after;
  };
  // A first character of 1 turns capture on and 0 turns it off, whatever follows, so "01" is off.
  // Other text, an empty value and an unset variable keep the state from before. "yes" is tried
  // from both states to tell keeping from setting.
  const Case kCases[] = {{"1", 0, 1}, {"0", 1, 0}, {"10", 0, 1}, {"01", 1, 0},
                         {"yes", 1, 1}, {"yes", 0, 0}, {"", 1, 1}, {nullptr, 1, 1}};
  for (const Case &c : kCases) {
    if (c.value) setenv("PSX_XLATE_CAPTURE", c.value, 1);
    else unsetenv("PSX_XLATE_CAPTURE");
    g_capture_on.store(c.before);
    load("en");
    EXPECT_EQ(g_capture_on.load(), c.after) << (c.value ? c.value : "unset") << " from " << int(c.before);
  }
  unsetenv("PSX_XLATE_CAPTURE");
}

// A register pointing at a known record is redirected to a translated copy
// 0x900 below sp, rounded down to 8; the copy ends as the record did.
TEST_F(TextXlate, RegisterRedirection) {
  write_file("a.toml",
             "[[entry]]\nsrc_hex = \"414243\"\nen = \"Hi\"\n"
             "[[entry]]\nsrc_hex = \"58595a\"\nen = \"A\\nB\"\n"
             "[[entry]]\nsrc_hex = \"4a4b4c\"\nen = \"A\\nB\"\n"
             "[[entry]]\nsrc_hex = \"4142\"\nen = \"No\"\n"
             "[[entry]]\nsrc_hex = \"41420543\"\nen = \"No\"\n"
             "[[entry]]\nsrc_hex = \"41421043\"\nen = \"Ok\"\n");
  load("en");
  struct Case {
    const char *what;
    std::vector<uint8_t> ram;  // at kText, after a 0x00
    bool redirected;
    std::vector<uint8_t> copy;  // at the scratch address
  };
  // Capitals start at 0x8260, so H, the eighth, is 0x8267, and i is 0x8281 + 8 = 0x8289; the copy
  // holds them high byte first. The two-letter and 0x05 cases do have entries in the file, so it
  // is the record check that turns them down and not a failed lookup. A line feed kept before FF
  // FF is written as FE FF.
  const Case kCases[] = {
      {"three letters and NUL", {'A', 'B', 'C', 0}, true, {0x82, 0x67, 0x82, 0x89, 0x00}},
      {"two letters are no record", {'A', 'B', 0}, false, {}},
      {"line feed dropped before NUL", {'X', 'Y', 'Z', 0}, true, {0x82, 0x60, 0x82, 0x61, 0x00}},
      {"line feed kept before FF FF", {'J', 'K', 'L', 0xFF, 0xFF}, true, {0x82, 0x60, 0xFE, 0xFF, 0x82, 0x61, 0xFF, 0xFF}},
      {"a control byte blocks", {'A', 'B', 0x05, 'C', 0}, false, {}},
      {"0x10 does not block", {'A', 'B', 0x10, 'C', 0}, true, {0x82, 0x6E, 0x82, 0x8B, 0x00}},
  };
  for (const Case &c : kCases) {
    // Wipes the text and the copy of the previous case, so a stale copy can't pass for a new one,
    // and leaves a 0x00 in front of kText.
    std::fill(ram_.begin(), ram_.end(), 0);
    for (size_t i = 0; i < c.ram.size(); ++i) ram_[(kText & 0x1FFFFF) + i] = c.ram[i];
    const uint32_t a0 = dispatch_a0(kText);
    if (!c.redirected) {
      EXPECT_EQ(a0, kText) << c.what;
      continue;
    }
    EXPECT_EQ(a0, kScratch) << c.what;
    EXPECT_EQ(peek(kScratch, c.copy.size()), c.copy) << c.what;
  }
}

// PSX_XLATE_LE and PSX_XLATE_ALLOW_NUL are read once, at the first use, so
// each case runs in a fresh copy of this program that sets its switch first.
TEST_F(TextXlate, ByteOrderAndControlBytesFollowTheirSwitches) {
  // In this style the child process runs the test again from its start, so switches cached in
  // static variables are read afresh. The child also goes through SetUp and writes its own a.toml,
  // in a folder named after its own process id.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  write_file("a.toml",
             "[[entry]]\nsrc_hex = \"414243\"\nen = \"Hi\"\n"
             "[[entry]]\nsrc_hex = \"41420543\"\nen = \"Ok\"\n");
  struct Case {
    const char *what, *name, *value;
    std::vector<uint8_t> ram;   // at kText, after a 0x00
    std::vector<uint8_t> copy;  // at the scratch address; empty when not redirected
  };
  const Case kCases[] = {
      {"low byte first", "PSX_XLATE_LE", "1", {'A', 'B', 'C', 0}, {0x67, 0x82, 0x89, 0x82, 0x00}},
      {"high byte first unless it starts with 1", "PSX_XLATE_LE", "yes", {'A', 'B', 'C', 0},
       {0x82, 0x67, 0x82, 0x89, 0x00}},
      {"a control byte allowed", "PSX_XLATE_ALLOW_NUL", "1", {'A', 'B', 0x05, 'C', 0}, {0x82, 0x6E, 0x82, 0x8B, 0x00}},
      {"a control byte still blocks", "PSX_XLATE_ALLOW_NUL", "0", {'A', 'B', 0x05, 'C', 0}, {}},
  };
  for (const Case &c : kCases) {
    // Expectations that fail in the child would not reach the parent, so the outcome travels as
    // the exit code: 0 when the register and the copied bytes are as expected, 1 otherwise.
    EXPECT_EXIT(
        {
          setenv(c.name, c.value, 1);
          load("en");
          for (size_t i = 0; i < c.ram.size(); ++i) ram_[(kText & 0x1FFFFF) + i] = c.ram[i];
          const uint32_t a0 = dispatch_a0(kText);
          const bool as_expected =
              c.copy.empty() ? a0 == kText : a0 == kScratch && peek(kScratch, c.copy.size()) == c.copy;
          std::_Exit(as_expected ? 0 : 1);
        },
        testing::ExitedWithCode(0), "")
        << c.what;
  }
}

TEST_F(TextXlate, RedirectionLimits) {
  write_file("a.toml", kAbcEntry);
  load("en");
  poke(kText, {'A', 'B', 'C', 0});
  cpu_.gpr[29] = 0x80000F00;  // a stack below 0x80001000 gets no copy
  EXPECT_EQ(dispatch_a0(kText), kText);
  cpu_.gpr[29] = kSp;
  // Fatal on failure, because the next check needs a fresh copy at this address.
  ASSERT_EQ(dispatch_a0(kText), kScratch);
  // A pointer into a fresh copy is not examined again, whatever it holds.
  poke(kScratch + 100, {'A', 'B', 'C', 0});
  EXPECT_EQ(dispatch_a0(kScratch + 100), kScratch + 100);
  // 600 bytes without a terminator are no record.
  std::fill(ram_.begin() + (kText & 0x1FFFFF), ram_.begin() + (kText & 0x1FFFFF) + 600, 'A');
  // The RAM after the 600 letters is zero, so a terminator does exist further on; the search has
  // to give up before it gets there.
  EXPECT_EQ(dispatch_a0(kText), kText);
}

TEST_F(TextXlate, InPlaceMessagesLabelsAndSeparators) {
  write_file("a.toml",
             "[[entry]]\nsrc_hex = \"8340834183428343\"\nen = \"A\"\nram_addr = 0x80011000\n"
             "[[entry]]\nsrc_hex = \"83448345\"\nen = \"ABCD\"\nram_addr = 0x80011100\nterm = \"ffff\"\n"
             "[[glyph_label]]\naddr = 0x80011200\nsrc_hex = \"88a0\"\nen = \"A\"\nwidth = 7\n"
             "[[msg_sep]]\naddr = 0x80011300\n");
  // Text written in place is stored low byte first, unlike the redirected copies above: A, 0x8260,
  // becomes 60 82, and the padding space 0x8140 becomes 40 81.
  load("en");
  poke(0x80011000, {0x83, 0x40, 0x83, 0x41, 0x83, 0x42, 0x83, 0x43, 0x00});
  poke(0x80011100, {0x83, 0x44, 0x83, 0x45, 0xFF, 0xFF});
  poke(0x80011200, {0x88, 0xA0, 0, 0, 0, 0, 0});
  poke(0x80011300, {0x40, 0x81});
  run_pass();
  // A shorter text is padded with full-width spaces, then NUL.
  EXPECT_EQ(peek(0x80011000, 9), (std::vector<uint8_t>{0x60, 0x82, 0x40, 0x81, 0x40, 0x81, 0x40, 0x81, 0x00}));
  // A longer one is cut to the source length and ends as asked.
  EXPECT_EQ(peek(0x80011100, 6), (std::vector<uint8_t>{0x60, 0x82, 0x61, 0x82, 0xFF, 0xFF}));
  // A label fills the even part of its width, low byte first.
  EXPECT_EQ(peek(0x80011200, 7), (std::vector<uint8_t>{0x60, 0x82, 0x40, 0x81, 0x40, 0x81, 0}));
  EXPECT_EQ(peek(0x80011300, 2), (std::vector<uint8_t>{0xFF, 0xFF}));
  // Each rewritten byte becomes part of the game image the code tracking
  // compares against, by its RAM offset, and so do the two bytes after an
  // in-place message whatever its terminator (0x11009 follows its NUL).
  for (uint32_t off : {0x11000u, 0x11008u, 0x11009u, 0x11105u, 0x11200u, 0x11301u})
    EXPECT_NE(std::find(g_blessed.begin(), g_blessed.end(), off), g_blessed.end()) << std::hex << off;
  const qvtest::JsonValue stats = parsed("stats");
  EXPECT_EQ(stats.at("glyph_pending").number, 0);
  // Counts the two entries that have a ram_addr. The label and the separator are not part of this
  // number.
  EXPECT_EQ(stats.at("msg_inplace_patched").number, 2);
  EXPECT_EQ(stats.at("msg_inplace_pending").number, 0);
}

TEST_F(TextXlate, PendingItemsWaitForTheirBytes) {
  write_file("a.toml", "[[glyph_label]]\naddr = 0x80011200\nsrc_hex = \"88a0\"\nen = \"A\"\nwidth = 2\n");
  load("en");
  // RAM is still zero, so the label's source bytes are not found and it stays pending. A later
  // pass tries it again, which covers text the game loads after start-up.
  run_pass();
  EXPECT_EQ(parsed("stats").at("glyph_pending").number, 1);
  poke(0x80011200, {0x88, 0xA0});
  run_pass();
  EXPECT_EQ(peek(0x80011200, 2), (std::vector<uint8_t>{0x60, 0x82}));
  EXPECT_EQ(parsed("stats").at("glyph_pending").number, 0);
}

// Capture keeps Japanese records; "todo" lists those without a translation.
TEST_F(TextXlate, CaptureAndTodoList) {
  load("en");
  g_capture_on.store(1);
  poke(kText, {0x83, 0x41, 0x83, 0x42, 0x83, 0x43, 0x00});
  dispatch_a0(kText);
  // The second sighting of the same record raises its count instead of adding an element.
  dispatch_a0(kText);
  qvtest::JsonValue todo = parsed("todo");
  ASSERT_EQ(todo.items.size(), 1u);
  EXPECT_EQ(todo.items[0].at("count").number, 2);
  EXPECT_EQ(todo.items[0].at("hex").text, "834183428343");
  EXPECT_EQ(todo.items[0].at("term").text, "nul");
  write_file("a.toml", "[[entry]]\nsrc_hex = \"834183428343\"\nen = \"Hi\"\n");
  ::testing::internal::CaptureStderr();
  // The "reload" report reads the folder again, here picking up the file written a line earlier.
  // Its log line goes to stderr, hence the capture around it.
  EXPECT_EQ(parsed("reload").at("entries").number, 1);
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(parsed("todo").items.empty());
  const qvtest::JsonValue all = parsed("all");
  ASSERT_EQ(all.items.size(), 1u);
  EXPECT_TRUE(all.items[0].at("xl").flag);
}

TEST_F(TextXlate, CaptureStopsAtItsLimitButKeepsCounting) {
  load("en");
  g_capture_on.store(1);
  // The three characters are the base-60 digits of n, lowest first, with trail bytes 0x40 to 0x7B.
  // For n = 61 the digits are 1, 1, 0, giving 41, 41, 40, so records differ up to n = 215999.
  auto kana = [](int i) { return static_cast<uint8_t>(0x40 + i % 60); };
  // Runs one past the limit, so the last record is new but finds no room.
  for (int n = 0; n <= static_cast<int>(kCaptureLimit); ++n) {
    poke(kText, {0x83, kana(n), 0x83, kana(n / 60), 0x83, kana(n / 3600), 0x00});
    dispatch_a0(kText);
  }
  const uint8_t first[] = {0x83, 0x40, 0x83, 0x40, 0x83, 0x40};
  const uint64_t h = translation_hash(first, sizeof first);
  std::unique_lock<std::mutex> lock(g_mtx);
  EXPECT_EQ(g_inv.size(), kCaptureLimit);
  const uint64_t before = g_inv.at(h).count;
  // Released around the dispatch, which updates g_inv itself, and taken again to read the result.
  lock.unlock();
  poke(kText, {0x83, 0x40, 0x83, 0x40, 0x83, 0x40, 0x00});
  dispatch_a0(kText);
  lock.lock();
  EXPECT_EQ(g_inv.at(h).count, before + 1);
}

TEST_F(TextXlate, CapturedListStopsStartingElementsNearTheCapacity) {
  load("en");
  g_capture_on.store(1);
  for (uint8_t k = 0x40; k < 0x48; ++k) {
    poke(kText, {0x83, k, 0x83, 0x41, 0x83, 0x42, 0x00});
    dispatch_a0(kText);
  }
  // Eight records are waiting, far more than 600 characters can take. The list must still be
  // closed properly rather than cut in the middle of an element.
  const std::string text = report("all", 600);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), ']');
  qvtest::JsonValue v;
  EXPECT_TRUE(qvtest::JsonReader(text).read(&v, nullptr)) << text;
  EXPECT_EQ(v.items.size(), 1u);  // the second would start past 600 - 511 characters
}

// 64 digits are 32 bytes, or 16 halfwords, the size of a 16 x 1 patch.
#define ZEROS64 "0000000000000000000000000000000000000000000000000000000000000000"
#define ONES64 "1111111111111111111111111111111111111111111111111111111111111111"
// The first patch looks for the pixels 1 and 2 and writes 0xAA and 0xBB. The second looks for
// zeros, which cleared VRAM already holds, so its position alone decides whether an upload
// triggers it.
constexpr char kPatchFile[] =
    "[[vram_patch]]\nx = 16\ny = 16\nw = 2\nh = 1\nsrc_hex = \"01000200\"\nen_hex = \"aa00bb00\"\n"
    "[[vram_patch]]\nx = 250\ny = 0\nw = 16\nh = 1\nsrc_hex = \"" ZEROS64 "\"\nen_hex = \"" ONES64 "\"\n";

TEST_F(TextXlate, VramPatchesInsideAnUpload) {
  write_file("a.toml", kPatchFile);
  load("en");
  vram_[16 * 1024 + 16] = 1, vram_[16 * 1024 + 17] = 2;
  // The hook is told the rectangle after the pixels are in VRAM and compares what it finds there.
  // The second patch covers x 250 to 265, while the upload ends at 255.
  text_xlate_vram_upload(0, 0, 256, 256);
  EXPECT_EQ(vram_[16 * 1024 + 16], 0xAA);
  EXPECT_EQ(vram_[16 * 1024 + 17], 0xBB);
  EXPECT_EQ(vram_[250], 0);  // crosses the upload's right edge
  // The same art again is patched again; other art is left alone.
  vram_[16 * 1024 + 16] = 1, vram_[16 * 1024 + 17] = 2;
  text_xlate_vram_upload(0, 0, 256, 256);
  vram_[16 * 1024 + 16] = 7;
  text_xlate_vram_upload(0, 0, 256, 256);
  EXPECT_EQ(vram_[16 * 1024 + 16], 7);
  const qvtest::JsonValue v = parsed("vpatch");
  // Two uploads brought the matching art. The third, with its first pixel changed to 7, is not
  // counted.
  EXPECT_EQ(v.at("patches").items[0].at("applied").number, 2);
}

TEST_F(TextXlate, ForcedPatchesOnlyWhileApplying) {
  write_file("a.toml", kPatchFile);
  load("jp");  // loads no patches at all
  EXPECT_EQ(parsed("vpatch").at("applied_now").number, 0);
  load("en");
  g_apply_armed.store(0);
  // Asking for this report also tries the patches at once, without an upload. With applying off it
  // still lists both but writes neither.
  const qvtest::JsonValue off = parsed("vpatch");
  EXPECT_EQ(off.at("applied_now").number, 0);
  EXPECT_EQ(off.at("patches").items.size(), 2u);
  g_apply_armed.store(1);
  // The other patch needs the pixels 1 and 2 at (16, 16), where VRAM is zero. No upload rectangle
  // is involved, so crossing x = 256 does not matter here.
  EXPECT_EQ(parsed("vpatch").at("applied_now").number, 1);  // the all-zero one
  EXPECT_EQ(vram_[250], 0x1111);
}

// A translation holding quotes and backslashes still gives valid JSON.
TEST_F(TextXlate, GlyphListEscapesItsText) {
  // Single quotes make a TOML literal string, in which backslashes and double quotes stand for
  // themselves. The list has to escape both for the reader to get the same text back.
  write_file("a.toml", "[[glyph_label]]\naddr = 0x80011200\nsrc_hex = \"88a0\"\nen = 'say \"hi\" \\ now'\nwidth = 2\n");
  load("en");
  const qvtest::JsonValue v = parsed("glyph");
  ASSERT_EQ(v.items.size(), 1u);
  EXPECT_EQ(v.items[0].at("en").text, "say \"hi\" \\ now");
  EXPECT_EQ(v.items[0].at("addr").text, "80011200");
}

TEST_F(TextXlate, CharacterMapping) {
  struct Case {
    const char *utf8;
    uint16_t code;
  };
  // A plain "A" and the full-width one (EF BC A1) share a code, and z is 0x8281 + 25 = 0x829A. The
  // backquote comes out as the full-width space, 0x8140.
  const Case kCases[] = {{"A", 0x8260}, {"z", 0x829A}, {"0", 0x824F}, {"!", 0x8149}, {"\xEF\xBC\xA1", 0x8260},
                         {" ", 0x8140}, {"`", 0x8140}, {"\xE3\x80\x80", 0x8140}, {"?", 0x8148}, {"_", 0x8151}};
  for (const Case &c : kCases) {
    // The position is moved on by next_code_point, so it starts from 0 for each string.
    size_t i = 0;
    EXPECT_EQ(sjis_code_for(next_code_point(c.utf8, i)), c.code) << c.utf8;
  }
  size_t i = 0;
  EXPECT_EQ(next_code_point("\x80", i), 0xFFFFFFFFu);  // a stray continuation byte
  // The bad byte is stepped over, so a loop over damaged text still moves forward and comes to an
  // end.
  EXPECT_EQ(i, 1u);
}

}  // namespace

}  // namespace text_xlate_test

#undef ZEROS64
#undef ONES64
