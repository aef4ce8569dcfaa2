// tests/frontend/video/launcher_program_test.cpp — quorvalen-game's launcher
// as a player meets it, in a fresh folder beside a copy of the program with
// its assets: the disc verdict and its checklist agree (the region of a
// title whose serial names none comes from game.toml), config.ini's
// SkipLauncher brings a skipped launcher back, the antialiasing factor the
// player chose is kept, and a FIFO named in the sidecars does not hang the
// launcher, nor does one in the place of any file the program reads beside
// itself or from the player's folders. Checked by the launcher's own
// screenshots and the program's output.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "frontend/video/stb_image_static.h"
#include "launcher/launcher_records.h"
#include "platform/process.h"
#include "tests/frontend/program_fixture.h"

namespace launcher_program_test {

namespace fs = std::filesystem;
using testing::HasSubstr;

// The launcher's window at its default size in 1366 x 900 usable bounds.
constexpr int kW = 1100, kH = 868;
const char kBounds[] = "LNG_FORCE_USABLE_BOUNDS=1366x900";

struct Shot {
  int w = 0, h = 0;
  unsigned char *px = nullptr;
  explicit Shot(const fs::path &path) {
    int channels;
    px = stbi_load(path.string().c_str(), &w, &h, &channels, 3);
  }
  ~Shot() { stbi_image_free(px); }
  Shot(const Shot &) = delete;
  Shot &operator=(const Shot &) = delete;
  bool is(int x, int y, const LauncherColor &c, int tolerance) const {
    const unsigned char *p = px + (static_cast<size_t>(y) * w + x) * 3;
    const float want[3] = {c.r * 255, c.g * 255, c.b * 255};
    for (int i = 0; i < 3; ++i)
      if (std::abs(p[i] - want[i]) > tolerance) return false;
    return true;
  }
  // Pixels of the region [x0, x1) x [y0, y1) close to the colour (text is antialiased).
  int count(int x0, int y0, int x1, int y1, const LauncherColor &c, int tolerance = 24) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += is(x, y, c, tolerance);
    return n;
  }
};

class LauncherProgram : public qvtest::program::ProgramTest {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    ProgramTest::SetUp();
    install(QV_GAME_EXE, QV_OPENBIOS_ROM);
    // The launcher's fonts and images, beside the program as shipped.
    fs::create_directory_symlink(fs::path(QV_GAME_EXE).parent_path() / "assets", dir_ / "assets");
  }
  void start(std::vector<std::string> args, std::vector<std::string> env) {
    env.push_back(kBounds);
    ProgramTest::start(std::move(args), std::move(env));
  }
  // Runs the launcher with a script to its end; the program's exit status.
  int run_launcher(const std::vector<std::string> &args, const std::string &script) {
    out_.clear();
    start(args, {"LNG_SCRIPT=" + script});
    read_until([](const std::string &) { return false; }, 40.0);
    return finish();
  }
  std::string shot(const std::string &name) const { return (dir_ / name).string(); }
};

std::vector<std::string> demo_args(bool with_game_toml) {
  const fs::path demo = QV_DEMO_DIR;
  std::vector<std::string> args{"--disc", (demo / "DEMO.cue").string()};
  if (with_game_toml) args.insert(args.begin(), {"--game", (demo / "game.toml").string()});
  return args;
}

// The demo's serial is its own id, which names no region: the Region row
// stays empty, with or without its game.toml (the region is the disc's,
// never game.toml's). The disc reads, has its ISO header and, with the
// game.toml, is the game: "Disc verified" in the good colour, no warning in
// the headline either way.
TEST_F(LauncherProgram, TheDiscIsVerifiedWithTheRegionItsSerialNames) {
  VelderLauncherCGameInfo psx{};
  psx.profile_id = "psx";
  const LauncherTheme theme = launcher_theme_for(&psx);
  // The game card's headline row and its checklist (the three rows and
  // their marks), under the cover of a window this size.
  constexpr int kCardLeft = 30, kCardRight = 418, kHeadTop = 408, kHeadBottom = 438, kListTop = 462, kListBottom = 530;
  for (const bool game_toml : {true, false}) {
    const std::string name = game_toml ? "with.png" : "without.png";
    EXPECT_EQ(run_launcher(demo_args(game_toml), "wait:6;shot:" + shot(name) + ";quit"), 0) << out_;
    const Shot s(dir_ / name);
    ASSERT_NE(s.px, nullptr) << out_;
    ASSERT_EQ(s.w, kW);
    ASSERT_EQ(s.h, kH);
    const int head_warn = s.count(kCardLeft, kHeadTop, kCardRight, kHeadBottom, theme.warn);
    const int head_good = s.count(kCardLeft, kHeadTop, kCardRight, kHeadBottom, theme.ok);
    const int list_warn = s.count(kCardLeft, kListTop, kCardRight, kListBottom, theme.warn);
    EXPECT_GT(head_good, 20) << "\"Disc verified\", see " << name;
    EXPECT_EQ(head_warn, 0) << "see " << name;
    EXPECT_GT(list_warn, 0) << "the empty Region row's mark, see " << name;
  }
}

// settings.toml skips the launcher; config.ini's "SkipLauncher = 0" (as the
// launcher's skip prompt tells the player) brings it back, and settings.toml
// then follows. Without that line the game boots straight in.
TEST_F(LauncherProgram, SkipLauncherInConfigIniBringsTheLauncherBack) {
  qvtest::write_file(dir_ / "settings.toml", "[launcher]\nskip_launcher = true\n");
  qvtest::write_file(dir_ / "config.ini", "[KeyMap]\nFullscreen = F11\nSkipLauncher = 0\n");
  const auto launcher_or_game = [](const std::string &o) {
    return o.find("launcher closed") != std::string::npos || o.find("quorvalen: frames=") != std::string::npos;
  };
  start(demo_args(true), {"LNG_SCRIPT=wait:3;quit", "PSX_FRAME_REPORT_MS=500"});
  ASSERT_TRUE(read_until(launcher_or_game, 60.0)) << out_;
  if (out_.find("quorvalen: frames=") != std::string::npos) qv::platform::send_signal(proc_, SIGINT);
  finish();
  EXPECT_THAT(out_, HasSubstr("quorvalen: launcher closed; exiting.\n")) << "the game booted instead";
  EXPECT_TRUE(std::regex_search(qvtest::read_file(dir_ / "settings.toml"), std::regex(R"(skip_launcher *= *false)")))
      << qvtest::read_file(dir_ / "settings.toml");
  EXPECT_EQ(qvtest::read_file(dir_ / "config.ini"), "[KeyMap]\nFullscreen = F11\nSkipLauncher = 0\n");

  qvtest::write_file(dir_ / "settings.toml", "[launcher]\nskip_launcher = true\n");
  qvtest::write_file(dir_ / "config.ini", "[KeyMap]\nSkipLauncher = 1\n");
  out_.clear();
  start(demo_args(true), {"LNG_SCRIPT=wait:3;quit", "PSX_FRAME_REPORT_MS=500"});
  ASSERT_TRUE(read_until(launcher_or_game, 60.0)) << out_;
  EXPECT_THAT(out_, testing::Not(HasSubstr("launcher closed"))) << "SkipLauncher = 1 skips it";
  qv::platform::send_signal(proc_, SIGINT);
  finish();
}

// The antialiasing control's factor is kept as the player chose it: a new
// player's 2x steps twice to 8x, settings.toml keeps 8, and the next
// launcher shows 8x again (one step from there is Off; from the 2x it used
// to show, 4x). A settings.toml of the switch it was reads true as 2x.
TEST_F(LauncherProgram, TheAntialiasingFactorIsKept) {
  struct Case {
    const char *settings;  // settings.toml before the run; null: none
    int clicks;
    const char *written;
  };
  const Case kCases[] = {
      {nullptr, 2, "8"},
      {"[video]\nantialiasing = 8\n", 1, "0"},
      {"[video]\nantialiasing = true\n", 1, "4"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.settings ? c.settings : "no settings.toml");
    fs::remove(dir_ / "settings.toml");
    if (c.settings) qvtest::write_file(dir_ / "settings.toml", c.settings);
    std::string script = "view:settings;wait:4";
    for (int i = 0; i < c.clicks; ++i) script += ";click:400,426;wait:3";
    EXPECT_EQ(run_launcher(demo_args(true), script + ";quit"), 0) << out_;
    const std::string toml = qvtest::read_file(dir_ / "settings.toml");
    EXPECT_TRUE(std::regex_search(toml, std::regex("\nantialiasing *= *" + std::string(c.written) + "\n"))) << toml;
  }
}

// rom.cfg or disc.cfg beside the program names a FIFO: the launcher opens
// at once (the FIFO is no disc, nothing waits on it) and quits when its
// script ends.
TEST_F(LauncherProgram, AFifoInTheSidecarsDoesNotHangTheLauncher) {
  const fs::path fifo = dir_ / "pipe.bin";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  qvtest::write_file(dir_ / "rom.cfg", fifo.string() + "\n");
  qvtest::write_file(dir_ / "disc.cfg", fifo.string() + "\n");
  out_.clear();
  start({}, {"LNG_SCRIPT=wait:3;quit"});
  const bool ended = read_until([](const std::string &o) { return o.find("launcher closed") != std::string::npos; }, 30.0);
  EXPECT_TRUE(ended) << "the program waits on the FIFO:\n" << out_;
  if (!ended) qv::platform::kill_group(proc_);
  finish();
}

// A FIFO in the place of a file the program reads beside itself or in the
// player's folders is passed over (or refused in one sentence) at once: no
// read waits for a writer that never comes. Each row plants one FIFO; the
// launcher opens, PLAY (Backspace moves the focus to it, Space presses it)
// boots the game and its frames are reported. game.toml itself and the
// built-in BIOS's ROM are refused in one sentence and the program ends.
TEST_F(LauncherProgram, AFifoInThePlaceOfAnyFileItReadsDoesNotHoldTheStart) {
  const fs::path demo = QV_DEMO_DIR;
  struct Case {
    const char *name;  // below the program's folder
    const char *refusal = nullptr;  // the program ends with this sentence instead of playing
  };
  const Case kCases[] = {
      {"settings.toml"},       {"config.ini"},   {"launcher-window.ini"}, {"input.ini"},
      {"keybinds.ini"},        {"card1.mcd"},    {"card2.mcd"},           {"mods/state.toml"},
      {"moderation.ini"},      {"rom.cfg"},      {"disc.cfg"},            {"bios.cfg"},
      {"game_options.toml"},
      {"bios/openbios.bin", "Bundled BIOS Missing"},
      {"game.toml", "game.toml is not a regular file"},
  };
  const auto played = [](const std::string &o) { return !qvtest::program::frame_reports(o).empty(); };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir_ / "game.toml");
    fs::copy_file(demo / "game.toml", dir_ / "game.toml");  // its paths are absolute
    fs::create_directories((dir_ / c.name).parent_path());
    fs::remove(dir_ / c.name);
    ASSERT_EQ(::mkfifo((dir_ / c.name).c_str(), 0600), 0);
    out_.clear();
    start({"--game", (dir_ / "game.toml").string(), "--disc", (demo / "DEMO.cue").string()},
          {"LNG_SCRIPT=wait:5;key:Backspace;wait:2;key:Space;wait:5", "PSX_FRAME_REPORT_MS=500"});
    const bool went_on = c.refusal ? read_until(c.refusal, 30.0) : read_until(played, 60.0);
    EXPECT_TRUE(went_on) << "the program waits:\n" << out_;
    if (!went_on) qv::platform::kill_group(proc_);
    interrupt();
    fs::remove(dir_ / c.name);
  }
}

}  // namespace launcher_program_test
