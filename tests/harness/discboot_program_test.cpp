// tests/harness/discboot_program_test.cpp — psx-harness --disc boots a disc
// through the built-in BIOS: the disc built with qv_disc_image (SYSTEM.CNF
// and the guest program discboot_test) starts its program, which checks
// what the boot left it; discs that cannot start (no SYSTEM.CNF, a BOOT
// line naming a missing file or one that is no program, an image cut
// short) show their reason on the screen below the boot picture and keep
// running to the frame limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "disc/iso_reader.h"
#include "tests/disc/disc_fixture.h"
#include "tests/harness/harness_test_util.h"

namespace discboot_program_test {

using namespace qv_harness_test;

constexpr size_t kRawSector = 2352;

fs::path discboot_cue() { return build_dir() / "tests" / "harness-discs" / "DISCBOOT.cue"; }
fs::path discboot_bin() { return build_dir() / "tests" / "harness-discs" / "DISCBOOT.bin"; }

std::string one_track_cue(const std::string &bin) {
  return "FILE \"" + bin + "\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
}

// The test volume of the disc tests in raw sectors, changed by edit first.
void write_fixture_disc(const fs::path &path, void (*edit)(std::vector<disc_test::Bytes> &)) {
  std::vector<disc_test::Bytes> volume = disc_test::iso_volume(40);
  edit(volume);
  std::string image;
  for (uint32_t lba = 0; lba < volume.size(); ++lba) {
    const disc_test::Bytes raw = disc_test::mode2_form1_sector(lba, volume[lba].data());
    image.append(raw.begin(), raw.end());
  }
  write_bytes(path, image);
}

// Where the shell's message is: the band of rows it is drawn in, and the
// columns its lit pixels span. The font's glyphs are 5 pixels wide with a
// gap of 1, drawn at twice the size and centred with room for the dots.
constexpr int kTextTop = 204, kTextRows = 14, kScale = 2;
constexpr uint16_t kTextColour = 28 | 28 << 5 | 28 << 10;  // 0xE0E0E0

uint16_t pixel(const std::string &vram, int x, int y) {
  const size_t at = (size_t(y) * 1024 + size_t(x)) * 2;
  return uint16_t(uint8_t(vram[at]) | uint8_t(vram[at + 1]) << 8);
}

struct Extent {
  int left = -1, right = -1;
};

Extent message_extent_of(const std::string &text) {
  const int width = (int(text.size()) * 6 - 1) * kScale;
  const int x = (320 - width - 32) / 2;
  return {x, x + width - 1};
}

Extent drawn_extent(const std::string &vram) {
  Extent e;
  for (int y = kTextTop; y < kTextTop + kTextRows; ++y)
    for (int x = 0; x < 320; ++x) {
      if ((pixel(vram, x, y) & 0x7FFF) != kTextColour) continue;
      if (e.left < 0 || x < e.left) e.left = x;
      if (x > e.right) e.right = x;
    }
  return e;
}

TEST(DiscbootProgram, TheBiosBootsTheDiscsProgram) {
  ScratchFolder dir;
  const fs::path vram = dir.file("vram.raw");
  const RunResult r = run_program({harness_program().string(), "--disc", discboot_cue().string(), "--game-lib",
                                   game_library("discboot_test").string(), "--vram-raw", vram.string(),
                                   "--timeout-s", "120"},
                                  dir.path());
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(lines_starting(r.output, "tty: bios: booting cdrom:\\DISCBOOT.EXE;1 (TCB 6, EVENT 32, STACK 801FF800)")
                .size(),
            1u)
      << r.output;
  EXPECT_EQ(lines_starting(r.output, "psx-harness: starting cdrom:\\DISCBOOT.EXE;1 of " + discboot_cue().string() +
                                         " at 0x80010000")
                .size(),
            1u)
      << r.output;
  EXPECT_EQ(lines_starting(r.output, "tty: discboot: started from the disc").size(), 1u) << r.output;
  EXPECT_TRUE(lines_starting(r.output, "tty: FAIL ").empty()) << r.output;
  EXPECT_FALSE(lines_starting(r.output, "tty: PASS ").empty()) << r.output;
  EXPECT_EQ(lines_starting(r.output, "psx-harness: guest exit status 0 ").size(), 1u) << r.output;

  // The boot picture stays while the program (which draws nothing) runs:
  // the horizon bar under the mark, and no message below it.
  const std::string pixels = read_bytes(vram);
  ASSERT_EQ(pixels.size(), 1024u * 512u * 2u);
  EXPECT_NE(pixel(pixels, 160, 191) & 0x7FFF, 0) << "the boot picture is gone";
  EXPECT_EQ(drawn_extent(pixels).left, -1) << "a message was drawn";
}

// Without its translated code the disc still boots, and the run stops
// where the program would start, as the game program does for a disc whose
// program it does not hold.
TEST(DiscbootProgram, WithoutTranslatedCodeTheRunStopsWhereTheProgramStarts) {
  ScratchFolder dir;
  const RunResult r =
      run_program({harness_program().string(), "--disc", discboot_cue().string(), "--timeout-s", "120"}, dir.path());
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_EQ(lines_starting(r.output, "psx-harness: no translated code for cdrom:\\DISCBOOT.EXE;1 of ").size(), 1u)
      << r.output;
  EXPECT_EQ(lines_starting(r.output, "psx-harness: starting cdrom:\\DISCBOOT.EXE;1 of ").size(), 1u) << r.output;
  EXPECT_NE(r.output.find("unknown dispatch: addr=0x80010000"), std::string::npos) << r.output;
  EXPECT_TRUE(lines_starting(r.output, "tty: discboot: ").empty()) << r.output;
}

// The game program boots a disc through the BIOS shell the same way. Its
// game tables do not hold this disc's program, so the run-time code layer
// interprets it; the program ends by the BIOS's exit call, whose BREAK the
// game program (unlike psx-harness) reports as a fatal stop.
TEST(DiscbootProgram, TheGameProgramBootsTheDiscThroughTheBiosToo) {
  ScratchFolder dir;
  fs::copy_file(discboot_cue(), dir.file("DISCBOOT.cue"));
  fs::copy_file(discboot_bin(), dir.file("DISCBOOT.bin"));
  // A link to the program in the scratch folder: what it keeps beside itself
  // (memory cards, the mod selection) stays there too.
  const fs::path game = dir.file("quorvalen-game");
  std::error_code ec;
  fs::create_hard_link(build_dir() / "bin" / "quorvalen-game", game, ec);
  if (ec) fs::copy_file(build_dir() / "bin" / "quorvalen-game", game);
  fs::create_directory_symlink(build_dir() / "bin" / "bios", dir.file("bios"));  // the bundled BIOS, read only
  const RunResult r =
      run_program({game.string(), "--headless", "--disc", dir.file("DISCBOOT.cue").string()}, dir.path());
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("FATAL: BREAK @ PC="), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(", code=0x0E417"), std::string::npos) << r.output;  // the BIOS exit call
}

TEST(DiscbootProgram, DiscsThatCannotStartShowWhyAndTheRunStaysStable) {
  ScratchFolder dir;
  // No SYSTEM.CNF: its directory record renamed.
  write_fixture_disc(dir.file("no_cnf.bin"), [](std::vector<disc_test::Bytes> &v) {
    auto &root = v[19];
    for (size_t i = 0; i + 12 <= root.size(); ++i)
      if (std::memcmp(&root[i], "SYSTEM.CNF;1", 12) == 0) root[i + 5] = 'X';
  });
  // SYSTEM.CNF names ZKVQ_627.19, which the volume does not hold.
  write_fixture_disc(dir.file("no_boot.bin"), [](std::vector<disc_test::Bytes> &) {});
  // SYSTEM.CNF names README.TXT, which is no program (its recorded size is
  // kept: the new text is padded with line ends).
  write_fixture_disc(dir.file("bad_boot.bin"), [](std::vector<disc_test::Bytes> &v) {
    const std::string text = "BOOT = cdrom:\\README.TXT;1\r\n";
    std::memset(&v[26][0], '\n', std::strlen(disc_test::kSystemCnf));
    std::memcpy(&v[26][0], text.data(), text.size());
  });
  // The disc of the test above, cut short 50 sectors into its filler.
  PS1::ISOReader reader;
  ASSERT_TRUE(reader.Open(discboot_cue().string())) << reader.GetLastError();
  PS1::ISOFileEntry pad, cnf, exe;
  ASSERT_TRUE(reader.FindFile("AAPAD.BIN", &pad) && reader.FindFile("SYSTEM.CNF", &cnf) &&
              reader.FindFile("DISCBOOT.EXE", &exe));
  const uint32_t cut = pad.lba + 50;
  // GetTD gives the end to the second: the files must lie a second beyond.
  ASSERT_GT(std::min(cnf.lba, exe.lba), cut + 75) << "the filler no longer lies before the files";
  write_bytes(dir.file("cut.bin"), read_bytes(discboot_bin()).substr(0, size_t(cut) * kRawSector));
  write_bytes(dir.file("cut.cue"), one_track_cue("cut.bin"));

  struct Case {
    const char *image;
    std::string message;
  };
  const Case cases[] = {
      {"no_cnf.bin", "NO SYSTEM.CNF"},
      {"no_boot.bin", "BOOT FILE MISSING"},
      {"bad_boot.bin", "BAD BOOT FILE"},
      {"cut.cue", "DISC UNREADABLE"},
  };
  for (const Case &c : cases) {
    const fs::path vram = dir.file(std::string(c.image) + ".vram");
    const RunResult r = run_program({harness_program().string(), "--disc", dir.file(c.image).string(), "--frames",
                                     "90", "--vram-raw", vram.string(), "--timeout-s", "120"},
                                    dir.path());
    EXPECT_EQ(r.status, 0) << c.image << "\n" << r.output;
    EXPECT_EQ(lines_starting(r.output, "tty: bios: " + c.message).size(), 1u) << c.image << "\n" << r.output;
    EXPECT_EQ(lines_starting(r.output, "psx-harness: frame limit of 90 frames reached").size(), 1u)
        << c.image << "\n" << r.output;
    const std::string pixels = read_bytes(vram);
    ASSERT_EQ(pixels.size(), 1024u * 512u * 2u) << c.image;
    const Extent want = message_extent_of(c.message), got = drawn_extent(pixels);
    EXPECT_EQ(got.left, want.left) << c.image << ": the message is not on the screen";
    EXPECT_EQ(got.right, want.right) << c.image << ": the message is not on the screen";
  }
}

}  // namespace
