// The game window's small services: where the icon is looked for, and the
// three window modes on a model of the window system (what a switch leaves
// behind: border, size, position, the fullscreen display mode, the cursor;
// the windowed geometry kept across modes; a failed step).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/video/display/window_icon.h"

namespace {

// One window on one 1920 x 1080 display, as a window system keeps it.
struct WindowModel {
  bool maximized = false, bordered = true, resizable = true, fullscreen = false, cursor = true;
  // These defaults are the windowed geometry the tables below expect back: 100, 80 and 800 x 600.
  int x = 100, y = 80, w = 800, h = 600;
  int normal_x = 100, normal_y = 80, normal_w = 800, normal_h = 600;  // under a maximize
  bool mode_set = false;  // an exclusive display mode is the window's fullscreen mode
  // Compared by the callbacks of kModel with their own names, such as "closest_mode"; one call can
  // fail at a time, and the empty string lets them all succeed.
  std::string fail;       // the call that reports failure
};
// The callbacks capture nothing, so the state they share sits at namespace scope. Each case has to
// assign a fresh WindowModel, or it starts from what the last one left.
WindowModel m;
// The model's callbacks ignore their window argument, so the handle only has to differ from null
// and must not be dereferenced.
SDL_Window *const kWindow = reinterpret_cast<SDL_Window *>(0x1);
constexpr SDL_Rect kDisplay{0, 0, 1920, 1080};

// The entries are matched to the members of PsxWindowSystem by position. Neighbours of the same
// type, such as the position and size setters or the border and resizable setters, would swap
// without a compile error.
const PsxWindowSystem kModel = {
    [](SDL_Window *) -> Uint32 {
      return (m.maximized ? SDL_WINDOW_MAXIMIZED : 0) | (m.bordered ? 0 : SDL_WINDOW_BORDERLESS) |
             (m.resizable ? SDL_WINDOW_RESIZABLE : 0) | (m.fullscreen ? SDL_WINDOW_FULLSCREEN : 0);
    },
    [](SDL_Window *) {
      // Without this check a restore of a normal window would overwrite its current geometry with
      // the saved one, which may be out of date.
      if (!m.maximized) return;
      m.maximized = false;
      m.x = m.normal_x, m.y = m.normal_y, m.w = m.normal_w, m.h = m.normal_h;
    },
    [](SDL_Window *) {
      // A second maximize must not save again: it would store 1920 x 1080 as the normal size and
      // lose 800 x 600.
      if (m.maximized) return;
      m.normal_x = m.x, m.normal_y = m.y, m.normal_w = m.w, m.normal_h = m.h;
      m.maximized = true;
      m.x = kDisplay.x, m.y = kDisplay.y, m.w = kDisplay.w, m.h = kDisplay.h;
    },
    [] {},
    [](SDL_Window *, int *x, int *y) { *x = m.x, *y = m.y; },
    [](SDL_Window *, int *w, int *h) { *w = m.w, *h = m.h; },
    [](SDL_Window *, int x, int y) { m.x = x, m.y = y; },
    [](SDL_Window *, int w, int h) { m.w = w, m.h = h; },
    [](SDL_Window *, SDL_bool on) { m.bordered = on == SDL_TRUE; },
    [](SDL_Window *, SDL_bool on) { m.resizable = on == SDL_TRUE; },
    [](SDL_Window *) { return m.fail == "display_index" ? -1 : 0; },
    [](int, SDL_Rect *r) {
      *r = kDisplay;
      // The rectangle is filled in even when failure is reported, so only the return value tells
      // the caller.
      return m.fail == "display_bounds" ? -1 : 0;
    },
    [](int, SDL_DisplayMode *mode) {
      std::memset(mode, 0, sizeof *mode);
      mode->w = kDisplay.w, mode->h = kDisplay.h, mode->refresh_rate = 60;
      return m.fail == "desktop_mode" ? -1 : 0;
    },
    [](int, const SDL_DisplayMode *want, SDL_DisplayMode *out) -> SDL_DisplayMode * {
      *out = *want;
      return m.fail == "closest_mode" ? nullptr : out;
    },
    [](SDL_Window *, Uint32 flags) {
      // The failure comes before the assignment, so a failed call leaves the modelled window
      // unchanged.
      if (m.fail == "set_fullscreen") return -1;
      m.fullscreen = flags != 0;
      return 0;
    },
    [](SDL_Window *, const SDL_DisplayMode *mode) {
      if (m.fail == "set_display_mode") return -1;
      // A null mode takes the exclusive display mode away again, as in SDL.
      m.mode_set = mode != nullptr;
      return 0;
    },
    [](int toggle) {
      // A query reports the cursor's state and must not change it.
      if (toggle == SDL_QUERY) return m.cursor ? SDL_ENABLE : SDL_DISABLE;
      m.cursor = toggle == SDL_ENABLE;
      return toggle;
    },
};

// The icon's places below a base folder, in order; only a regular file
// counts.
TEST(WindowIcon, TheFirstRegularFileOfTheThreePlacesWins) {
  namespace fs = std::filesystem;
  // The process id keeps concurrent runs apart, and the base sits one level down so that
  // "../assets" still falls inside this folder.
  const fs::path root = fs::temp_directory_path() / ("qv_icon_" + std::to_string(::getpid()));
  const fs::path base = root / "bin";
  struct Case {
    const char *what;
    std::vector<std::string> files, folders;  // below root
    std::string found;                        // below base; empty: none
  };
  const Case kCases[] = {
      {"none", {}, {}, ""},
      {"in assets", {"bin/assets/quorvalen.png", "bin/quorvalen.png"}, {}, "assets/quorvalen.png"},
      {"beside the program", {"bin/quorvalen.png", "assets/quorvalen.png"}, {}, "quorvalen.png"},
      {"in the parent's assets", {"assets/quorvalen.png"}, {}, "../assets/quorvalen.png"},
      {"a folder of that name is passed over", {"bin/quorvalen.png"}, {"bin/assets/quorvalen.png"}, "quorvalen.png"},
  };
  for (const Case &c : kCases) {
    // Leftovers would decide the next case: bin/assets/quorvalen.png from "in assets" would win
    // over the file beside the program.
    fs::remove_all(root);
    fs::create_directories(base);
    for (const std::string &f : c.files) {
      fs::create_directories((root / f).parent_path());
      std::ofstream(root / f) << "png";
    }
    for (const std::string &d : c.folders) fs::create_directories(root / d);
    // The path is compared as text, so the parent's icon is expected with its ".." kept, as
    // bin/../assets/quorvalen.png.
    EXPECT_EQ(psx_window_icon_in(base.string()), c.found.empty() ? "" : (base / c.found).string()) << c.what;
  }
  fs::remove_all(root);
}

TEST(WindowFullscreen, EachModeLeavesTheWindowAsItsDescriptionSays) {
  struct Case {
    const char *what;
    bool start_maximized;
    // Applied in order on one state: 0 is windowed, 1 borderless, 2 exclusive.
    std::vector<int> modes;
    // The window afterwards.
    bool maximized, bordered, resizable, fullscreen, mode_set, cursor;
    int x, y, w, h;
  };
  // In {1, 2} the borderless step has already moved the window to 0, 0 at 1920 x 1080. The
  // expected 100, 80 and 800 x 600 can therefore only come from the geometry saved on leaving
  // windowed mode, not from the window as the second switch finds it.
  const Case kCases[] = {
      {"borderless covers the display", false, {1}, false, false, false, false, false, false, 0, 0, 1920, 1080},
      {"exclusive keeps the windowed geometry under the display mode", false, {2}, false, true, true, true, true,
       false, 100, 80, 800, 600},
      {"exclusive then borderless clears the exclusive display mode", false, {2, 1}, false, false, false, false,
       false, false, 0, 0, 1920, 1080},
      {"borderless then exclusive keeps the geometry saved when windowed was left", false, {1, 2}, false, true, true,
       true, true, false, 100, 80, 800, 600},
      {"exclusive back to windowed", false, {2, 0}, false, true, true, false, false, true, 100, 80, 800, 600},
      {"a maximized window comes back maximized, its size kept underneath", true, {1, 0}, true, true, true, false,
       false, true, 0, 0, 1920, 1080},
      {"a maximized window through both fullscreen modes", true, {2, 1, 0}, true, true, true, false, false, true, 0,
       0, 1920, 1080},
  };
  for (const Case &c : kCases) {
    m = WindowModel{};
    // This moves 800 x 600 into the normal size and leaves the window itself at 1920 x 1080.
    if (c.start_maximized) kModel.maximize(kWindow);
    // One state serves the whole sequence, since it carries what a later switch needs to restore.
    PsxWindowFullscreen state;
    for (int mode : c.modes) ASSERT_EQ(psx_window_fullscreen_set_with(kModel, kWindow, state, mode), 0) << c.what;
    EXPECT_EQ(state.mode, c.modes.back()) << c.what;
    EXPECT_EQ(m.maximized, c.maximized) << c.what;
    EXPECT_EQ(m.bordered, c.bordered) << c.what;
    EXPECT_EQ(m.resizable, c.resizable) << c.what;
    EXPECT_EQ(m.fullscreen, c.fullscreen) << c.what;
    EXPECT_EQ(m.mode_set, c.mode_set) << c.what;
    EXPECT_EQ(m.cursor, c.cursor) << c.what;
    EXPECT_EQ(m.x, c.x) << c.what;
    EXPECT_EQ(m.y, c.y) << c.what;
    EXPECT_EQ(m.w, c.w) << c.what;
    EXPECT_EQ(m.h, c.h) << c.what;
    // The visible size is 1920 x 1080 whatever lies underneath, so the checks above cannot tell
    // whether the windowed size was put back before maximizing again. The normal size can.
    if (c.start_maximized) {
      EXPECT_EQ(m.normal_w, 800) << c.what << ": the size under the maximize";
      EXPECT_EQ(m.normal_h, 600) << c.what << ": the size under the maximize";
    }
  }
}

TEST(WindowFullscreen, AFailedStepLeavesTheModeAsItWas) {
  struct Case {
    const char *fail;
    int from, to;
  };
  // Each entry names a call the switch has to make and whose result it has to pass on; if it
  // skipped the call or ignored the failure, it would return 0 and the case would fail.
  const Case kCases[] = {
      {"display_index", 0, 1},  {"display_bounds", 0, 1}, {"set_fullscreen", 0, 1}, {"set_display_mode", 0, 1},
      {"display_index", 0, 2},  {"desktop_mode", 0, 2},   {"closest_mode", 0, 2},   {"set_display_mode", 0, 2},
      {"set_fullscreen", 2, 0}, {"set_display_mode", 1, 0},
  };
  for (const Case &c : kCases) {
    m = WindowModel{};
    PsxWindowFullscreen state;
    if (c.from != 0) {
      ASSERT_EQ(psx_window_fullscreen_set_with(kModel, kWindow, state, c.from), 0);
    }
    // Armed only after the starting mode is reached, because entering it may use the same call:
    // {"set_display_mode", 1, 0} would otherwise already fail on the way into mode 1.
    m.fail = c.fail;
    EXPECT_EQ(psx_window_fullscreen_set_with(kModel, kWindow, state, c.to), -1) << c.fail << " " << c.to;
    EXPECT_EQ(state.mode, c.from) << c.fail << " " << c.to;
  }
  PsxWindowFullscreen state;
  EXPECT_EQ(psx_window_fullscreen_set_with(kModel, kWindow, state, 3), -1) << "no mode 3";
  EXPECT_EQ(psx_window_fullscreen_set_with(kModel, nullptr, state, 1), -1) << "no window";
  m = WindowModel{};
  m.fail = "set_fullscreen";
  // The table above shows set_fullscreen failing a switch from 2 to 0. With the same failure
  // armed, success here means that a request for the mode already in force does not depend on that
  // call.
  EXPECT_EQ(psx_window_fullscreen_set_with(kModel, kWindow, state, 0), 0) << "the current mode needs nothing";
}

}  // namespace
