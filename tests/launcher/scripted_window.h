// tests/launcher/scripted_window.h — the launcher's window as its window
// tests open it: a real window of the given size, driven by a debug script
// (LNG_SCRIPT) to the script's end, with SDL shut down when it closes so
// the next test opens a window of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "launcher/model/launcher_model.h"
#include "launcher/shell/launcher_backend.h"
#include "launcher/window/launcher_platform.h"

namespace launcher_test {

// The window, titled title and width x height, is open and LNG_SCRIPT is
// script while this lives.
class ScriptedWindow {
 public:
  ScriptedWindow(const std::string &script, const char *title, int width, int height) {
    setenv("LNG_SCRIPT", script.c_str(), 1);
    launcher_platform_set_quit_sdl(1);
    EXPECT_TRUE(launcher_platform_open(&platform_, title, width, height));
  }
  ~ScriptedWindow() {
    launcher_platform_close(&platform_);
    unsetenv("LNG_SCRIPT");
  }
  ScriptedWindow(const ScriptedWindow &) = delete;
  ScriptedWindow &operator=(const ScriptedWindow &) = delete;
  // The window loop over model until the script ends; its result.
  int run(LauncherModel *model, const LauncherTheme *theme) { return launcher_backend_run(&platform_, model, theme); }

 private:
  LauncherPlatform platform_{};
};

}  // namespace launcher_test
