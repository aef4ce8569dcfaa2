// tests/harness/cdrom_program_test.cpp — the CD-ROM guest program through
// psx-harness with a disc in the drive: a small ISO 9660 volume in raw Mode 2
// sectors, written here. The program reads sectors 16 to 23 through the
// controller's registers and DMA channel 3 and prints their checksums, which
// must be those of the image's own bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/disc/disc_fixture.h"
#include "tests/harness/harness_test_util.h"

namespace {

using namespace qv_harness_test;

// FNV-1a over the sector's 512 little-endian words, as the program sums them.
uint32_t fnv_words(const std::vector<uint8_t> &user) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < 2048; i += 4) {
    const uint32_t w = user[i] | user[i + 1] << 8 | user[i + 2] << 16 | uint32_t(user[i + 3]) << 24;
    h = (h ^ w) * 16777619u;
  }
  return h;
}

TEST(CdromProgram, ReadsTheDiscInTheDriveThroughTheRegisters) {
  ScratchFolder dir;
  const std::vector<disc_test::Bytes> volume = disc_test::iso_volume(32);
  std::string image;
  for (uint32_t lba = 0; lba < volume.size(); ++lba) {
    const disc_test::Bytes raw = disc_test::mode2_form1_sector(lba, volume[lba].data());
    image.append(raw.begin(), raw.end());
  }
  write_bytes(dir.file("disc.bin"), image);

  const RunResult r = run_program({harness_program().string(), "--exe", guest_test_exe("cdrom_test").string(),
                                   "--game-lib", game_library("cdrom_test").string(), "--disc",
                                   dir.file("disc.bin").string(), "--timeout-s", "120"},
                                  dir.path());
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(lines_starting(r.output, "tty: FAIL ").empty()) << r.output;
  EXPECT_FALSE(lines_starting(r.output, "tty: PASS ").empty()) << r.output;
  EXPECT_EQ(lines_starting(r.output, "psx-harness: guest exit status 0 ").size(), 1u) << r.output;

  std::vector<std::string> want;
  char line[64];
  for (uint32_t lba = 16; lba < 24; ++lba) {
    std::snprintf(line, sizeof line, "tty: cdrom: lba %u fnv %08X", lba, fnv_words(volume[lba]));
    want.push_back(line);
  }
  EXPECT_EQ(lines_starting(r.output, "tty: cdrom: lba "), want) << r.output;
}

}  // namespace
