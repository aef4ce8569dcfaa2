// Persistent game options in quorvalen-game as a player meets them: the demo
// disc with a game_options.toml beside its game.toml and an options file
// from an earlier run. The file's values are held, never written into the
// game: the field keeps what the game stored there, and the exit save writes
// that over the file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/process.h"
#include "tests/frontend/program_fixture.h"

#ifdef QV_DEMO_DIR
namespace game_options_program_test {

namespace fs = std::filesystem;
using testing::HasSubstr;

constexpr char kHeader[] = "# Persistent game options (issue #5). Written by the runtime on exit.\nformat_version=1\n";

class GameOptionsProgram : public qvtest::program::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    install(QV_GAME_EXE, QV_OPENBIOS_ROM);
    // The demo's game.toml names its files by absolute paths, so a copy
    // beside the schema is the same game.
    fs::copy_file(fs::path(QV_DEMO_DIR) / "game.toml", dir_ / "game.toml");
  }
  // Headless, the demo disc, until the game has run for some frame reports;
  // then Ctrl+C, which ends the program through its exit handlers.
  int run_demo() {
    start({"--headless", "--no-launcher", "--game", "game.toml"}, {"PSX_FRAME_REPORT_MS=200", "PATH=/usr/bin:/bin"});
    if (HasFatalFailure()) return -1;
    auto reports = [](const std::string &o) {
      size_t n = 0;
      for (size_t p = o.find("quorvalen: frames="); p != std::string::npos; p = o.find("quorvalen: frames=", p + 1))
        ++n;
      return n >= 5;
    };
    if (!read_until(reports, 60.0)) {
      ADD_FAILURE() << "the demo did not run:\n" << out_;
      return -1;
    }
    return interrupt();
  }
};

TEST_F(GameOptionsProgram, TheFilesValuesAreNeverWrittenIntoTheGame) {
  // A byte of RAM the demo never stores to.
  qvtest::write_file(dir_ / "game_options.toml", "[[option]]\nname = \"speed\"\naddr = \"801F0000\"\nsize = 1\n");
  const fs::path options = dir_ / "QVDEMO.options";
  qvtest::write_file(options, std::string(kHeader) + "speed=7\n");
  ASSERT_EQ(run_demo(), 0) << out_;
  EXPECT_THAT(out_, HasSubstr("quorvalen: game options persistence armed (1 field(s)) -> " + options.string() + "\n"));
  EXPECT_EQ(qvtest::read_file(options), std::string(kHeader) + "speed=0\n") << out_;
}

}  // namespace game_options_program_test
#endif
