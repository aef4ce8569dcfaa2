/*
 * Checks four small host helpers against fixed tables and a scratch folder: a little-endian RAM
 * read, the present callback's frame counter, the model token taken from a BIOS file name, and the
 * search for a BIOS image. The two memory accessors defined here put the reader on a 16-byte
 * array, so wrapping can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "frontend/host_services.h"

// A stand-in for the memory module's RAM, which the gate reader finds through
// its weak references.
namespace {
uint8_t g_ram[16];
}
extern "C" uint8_t *memory_get_ram_ptr(void) { return g_ram; }
extern "C" uint32_t memory_get_ram_bytes(void) { return sizeof g_ram; }

namespace {

TEST(GateReader, ReadsLittleEndianWithTheAddressWrappedToRam) {
  // Byte i holds 0x10 + i, so an expected value shows where it came from: 0x1312 is the bytes at 3
  // and 2.
  for (int i = 0; i < 16; ++i) g_ram[i] = uint8_t(0x10 + i);
  struct Case {
    uint32_t address, size, value;
  };
  // Address 14 with size 4 takes bytes 14, 15, 0 and 1, which are 1E, 1F, 10 and 11 from low to
  // high. A size of 0 gives 0.
  const Case kCases[] = {
      {0, 1, 0x10},          {2, 2, 0x1312},       {4, 4, 0x17161514},
      {0x80000004, 4, 0x17161514},  // wrapped by RAM size
      {14, 4, 0x11101F1E},   // runs over the end into the start
      {5, 0, 0},
  };
  for (const auto &c : kCases)
    EXPECT_EQ(gcs_gate_read_ram(c.address, c.size), c.value) << c.address << "/" << c.size;
}

TEST(PresentCallback, CountsOneFramePerVblank) {
  // The counter is global and may have moved already, so only the difference is checked.
  const uint64_t before = s_frame_count;
  sdl_vblank_present();
  sdl_vblank_present();
  EXPECT_EQ(s_frame_count, before + 2);
}

TEST(BiosModelToken, StemAfterTheLastDashUpperCased) {
  struct Case {
    const char *path, *token;
  };
  const Case kCases[] = {{"SCPH-1001.bin", "1001"},
                         {"bios/scph1001.BIN", "SCPH1001"},
                         {"OpenBIOS.BIN", "OPENBIOS"},
                         {"a-b-scph5501.rom", "SCPH5501"},
                         {"trailing-.bin", ""}};
  for (const auto &c : kCases) EXPECT_EQ(QuorvalenV4::bios_model_token(c.path), c.token) << c.path;
}

TEST(ResolveBiosRom, FindsTheSameModelBesideThePathOrInItsBiosFolder) {
  namespace fs = std::filesystem;
  // The process id keeps runs at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("qv_bios_" + std::to_string(::getpid()));
  fs::create_directories(dir / "bios");
  auto touch = [](const fs::path &p) { std::fclose(std::fopen(p.c_str(), "wb")); };
  touch(dir / "bios" / "scph-1001.ROM");
  touch(dir / "bios" / "scph5501.txt");
  touch(dir / "present.bin");

  EXPECT_EQ(QuorvalenV4::resolve_bios_rom(dir / "present.bin"), dir / "present.bin");
  // Both names reduce to the token 1001, so case does not matter.
  EXPECT_EQ(QuorvalenV4::resolve_bios_rom(dir / "SCPH-1001.bin"), dir / "bios" / "scph-1001.ROM");
  // Wrong extension never matches; no match gives the path back unchanged.
  EXPECT_EQ(QuorvalenV4::resolve_bios_rom(dir / "scph5501.bin"), dir / "scph5501.bin");
  EXPECT_EQ(QuorvalenV4::resolve_bios_rom(""), fs::path());
  fs::remove_all(dir);
}

}  // namespace
