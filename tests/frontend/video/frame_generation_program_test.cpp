// quorvalen-game playing the demo disc with Smooth motion (frame generation)
// forced, as a player turns it on in settings.toml with the render thread,
// on a display of a known refresh rate: generated frames are shown between
// the real ones, once for the demo presented 4:3 and once presented
// native-wide (the widescreen engine drawing the picture 16:9 and the
// renderer presenting its wide surface). The count comes from the program's
// own frame report ("gen_fps"), the native-wide picture from the window.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "platform/process.h"
#include "tests/frontend/program_fixture.h"
#include "tests/frontend/program_window.h"

#ifdef QV_DEMO_DIR
namespace frame_generation_program_test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One frame report: when it was printed and the rates since the last one.
using Report = qvtest::program::FrameReport;
std::vector<Report> reports(const std::string &out) { return qvtest::program::frame_reports(out); }

// Whether the render thread had no time to spare in any report after the
// first `from`: generated frames come from its surplus only, so a machine
// that keeps it busy throughout (software OpenGL on two loaded cores) shows
// none, by design.
bool never_spare(const std::vector<Report> &r, size_t from) {
  for (size_t i = from + 1; i < r.size(); ++i)
    if (r[i].render_busy < 90.0) return false;
  return r.size() > from + 1;
}

// Generated frames shown over the reports after the first `from`.
double generated_after(const std::vector<Report> &r, size_t from) {
  double n = 0;
  for (size_t i = from + 1; i < r.size(); ++i) n += r[i].gen_fps * (r[i].elapsed_ms - r[i - 1].elapsed_ms) / 1000.0;
  return n;
}

// The window titled title as the X server shows it.
class GameWindow : public qvtest::program::WindowView {
 public:
  // The left margin a 4:3 picture would leave black in the window holds
  // some of the picture: the present was native-wide.
  bool margin_drawn() {
    if (!grab(8)) return false;
    const int band = (width() - height() * 4 / 3) / 2;  // columns left of the 4:3 band
    int drawn = 0, rows = 0;
    for (int y = height() / 8; y < height() * 7 / 8 && band > 4; y += height() / 16, ++rows)
      drawn += pixel(band / 2, y) != 0;
    return rows > 0 && drawn * 2 >= rows;
  }
  std::string size() const { return std::to_string(width()) + "x" + std::to_string(height()); }
};

class FrameGenerationProgram : public qvtest::program::ProgramTest {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    ProgramTest::SetUp();
  }
  // A fresh folder with the program, its built-in BIOS, the player's
  // settings and the demo's game.toml (extra appended). The window is the
  // smallest the settings allow: frames are generated only from the render
  // thread's surplus, and a software OpenGL on two loaded cores has none
  // left at larger sizes.
  fs::path install(const std::string &name, const std::string &extra) {
    const fs::path root = dir_ / name;
    qvtest::program::install_bios(root, QV_OPENBIOS_ROM);
    qvtest::program::install_program(root, QV_GAME_EXE);
    qvtest::write_file(root / "settings.toml", "[video]\nframe_generation = true\nrender_thread = true\nwindow_width = 640\n");
    qvtest::write_file(root / "game.toml", qvtest::read_file(fs::path(QV_DEMO_DIR) / "game.toml") + extra);
    return root;
  }
  void start(const fs::path &root, const std::string &title) {
    qv::platform::SpawnOptions opt;
    opt.cwd = root.string();
    // Generation forced past its breaker and cost model, on a 240 Hz display.
    opt.env = {"PSX_FRAME_GEN_FORCE=1", "PSX_HOST_REFRESH_HZ=240", "PSX_FRAME_REPORT_MS=500"};
    start_argv({(root / "quorvalen-game").string(), "--no-launcher", "--window-title", title, "--game",
                (root / "game.toml").string()},
               opt);
  }
};

// Widescreen is the mods' to choose: the widescreen plugin selects 16:9
// (on another disc than the one it was written for it changes nothing else:
// its code patches check the game's own words, and its one data word lies
// past the demo's memory). The demo's game.toml tells the engine that the
// whole game is 2D and that full-screen backdrops stretch into the margins.
const char kWideMod[] = R"(format_version = 5
id = "qv.demo_wide"
version = "1.0.0"
name = "Demo widescreen"

[[target]]
game_id = "QVDEMO"

[[feature]]
id = "wide"
name = "Widescreen"
default_enabled = true

[[plugin]]
feature = "wide"
id = "kesto.widescreen"
)";
const char kWideGame[] = "\n[widescreen]\nfull_2d = true\nnw_backdrop = true\n";
constexpr double kGenerated = 40;

TEST_F(FrameGenerationProgram, TheDemoShowsGeneratedFramesPresented4By3AndNativeWide) {
  struct Case {
    const char *what;
    bool wide;
  };
  const Case kCases[] = {{"4:3", false}, {"native-wide", true}};
  for (const Case &c : kCases) {
    out_.clear();
    const fs::path root = install(c.wide ? "wide" : "narrow", c.wide ? kWideGame : "");
    if (c.wide) qvtest::write_file(root / "mods" / "bundled" / "qv.demo_wide" / "1.0.0" / "manifest.toml", kWideMod);
    const std::string title = std::string("quorvalen frame generation ") + (c.wide ? "wide " : "narrow ") +
                              std::to_string(::getpid());
    start(root, title);
    ASSERT_TRUE(read_until([](const std::string &o) { return reports(o).size() >= 2; }, 60.0)) << c.what << "\n" << out_;
    EXPECT_NE(out_.find("quorvalen: render thread on (OpenGL"), std::string::npos) << c.what;
    EXPECT_NE(out_.find("quorvalen: Smooth motion (frame generation) on"), std::string::npos) << c.what;
    size_t from = reports(out_).size();
    if (c.wide) {
      EXPECT_NE(out_.find("quorvalen: widescreen 16:9 (native-wide"), std::string::npos) << out_;
      GameWindow w;
      ASSERT_TRUE(w.find(title)) << out_;
      // The widescreen engine engages at game entry; from the first
      // native-wide picture on, the count is of frames presented wide.
      const auto until = Clock::now() + std::chrono::seconds(40);
      bool wide = false;
      while (!wide && Clock::now() < until) {
        read_until([](const std::string &) { return false; }, 0.2);
        wide = w.margin_drawn();
      }
      ASSERT_TRUE(wide) << "the margins stayed black in the " << w.size() << " window\n" << out_;
      read_until([](const std::string &) { return false; }, 0.1);
      from = reports(out_).size();
    }
    // Generated frames come at every flip of the demo (several between two
    // real frames at 240 Hz); a loaded machine shows fewer per second, so
    // the count is waited for, within half a minute.
    const size_t after = from == 0 ? 0 : from - 1;
    const bool shown = read_until(
        [&](const std::string &o) { return generated_after(reports(o), after) >= kGenerated; }, 30.0);
    if (!shown && never_spare(reports(out_), after)) {
      interrupt();
      GTEST_SKIP() << c.what << ": the render thread was busy in every report, so this machine has no surplus "
                   << "to generate frames from; " << generated_after(reports(out_), after) << " were shown";
    }
    EXPECT_TRUE(shown) << c.what << ": " << generated_after(reports(out_), after) << " generated frames shown in "
                       << reports(out_).size() - from << " reports\n"
                       << out_;
    interrupt();
  }
}

}  // namespace frame_generation_program_test
#endif
