// tests/harness/ramcode_program_test.cpp — run-time loaded code from end to
// end: the guest program ramcode_test reads a file of a disc (the DMA that
// makes capture active, as a game's first load does), copies a routine into
// RAM above its text and calls it every frame. Autocapture writes the
// capture, the code provider runs our shard toolchain on it (gcc, then tcc),
// the published library is prepared, committed and loaded, and from then on
// the routine runs natively, compared call by call with the interpreter by
// the shadow comparison: the program's checks pass and nothing diverges (a
// file that is no library, planted in the cache, is named by the start-up
// sweep). A library changed after our compiler published it is refused on
// the next run, and a compiler that cannot be started is named at the first
// run; in both the routine runs interpreted and the program's checks still
// pass.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/disc/disc_fixture.h"
#include "tests/harness/harness_test_util.h"

namespace ramcode_program_test {

using namespace qv_harness_test;

struct Summary {
  unsigned libraries = 0, valid = 0;
  unsigned long long native = 0, interpreted = 0, shadow = 0, divergences = 0;
};

bool summary(const std::string &output, Summary &s) {
  const std::vector<std::string> lines = lines_starting(output, "psx-harness: overlay: ");
  if (lines.size() != 1) return false;
  char word[16], word2[16];
  return std::sscanf(lines[0].c_str(),
                     "psx-harness: overlay: %u shard %15s %u valid %15s %llu native call(s), %llu interpreted "
                     "call(s), %llu shadow comparison(s), %llu divergence(s)",
                     &s.libraries, word, &s.valid, word2, &s.native, &s.interpreted, &s.shadow,
                     &s.divergences) == 8;
}

void write_disc(ScratchFolder &dir) {
  std::string image;
  const std::vector<disc_test::Bytes> volume = disc_test::iso_volume(40);
  for (uint32_t lba = 0; lba < volume.size(); ++lba) {
    const disc_test::Bytes raw = disc_test::mode2_form1_sector(lba, volume[lba].data());
    image.append(raw.begin(), raw.end());
  }
  write_bytes(dir.file("disc.bin"), image);
}

// ramcode_test with run-time loaded code in dir/overlay, the tier given.
RunResult run_ramcode(ScratchFolder &dir, const char *tier) {
  setenv("PSX_OVERLAY_BACKEND", tier, 1);
  setenv("PSX_OVERLAY_DIFF", "1", 1);
  const RunResult r = run_program({harness_program().string(), "--exe", guest_test_exe("ramcode_test").string(),
                                   "--game-lib", game_library("ramcode_test").string(), "--disc",
                                   dir.file("disc.bin").string(), "--overlay-dir", dir.file("overlay").string(),
                                   "--overlay-wait", "--timeout-s", "300"},
                                  dir.path());
  unsetenv("PSX_OVERLAY_BACKEND");
  unsetenv("PSX_OVERLAY_DIFF");
  return r;
}

void expect_checks_pass(const RunResult &r) {
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(lines_starting(r.output, "tty: FAIL ").empty()) << r.output;
  EXPECT_EQ(lines_starting(r.output, "tty: DONE ramcode: 4 passed, 0 failed").size(), 1u) << r.output;
}

class RamcodeProgram : public ::testing::TestWithParam<const char *> {};

TEST_P(RamcodeProgram, CapturedCompiledLoadedAndRunNativelyWithNoDivergence) {
  ScratchFolder dir;
  write_disc(dir);
  // A file that is no library, planted in the shard cache before the start:
  // the start-up sweep names it and why, and the rest goes on.
  const std::filesystem::path planted = dir.file("overlay") / "cache" / "HARNESS" / GetParam() / "linux-x64" /
                                        "cg18_d99b4244_gc00000000_f2" / "00700000_00000007.so";
  std::filesystem::create_directories(planted.parent_path());
  std::ofstream(planted) << "not a library";
  const RunResult r = run_ramcode(dir, GetParam());
  EXPECT_EQ(lines_starting(r.output, "psx-harness: overlay cache: untrusted DLL " + planted.string() +
                                         ": not an ELF file -- left to interpreter")
                .size(),
            1u)
      << r.output;
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(lines_starting(r.output, "tty: FAIL ").empty()) << r.output;
  EXPECT_EQ(lines_starting(r.output, "tty: DONE ramcode: 4 passed, 0 failed").size(), 1u) << r.output;
  Summary s;
  ASSERT_TRUE(summary(r.output, s)) << r.output;
  EXPECT_GE(s.libraries, 1u) << "a shard library was published and loaded";
  EXPECT_GE(s.valid, 1u);
  EXPECT_GT(s.native, 0u) << "the routine ran natively";
  EXPECT_GT(s.shadow, 0u) << "and was compared with the interpreter";
  EXPECT_EQ(s.divergences, 0u) << r.output;
}

TEST_P(RamcodeProgram, ALibraryChangedAfterItWasPublishedIsRefusedOnTheNextRun) {
  ScratchFolder dir;
  write_disc(dir);
  const RunResult first = run_ramcode(dir, GetParam());
  Summary s;
  ASSERT_TRUE(summary(first.output, s)) << first.output;
  ASSERT_GE(s.libraries, 1u) << first.output;
  // Every library published is changed by one byte at its end.
  std::vector<std::filesystem::path> changed;
  for (const auto &e : std::filesystem::recursive_directory_iterator(dir.file("overlay") / "cache"))
    if (e.is_regular_file() && e.path().extension() == ".so") {
      std::ofstream(e.path(), std::ios::binary | std::ios::app) << '\0';
      changed.push_back(e.path());
    }
  ASSERT_FALSE(changed.empty());

  const RunResult r = run_ramcode(dir, GetParam());
  expect_checks_pass(r);
  ASSERT_TRUE(summary(r.output, s)) << r.output;
  EXPECT_EQ(s.libraries, 0u) << r.output;
  EXPECT_EQ(s.native, 0u) << "the routine ran interpreted";
  // The loader keeps 256 bytes of its message: the file and the reason.
  bool named = false;
  for (const auto &p : changed)
    named = named ||
            !lines_starting(r.output, "psx-harness: overlay loader: untrusted DLL " + p.string() + ": its SHA-256")
                 .empty();
  EXPECT_TRUE(named) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Tiers, RamcodeProgram, ::testing::Values("gcc", "tcc"));

TEST(RamcodeCompiler, ACompilerThatCannotBeStartedIsNamedOnceAtTheFirstRun) {
  ScratchFolder dir;
  write_disc(dir);
  std::filesystem::create_directories(dir.file("empty-path"));
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", dir.file("empty-path").c_str(), 1);  // no gcc to be found
  const RunResult r = run_ramcode(dir, "gcc");
  setenv("PATH", path.c_str(), 1);
  expect_checks_pass(r);
  EXPECT_EQ(lines_starting(r.output, "quorvalen: overlay autocompile: cannot start gcc: No such file or directory; "
                                     "nothing can be compiled to native code, so overlay execution stays in the "
                                     "interpreter.")
                .size(),
            1u)
      << r.output;
  Summary s;
  ASSERT_TRUE(summary(r.output, s)) << r.output;
  EXPECT_EQ(s.libraries, 0u);
  EXPECT_EQ(s.native, 0u);
}

}  // namespace
