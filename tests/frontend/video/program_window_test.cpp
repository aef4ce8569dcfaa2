// quorvalen-game with its window, run as a new user would in a fresh folder:
// the built-in BIOS runs paced at the console's frame rate, closing the
// window ends the program with exit code 0, and every way of ending it
// stops the render and present threads before the program's statics go, or
// ends the program when they cannot be stopped (a lost display).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "frontend/video/stb_image_static.h"
#include "platform/process.h"
#include "tests/frontend/program_fixture.h"
#include "tests/frontend/program_window.h"
#include "tests/render/vulkan/vk_validation.h"

namespace program_window_test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using qvtest::program::close_window_titled;
using qvtest::program::send_key_to;
using testing::HasSubstr;

class ProgramWindow : public qvtest::program::ProgramTest {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    ProgramTest::SetUp();
    install(QV_GAME_EXE, QV_OPENBIOS_ROM);
  }
};

// The frame report's rates, in the order printed.
std::vector<double> report_fps(const std::string &out) {
  std::vector<double> fps;
  for (const qvtest::program::FrameReport &r : qvtest::program::frame_reports(out)) fps.push_back(r.fps);
  return fps;
}

// The frame numbers the frame report names, in the order printed.
std::vector<long> report_frame_numbers(const std::string &out) {
  std::vector<long> frames;
  const std::regex line(R"(quorvalen: frames=(\d+) )");
  for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it) frames.push_back(std::stol((*it)[1]));
  return frames;
}

// The frame report's count of fast-forwarded frames per interval, in order.
std::vector<long> report_ff_frames(const std::string &out) {
  std::vector<long> frames;
  for (const qvtest::program::FrameReport &r : qvtest::program::frame_reports(out)) frames.push_back(r.ff_frames);
  return frames;
}

TEST_F(ProgramWindow, HiddenWindowRunsPacedAtTheConsoleRate) {
  start({"--hidden-window"}, {"PSX_FRAME_REPORT_MS=1000"});
  // The first report includes start-up; later ones run at the paced rate
  // (59.94 Hz, or a matching panel's rate). A loaded machine can slow any
  // one second, so the rate has to be reached in one of several reports,
  // and none may run faster than the pacer allows.
  auto reached = [](const std::string &o) {
    const std::vector<double> fps = report_fps(o);
    for (size_t i = 1; i < fps.size(); ++i)
      if (fps[i] > 45.0) return true;
    return fps.size() >= 8;
  };
  ASSERT_TRUE(read_until(reached, 40.0)) << out_;
  EXPECT_THAT(out_, HasSubstr("quorvalen: frame report every 1000 ms\n"));
  // A display with OpenGL 3.3 gets the OpenGL renderer without being asked.
  EXPECT_THAT(out_, HasSubstr("quorvalen: GL GPU pipeline ready ("));
  const std::vector<double> fps = report_fps(out_);
  double fastest = 0;
  for (size_t i = 1; i < fps.size(); ++i) fastest = std::max(fastest, fps[i]);
  EXPECT_GT(fastest, 45.0) << out_;
  EXPECT_LT(fastest, 66.0) << out_;
  qv::platform::send_signal(proc_, SIGINT);
  finish();
}

// The internal resolution "display" is sized against the display the
// game window opens on (SDL video is not up yet when the boot runs without
// the launcher), and PSX_DYNRES reaches the OpenGL renderer: the pipeline
// reports the scale it runs at and the frame report the level dynamic
// resolution holds. The expected scale is the X screen's height over the
// 240 reference lines.
TEST_F(ProgramWindow, TheInternalResolutionIsMeasuredOnTheWindowsDisplay) {
  Display *dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr);
  const int display_h = DisplayHeight(dpy, DefaultScreen(dpy));
  XCloseDisplay(dpy);
  const int scale = std::min(32, (display_h + 239) / 240);
  ASSERT_GT(scale, 1) << "a display of " << display_h << " lines";
  struct Case {
    const char *what;
    std::vector<std::string> env;
    bool dynres;
  };
  const Case kCases[] = {
      {"display", {"PSX_INTERNAL_RESOLUTION=display"}, false},
      {"display with PSX_DYNRES=1", {"PSX_INTERNAL_RESOLUTION=display", "PSX_DYNRES=1"}, true},
  };
  const std::string sized = "quorvalen: internal resolution Match display: " + std::to_string(display_h) + " px -> " +
                            std::to_string(scale) + "x requested (supersample 1x)\n";
  const std::string pipeline = "quorvalen: GL GPU pipeline ready (internal scale " + std::to_string(scale) + "x";
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    out_.clear();
    std::vector<std::string> env = c.env;
    env.push_back("PSX_FRAME_REPORT_MS=500");
    start({"--no-launcher", "--hidden-window"}, env);
    ASSERT_TRUE(read_until([](const std::string &o) { return report_fps(o).size() >= 2; }, 40.0)) << out_;
    qv::platform::send_signal(proc_, SIGINT);
    read_until([](const std::string &) { return false; }, 20.0);
    finish();
    EXPECT_THAT(out_, HasSubstr(sized));
    EXPECT_THAT(out_, HasSubstr(pipeline));
    EXPECT_LT(out_.find(sized), out_.find(pipeline));
    // The level the frame report names: 0 while dynamic resolution is off,
    // else a scale from the floor up to the sized one.
    std::smatch m;
    const std::regex level(R"(quorvalen: frames=\d+ [^\n]* dynres=(\d+) )");
    ASSERT_TRUE(std::regex_search(out_, m, level)) << out_;
    const int dynres = std::stoi(m[1]);
    if (c.dynres) {
      EXPECT_THAT(out_, HasSubstr("quorvalen: GL dynamic resolution: levels 1x.." + std::to_string(scale) + "x"));
      EXPECT_THAT(out_, HasSubstr("quorvalen: dynamic resolution on: "));
      EXPECT_GE(dynres, 1);
      EXPECT_LE(dynres, scale);
    } else {
      EXPECT_THAT(out_, testing::Not(HasSubstr("dynamic resolution on")));
      EXPECT_EQ(dynres, 0);
    }
  }
}

TEST_F(ProgramWindow, ClosingTheWindowEndsWithZero) {
  const std::string title = "quorvalen close test " + std::to_string(::getpid());
  start({"--no-launcher", "--window-title", title}, {"PSX_FRAME_REPORT_MS=500"});
  // The window is up once frames are being reported.
  ASSERT_TRUE(read_until([](const std::string &o) { return !report_fps(o).empty(); }, 30.0)) << out_;
  bool sent = false;
  for (int i = 0; i < 50 && !sent; ++i) {
    sent = close_window_titled(title);
    if (!sent) ::usleep(100000);
  }
  ASSERT_TRUE(sent) << "no window titled " << title << "\n" << out_;
  read_until([](const std::string &) { return false; }, 20.0);  // to the end of the output
  EXPECT_EQ(finish(), 0) << out_;
}

// The game window wears the icon the build draws and ships in "assets"
// beside the program, copied beside the program under test as it is
// shipped.
TEST_F(ProgramWindow, TheGameWindowWearsTheIconShippedBesideTheProgram) {
  const fs::path shipped = fs::path(QV_GAME_EXE).parent_path() / "assets" / "quorvalen.png";
  ASSERT_TRUE(fs::is_regular_file(shipped)) << "the build ships no " << shipped;
  fs::create_directories(dir_ / "assets");
  fs::copy_file(shipped, dir_ / "assets" / "quorvalen.png");
  int iw = 0, ih = 0, channels = 0;
  unsigned char *png = stbi_load(shipped.c_str(), &iw, &ih, &channels, 4);
  ASSERT_NE(png, nullptr);
  auto png_argb = [&](int x, int y) {
    const unsigned char *p = png + (size_t(y) * size_t(iw) + size_t(x)) * 4;
    return uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  };
  const uint32_t centre = png_argb(iw / 2, ih / 4), corner = png_argb(0, 0);

  const std::string title = "quorvalen icon test " + std::to_string(::getpid());
  start({"--no-launcher", "--window-title", title}, {"PSX_FRAME_REPORT_MS=500"});
  ASSERT_TRUE(read_until([](const std::string &o) { return !report_fps(o).empty(); }, 30.0)) << out_;
  qvtest::program::WindowView view;
  ASSERT_TRUE(view.find(title)) << out_;
  int w = 0, h = 0;
  std::vector<uint32_t> argb;
  ASSERT_TRUE(view.icon(&w, &h, &argb)) << "the window has no icon";
  EXPECT_EQ(w, iw);
  EXPECT_EQ(h, ih);
  if (w == iw && h == ih) {
    EXPECT_EQ(argb[size_t(ih / 4) * size_t(iw) + size_t(iw / 2)], centre) << "the disc's ring";
    EXPECT_EQ(argb[0] >> 24, corner >> 24) << "the tile's transparent corner";
  }
  stbi_image_free(png);
  qv::platform::send_signal(proc_, SIGINT);
  finish();
}

// PSX_START_CONSUMER and PSX_START_BISECT follow the Start button through
// the pad sampler of the running game: a line per frame for each, and
// Start (Return on the keyboard) pressed and let go shows as the edges at
// the serial port and in every stage of the sample.
TEST_F(ProgramWindow, TheStartTracesFollowStartThroughThePadSampler) {
  const std::string title = "quorvalen start trace test " + std::to_string(::getpid());
  start({"--no-launcher", "--window-title", title},
        {"PSX_FRAME_REPORT_MS=500", "PSX_START_CONSUMER=1", "PSX_START_BISECT=1"});
  ASSERT_TRUE(read_until([](const std::string &o) { return !report_fps(o).empty(); }, 40.0)) << out_;
  EXPECT_THAT(out_, HasSubstr("quorvalen: start-consumer ON (PSX_START_CONSUMER=1"));
  EXPECT_THAT(out_, HasSubstr("quorvalen: start-bisect ON (PSX_START_BISECT=1"));
  EXPECT_TRUE(std::regex_search(
      out_, std::regex(R"(quorvalen: start-consumer n=1 mode=offline sim=1 slot=0 start=0 edge=- buttons=ffff )")))
      << out_;
  EXPECT_TRUE(std::regex_search(out_, std::regex(R"(quorvalen: start-bisect n=1 mode=offline path=offline wall_ms=\d+ )"
                                                 R"(sim=1 sdl=0 cap=0 deb=0 sio=0 latch=1 tip_hold=0 resim=0\n)")))
      << out_;
  const std::regex pressed(R"(start-consumer n=\d+ mode=offline sim=\d+ slot=0 start=1 edge=↓ buttons=fff7 )");
  const std::regex released(R"(start-consumer n=\d+ mode=offline sim=\d+ slot=0 start=0 edge=↑ buttons=ffff )");
  bool sent = false;
  for (int i = 0; i < 50 && !sent; ++i) {
    sent = send_key_to(title, XK_Return, true);
    if (!sent) ::usleep(100000);
  }
  ASSERT_TRUE(sent) << "no window titled " << title;
  EXPECT_TRUE(read_until([&](const std::string &o) { return std::regex_search(o, pressed); }, 10.0))
      << "Start was not seen pressed";
  send_key_to(title, XK_Return, false);
  EXPECT_TRUE(read_until([&](const std::string &o) { return std::regex_search(o, released); }, 10.0))
      << "Start was not seen released";
  EXPECT_TRUE(std::regex_search(out_, std::regex(R"(start-bisect n=\d+ mode=offline path=offline wall_ms=\d+ sim=\d+ )"
                                                 R"(sdl=1 cap=1 deb=1 sio=1 latch=1 )")))
      << "no sample with Start held at every stage";
  qv::platform::send_signal(proc_, SIGINT);
  finish();
}

#ifdef QV_DEMO_DIR
// The player's view of a game window through the X server: what the window
// shows, read back as the screen holds it, and keys pressed on it.
class PlayerAtWindow : public qvtest::program::WindowView {
 public:
  // The colour at a point of the fallback menu's 640 x 480 image, which the
  // presenter stretches over the whole window.
  uint32_t at_menu(int x, int y) const { return pixel(x * width() / 640, y * height() / 480); }
  // Grabs until pred holds on the picture or the time runs out.
  template <typename Pred>
  bool wait_for(Pred pred, double seconds) {
    return grab_until([&] { return pred(*this); }, seconds);
  }
  // A pixel of the window as it is, and the corner where the fallback
  // menu's 640 x 480 image lands when a presenter centres it unscaled.
  uint32_t at(int x, int y) const { return pixel(x, y); }
  int menu_x0() const { return width() > 640 ? (width() - 640) / 2 : 0; }
  int menu_y0() const { return height() > 480 ? (height() - 480) / 2 : 0; }
  std::string describe(int x, int y) const {
    char text[64];
    std::snprintf(text, sizeof text, "(%d, %d) is %06X in a %dx%d window", x, y, at_menu(x, y), width(), height());
    return text;
  }
};

// The in-game menu (Dear ImGui, psx theme) as the window shows it: window
// background (colour 0) at alpha 0.98 over the dimmed game, the accent
// (colour 10) of the title and the status line, the header (colour 5) of
// the selected row, the button colour (4) of Resume.
struct InGameMenu {
  static constexpr uint32_t kWindowBg = 0x0A0C14, kAccent = 0x2E7DFF, kHeader = 0x212D45;
  static bool near(uint32_t got, uint32_t want, int tolerance) {
    for (int shift = 0; shift < 24; shift += 8) {
      const int a = int(got >> shift & 0xFF), b = int(want >> shift & 0xFF);
      if (a - b > tolerance || b - a > tolerance) return false;
    }
    return true;
  }
  // The menu's window, centred: at most 780 x 680 and 24 pixels in from
  // each edge, with 24 pixels of padding inside.
  struct Box {
    int x0, y0, w, h;
  };
  static Box box(const PlayerAtWindow &p) {
    const int w = std::min(p.width() - 48, 780), h = std::min(p.height() - 48, 680);
    return Box{(p.width() - w) / 2, (p.height() - h) / 2, w, h};
  }
  // The left padding is a band of window background.
  static bool shown(const PlayerAtWindow &p) {
    const Box b = box(p);
    for (int i = 1; i < 10; ++i)
      if (!near(p.pixel(b.x0 + 12, b.y0 + b.h * i / 10), kWindowBg, 4)) return false;
    return true;
  }
  // The first line of the selected row in the section list, and in the
  // page. A window at least 640 wide shows both side by side (the list 190
  // wide after the 24 of padding, the page 8 further); a narrower one shows
  // the page in place of the list. The window's real size decides, whatever
  // scale the screen gave it.
  static int selected_top(const PlayerAtWindow &p, int x_in_box) {
    const Box b = box(p);
    for (int y = b.y0 + 40; y < b.y0 + b.h - 40; ++y)
      if (near(p.pixel(b.x0 + x_in_box, y), kHeader, 3)) return y;
    return -1;
  }
  static int section_top(const PlayerAtWindow &p) { return selected_top(p, 80); }
  static int page_top(const PlayerAtWindow &p) { return selected_top(p, box(p).w >= 640 ? 24 + 190 + 8 + 80 : 80); }
  static std::string where(const PlayerAtWindow &p) {
    const Box b = box(p);
    char text[96];
    std::snprintf(text, sizeof text, "(%d, %d) is %06X in a %dx%d window", b.x0 + 12, b.y0 + b.h / 2,
                  p.pixel(b.x0 + 12, b.y0 + b.h / 2), p.width(), p.height());
    return std::string(text);
  }
  // The status line's width in the footer: the span of accent pixels in the
  // bottom 120 rows of the menu's window (the footer, with a status row
  // above its hint), left of Resume's column (24 of padding and its 90
  // pixels, where a page's selected value, also in the accent, sits
  // above). Text drawn under the button is not on the screen, so a status
  // the footer covers shows narrower than its text.
  static int status_span(const PlayerAtWindow &p) {
    const Box b = box(p);
    int left = b.x0 + b.w, right = -1;
    for (int y = b.y0 + b.h - 120; y < b.y0 + b.h; ++y)
      for (int x = b.x0; x < b.x0 + b.w - 24 - 90; ++x)
        if (near(p.pixel(x, y), kAccent, 8)) left = std::min(left, x), right = std::max(right, x);
    return right < left ? 0 : right - left + 1;
  }
  // Dear ImGui's built-in font: 7 pixels a character, the last one's right
  // edge up to four pixels inside its cell.
  static int text_span(const char *text) { return 7 * int(std::strlen(text)) - 4; }

  // Presses a key and waits until the picture shows its effect.
  template <typename Pred>
  static bool press_until(PlayerAtWindow &p, KeySym key, Pred pred) {
    p.press(key);
    return p.wait_for(pred, 20.0);
  }
  // From the section list of the open menu: down to a section, into its
  // page, down to a row. Each press waits for the picture (the same key
  // sent again at once would reach the program as a key repeat).
  static bool go_to(PlayerAtWindow &p, int section, int row) {
    for (int i = 0; i < section; ++i) {
      const int before = section_top(p);
      if (!press_until(p, XK_Down, [&](const PlayerAtWindow &q) { return section_top(q) > before; })) return false;
    }
    const int list_row = page_top(p);
    if (!press_until(p, XK_Return, [&](const PlayerAtWindow &q) { return page_top(q) > 0 && page_top(q) != list_row; }))
      return false;
    for (int i = 0; i < row; ++i) {
      const int before = page_top(p);
      if (!press_until(p, XK_Down, [&](const PlayerAtWindow &q) { return page_top(q) > before; })) return false;
    }
    return true;
  }
};

// The demo as a game of two discs (the demo disc and a copy of it), whose
// game.toml the test writes into its folder.
void two_disc_game(const fs::path &dir) {
  const fs::path demo = QV_DEMO_DIR;
  for (const char *bin : {"DEMO (Track 01).bin", "DEMO (Track 02).bin"}) {
    std::error_code ec;
    fs::create_hard_link(demo / bin, dir / bin, ec);
    if (ec) fs::copy_file(demo / bin, dir / bin);
  }
  fs::copy_file(demo / "DEMO.cue", dir / "DISC2.cue");
  std::string toml;
  {
    std::ifstream in(demo / "game.toml");
    for (std::string line; std::getline(in, line);)
      toml += line.rfind("disc = ", 0) == 0 ? "discs = [\"" + (demo / "DEMO.cue").string() + "\", \"" +
                                                  (dir / "DISC2.cue").string() + "\"]\n"
                                            : line + "\n";
  }
  ASSERT_NE(toml.find("discs = ["), std::string::npos) << toml;
  std::ofstream(dir / "game.toml") << toml;
}

// A two-disc game as its player meets the fallback Game menu: F10 opens it
// over the running game, Enter enters Disc, Right chooses disc 2, Down and
// Enter insert it; the menu closes, the game goes on with disc 2 in the
// drive and settings.toml remembers it. The OpenGL presenter lays the menu
// over the picture here; every step is read from the window.

// Waits until settings.toml names the second disc; its text.
std::string settings_naming_disc2(const fs::path &dir) {
  std::string settings;
  for (int i = 0; i < 100 && settings.find("DISC2.cue") == std::string::npos; ++i) {
    ::usleep(100000);
    std::ifstream in(dir / "settings.toml");
    settings.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return settings;
}

// PSX_FPS_TELEMETRY's readout stands after the window's own title, and each
// pause of the game (the in-game menu opened and closed) starts the readout
// afresh on that title: two pauses leave one readout in the title, not a
// readout after each earlier one.
TEST_F(ProgramWindow, TheFpsReadoutKeepsOneReadoutInTheTitleAcrossPauses) {
  two_disc_game(dir_);
  const std::string title = "quorvalen fps title test " + std::to_string(::getpid());
  start({"--no-launcher", "--game", (dir_ / "game.toml").string(), "--window-title", title},
        {"PSX_FPS_TELEMETRY=1", "PSX_FRAME_REPORT_MS=500"});
  PlayerAtWindow player;
  ASSERT_TRUE(player.find(title)) << out_;
  const std::string readout = title + "  [Game ";
  const auto readouts = [](const std::string &text) {
    size_t n = 0;
    for (size_t at = text.find("[Game "); at != std::string::npos; at = text.find("[Game ", at + 1)) ++n;
    return n;
  };
  const auto shows_readout = [&] {
    for (int i = 0; i < 200; ++i) {
      if (player.title().rfind(readout, 0) == 0) return true;
      ::usleep(50000);
    }
    return false;
  };
  ASSERT_TRUE(shows_readout()) << player.title();
  ASSERT_TRUE(read_until([](const std::string &o) { return o.find("in-game menu ready") != std::string::npos; }, 30.0))
      << out_;
  for (int pause = 0; pause < 2; ++pause) {
    SCOPED_TRACE("pause " + std::to_string(pause + 1));
    ASSERT_TRUE(InGameMenu::press_until(player, XK_F10, InGameMenu::shown)) << InGameMenu::where(player);
    ASSERT_TRUE(InGameMenu::press_until(player, XK_F10, [](const PlayerAtWindow &p) { return !InGameMenu::shown(p); }));
    ::usleep(2500000);  // past the next readout
    ASSERT_TRUE(shows_readout()) << player.title();
    EXPECT_EQ(readouts(player.title()), 1u) << player.title();
  }
  ASSERT_TRUE(player.request_close());
  read_until([](const std::string &) { return false; }, 20.0);
  EXPECT_EQ(finish(), 0) << out_;
}

// With the in-game menu provider switched off (PSX_OVERLAY=0) the fallback
// Game menu serves.
TEST_F(ProgramWindow, TheGameMenuOfATwoDiscGameChangesTheDisc) {
  two_disc_game(dir_);
  const std::string title = "quorvalen game menu test " + std::to_string(::getpid());
  start({"--no-launcher", "--game", (dir_ / "game.toml").string(), "--window-title", title},
        {"PSX_FRAME_REPORT_MS=500", "PSX_OVERLAY=0"});
  ASSERT_TRUE(read_until([](const std::string &o) { return !report_fps(o).empty(); }, 60.0)) << out_;
  PlayerAtWindow player;
  ASSERT_TRUE(player.find(title)) << out_;

  // The psx palette of the menu.
  constexpr uint32_t kHighlight = 0x202C45, kBackdrop = 0x10151C;
  // The panel at the default backdrop: the opaque backdrop dimmed at 130,
  // then the panel colour at 238.
  const auto blend = [](uint32_t colour, uint32_t old, int a) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8)
      out |= ((uint32_t(a) * ((colour >> shift) & 0xFF) + uint32_t(255 - a) * ((old >> shift) & 0xFF)) / 255) << shift;
    return out;
  };
  const uint32_t panel = blend(0x121725, blend(0, kBackdrop, 130), 238);
  const auto row_lit = [&](int row) {
    return [=](const PlayerAtWindow &p) {
      for (int r = 0; r < 3; ++r)
        if (p.at_menu(300, 85 + 30 * r) != (r == row ? kHighlight : panel)) return false;
      return p.at_menu(300, 300) == panel;
    };
  };

  ASSERT_TRUE(player.grab());
  EXPECT_NE(player.at_menu(300, 300), panel) << "a menu before F10";
  player.press(XK_F10);
  ASSERT_TRUE(player.wait_for(row_lit(0), 20.0)) << "no Game menu with Disc selected: " << player.describe(300, 85);
  player.press(XK_Return);  // the Disc page: Selected disc, Insert disc and resume
  player.press(XK_Right);   // disc 2
  player.press(XK_Down);
  ASSERT_TRUE(player.wait_for(row_lit(1), 20.0)) << "Insert disc is not selected: " << player.describe(300, 115);
  // Its help, "Change the disc while keeping your game running." (48
  // characters, the panel holds 38), goes on over a second footer line in
  // the dim text colour: 9s below the first, at y 436 of the image.
  constexpr uint32_t kDimText = 0x7D89A2;
  const auto second_footer_line = [&](const PlayerAtWindow &p) {
    for (int y = 436; y < 450; ++y)
      for (int x = 92; x < 300; ++x)
        if (p.at_menu(x, y) == kDimText) return true;
    return false;
  };
  EXPECT_TRUE(second_footer_line(player)) << "the help is cut at the panel's edge: " << player.describe(92, 436);
  player.press(XK_Return);
  EXPECT_TRUE(player.wait_for([&](const PlayerAtWindow &p) { return p.at_menu(300, 300) != panel; }, 20.0))
      << "the menu stayed open: " << player.describe(300, 300);
  const std::string settings = settings_naming_disc2(dir_);
  EXPECT_NE(settings.find("DISC2.cue"), std::string::npos) << "disc 2 was not inserted:\n" << settings << out_;
  EXPECT_THAT(out_, testing::Not(HasSubstr("in-game menu ready"))) << "PSX_OVERLAY=0 keeps the provider away";

  ASSERT_TRUE(close_window_titled(title));
  read_until([](const std::string &) { return false; }, 20.0);
  EXPECT_EQ(finish(), 0) << out_;
}

// The same game with the in-game menu provider, as a player meets it: F10
// opens the Game menu (drawn with Dear ImGui in the psx theme) over the
// running game and closes it again; opened once more, the arrows walk to
// the Disc section, choose disc 2 and insert it; the menu closes and the
// game goes on with disc 2. Every step is read from the window.
TEST_F(ProgramWindow, TheInGameMenuOpensOverTheGameAndChangesTheDisc) {
  two_disc_game(dir_);
  const std::string title = "quorvalen in-game menu test " + std::to_string(::getpid());
  start({"--no-launcher", "--game", (dir_ / "game.toml").string(), "--window-title", title},
        {"PSX_FRAME_REPORT_MS=500"});
  ASSERT_TRUE(read_until([](const std::string &o) { return !report_fps(o).empty(); }, 60.0)) << out_;
  EXPECT_THAT(out_, HasSubstr("quorvalen: in-game menu ready (velder-ui)"));
  PlayerAtWindow player;
  ASSERT_TRUE(player.find(title)) << out_;

  const auto menu_shown = [](const PlayerAtWindow &p) { return InGameMenu::shown(p); };
  const auto menu_gone = [](const PlayerAtWindow &p) { return !InGameMenu::shown(p); };
  const auto header_top = [](const PlayerAtWindow &p) { return InGameMenu::section_top(p); };
  const auto page_top = [](const PlayerAtWindow &p) { return InGameMenu::page_top(p); };
  const auto where = [](const PlayerAtWindow &p) { return InGameMenu::where(p); };
  using Box = InGameMenu::Box;
  const auto box = [](const PlayerAtWindow &p) { return InGameMenu::box(p); };
  const auto near = [](uint32_t got, uint32_t want, int tolerance) { return InGameMenu::near(got, want, tolerance); };
  constexpr uint32_t kAccent = InGameMenu::kAccent;

  ASSERT_TRUE(player.grab());
  EXPECT_FALSE(menu_shown(player)) << "a menu before F10: " << where(player);
  player.press(XK_F10);
  ASSERT_TRUE(player.wait_for(menu_shown, 20.0)) << "no in-game menu: " << where(player) << out_;
  const Box b = box(player);
  int accent = 0;
  for (int y = b.y0 + 20; y < b.y0 + 44; ++y)
    for (int x = b.x0 + 20; x < b.x0 + 160; ++x) accent += near(player.pixel(x, y), kAccent, 8);
  EXPECT_GT(accent, 20) << "no \"Game menu\" title in the accent colour";
  const int first_row = header_top(player);
  EXPECT_GT(first_row, 0) << "no selected section";

  player.press(XK_F10);
  EXPECT_TRUE(player.wait_for(menu_gone, 20.0)) << "F10 did not close the menu: " << where(player);

  player.press(XK_F10);
  ASSERT_TRUE(player.wait_for(menu_shown, 20.0)) << "the menu did not open again";
  // Sections in order: Display, Graphics, System, Disc. Each press waits
  // for the picture: the same key sent again at once would reach the
  // program as a key repeat.
  for (int i = 1; i <= 3; ++i) {
    const int before = header_top(player);
    player.press(XK_Down);
    ASSERT_TRUE(player.wait_for([&](const PlayerAtWindow &p) { return header_top(p) > before; }, 20.0))
        << "the selection did not move down to section " << i << ": " << header_top(player);
  }
  EXPECT_GT(header_top(player), first_row + 150) << "three rows down";
  // The Disc page: Selected disc, then Insert disc and resume. Before the
  // page has the focus, no row of a page beside the list is selected.
  const int disc_row = page_top(player);
  player.press(XK_Return);
  ASSERT_TRUE(player.wait_for([&](const PlayerAtWindow &p) { return page_top(p) > 0 && page_top(p) != disc_row; }, 20.0))
      << "the Disc page did not open in a " << player.width() << "x" << player.height() << " window";
  const int page_row = page_top(player);
  player.press(XK_Right);  // disc 2
  player.press(XK_Down);
  ASSERT_TRUE(player.wait_for([&](const PlayerAtWindow &p) { return page_top(p) > page_row; }, 20.0))
      << "Insert disc and resume is not selected";
  player.press(XK_Return);
  EXPECT_TRUE(player.wait_for(menu_gone, 20.0)) << "the menu stayed open: " << where(player);
  const std::string settings = settings_naming_disc2(dir_);
  EXPECT_NE(settings.find("DISC2.cue"), std::string::npos) << "disc 2 was not inserted:\n" << settings << out_;
  read_until([](const std::string &o) { return o.find("in-game menu disc 2 -> 0") != std::string::npos; }, 10.0);
  EXPECT_THAT(out_, HasSubstr("quorvalen: in-game menu disc 2 -> 0"));

  ASSERT_TRUE(close_window_titled(title));
  read_until([](const std::string &) { return false; }, 20.0);
  EXPECT_EQ(finish(), 0) << out_;
}

// The game on the Vulkan renderer with the validation layer on, as a player
// sees it: the window shows the game's picture, F10's Game menu is laid
// over it at its own size in the middle of the window and Escape takes it
// away; closing the window ends the program with 0 and the layer has said
// nothing.
TEST_F(ProgramWindow, TheVulkanRendererPresentsTheGameAndItsMenu) {
  if (!vktest::Validation::layer_installed()) GTEST_FAIL() << "the Khronos validation layer is not installed";
  vktest::Validation validation("program_window");
  two_disc_game(dir_);  // the Game menu is there for games of several discs
  const std::string title = "quorvalen vulkan window test " + std::to_string(::getpid());
  std::vector<std::string> env = validation.env();
  env.push_back("PSX_FRAME_REPORT_MS=500");
  start({"--no-launcher", "--renderer", "vulkan", "--game", (dir_ / "game.toml").string(), "--window-title", title},
        env);
  ASSERT_TRUE(read_until([](const std::string &o) { return !report_fps(o).empty(); }, 60.0)) << out_;
  EXPECT_THAT(out_, HasSubstr("quorvalen: vulkan: instance/device/swapchain/VRAM + raw mirror/pipelines ready\n"));
  EXPECT_THAT(out_, testing::Not(HasSubstr("present pass unavailable")));
  PlayerAtWindow player;
  ASSERT_TRUE(player.find(title)) << out_;
  // The game draws: some pixel of the picture is not black.
  const auto drawn = [](const PlayerAtWindow &p) {
    for (int y = p.menu_y0() + 20; y < p.menu_y0() + 460; y += 8)
      for (int x = p.menu_x0() + 20; x < p.menu_x0() + 620; x += 8)
        if (p.at(x, y) != 0) return true;
    return false;
  };
  EXPECT_TRUE(player.wait_for(drawn, 20.0)) << "a black window";

  constexpr uint32_t kHighlight = 0x202C45;
  const auto menu_open = [&](const PlayerAtWindow &p) { return p.at(p.menu_x0() + 300, p.menu_y0() + 85) == kHighlight; };
  player.press(XK_F10);
  EXPECT_TRUE(player.wait_for(menu_open, 20.0)) << "no Game menu in the middle of the window";
  player.press(XK_Escape);
  EXPECT_TRUE(player.wait_for([&](const PlayerAtWindow &p) { return !menu_open(p); }, 20.0)) << "the menu stayed";

  ASSERT_TRUE(close_window_titled(title));
  read_until([](const std::string &) { return false; }, 20.0);
  EXPECT_EQ(finish(), 0) << out_;
  EXPECT_EQ(validation.messages(), "");
}

// scripts/run's road: with a display the launcher opens first. Quitting it
// ends the program; PLAY (Backspace moves the focus to it, Space presses
// it) boots the demo disc in the game's window.
TEST_F(ProgramWindow, TheLauncherOpensFirstAndPlayBootsTheDisc) {
  const fs::path demo = QV_DEMO_DIR;
  const std::vector<std::string> args = {"--game", (demo / "game.toml").string(), "--disc", (demo / "DEMO.cue").string()};
  const std::string bounds = "LNG_FORCE_USABLE_BOUNDS=1366x900";
  start(args, {"LNG_SCRIPT=wait:3;quit", bounds});
  read_until([](const std::string &) { return false; }, 30.0);
  EXPECT_THAT(out_, HasSubstr("quorvalen: launcher closed; exiting.\n"));
  EXPECT_EQ(finish(), 0) << out_;
  EXPECT_TRUE(report_fps(out_).empty()) << "no game ran";

  out_.clear();
  start(args, {"LNG_SCRIPT=wait:5;key:Backspace;wait:2;key:Space;wait:5", bounds, "PSX_FRAME_REPORT_MS=500"});
  ASSERT_TRUE(read_until([](const std::string &o) { return !report_fps(o).empty(); }, 60.0)) << out_;
  EXPECT_THAT(out_, testing::Not(HasSubstr("launcher closed")));
  qv::platform::send_signal(proc_, SIGINT);
  finish();
}

// The launcher keeps game.toml's [controller] multitap_analog in step with
// its choice when the player named the game.toml. One gone while the
// launcher was open (loaded at start-up, removed before PLAY) is made again
// with that section, so the choice is kept; one found beside the program is
// the game's as shipped and stays as it is.
TEST_F(ProgramWindow, PlayRecreatesAGameTomlThatWentAwayWithTheControllerChoice) {
  const fs::path demo = QV_DEMO_DIR;
  struct Case {
    const char *what;
    bool named;
  };
  const Case kCases[] = {{"named with --game and removed", true}, {"found beside the program", false}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    out_.clear();
    fs::remove(dir_ / "game.toml");
    fs::copy_file(demo / "game.toml", dir_ / "game.toml");  // its paths are absolute
    const std::string shipped = qvtest::read_file(dir_ / "game.toml");
    std::vector<std::string> args = {"--disc", (demo / "DEMO.cue").string()};
    if (c.named) args.insert(args.begin(), {"--game", (dir_ / "game.toml").string()});
    start(args, {"LNG_SCRIPT=wait:120;key:Backspace;wait:2;key:Space;wait:5", "LNG_FORCE_USABLE_BOUNDS=1366x900",
                 "PSX_FRAME_REPORT_MS=500"});
    ASSERT_TRUE(read_until(
        [](const std::string &o) { return o.find("quorvalen: loaded game config ") != std::string::npos; }, 30.0))
        << out_;
    if (c.named) ASSERT_TRUE(fs::remove(dir_ / "game.toml"));
    ASSERT_TRUE(read_until([](const std::string &o) { return !report_fps(o).empty(); }, 60.0)) << out_;
    qv::platform::send_signal(proc_, SIGINT);
    finish();
    ASSERT_TRUE(fs::exists(dir_ / "game.toml")) << out_;
    if (c.named)
      EXPECT_THAT(qvtest::read_file(dir_ / "game.toml"),
                  testing::AnyOf("\n[controller]\nmultitap_analog = true\n", "\n[controller]\nmultitap_analog = false\n"));
    else
      EXPECT_EQ(qvtest::read_file(dir_ / "game.toml"), shipped);
  }
}

// settings.toml's post-effect preset reaches the OpenGL renderer: the preset
// (in a folder beside the program, named relative to settings.toml's folder)
// paints the whole picture. A gamma in settings.toml is no key of the file
// and leaves the presentation gamma alone. A preset naming a shader outside
// its folder is refused in one sentence and the picture is the game's.
TEST_F(ProgramWindow, SettingsTomlsPostShaderReachesTheOpenGLRenderer) {
  two_disc_game(dir_);
  fs::create_directories(dir_ / "fx");
  std::ofstream(dir_ / "fx" / "probe.pfx") << "pfx 1\npass probe\nshader probe.fs\n";
  std::ofstream(dir_ / "fx" / "probe.fs") << "void main() { o = vec4(1.0, 0.0, 1.0, 1.0); }\n";
  std::ofstream(dir_ / "settings.toml") << "[video]\npost_shader = \"fx/probe.pfx\"\ngamma = 2.0\n";
  const std::string title = "quorvalen post shader test " + std::to_string(::getpid());
  start({"--no-launcher", "--game", (dir_ / "game.toml").string(), "--window-title", title},
        {"PSX_FRAME_REPORT_MS=500"});
  ASSERT_TRUE(read_until([](const std::string &o) { return !report_fps(o).empty(); }, 60.0)) << out_;
  EXPECT_THAT(out_, HasSubstr("quorvalen: post shader '" + (dir_ / "fx" / "probe.pfx").string() + "' (1 passes)\n"));
  EXPECT_THAT(out_, testing::Not(HasSubstr("quorvalen: presentation gamma")));
  PlayerAtWindow player;
  ASSERT_TRUE(player.find(title)) << out_;
  const auto painted = [](const PlayerAtWindow &p) {
    return p.pixel(p.width() / 2, p.height() / 2) == 0xFF00FFu && p.pixel(p.width() / 4, p.height() / 3) == 0xFF00FFu;
  };
  EXPECT_TRUE(player.wait_for(painted, 20.0)) << "the preset does not paint the picture: "
                                              << std::hex << player.pixel(player.width() / 2, player.height() / 2);
  ASSERT_TRUE(close_window_titled(title));
  read_until([](const std::string &) { return false; }, 20.0);
  EXPECT_EQ(finish(), 0) << out_;

  // A shader outside the preset's folder.
  std::ofstream(dir_ / "fx" / "probe.pfx") << "pfx 1\npass probe\nshader ../secret.fs\n";
  std::ofstream(dir_ / "secret.fs") << "void main() { o = vec4(1.0, 0.0, 1.0, 1.0); }\n";
  out_.clear();
  start({"--no-launcher", "--game", (dir_ / "game.toml").string(), "--window-title", title},
        {"PSX_FRAME_REPORT_MS=500"});
  ASSERT_TRUE(read_until([](const std::string &o) { return !report_fps(o).empty(); }, 60.0)) << out_;
  EXPECT_THAT(out_, HasSubstr("quorvalen: post effect '" + (dir_ / "fx" / "probe.pfx").string() +
                              "' not loaded: line 3: shader '../secret.fs' is outside the preset's folder and "
                              "assets/shaders\n"));
  PlayerAtWindow again;
  ASSERT_TRUE(again.find(title)) << out_;
  ASSERT_TRUE(again.grab());
  EXPECT_FALSE(painted(again)) << "the refused shader ran";
  ASSERT_TRUE(close_window_titled(title));
  read_until([](const std::string &) { return false; }, 20.0);
  EXPECT_EQ(finish(), 0) << out_;
}

// The brightness mod's gamma is the presented picture's: its plugin sets it
// while the session arms, before the game's window opens, and the window
// keeps it. The title screen's backdrop is a still gradient: at gamma 2 each
// channel of it is the square root of what it is at gamma 1.
TEST_F(ProgramWindow, TheBrightnessModsGammaIsThePresentedPictures) {
  const fs::path demo = QV_DEMO_DIR;
  const char kManifest[] = R"(format_version = 5
id = "kesto.enhancement.brightness"
version = "1.0.0"
name = "Brightness"

[[target]]
game_id = "QVDEMO"

[[feature]]
id = "brightness"
name = "Brightness"
default_enabled = true

[[option]]
feature = "brightness"
id = "gamma"
label = "Gamma"
type = "integer"
min = 50
max = 300
default = 200

[[plugin]]
feature = "brightness"
id = "kesto.brightness"
)";
  struct Case {
    const char *what;
    const char *settings;
    bool mod;
  };
  const Case kCases[] = {{"gamma 1", "", false}, {"the mod's gamma 2", "", true}};
  // Two points of the backdrop beside the picture's moving parts.
  const auto points = [](const PlayerAtWindow &p) {
    return std::array<std::pair<int, int>, 2>{{{8, p.height() / 2}, {p.width() - 8, p.height() / 8}}};
  };
  std::array<uint32_t, 2> unlifted{};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::ofstream(dir_ / "settings.toml") << "[video]\n" << c.settings;
    if (c.mod) {
      const fs::path package = dir_ / "mods" / "bundled" / "kesto.enhancement.brightness" / "1.0.0";
      fs::create_directories(package);
      std::ofstream(package / "manifest.toml") << kManifest;
    }
    const std::string title = "quorvalen brightness test " + std::to_string(::getpid());
    out_.clear();
    start({"--no-launcher", "--game", (demo / "game.toml").string(), "--disc", (demo / "DEMO.cue").string(),
           "--window-title", title},
          {"PSX_FRAME_REPORT_MS=500"});
    ASSERT_TRUE(read_until([](const std::string &o) { return report_fps(o).size() >= 2; }, 60.0)) << out_;
    PlayerAtWindow player;
    ASSERT_TRUE(player.find(title)) << out_;
    if (c.settings[0] == '\0' && !c.mod) {
      EXPECT_THAT(out_, testing::Not(HasSubstr("quorvalen: presentation gamma")));
      ASSERT_TRUE(player.wait_for(
          [&](const PlayerAtWindow &p) {
            const auto at = points(p);
            for (size_t i = 0; i < at.size(); ++i) unlifted[i] = p.pixel(at[i].first, at[i].second);
            return unlifted[0] != 0 && unlifted[1] != 0;
          },
          20.0));
    } else {
      EXPECT_THAT(out_, HasSubstr("quorvalen: presentation gamma 2.00\n"));
      const auto lifted = [&](const PlayerAtWindow &p) {
        const auto at = points(p);
        for (size_t i = 0; i < at.size(); ++i)
          for (int shift : {0, 8, 16}) {
            const double before = double((unlifted[i] >> shift) & 0xFF) / 255.0;
            const int want = int(std::sqrt(before) * 255.0 + 0.5), got = int((p.pixel(at[i].first, at[i].second) >> shift) & 0xFF);
            if (std::abs(got - want) > 3) return false;
          }
        return true;
      };
      EXPECT_TRUE(player.wait_for(lifted, 20.0))
          << std::hex << "the backdrop is " << player.pixel(points(player)[0].first, points(player)[0].second)
          << ", at gamma 1 " << unlifted[0] << "\n"
          << out_;
    }
    ASSERT_TRUE(close_window_titled(title));
    read_until([](const std::string &) { return false; }, 20.0);
    EXPECT_EQ(finish(), 0) << out_;
  }
}

// What the launcher's settings page changes is what settings.toml then
// holds: the Scanlines checkbox right after its label (off to on; the
// strength row then opens under it) and "Off" chosen from the VSync combo on the page of a 1100 x 868 window
// (two columns, the DISPLAY card the left one).
TEST_F(ProgramWindow, TheLaunchersSettingsPageWritesSettingsToml) {
  const fs::path demo = QV_DEMO_DIR;
  start({"--game", (demo / "game.toml").string(), "--disc", (demo / "DEMO.cue").string()},
        {"LNG_SCRIPT=view:settings;wait:4;click:168,614;wait:2;click:400,698;wait:3;click:400,748;wait:2;quit",
         "LNG_FORCE_USABLE_BOUNDS=1366x900"});
  read_until([](const std::string &) { return false; }, 30.0);
  EXPECT_EQ(finish(), 0) << out_;
  std::ifstream in(dir_ / "settings.toml");
  const std::string toml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(std::regex_search(toml, std::regex(R"(\nscanlines *= true\n)"))) << toml;
  EXPECT_TRUE(std::regex_search(toml, std::regex(R"(\nvsync *= "immediate"\n)"))) << toml;
}
// settings.toml's keys the launcher does not show (the netplay name, player
// 2's device, the timing mode, the field of view) are still there after the
// launcher saved it, closed with Quit or with PLAY.
TEST_F(ProgramWindow, TheLauncherKeepsTheSettingsItDoesNotShow) {
  const fs::path demo = QV_DEMO_DIR;
  struct Case {
    const char *what, *script;
    bool plays;
  };
  const Case kCases[] = {{"Quit", "LNG_SCRIPT=wait:3;quit", false},
                         {"PLAY", "LNG_SCRIPT=wait:5;key:Backspace;wait:2;key:Space;wait:5", true}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    out_.clear();
    std::ofstream(dir_ / "settings.toml") << "[video]\nfov_scale = 1.5\n[netplay]\nplayer_name = \"Ada\"\n"
                                             "[controller]\np2_device = \"keyboard\"\n[tondrel_timing]\nmode = \"easy\"\n";
    start({"--game", (demo / "game.toml").string(), "--disc", (demo / "DEMO.cue").string()},
          {c.script, "LNG_FORCE_USABLE_BOUNDS=1366x900", "PSX_FRAME_REPORT_MS=500"});
    if (c.plays) {
      ASSERT_TRUE(read_until([](const std::string &o) { return !report_fps(o).empty(); }, 60.0)) << out_;
      qv::platform::send_signal(proc_, SIGINT);
      finish();
    } else {
      read_until([](const std::string &) { return false; }, 30.0);
      EXPECT_EQ(finish(), 0) << out_;
      EXPECT_THAT(out_, HasSubstr("quorvalen: launcher closed; exiting.\n"));
    }
    const std::string toml = qvtest::read_file(dir_ / "settings.toml");
    for (const char *kept : {R"(\nfov_scale *= 1\.5)", R"(\nplayer_name *= "Ada"\n)", R"(\np2_device *= "keyboard"\n)",
                             R"(\nmode *= "easy"\n)"})
      EXPECT_TRUE(std::regex_search(toml, std::regex(kept))) << kept << " is gone:\n" << toml;
  }
}

// The launcher's picture as its script's "shot:" wrote it: 0xRRGGBB by pixel.
struct LauncherShot {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  explicit LauncherShot(const std::string &path) {
    int n = 0;
    if (unsigned char *rgb = stbi_load(path.c_str(), &w, &h, &n, 3)) {
      px.resize(size_t(w) * size_t(h));
      for (size_t i = 0; i < px.size(); ++i) px[i] = uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
      stbi_image_free(rgb);
    }
  }
  uint32_t at(int x, int y) const { return px.empty() ? 0 : px[size_t(y) * size_t(w) + size_t(x)]; }
};

// The in-game menu's status line as its player reads it, in the two
// default windows (640 x 480 and 960 x 720): "Saved" after a setting
// changes, "Press again to quit" after the first press of Quit game and
// "Press again for the launcher" after the first of Return to launcher,
// each whole on the screen beside (or above) the hint and the Resume
// button, none of them covering it.
TEST_F(ProgramWindow, TheInGameMenusStatusLineIsReadableAtTheDefaultWindowSizes) {
  two_disc_game(dir_);
  for (const int width : {640, 960}) {
    SCOPED_TRACE(std::to_string(width) + " wide");
    out_.clear();
    std::ofstream(dir_ / "settings.toml") << "[video]\nwindow_width = " << width << "\n";
    const std::string title = "quorvalen status test " + std::to_string(::getpid());
    start({"--no-launcher", "--game", (dir_ / "game.toml").string(), "--window-title", title},
          {"PSX_FRAME_REPORT_MS=500"});
    ASSERT_TRUE(read_until([](const std::string &o) { return !report_fps(o).empty(); }, 60.0)) << out_;
    PlayerAtWindow player;
    ASSERT_TRUE(player.find(title)) << out_;
    ASSERT_TRUE(player.wait_for([&](const PlayerAtWindow &p) { return p.width() == width; }, 10.0))
        << "a " << player.width() << "x" << player.height() << " window";
    // Within the status's time on the screen (1.5 s for "Saved").
    const auto shows = [&](const char *status) {
      const int want = InGameMenu::text_span(status);
      int widest = 0;
      const bool whole = player.wait_for(
          [&](const PlayerAtWindow &p) {
            widest = std::max(widest, InGameMenu::status_span(p));
            return widest >= want;
          },
          1.2);
      EXPECT_TRUE(whole) << "\"" << status << "\" is at most " << widest << " of " << want << " pixels wide in a "
                         << player.width() << "x" << player.height() << " window";
    };
    // Graphics, its first row (Linear filter): a change shows "Saved".
    ASSERT_TRUE(InGameMenu::press_until(player, XK_F10, InGameMenu::shown)) << InGameMenu::where(player);
    ASSERT_TRUE(InGameMenu::go_to(player, 1, 0)) << InGameMenu::where(player);
    player.press(XK_Return);
    shows("Saved");
    // System: Quit game (row 3), then Return to launcher (row 2), one press
    // each; the menu closed and opened again starts at the section list.
    for (const auto &[row, status] : {std::pair<int, const char *>{3, "Press again to quit"}, {2, "Press again for the launcher"}}) {
      ASSERT_TRUE(InGameMenu::press_until(player, XK_F10, [](const PlayerAtWindow &p) { return !InGameMenu::shown(p); }));
      ASSERT_TRUE(InGameMenu::press_until(player, XK_F10, InGameMenu::shown)) << InGameMenu::where(player);
      ASSERT_TRUE(InGameMenu::go_to(player, 2, row)) << InGameMenu::where(player);
      player.press(XK_Return);
      shows(status);
    }
    EXPECT_THAT(out_, testing::Not(HasSubstr("frontend loop"))) << "one press only asks";
    ASSERT_TRUE(close_window_titled(title));
    read_until([](const std::string &) { return false; }, 20.0);
    EXPECT_EQ(finish(), 0) << out_;
  }
}

// A video setting changed in the in-game menu is the next picture's: the
// Graphics section's first row, Linear filter, switched off and on again,
// and the first picture the game presents after the menu closes is scaled
// as the switch says (the paused game's held picture, shown until then,
// keeps the scaling it was presented with). The 640-wide window shows the
// native picture at twice its size, so the left edge of the title's first
// stroke is one picture pixel over two of the window's: scaled to the
// nearest pixel, the first of them that is not the dark backdrop is the
// stroke's white; scaled linearly, it is a mix of the two.
TEST_F(ProgramWindow, TheInGameMenusLinearFilterScalesTheNextPicture) {
  two_disc_game(dir_);
  std::ofstream(dir_ / "settings.toml")
      << "[video]\nwindow_width = 640\ninternal_resolution = \"native\"\nantialiasing = true\n";
  const std::string title = "quorvalen linear filter test " + std::to_string(::getpid());
  start({"--no-launcher", "--game", (dir_ / "game.toml").string(), "--window-title", title},
        {"PSX_FRAME_REPORT_MS=500"});
  ASSERT_TRUE(read_until([](const std::string &o) { return o.find("in-game menu ready") != std::string::npos; }, 60.0))
      << out_;
  PlayerAtWindow player;
  ASSERT_TRUE(player.find(title)) << out_;
  ASSERT_TRUE(player.wait_for([](const PlayerAtWindow &p) { return p.width() == 640; }, 10.0))
      << "a " << player.width() << "x" << player.height() << " window";
  const auto settings_toml = [&] {
    std::ifstream in(dir_ / "settings.toml");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  // The turning cube in the middle of the picture: a new picture of the
  // game differs from the one before somewhere on this grid.
  const auto cube = [](const PlayerAtWindow &p) {
    std::vector<uint32_t> at;
    for (int y = p.height() * 180 / 480; y <= p.height() * 300 / 480; y += p.height() * 20 / 480)
      for (int x = p.width() * 260 / 640; x <= p.width() * 380 / 640; x += p.width() * 20 / 640) at.push_back(p.pixel(x, y));
    return at;
  };

  const auto at_least = [](uint32_t c, int v) {
    return int(c >> 16 & 0xFF) >= v && int(c >> 8 & 0xFF) >= v && int(c & 0xFF) >= v;
  };
  const auto backdrop = [](uint32_t c) {
    return int(c >> 16 & 0xFF) < 0x40 && int(c >> 8 & 0xFF) < 0x40 && int(c & 0xFF) < 0x40;
  };
  // Along the line through the title's middle, from the window's left edge
  // to its middle: "none" until the title is there at full brightness (not
  // dimmed under the menu), then what its first pixel off the backdrop is.
  const int row = player.height() * 70 / 480;
  const auto first_stroke = [&](const PlayerAtWindow &p) -> std::string {
    bool lit = false;
    for (int x = 0; x < p.width() / 2; ++x) lit = lit || at_least(p.pixel(x, row), 0xF0);
    for (int x = 0; lit && x < p.width() / 2; ++x)
      if (!backdrop(p.pixel(x, row))) return at_least(p.pixel(x, row), 0xF0) ? "white" : "mixed";
    return "none";
  };
  const auto described = [&](const PlayerAtWindow &p) {
    for (int x = 0; x < p.width() / 2; ++x)
      if (!backdrop(p.pixel(x, row))) {
        char text[64];
        std::snprintf(text, sizeof text, "(%d, %d) is %06X", x, row, p.pixel(x, row));
        return std::string(text);
      }
    return "no title on line " + std::to_string(row);
  };
  ASSERT_TRUE(player.wait_for([&](const PlayerAtWindow &p) { return first_stroke(p) == "mixed"; }, 20.0))
      << "the picture is not scaled linearly at the start: " << described(player);

  struct Case {
    const char *what;
    const char *edge;
  };
  const Case kCases[] = {{"Linear filter off", "white"}, {"Linear filter on again", "mixed"}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(InGameMenu::press_until(player, XK_F10, InGameMenu::shown)) << InGameMenu::where(player);
    ASSERT_TRUE(InGameMenu::go_to(player, 1, 0)) << InGameMenu::where(player);
    const std::string saved = settings_toml();
    player.press(XK_Return);
    // The change is applied, then saved, between two frames of the menu.
    bool applied = false;
    for (int i = 0; i < 100 && !applied; ++i) {
      ::usleep(100000);
      applied = settings_toml() != saved;
    }
    ASSERT_TRUE(applied) << "settings.toml was not written:\n" << saved;
    ASSERT_TRUE(InGameMenu::press_until(player, XK_F10, [](const PlayerAtWindow &p) { return !InGameMenu::shown(p); }));
    const std::vector<uint32_t> held = cube(player);
    ASSERT_TRUE(player.wait_for(
        [&](const PlayerAtWindow &p) { return !InGameMenu::shown(p) && first_stroke(p) != "none" && cube(p) != held; },
        20.0))
        << "the game did not go on after the menu closed";
    EXPECT_EQ(first_stroke(player), c.edge) << described(player);
  }
  ASSERT_TRUE(close_window_titled(title));
  read_until([](const std::string &) { return false; }, 20.0);
  EXPECT_EQ(finish(), 0) << out_;
}

// From the running game to the launcher through the in-game menu: F10,
// System, "Return to launcher" pressed twice (its rows: Resume game, Pause
// in menu, Return to launcher, Quit game; the sections Display, Graphics,
// System, Disc). With insert_disc2, disc 2 goes in through the Disc
// section first. False (with a failure) when a step did not show.
bool leave_for_launcher(PlayerAtWindow &player, const fs::path &dir, bool insert_disc2) {
  if (insert_disc2) {
    EXPECT_TRUE(InGameMenu::press_until(player, XK_F10, InGameMenu::shown)) << InGameMenu::where(player);
    EXPECT_TRUE(InGameMenu::go_to(player, 3, 0)) << InGameMenu::where(player);
    player.press(XK_Right);
    const int selected = InGameMenu::page_top(player);
    EXPECT_TRUE(InGameMenu::press_until(player, XK_Down, [&](const PlayerAtWindow &p) { return InGameMenu::page_top(p) > selected; }));
    EXPECT_TRUE(InGameMenu::press_until(player, XK_Return, [](const PlayerAtWindow &p) { return !InGameMenu::shown(p); }));
    EXPECT_NE(settings_naming_disc2(dir).find("DISC2.cue"), std::string::npos) << "disc 2 did not go in";
  }
  if (!InGameMenu::press_until(player, XK_F10, InGameMenu::shown) || !InGameMenu::go_to(player, 2, 2)) {
    ADD_FAILURE() << "no Return to launcher row: " << InGameMenu::where(player);
    return false;
  }
  player.press(XK_Return);  // "Press again for the launcher"
  ::usleep(300000);
  player.press(XK_Return);
  return !::testing::Test::HasFailure();
}

// A two-disc game as its player leaves it for the launcher, with and
// without the render and present threads: disc 2 goes in through the
// in-game menu, then "Return to launcher". The game's window goes and the
// launcher's dashboard opens in its own window with the disc in the drive
// chosen; its PLAY (the script's Backspace and Space) boots the game again
// in this process, from disc 2, in a new window with the in-game menu (and
// the threads) there again, and a second return and PLAY a third session.
// Closing its window ends the program with 0.
TEST_F(ProgramWindow, ReturnToLauncherShowsTheLauncherAndPlayBootsTheGameAgain) {
  two_disc_game(dir_);
  for (const bool threads : {false, true}) {
    SCOPED_TRACE(threads ? "render and present threads" : "no render thread");
    out_.clear();
    std::filesystem::remove(dir_ / "settings.toml");
    const std::string title = "quorvalen return test " + std::to_string(::getpid());
    const std::string shot = (dir_ / "dashboard.png").string();
    std::vector<std::string> env = {"PSX_FRAME_REPORT_MS=500", "LNG_FORCE_USABLE_BOUNDS=1366x900",
                                    "LNG_SCRIPT=wait:20;shot:" + shot + ";key:Backspace;wait:10;key:Space;wait:30"};
    if (threads) env.insert(env.end(), {"PSX_RENDER_THREAD=1", "PSX_PRESENT_THREAD=1"});
    start({"--no-launcher", "--game", (dir_ / "game.toml").string(), "--window-title", title}, env);
    // The first run plays 120 frames at least, well past what the next
    // run's first report (after 500 ms) can count.
    ASSERT_TRUE(read_until(
        [](const std::string &o) {
          const std::vector<long> frames = report_frame_numbers(o);
          return !frames.empty() && frames.back() >= 120;
        },
        60.0))
        << out_;
    {
      PlayerAtWindow player;
      ASSERT_TRUE(player.find(title)) << out_;
      ASSERT_TRUE(leave_for_launcher(player, dir_, true)) << out_;
    }
    ASSERT_TRUE(read_until([](const std::string &o) { return o.find("frontend loop: launcher again") != std::string::npos; },
                           30.0))
        << out_;
    EXPECT_THAT(out_, HasSubstr("quorvalen: in-game menu -> frontend loop\n"));
    const size_t back = out_.size();
    // PLAY: the game runs again, with its menu.
    const auto running = [&](const std::string &o) {
      const std::string again = o.substr(back);
      return !report_fps(again).empty() && (!threads || again.find("render thread on (OpenGL") != std::string::npos);
    };
    ASSERT_TRUE(read_until(running, 60.0)) << out_;
    // Each run of the guest counts its frames from 1.
    const std::vector<long> first_run = report_frame_numbers(out_.substr(0, back));
    const std::vector<long> second_run = report_frame_numbers(out_.substr(back));
    ASSERT_FALSE(first_run.empty());
    ASSERT_FALSE(second_run.empty());
    EXPECT_LT(second_run.front(), first_run.back()) << "the second run's first report counts from 1 again";
    EXPECT_THAT(out_.substr(back), HasSubstr("quorvalen: in-game menu ready (velder-ui)"));
    EXPECT_THAT(out_.substr(back), testing::Not(HasSubstr("launcher closed")));
    // The launcher showed disc 2, the one in the drive, and PLAY kept it.
    std::ifstream in(dir_ / "settings.toml");
    const std::string settings((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(settings.find("DISC2.cue"), std::string::npos) << settings;
    // What the launcher showed was its dashboard (a 1100 x 868 window): the
    // game column's card (the psx panel colour) ends 8 pixels before the
    // right column's, the window's background between them.
    const LauncherShot dash(shot);
    ASSERT_EQ(dash.w, 1100) << "no shot of the launcher\n" << out_;
    constexpr uint32_t kPanel = 0x121826;
    EXPECT_TRUE(InGameMenu::near(dash.at(408, 200), kPanel, 3)) << std::hex << dash.at(408, 200);
    EXPECT_FALSE(InGameMenu::near(dash.at(432, 200), kPanel, 3)) << std::hex << dash.at(432, 200);

    {
      PlayerAtWindow again;
      ASSERT_TRUE(again.find(title)) << out_;
      // And once more: a third session after a second return.
      ASSERT_TRUE(leave_for_launcher(again, dir_, false)) << "no menu in the second session\n" << out_;
    }
    const size_t third = out_.size();
    ASSERT_TRUE(read_until(
        [&](const std::string &o) {
          const std::string tail = o.substr(third);
          return !report_fps(tail).empty() && tail.find("in-game menu ready (velder-ui)") != std::string::npos;
        },
        60.0))
        << out_;
    PlayerAtWindow last;
    ASSERT_TRUE(last.find(title)) << out_;
    EXPECT_TRUE(InGameMenu::press_until(last, XK_F10, InGameMenu::shown)) << "no menu in the third session";
    ASSERT_TRUE(close_window_titled(title));
    read_until([](const std::string &) { return false; }, 20.0);
    EXPECT_EQ(finish(), 0) << out_;
    EXPECT_THAT(out_, testing::Not(HasSubstr("terminate called")));
  }
}

// A session whose mod takes the presentation over (a frame-rate preset:
// OpenGL, vsync off, interpolation at 120 presents a second; a widescreen
// 16:9 aspect) leaves the player's own values for the launcher when the
// player returns to it. With the mod switched off in the launcher's Mods
// view (the feature's checkbox in a 1100 x 868 window), PLAY boots the next
// session from them: the player's software renderer with vsync, no
// interpolation, 4:3; and settings.toml keeps them.
TEST_F(ProgramWindow, TheSessionAfterTheLauncherStartsFromThePlayersValuesNotAMods) {
  two_disc_game(dir_);
  const fs::path package = dir_ / "mods" / "bundled" / "qv.test.presentation" / "1.0.0";
  fs::create_directories(package);
  std::ofstream(package / "manifest.toml") << "format_version = 5\nid = \"qv.test.presentation\"\nversion = \"1.0.0\"\n"
                                              "name = \"Presentation\"\n\n[[target]]\ngame_id = \"QVDEMO\"\n\n"
                                              "[[feature]]\nid = \"look\"\nname = \"Look\"\ndefault_enabled = true\n\n"
                                              "[[plugin]]\nfeature = \"look\"\nid = \"kesto.framerate.120\"\n\n"
                                              "[[plugin]]\nfeature = \"look\"\nid = \"kesto.widescreen\"\n";
  std::ofstream(dir_ / "settings.toml") << "[video]\nrenderer = \"software\"\nvsync = \"vsync\"\n";
  const std::string title = "quorvalen baseline test " + std::to_string(::getpid());
  const std::string shot = (dir_ / "mods.png").string();
  start({"--no-launcher", "--game", (dir_ / "game.toml").string(), "--window-title", title},
        {"PSX_FRAME_REPORT_MS=500", "LNG_FORCE_USABLE_BOUNDS=1366x900",
         "LNG_SCRIPT=wait:20;click:1020,47;wait:8;click:65,274;wait:8;shot:" + shot + ";click:971,807;wait:30"});
  ASSERT_TRUE(read_until(
      [](const std::string &o) { return !report_fps(o).empty() && o.find("in-game menu ready") != std::string::npos; },
      60.0))
      << out_;
  EXPECT_THAT(out_, HasSubstr("quorvalen: mod selected presentation-only temporal blending at 120 presents/s"));
  EXPECT_THAT(out_, HasSubstr("quorvalen: mod selected fixed display aspect 16:9\n"));
  EXPECT_THAT(out_, HasSubstr("quorvalen: renderer backend requested: opengl\n")) << "the mod's renderer";
  {
    PlayerAtWindow player;
    ASSERT_TRUE(player.find(title)) << out_;
    ASSERT_TRUE(leave_for_launcher(player, dir_, false)) << out_;
  }
  ASSERT_TRUE(read_until("quorvalen: frontend loop: launcher again\n", 30.0)) << out_;
  const size_t back = out_.size();
  ASSERT_TRUE(read_until([&](const std::string &o) { return !report_fps(o.substr(back)).empty(); }, 60.0))
      << "see " << shot << "\n" << out_;
  const std::string second = out_.substr(back);
  EXPECT_THAT(second, HasSubstr("quorvalen: renderer backend requested: software\n"));
  EXPECT_THAT(second, testing::Not(HasSubstr("mod selected"))) << "the mod is off";
  EXPECT_THAT(second, testing::Not(HasSubstr("mod-owned"))) << "nothing of the mod's was taken for the player's";
  const std::string toml = qvtest::read_file(dir_ / "settings.toml");
  EXPECT_TRUE(std::regex_search(toml, std::regex(R"(\nrenderer *= "software"\n)"))) << toml;
  EXPECT_TRUE(std::regex_search(toml, std::regex(R"(\nvsync *= "on"\n)"))) << toml;
  EXPECT_FALSE(std::regex_search(toml, std::regex(R"(\nframe_interpolation *= true)"))) << toml;
  EXPECT_FALSE(std::regex_search(toml, std::regex(R"(\naspect_ratio *= "16:9")"))) << toml;
  ASSERT_TRUE(close_window_titled(title));
  read_until([](const std::string &) { return false; }, 20.0);
  EXPECT_EQ(finish(), 0) << out_;
}

// A display that refuses new clients while the game runs (as a busy X
// server does for a while): "Return to launcher" cannot open the
// launcher's window on the display the game had, and the program says so
// and ends with 1, where SDL alone came up on its "offscreen" driver and the
// game booted again where nobody could see it.
TEST_F(ProgramWindow, ReturnToLauncherOnADisplayThatRefusesItEndsTheProgram) {
  two_disc_game(dir_);
  qvtest::program::PrivateDisplay display(dir_ / "x");
  if (display.no_server_program()) GTEST_SKIP() << "no Xvfb: " << display.error();
  ASSERT_TRUE(display.up()) << display.error();
  qvtest::ScopedEnv on("DISPLAY", display.name().c_str());
  qvtest::ScopedEnv cookie("XAUTHORITY", display.auth().c_str());
  const std::string title = "quorvalen refused display test " + std::to_string(::getpid());
  start({"--no-launcher", "--game", (dir_ / "game.toml").string(), "--window-title", title},
        {"PSX_FRAME_REPORT_MS=500", "LNG_FORCE_USABLE_BOUNDS=1366x900", "LNG_SCRIPT=wait:20;key:Space;wait:30"});
  ASSERT_TRUE(read_until([](const std::string &o) { return !report_fps(o).empty(); }, 60.0)) << out_;
  {
    PlayerAtWindow player;
    ASSERT_TRUE(player.find(title)) << out_;
    display.refuse_new();
    ASSERT_TRUE(leave_for_launcher(player, dir_, false)) << out_;
  }
  ASSERT_TRUE(read_until("quorvalen: frontend loop: launcher again\n", 30.0)) << out_;
  const size_t back = out_.size();
  const auto t0 = Clock::now();
  read_until([](const std::string &) { return false; }, 30.0);  // to the end of the output
  if (std::chrono::duration<double>(Clock::now() - t0).count() >= 29.0) {
    qv::platform::kill_group(proc_);
    proc_.pid = -1;
    FAIL() << "still running 30 s after the return\n" << out_;
  }
  EXPECT_EQ(finish(), 1) << out_;
  EXPECT_THAT(out_.substr(back), HasSubstr("SDL_Init failed: no display: SDL's \"x11\" video driver, which this run "
                                           "opened before, cannot open it now ("));
  EXPECT_THAT(out_.substr(back), testing::Not(HasSubstr("in-game menu ready"))) << "the game booted again";
  EXPECT_THAT(out_, testing::Not(HasSubstr("terminate called")));
}

// A setting that applies only at start, changed in the in-game menu: the
// render thread switched on (Graphics, its fourth row after Linear filter,
// FMV filtering and Texture filtering) says it applies with a quick restart,
// and closing the menu starts the program again as a new process with the
// same arguments while this one ends with 0; the new run has the render
// thread and its menu, and closing its window ends it.
TEST_F(ProgramWindow, ARestartOnlySettingRelaunchesTheProgramWhenTheMenuCloses) {
  two_disc_game(dir_);
  const std::string title = "quorvalen relaunch test " + std::to_string(::getpid());
  start({"--no-launcher", "--game", (dir_ / "game.toml").string(), "--window-title", title},
        {"PSX_FRAME_REPORT_MS=500"});
  ASSERT_TRUE(read_until([](const std::string &o) { return !report_fps(o).empty(); }, 60.0)) << out_;
  EXPECT_THAT(out_, testing::Not(HasSubstr("render thread on (OpenGL")));
  {
    PlayerAtWindow player;
    ASSERT_TRUE(player.find(title)) << out_;
    ASSERT_TRUE(InGameMenu::press_until(player, XK_F10, InGameMenu::shown)) << InGameMenu::where(player);
    ASSERT_TRUE(InGameMenu::go_to(player, 1, 3)) << InGameMenu::where(player);
    const std::string note = "Applies with a quick restart when you close the menu";
    player.press(XK_Return);
    EXPECT_TRUE(player.wait_for(
        [&](const PlayerAtWindow &p) { return InGameMenu::status_span(p) >= InGameMenu::text_span(note.c_str()) - 8; },
        20.0))
        << "no \"" << note << "\"";
    ASSERT_TRUE(InGameMenu::press_until(player, XK_F10, [](const PlayerAtWindow &p) { return !InGameMenu::shown(p); }));
  }
  ASSERT_TRUE(read_until("quorvalen: relaunching\n", 30.0)) << out_;
  EXPECT_THAT(out_, HasSubstr("quorvalen: in-game menu -> relaunch for restart-only settings\n"));
  const size_t again = out_.find("quorvalen: relaunching\n");
  ASSERT_TRUE(read_until(
      [&](const std::string &o) {
        const std::string tail = o.substr(again);
        return tail.find("render thread on (OpenGL") != std::string::npos &&
               tail.find("in-game menu ready (velder-ui)") != std::string::npos && !report_fps(tail).empty();
      },
      60.0))
      << out_;
  EXPECT_THAT(out_.substr(again), HasSubstr("quorvalen: main() entered\n"));
  EXPECT_THAT(out_.substr(again), testing::Not(HasSubstr("relaunch failed")));
  PlayerAtWindow next;
  ASSERT_TRUE(next.find(title)) << out_;
  EXPECT_TRUE(InGameMenu::press_until(next, XK_F10, InGameMenu::shown)) << "no menu in the new run";
  ASSERT_TRUE(close_window_titled(title));
  ASSERT_TRUE(read_to_end(20.0)) << "the new run did not end: " << out_;
  EXPECT_EQ(finish(), 0) << out_;
}

// Quitting the launcher shown after a game ends the program with 0, its
// run-time code, rendering and audio threads stopped.
TEST_F(ProgramWindow, QuittingTheLauncherAfterAGameEndsWithZero) {
  two_disc_game(dir_);
  const std::string title = "quorvalen return quit test " + std::to_string(::getpid());
  start({"--no-launcher", "--game", (dir_ / "game.toml").string(), "--window-title", title},
        {"PSX_FRAME_REPORT_MS=500", "LNG_FORCE_USABLE_BOUNDS=1366x900", "PSX_RENDER_THREAD=1", "PSX_PRESENT_THREAD=1",
         "LNG_SCRIPT=wait:20;quit"});
  ASSERT_TRUE(read_until([](const std::string &o) { return o.find("render thread on (OpenGL") != std::string::npos; }, 60.0))
      << out_;
  {
    PlayerAtWindow player;
    ASSERT_TRUE(player.find(title)) << out_;
    ASSERT_TRUE(leave_for_launcher(player, dir_, false)) << out_;
  }
  read_until([](const std::string &) { return false; }, 30.0);
  EXPECT_EQ(finish(), 0) << out_;
  EXPECT_THAT(out_, HasSubstr("quorvalen: frontend loop: launcher again\n"));
  EXPECT_THAT(out_, HasSubstr("quorvalen: launcher closed; exiting.\n"));
  EXPECT_THAT(out_, testing::Not(HasSubstr("terminate called")));
}
// A host shortcut bound on the launcher's controller page reaches the
// game: the "Fast-forward toggle" key (F9 by default, the Hotkeys panel's
// entry) becomes F4 there, config.ini names it, and F4 in the game latches
// fast-forward: the frame reports count no fast-forwarded frame before the
// key and go on counting them after it (the count, not the frame rate, so a
// loaded machine that cannot run faster than the console still shows it).
// The page is scrolled to its end by clicks at the foot of its scrollbar's
// track (at x = 1069, the body's right edge; the page grows as its lower
// sections come into view, so the second click reaches the new end), which
// brings the shortcuts table into the launcher's 1100 x 868 window; its
// Keyboard button for the fourth shortcut is then at (802, 683).
TEST_F(ProgramWindow, AHostShortcutBoundInTheLauncherActsInTheGame) {
  const fs::path demo = QV_DEMO_DIR;
  const std::string title = "quorvalen shortcut test " + std::to_string(::getpid());
  const std::string shot = (dir_ / "shortcuts.png").string();
  start({"--game", (demo / "game.toml").string(), "--disc", (demo / "DEMO.cue").string(), "--window-title", title},
        {"LNG_FORCE_USABLE_BOUNDS=1366x900", "PSX_FRAME_REPORT_MS=500",
         "LNG_SCRIPT=wait:10;view:controller;wait:10;click:1069,745;wait:10;click:1069,745;wait:10;"
         "click:802,683;wait:5;key:F4;wait:5;shot:" + shot +
             ";view:dashboard;wait:10;key:Backspace;wait:10;key:Space;wait:30"});
  ASSERT_TRUE(read_until([](const std::string &o) { return report_fps(o).size() >= 2; }, 60.0)) << out_;
  std::ifstream in(dir_ / "config.ini");
  const std::string config((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(std::regex_search(config, std::regex(R"(\nTurboToggle *= *F4\n)"))) << config;
  const std::vector<double> before = report_fps(out_);
  EXPECT_LT(before.back(), 70.0) << "paced at the console's rate before the key";
  const std::vector<long> ff_before = report_ff_frames(out_);
  ASSERT_EQ(ff_before.size(), before.size()) << out_;
  for (long n : ff_before) EXPECT_EQ(n, 0) << "fast-forward before the key\n" << out_;
  PlayerAtWindow player;
  ASSERT_TRUE(player.find(title)) << out_;
  player.press(XK_F4);
  const size_t seen = ff_before.size();
  // Latched, every frame is fast-forwarded: two whole intervals after the
  // one the key fell in count frames.
  const auto latched = [&](const std::string &o) {
    const std::vector<long> ff = report_ff_frames(o);
    int counting = 0;
    for (size_t i = seen + 1; i < ff.size(); ++i) counting += ff[i] > 0 ? 1 : 0;
    return counting >= 2 || ff.size() >= seen + 12;
  };
  read_until(latched, 30.0);
  const std::vector<long> after = report_ff_frames(out_);
  int counting = 0;
  for (size_t i = seen + 1; i < after.size(); ++i) counting += after[i] > 0 ? 1 : 0;
  EXPECT_GE(counting, 2) << "F4 did not latch fast-forward\n" << out_;
  ASSERT_TRUE(close_window_titled(title));
  read_until([](const std::string &) { return false; }, 20.0);
  EXPECT_EQ(finish(), 0) << out_;
}

#endif

// With the OpenGL renderer's render and present threads running, each way
// the player or the system ends the program stops both threads first: a
// thread still running when the statics are destroyed ends the program
// with std::terminate (SIGABRT) instead of exit code 0.
TEST_F(ProgramWindow, EveryExitStopsTheRenderAndPresentThreadsFirst) {
  struct Case {
    const char *how;
    int signal;  // 0: the window manager's close request
  };
  const Case kCases[] = {{"window closed", 0}, {"interrupt", SIGINT}, {"terminate", SIGTERM}, {"hang-up", SIGHUP}};
  for (const Case &c : kCases) {
    const std::string title = "quorvalen exit test " + std::to_string(::getpid());
    out_.clear();
    start({"--no-launcher", "--window-title", title},
          {"PSX_FRAME_REPORT_MS=500", "PSX_RENDER_THREAD=1", "PSX_PRESENT_THREAD=1"});
    auto running = [](const std::string &o) {
      return o.find("quorvalen: render thread on (OpenGL") != std::string::npos && report_fps(o).size() >= 2;
    };
    ASSERT_TRUE(read_until(running, 40.0)) << c.how << "\n" << out_;
    EXPECT_THAT(out_, HasSubstr("quorvalen: present thread on (3 slots)\n")) << c.how;
    if (c.signal) {
      qv::platform::send_signal(proc_, c.signal);
    } else {
      bool sent = false;
      for (int i = 0; i < 50 && !sent; ++i) {
        sent = close_window_titled(title);
        if (!sent) ::usleep(100000);
      }
      ASSERT_TRUE(sent) << "no window titled " << title;
    }
    read_until([](const std::string &) { return false; }, 20.0);  // to the end of the output
    EXPECT_EQ(finish(), 0) << c.how << "\n" << out_;
    EXPECT_THAT(out_, testing::Not(HasSubstr("terminate called"))) << c.how;
  }
}

// The display connection lost under both threads (the X server ends): the
// display library ends the program (status 1) from whichever thread saw it
// first, while it holds the display's lock. The program ends with that
// status, without hanging at exit or aborting.
TEST_F(ProgramWindow, ALostDisplayEndsTheProgramWithBothThreadsRunning) {
  const std::string display = ":" + std::to_string(300 + ::getpid() % 500);
  qv::platform::SpawnOptions quiet;
  quiet.capture_output = false;
  qv::platform::Process server;
  std::string error;
  ASSERT_TRUE(qv::platform::spawn({"Xvfb", display, "-screen", "0", "640x480x24", "-nolisten", "tcp"}, quiet, &server,
                              &error))
      << error;
  bool up = false;
  for (int i = 0; i < 100 && !up; ++i) {
    if (Display *d = XOpenDisplay(display.c_str())) {
      XCloseDisplay(d);
      up = true;
    } else {
      ::usleep(100000);
    }
  }
  if (!up) qv::platform::kill_group(server);
  ASSERT_TRUE(up) << "no X server on " << display;
  // The program on that display only (the inherited DISPLAY would win).
  std::vector<std::string> env;
  for (char **e = environ; *e; ++e)
    if (std::strncmp(*e, "DISPLAY=", 8) != 0) env.emplace_back(*e);
  for (const char *e : {"PSX_FRAME_REPORT_MS=500", "PSX_RENDER_THREAD=1", "PSX_PRESENT_THREAD=1"}) env.emplace_back(e);
  env.push_back("DISPLAY=" + display);
  qv::platform::SpawnOptions opt;
  opt.cwd = dir_.string();
  opt.env = env;
  opt.inherit_env = false;
  ASSERT_TRUE(qv::platform::spawn({exe_.string(), "--no-launcher", "--hidden-window"}, opt, &proc_, &error)) << error;
  auto running = [](const std::string &o) {
    return o.find("quorvalen: render thread on (OpenGL") != std::string::npos && report_fps(o).size() >= 2;
  };
  const bool started = read_until(running, 40.0);
  qv::platform::kill_group(server);
  ASSERT_TRUE(started) << out_;
  const auto t0 = Clock::now();
  read_until([](const std::string &) { return false; }, 30.0);  // to the end of the output
  if (std::chrono::duration<double>(Clock::now() - t0).count() >= 29.0) {
    qv::platform::kill_group(proc_);
    proc_.pid = -1;
    FAIL() << "still running 30 s after the display went\n" << out_;
  }
  EXPECT_EQ(finish(), 1) << out_;
  EXPECT_THAT(out_, testing::Not(HasSubstr("terminate called")));
}

}  // namespace program_window_test
