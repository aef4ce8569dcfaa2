// The presentation and debug plugins: the gamma option rule, the frame
// rate presets' calls, the developer menu's level rule and the debug
// overlay's guest call, against recording host setters.
#include <string>
#include <vector>

#include "plugins/kesto/kesto_addresses.h"
#include "plugins/kesto/kesto_plugins.h"
#include "plugins/kesto/kesto_presentation.h"
#include "plugins/plugin_host.h"
#include "tests/plugins/kesto/kesto_fixture.h"

namespace kesto_presentation_test {
using namespace qv::plugins::kesto;
using kesto_test::KestoTest;

// The setter calls in the order they came, one string per call. It sits at namespace scope because
// the recorder's setters are captureless lambdas turned into plain function pointers, so they have
// no other place to keep state.
std::vector<std::string> g_calls;

// The slots are filled by position, so a change to the order of fields in PluginHostSetters must
// be followed here. The first four setters stay null; the tests below read back what the other
// three record.
const PluginHostSetters kRecorder = {
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    [](unsigned fps) {
      g_calls.push_back("fps " + std::to_string(fps));
      return 1;
    },
    [](unsigned blend) {
      g_calls.push_back("blend " + std::to_string(blend));
      return 1;
    },
    [](float gamma) {
      // Adding 0.5 before the cut to int rounds a positive gamma to the nearest hundredth, so a
      // float a hair under 1.2 is still logged as "gamma 120".
      g_calls.push_back("gamma " + std::to_string(int(gamma * 100 + 0.5f)));
      return 1;
    },
};

class Presentation : public KestoTest {
 protected:
  void SetUp() override {
    KestoTest::SetUp();
    g_calls.clear();
    plugin_host_register(&kRecorder);
  }
  // The host is given a pointer to the recorder, so it is taken back before the base fixture goes
  // down and later tests do not write into this log.
  void TearDown() override {
    plugin_host_register(nullptr);
    KestoTest::TearDown();
  }
};

TEST(Brightness, TheGammaOptionRule) {
  struct Case {
    std::optional<std::string> text;
    float gamma;
  };
  // Large numbers are percentages and small ones gammas, and both end up within 0.5 to 3.0. "150"
  // gives 150 / 100 = 1.5, and "1000" gives 10, cut to 3.0. "5" also gives 3.0, which shows it was
  // read as a gamma: as a percentage it would be 0.05 and land on 0.5. Text without a usable
  // number, "nan" included, falls back to 1.3.
  const Case kCases[] = {{"150", 1.5f},   {"0.2", 0.5f},         {"abc", 1.3f}, {"1.8 bright", 1.8f},
                         {std::nullopt, 1.3f}, {"nan", 1.3f}, {"5", 3.0f},   {"1000", 3.0f},
                         {"-2", 0.5f}};
  for (const Case &c : kCases) EXPECT_FLOAT_EQ(brightness_gamma(c.text), c.gamma) << c.text.value_or("<absent>");
}

TEST_F(Presentation, BrightnessAppliesAtActivationAndAChangedValueEveryThirtiethVblank) {
  kesto_register_brightness_plugin();
  set_option("kesto.enhancement.brightness", "brightness", "gamma", "120");
  QuorvalenV4::mod_invoke_activation_plugin("kesto.brightness");
  EXPECT_EQ(g_calls, std::vector<std::string>{"gamma 120"});

  // "2" is read as a gamma, not a percentage, hence "gamma 200" below.
  set_option("kesto.enhancement.brightness", "brightness", "gamma", "2");
  for (int i = 0; i < 29; ++i) QuorvalenV4::mod_invoke_vblank_plugin("kesto.brightness");
  EXPECT_EQ(g_calls.size(), 1u) << "not before the 30th vblank";
  QuorvalenV4::mod_invoke_vblank_plugin("kesto.brightness");
  EXPECT_EQ(g_calls.back(), "gamma 200");
  for (int i = 0; i < 30; ++i) QuorvalenV4::mod_invoke_vblank_plugin("kesto.brightness");
  EXPECT_EQ(g_calls.size(), 2u) << "an unchanged value is not applied again";

  // The next session starts from the player's gamma: its activation passes
  // the same value on again.
  QuorvalenV4::mod_invoke_activation_plugin("kesto.brightness");
  EXPECT_EQ(g_calls, (std::vector<std::string>{"gamma 120", "gamma 200", "gamma 200"}));
}

TEST_F(Presentation, FrameRatePresetsSelectTheBlendThenTheRate) {
  kesto_register_frame_interpolation_plugin();
  const std::pair<const char *, const char *> kPresets[] = {{"kesto.framerate.60", "fps 60"},
                                                            {"kesto.framerate.120", "fps 120"},
                                                            {"kesto.framerate.144", "fps 144"},
                                                            {"kesto.framerate.165", "fps 165"},
                                                            {"kesto.framerate.uncapped", "fps 0"}};
  for (const auto &[id, rate] : kPresets) {
    g_calls.clear();
    QuorvalenV4::mod_invoke_activation_plugin(id);
    // Comparing the whole list pins the order and also that no further setter is called. The
    // uncapped preset is passed on as a rate of 0.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"blend 1", rate})) << id;
  }
}

class DevMenu : public KestoTest {
 protected:
  void SetUp() override {
    KestoTest::SetUp();
    kesto_register_dev_menu_plugin();
    // The menu does not open before the game has started, so tests that expect it to open need
    // this set.
    machine->game_started = 1;
  }
  // The level the loader goes on to load when the game asks for `level`.
  uint32_t load(uint32_t level) {
    // The hook answers by rewriting the requested level in guest memory, so the word is read back
    // after the run. In these tests 41 is the start-up level and 0 the menu.
    set_word(addr::kRequestedLevel, level);
    run_entry("kesto.devmenu", addr::kLevelLoader);
    return word(addr::kRequestedLevel);
  }
};

TEST_F(DevMenu, AlwaysOpensOnEveryStartUpLevelReachedFromAnotherLevel) {
  QuorvalenV4::mod_invoke_activation_plugin("kesto.devmenu");  // "open_on" absent: always
  // The four loads form one sequence: the same request for 41 gives 0 or 41 depending on the load
  // before it, so they can't be reordered.
  EXPECT_EQ(load(41), 0u);
  EXPECT_EQ(load(41), 41u) << "from the menu itself the start-up level loads";
  EXPECT_EQ(load(7), 7u);
  EXPECT_EQ(load(41), 0u);
}

TEST_F(DevMenu, StartupOpensOnceUntilASessionReset) {
  set_option("kesto.debug.dev-menu", "dev_menu", "open_on", "startup");
  QuorvalenV4::mod_invoke_activation_plugin("kesto.devmenu");
  machine->game_started = 0;
  EXPECT_EQ(load(41), 41u) << "nothing before the game has started";
  machine->game_started = 1;
  // The request made before the game started did not use up the single opening. Once it is used,
  // going through level 7 and back to 41 no longer opens the menu, as "always" would.
  EXPECT_EQ(load(41), 0u);
  EXPECT_EQ(load(7), 7u);
  EXPECT_EQ(load(41), 41u);
  QuorvalenV4::mod_reset_plugin_sessions();
  EXPECT_EQ(load(41), 0u);
}

TEST_F(DevMenu, ASavestateLoadedAtTheStartUpLevelDoesNotOpenTheMenu) {
  set_option("kesto.debug.dev-menu", "dev_menu", "open_on", "startup");
  QuorvalenV4::mod_invoke_activation_plugin("kesto.devmenu");
  set_word(addr::kCurrentLevel, 41);
  // Without this call the load below would be the first one of the session and give 0, as in the
  // test above.
  QuorvalenV4::mod_invoke_savestate_plugin("kesto.devmenu");
  EXPECT_EQ(load(41), 41u);
}

TEST_F(KestoTest, TheDebugOverlayRunsTheGamesRoutineBeforeThePauseHandler) {
  kesto_register_debug_overlay_plugin();
  // Sets the cost of one call on the fake machine, so a difference of exactly 17 cycles stands for
  // one call and 34 would mean two.
  machine->call_cycles = 17;
  const uint64_t before = machine->cycle_count;
  cpu.gpr[kRa] = 0x80012345;
  cpu.gpr[kA0] = 0x1234;
  EXPECT_EQ(override_named("kesto.debug_overlay")(&cpu), 0) << "the pause handler runs next";
  EXPECT_EQ(machine->cycle_count, before + 17) << "one guest call ran";
  EXPECT_EQ(cpu.gpr[kA0], 0x1234u) << "registers are put back";
}

}  // namespace
