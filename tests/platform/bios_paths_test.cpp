/*
 * Checks how a BIOS file name is reduced to a model token and how the path of a missing ROM is
 * resolved to a file of the same model. The second test builds a folder of empty files, so matches
 * rest on names, not on contents.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/bios_paths.h"

namespace {

TEST(BiosModelToken, StemAfterTheLastDashUpperCased) {
  struct Case {
    const char *path, *token;
  };
  // Without a dash the whole stem is the token; with several, the last one counts; a dash at the
  // end leaves it empty.
  const Case kCases[] = {{"SCPH-1001.bin", "1001"},
                         {"bios/scph1001.BIN", "SCPH1001"},
                         {"OpenBIOS.BIN", "OPENBIOS"},
                         {"a-b-scph5501.rom", "SCPH5501"},
                         {"trailing-.bin", ""}};
  for (const auto &c : kCases) EXPECT_EQ(QuorvalenV4::bios_model_token(c.path), c.token) << c.path;
}

TEST(ResolveBiosRom, FindsTheSameModelBesideThePathOrInItsBiosFolder) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("qv_bios_" + std::to_string(::getpid()));
  fs::create_directories(dir / "bios");
  auto touch = [](const fs::path &p) { std::fclose(std::fopen(p.c_str(), "wb")); };
  touch(dir / "bios" / "scph-1001.ROM");
  touch(dir / "bios" / "scph5501.txt");
  touch(dir / "present.bin");

  EXPECT_EQ(QuorvalenV4::resolve_bios_rom(dir / "present.bin"), dir / "present.bin");
  // Both names give the token 1001, and a .ROM file answers a request for .bin.
  EXPECT_EQ(QuorvalenV4::resolve_bios_rom(dir / "SCPH-1001.bin"), dir / "bios" / "scph-1001.ROM");
  // Wrong extension never matches; no match gives the path back unchanged.
  EXPECT_EQ(QuorvalenV4::resolve_bios_rom(dir / "scph5501.bin"), dir / "scph5501.bin");
  EXPECT_EQ(QuorvalenV4::resolve_bios_rom(""), fs::path());
  fs::remove_all(dir);
}

}  // namespace
