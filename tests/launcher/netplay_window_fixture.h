// tests/launcher/netplay_window_fixture.h — what the netplay window tests
// share: a PlayStation game offering netplay over a fake lobby service, and
// the launcher window run by its debug script over a model of its own, the
// player named "Tester".
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "launcher/model/launcher_model.h"
#include "tests/launcher/launcher_test_util.h"
#include "tests/launcher/netplay_fake.h"
#include "tests/launcher/scripted_window.h"

namespace launcher_test {

class NetplayWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    info = psx_game();
    info.netplay_present = 1;
    fake.in_lobby = false;  // until a room is made or joined
  }
  void TearDown() override { unsetenv("LNG_SCRIPT"); }
  // Runs the window, width x height, over a model made once it is open
  // (the fake's netplay table in the game record when with_table), which
  // adjust changes before the loop; the loop's result.
  int run_window(const std::string &script, int width, int height, bool with_table,
                 const std::function<void(LauncherModel *)> &adjust) {
    ScriptedWindow window(script, "netplay", width, height);
    settings = plain_settings();
    std::snprintf(settings.netplay_name, sizeof settings.netplay_name, "Tester");
    const std::string disc = folder.write("games/game.cue", std::string("FILE \"game.bin\" BINARY\n"));
    info.netplay = with_table ? &fake.table : nullptr;
    model = make_model(&settings, &info, disc.c_str());
    adjust(model.get());
    theme = launcher_theme_for(&info);
    return window.run(model.get(), &theme);
  }
  // Whether the service got a call starting with call.
  bool called(const std::string &call) const {
    for (const std::string &c : fake.calls)
      if (c.rfind(call, 0) == 0) return true;
    return false;
  }

  WorkFolder folder;
  VelderLauncherCGameInfo info;
  VelderLauncherCSettings settings;
  std::unique_ptr<LauncherModel> model;
  LauncherTheme theme;
  FakeNet fake;
};

}  // namespace launcher_test
