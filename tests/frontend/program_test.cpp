// The program run as a new user would: a copy of quorvalen-game in a fresh
// folder, started there, with files the test writes beside it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disc/crc32.h"
#include "frontend_test_util.h"
#include "platform/process.h"

namespace fs = std::filesystem;
using testing::AnyOf;
using testing::HasSubstr;
using testing::Not;

namespace {

const char kGameToml[] =
    "[game]\nname = \"Kesto\"\nid = \"ZKVQ_627.19\"\nexe = \"GAME.EXE\"\nload_address = \"80010000\"\n"
    "entry_pc = \"80010000\"\ntext_size = \"1000\"\nstack_base = \"801FFF00\"\n"
    "[recompiler]\nseeds = \"seeds.txt\"\n[runtime]\nopenbios = false\n";

class Program : public qvtest::TempDirTest {
 protected:
  void SetUp() override {
    qvtest::TempDirTest::SetUp();
    exe_ = dir_ / "quorvalen-game";
    std::error_code ec;
    fs::create_hard_link(QV_GAME_EXE, exe_, ec);
    if (ec) fs::copy_file(QV_GAME_EXE, exe_);
  }
  // Runs the program in its folder; returns the exit status, output in out_.
  int run(std::vector<std::string> args, std::vector<std::string> env = {}) {
    args.insert(args.begin(), exe_.string());
    platform::SpawnOptions opt;
    opt.cwd = dir_.string();
    if (!env.empty()) {
      opt.inherit_env = false;
      opt.env = env;
    }
    out_.clear();
    return platform::run_capture(args, opt, &out_);
  }
  fs::path exe_;
  std::string out_;
};

TEST_F(Program, PluginAuditWithoutFoldersFails) {
  EXPECT_EQ(run({"--audit-mod-plugins"}), 1);
  EXPECT_THAT(out_, HasSubstr("mod plugin audit: 0 manifest(s), 0 declared id(s), 0 registered id(s)\n"));
  EXPECT_THAT(out_, HasSubstr("mod plugin audit: FAIL\n"));
  EXPECT_THAT(out_, HasSubstr("quorvalen: main() entered\n"));
}

TEST_F(Program, ALocaleWithoutUtf8IsReported) {
  run({"--audit-mod-plugins"}, {"LC_ALL=C", "PATH=/usr/bin:/bin"});
  EXPECT_THAT(out_, HasSubstr("quorvalen: UTF-8 locale not active (codeset ANSI_X3.4-1968); non-ASCII file paths may "
                              "fail\n"));
  run({"--audit-mod-plugins"}, {"LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin"});
  EXPECT_THAT(out_, Not(HasSubstr("UTF-8 locale not active")));
}

TEST_F(Program, MissingGameTomlEndsStartUp) {
  EXPECT_EQ(run({"--headless", "--game", "missing.toml"}), 1);
  EXPECT_THAT(out_, HasSubstr("quorvalen: failed to load --game missing.toml: "));
}

TEST_F(Program, BrokenSettingsAreSetAsideAndTheRunGoesOn) {
  qvtest::write_file(dir_ / "settings.toml", "[video\nrenderer = \"vulkan\"\n");
  run({"--headless"});
  EXPECT_TRUE(fs::exists(dir_ / "settings.toml.bad"));
  EXPECT_FALSE(fs::exists(dir_ / "settings.toml"));
  EXPECT_THAT(out_, HasSubstr("Settings file ignored: settings.toml has a TOML syntax error, so ALL settings in it "
                              "were ignored this run"));
  EXPECT_THAT(out_, HasSubstr("The broken file was preserved as:\n" + (dir_ / "settings.toml.bad").string()));
  EXPECT_THAT(out_, AnyOf(HasSubstr("quorvalen: no BIOS selected; exiting.\n"),
                          HasSubstr("quorvalen: start-up chose BIOS ")));
}

TEST_F(Program, ASecondPositionalArgumentIsReported) {
  run({"--headless", "first.bin", "second.bin"});
  EXPECT_THAT(out_, HasSubstr("quorvalen: ignoring unexpected positional argument after BIOS selection: second.bin\n"));
  EXPECT_THAT(out_, Not(HasSubstr("first.bin after")));
}

TEST_F(Program, AWrongSizeBiosIsRefusedWithItsSizeAndChecksum) {
  qvtest::write_file(dir_ / "game.toml", kGameToml);
  qvtest::write_file(dir_ / "disc.iso", qvtest::iso_image("BOOT = cdrom:\\ZKVQ_627.19;1"));
  const std::string small(1000, 'b');
  qvtest::write_file(dir_ / "small.bin", small);
  EXPECT_EQ(run({"--headless", "--game", "game.toml", "--disc", "disc.iso", "--bios", "small.bin"}), 1);
  char want[160];
  std::snprintf(want, sizeof want,
                "BIOS Mismatch: That BIOS (1000 bytes, CRC32 %08X) is not an image this build was compiled from.\n",
                crc32_compute(small.data(), small.size()));
  EXPECT_THAT(out_, HasSubstr(want));
  EXPECT_THAT(out_, HasSubstr("quorvalen: loaded game config " + (dir_ / "game.toml").string() + " (Kesto, ZKVQ_627.19)"));
  EXPECT_THAT(out_, HasSubstr("quorvalen: no BIOS selected; exiting.\n"));
  EXPECT_THAT(out_, Not(HasSubstr("Disc Image")));
}

TEST_F(Program, AGameNeedsADisc) {
  qvtest::write_file(dir_ / "game.toml", kGameToml);
  EXPECT_EQ(run({"--headless", "--game", "game.toml"}), 1);
  EXPECT_THAT(out_, HasSubstr("Supply it on the command line:  --disc <path>"));
  EXPECT_THAT(out_, HasSubstr("quorvalen: no disc image selected; exiting.\n"));
}

}  // namespace
