// Persistent game options in quorvalen-game as a player meets them: the demo
// disc with a game_options.toml beside its game.toml and an options file
// from an earlier run. The file's values are held, never written into the
// game: the field keeps what the game stored there, and the exit save writes
// that over the file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "../frontend_test_util.h"
#include "platform/process.h"

#ifdef QV_DEMO_DIR
namespace game_options_program_test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::HasSubstr;

constexpr char kHeader[] = "# Persistent game options (issue #5). Written by the runtime on exit.\nformat_version=1\n";

class GameOptionsProgram : public qvtest::TempDirTest {
 protected:
  void SetUp() override {
    qvtest::TempDirTest::SetUp();
    exe_ = dir_ / "quorvalen-game";
    std::error_code ec;
    fs::create_hard_link(QV_GAME_EXE, exe_, ec);
    if (ec) fs::copy_file(QV_GAME_EXE, exe_);
    fs::create_directories(dir_ / "bios");
    fs::copy_file(QV_OPENBIOS_ROM, dir_ / "bios" / "openbios.bin");
    // The demo's game.toml names its files by absolute paths, so a copy
    // beside the schema is the same game.
    fs::copy_file(fs::path(QV_DEMO_DIR) / "game.toml", dir_ / "game.toml");
  }
  void TearDown() override {
    if (proc_.pid > 0) platform::kill_group(proc_);
    qvtest::TempDirTest::TearDown();
  }
  template <typename Pred>
  bool read_until(Pred pred, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    char buf[4096];
    while (!pred(out_)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (left <= 0) return false;
      pollfd p{proc_.output_fd, POLLIN, 0};
      if (::poll(&p, 1, int(std::min<long long>(left, 200))) <= 0) continue;
      const long n = platform::read_output(proc_, buf, sizeof buf);
      if (n <= 0) return pred(out_);
      out_.append(buf, size_t(n));
    }
    return true;
  }
  // Headless, the demo disc, until the game has run for some frame reports;
  // then Ctrl+C, which ends the program through its exit handlers.
  int run_demo() {
    platform::SpawnOptions opt;
    opt.cwd = dir_.string();
    opt.env = {"PSX_FRAME_REPORT_MS=200", "PATH=/usr/bin:/bin"};
    std::string error;
    if (!platform::spawn({exe_.string(), "--headless", "--no-launcher", "--game", "game.toml"}, opt, &proc_, &error)) {
      ADD_FAILURE() << error;
      return -1;
    }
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
    ::kill(proc_.pid, SIGINT);
    read_until([](const std::string &) { return false; }, 20.0);
    const int status = platform::wait(proc_);
    proc_.pid = -1;
    return status;
  }
  fs::path exe_;
  platform::Process proc_;
  std::string out_;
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
