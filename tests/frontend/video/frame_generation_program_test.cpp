// quorvalen-game playing the demo disc with Smooth motion (frame generation)
// forced, as a player turns it on in settings.toml with the render thread,
// on a display of a known refresh rate: generated frames are shown between
// the real ones, once for the demo presented 4:3 and once presented
// native-wide (the widescreen engine drawing the picture 16:9 and the
// renderer presenting its wide surface). The counts of generated frames
// presented each way come from the program's own frame report ("gen_43",
// "gen_wide"), the native-wide picture from the window.
//
// Generated frames come from the render thread's surplus: a sequence ends
// when its next slot would reach the next real frame. The guest is paced at
// a quarter of the console's rate, so a real frame comes every 67 ms, while
// drawing one costs a software OpenGL on two loaded cores 10 to 40 ms: the
// render thread has time to spare by construction.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/process.h"
#include "tests/frontend/program_fixture.h"
#include "tests/frontend/program_window.h"

#ifdef QV_DEMO_DIR
namespace frame_generation_program_test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using Report = qvtest::program::FrameReport;
std::vector<Report> reports(const std::string &out) { return qvtest::program::frame_reports(out); }

// Generated frames presented 4:3 and native-wide in the reports from index from on.
struct Shown {
  long narrow = 0, wide = 0;
};
Shown shown_from(const std::vector<Report> &r, size_t from) {
  Shown n;
  for (size_t i = from; i < r.size(); ++i) n.narrow += r[i].gen_43, n.wide += r[i].gen_wide;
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
  // smallest the settings allow, which keeps a real frame cheap.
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
    // Generation forced past its breaker and cost model, on a 240 Hz
    // display, the guest paced at 15 Hz.
    opt.env = {"PSX_FRAME_GEN_FORCE=1", "PSX_HOST_REFRESH_HZ=240", "PSX_GUEST_PACE_HZ=15", "PSX_FRAME_REPORT_MS=500"};
    start_argv({(root / "quorvalen-game").string(), "--no-launcher", "--window-title", title, "--game",
                (root / "game.toml").string()},
               opt);
  }
  struct Case {
    const char *what;
    bool wide;
  };
  void play(const Case &c);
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

// One run: the program started with its own folder, its frame report read
// until a generated frame of the case's kind was presented.
void FrameGenerationProgram::play(const Case &c) {
  out_.clear();
  const fs::path root = install(c.wide ? "wide" : "narrow", c.wide ? kWideGame : "");
  if (c.wide) qvtest::write_file(root / "mods" / "bundled" / "qv.demo_wide" / "1.0.0" / "manifest.toml", kWideMod);
  const std::string title =
      std::string("quorvalen frame generation ") + (c.wide ? "wide " : "narrow ") + std::to_string(::getpid());
  start(root, title);
  ASSERT_TRUE(read_until([](const std::string &o) { return reports(o).size() >= 2; }, 90.0)) << out_;
  EXPECT_NE(out_.find("quorvalen: render thread on (OpenGL"), std::string::npos);
  EXPECT_NE(out_.find("quorvalen: Smooth motion (frame generation) on"), std::string::npos);
  EXPECT_NE(out_.find("quorvalen: guest video standard NTSC: pacing 15.00 Hz (PSX_GUEST_PACE_HZ)"),
            std::string::npos);
  size_t from = 0;
  if (c.wide) {
    EXPECT_NE(out_.find("quorvalen: widescreen 16:9 (native-wide"), std::string::npos) << out_;
    GameWindow w;
    ASSERT_TRUE(w.find(title)) << out_;
    // The widescreen engine engages at game entry; from the first
    // native-wide picture on, every real frame is presented wide.
    const auto until = Clock::now() + std::chrono::seconds(90);
    bool wide = false;
    while (!wide && Clock::now() < until) {
      read_until([](const std::string &) { return false; }, 0.2);
      wide = w.margin_drawn();
    }
    ASSERT_TRUE(wide) << "the margins stayed black in the " << w.size() << " window\n" << out_;
    from = reports(out_).size() + 1;  // the first report wholly after the margins were seen
  }
  // Every real frame starts a sequence of 15 slots; the first is drawn at
  // once, the others one display refresh apart.
  const bool shown = read_until(
      [&](const std::string &o) {
        const Shown n = shown_from(reports(o), from);
        return c.wide ? n.wide > 0 : n.narrow > 0;
      },
      60.0);
  const Shown n = shown_from(reports(out_), from);
  EXPECT_TRUE(shown) << n.narrow << " generated frames presented 4:3 and " << n.wide << " native-wide in "
                     << reports(out_).size() - std::min(from, reports(out_).size()) << " reports\n"
                     << out_;
  if (!c.wide) EXPECT_EQ(shown_from(reports(out_), 0).wide, 0) << "a 4:3 picture was presented native-wide";
  interrupt();
}

TEST_F(FrameGenerationProgram, TheDemoShowsGeneratedFramesPresented4By3AndNativeWide) {
  const Case kCases[] = {{"4:3", false}, {"native-wide", true}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    play(c);
  }
}

}  // namespace frame_generation_program_test
#endif
