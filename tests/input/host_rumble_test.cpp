// tests/input/host_rumble_test.cpp — the guest's motors back to player 1's
// gamepad and the JogCon's motor to a wheel's force feedback, driven by the
// guest's polls through the serial port. Rumble reaches an SDL virtual
// gamepad's rumble callback; SDL cannot make a haptic wheel, so its haptic
// calls, and the rumble calls where SDL would fold equal sends together, go
// to a recording stand-in of the SDL call table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <SDL2/SDL.h>

#include "diag/switches.h"
#include "input/gamepad/host_devices.h"
#include "input/gamepad/host_rumble.h"
#include "input/gamepad/host_sdl_calls.h"
#include "input/gamepad/jogcon_haptic.h"
#include "input/input_host_hooks.h"
#include "input/input_session.h"
#include "input/mod_input_api.h"
#include "tests/input/host_input_util.h"
#include "tests/input/sio_fixture.h"

namespace host_rumble_test {

using namespace sio_test;
using host_input_test::VirtualPad;
using Bytes = std::vector<uint8_t>;

// What the stand-in SDL calls saw.
struct FakeSdl {
  // One send as the code under test made it, with its duration in milliseconds. The defaulted
  // comparison lets tests compare whole lists of sends.
  struct Rumble {
    uint16_t low, high;
    uint32_t ms;
    bool operator==(const Rumble &) const = default;
  };
  std::vector<Rumble> rumbles;
  int rumble_result = 0;
  bool haptic_ready = true;
  bool haptic_opens = true;
  unsigned features = SDL_HAPTIC_CONSTANT | SDL_HAPTIC_SPRING;
  // Effects are numbered from 0 in the order they are created. With both present the constant
  // force is 0 and the spring 1, and the expected call texts rely on that.
  int next_id = 0;
  std::vector<std::string> haptic;  // the haptic calls, as text
};
FakeSdl g_sdl;

SDL_Haptic *fake_device() { return reinterpret_cast<SDL_Haptic *>(&g_sdl); }

// Expected properties add nothing to the text, while a wrong direction adds " ?dir" and uneven
// coefficients or weak saturation add " ?sides". A plain string comparison therefore catches them
// too. Any type other than a constant force is read as a spring.
std::string effect_text(const SDL_HapticEffect *e) {
  if (e->type == SDL_HAPTIC_CONSTANT)
    return "constant " + std::to_string(e->constant.length) + " " + std::to_string(e->constant.level) +
           (e->constant.direction.type == SDL_HAPTIC_CARTESIAN && e->constant.direction.dir[0] == 1 ? "" : " ?dir");
  return "spring " + std::to_string(e->condition.length) + " " + std::to_string(e->condition.right_coeff[0]) +
         (e->condition.left_coeff[0] == e->condition.right_coeff[0] && e->condition.right_sat[0] == 0xFFFF &&
                  e->condition.left_sat[0] == 0xFFFF
              ? ""
              : " ?sides");
}

// Overwrites entries of a table shared by the whole process; they stay until host_sdl_calls() is
// set back to its defaults.
void install_fake_sdl() {
  HostSdlCalls &c = host_sdl_calls();
  c.rumble = [](SDL_GameController *, Uint16 low, Uint16 high, Uint32 ms) {
    g_sdl.rumbles.push_back({low, high, ms});
    // Sets the error text that the refusal message is expected to quote.
    if (g_sdl.rumble_result != 0) SDL_SetError("the motor is stuck");
    return g_sdl.rumble_result;
  };
  c.haptic_ready = [] { return g_sdl.haptic_ready ? 1 : 0; };
  c.haptic_open_from_joystick = [](SDL_Joystick *) { return g_sdl.haptic_opens ? fake_device() : nullptr; };
  c.haptic_query = [](SDL_Haptic *) { return g_sdl.features; };
  c.haptic_new_effect = [](SDL_Haptic *, SDL_HapticEffect *e) {
    g_sdl.haptic.push_back("new " + effect_text(e));
    return g_sdl.next_id++;
  };
  c.haptic_update_effect = [](SDL_Haptic *, int id, SDL_HapticEffect *e) {
    g_sdl.haptic.push_back("update " + std::to_string(id) + " " + effect_text(e));
    return 0;
  };
  c.haptic_run_effect = [](SDL_Haptic *, int id, Uint32 n) {
    g_sdl.haptic.push_back("run " + std::to_string(id) + (n == 1 ? "" : " ?times"));
    return 0;
  };
  c.haptic_stop_effect = [](SDL_Haptic *, int id) {
    g_sdl.haptic.push_back("stop " + std::to_string(id));
    return 0;
  };
  c.haptic_stop_all = [](SDL_Haptic *) {
    g_sdl.haptic.push_back("stop all");
    return 0;
  };
  c.haptic_close = [](SDL_Haptic *) { g_sdl.haptic.push_back("close"); };
}

// Pads the frame with zeros to 9 bytes: command(0x43, {0x01}) gives 01 43 00 01 00 00 00 00 00.
// Longer parameter lists are not cut.
Bytes command(uint8_t cmd, Bytes params = {}) {
  Bytes b{0x01, cmd, 0x00};
  for (uint8_t v : params) b.push_back(v);
  while (b.size() < 9) b.push_back(0x00);
  return b;
}
void talk(uint8_t cmd, Bytes params = {}) { exchange(command(cmd, params)); }

int g_netplay = 0;
PsxInputHostHooks netplay_hooks() {
  PsxInputHostHooks hooks{};
  hooks.netplay_active = [] { return g_netplay; };
  return hooks;
}

// Player 1 with an open virtual gamepad, the pad's motor map set (parameter
// 0 the small motor, 1 the large one) and the SDL calls recorded.
class Rumble : public SioTest {
 protected:
  void SetUp() override {
    SioTest::SetUp();
    // The record, the mod's request and the force feedback switches are globals, so values from an
    // earlier test must be cleared here.
    g_sdl = FakeSdl{};
    install_fake_sdl();
    g_mod_rumble = PsxModRumble{};
    g_jogcon_ffb = g_jogcon_ffb_invert = 0;
    // The motor map can be set only in the pad's configuration mode, which 0x43 enters with 1 and
    // leaves with 0.
    talk(0x43, {0x01});
    talk(0x4D, {0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF});
    talk(0x43, {0x00});
    // SDL opens a controller by device index, so the index that now belongs to this pad's instance
    // id has to be found first.
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_JoystickGetDeviceInstanceID(i) == pad.instance_id()) g_players[0].gamepad = SDL_GameControllerOpen(i);
    ASSERT_NE(g_players[0].gamepad, nullptr) << SDL_GetError();
    g_players[0].rumble_valid = 0;
  }
  void TearDown() override {
    close_player(&g_players[0]);
    host_sdl_calls() = host_sdl_calls_default();
    g_jogcon_ffb = g_jogcon_ffb_invert = 0;
    g_mod_rumble = PsxModRumble{};
    psx_input_host_register(nullptr);
  }
  // The guest's poll with the two motor bytes, then one rumble step.
  std::vector<FakeSdl::Rumble> step(uint8_t small, uint8_t large) {
    exchange({0x01, 0x42, 0x00, small, large});
    // Cleared after the poll, so the result holds just what this one rumble step sent.
    g_sdl.rumbles.clear();
    update_controller_rumble();
    return g_sdl.rumbles;
  }
  // As a member it outlives TearDown, so the controller is closed before its virtual device is
  // detached.
  VirtualPad pad{"Quorvalen Rumble Pad"};
};

using Sends = std::vector<FakeSdl::Rumble>;

TEST_F(Rumble, MotorValuesBecomeRumbleSends) {
  struct Row {
    const char *what;
    uint8_t small, large;
    Sends sends;
  };
  // The rows run in order and build on one another. The large motor's byte is repeated to fill 16
  // bits, 0x80 * 257 = 0x8080, and the small motor is either 0 or 0xFFFF. A running motor is sent
  // again even when unchanged, because a send lasts 100 ms; stopping is a single send of zeros.
  const Row kRows[] = {
      {"a game that sends nothing: no call at all", 0, 0, {}},
      {"still nothing", 0, 0, {}},
      {"the large motor drives the low frequency", 0, 0x80, {{0x8080, 0, 100}}},
      {"unchanged: renewed before it runs out", 0, 0x80, {{0x8080, 0, 100}}},
      {"the small motor switches the high frequency full on", 1, 0x80, {{0x8080, 0xFFFF, 100}}},
      {"both off: stopped", 0, 0, {{0, 0, 0}}},
      {"stopped stays quiet", 0, 0, {}},
  };
  for (const Row &r : kRows) EXPECT_EQ(step(r.small, r.large), r.sends) << r.what;
  g_players[0].rumble_valid = 0;  // the gamepad reopened
  EXPECT_EQ(step(1, 0), (Sends{{0, 0xFFFF, 100}})) << "the first step after opening with the small motor on";
}

TEST_F(Rumble, AModsRequestAppliesForItsSteps) {
  EXPECT_EQ(psx_mod_set_host_rumble(1, 1, 10), 0) << "player 0 only";
  // 300 is cut to 255, and 255 * 257 = 0xFFFF is the low frequency expected in the steps below.
  ASSERT_EQ(psx_mod_set_host_rumble(0, 0, 300), 1);
  EXPECT_EQ(g_mod_rumble.large, 255) << "clamped";
  for (int i = 1; i <= 7; ++i)
    EXPECT_EQ(step(0, 0), (Sends{{0xFFFF, 0, 100}})) << "step " << i << " after the request";
  EXPECT_EQ(step(0, 0), (Sends{{0, 0, 0}})) << "8 steps past its stamp it has lapsed";

  // The pad polls 0x90 against the mod's 0x40, so 0x90 is sent as 0x9090. The pad's small motor is
  // off, so 0xFFFF comes from the mod's request.
  psx_mod_set_host_rumble(0, 1, 0x40);
  EXPECT_EQ(step(0, 0x90), (Sends{{0x9090, 0xFFFF, 100}})) << "the pad's larger value wins; the small motor on";

  const PsxInputHostHooks hooks = netplay_hooks();
  psx_input_host_register(&hooks);
  g_netplay = 1;
  // 7 differs from the 0x40 requested above, so a request that got through during netplay would
  // show.
  const PsxModRumble before = g_mod_rumble;
  EXPECT_EQ(psx_mod_set_host_rumble(0, 0, 7), 1) << "accepted during netplay";
  EXPECT_EQ(g_mod_rumble.large, before.large) << "but without effect";
  g_netplay = 0;
}

TEST_F(Rumble, ARefusalIsReportedOncePerGamepad) {
  g_sdl.rumble_result = -1;
  testing::internal::CaptureStderr();
  // Two different strengths, so both steps send and are refused, yet one message is expected. It
  // counts slots from 1, so player index 0 is slot 1.
  step(0, 0x10);
  step(0, 0x20);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "quorvalen runtime: controller for slot 1 rejected rumble: the motor is stuck\n");
  EXPECT_EQ(step(0, 0x30).size(), 1u) << "sending goes on";
}

TEST_F(Rumble, TheGamepadsMotorsFollowTheGuest) {
  // With the real call back in place the sends go through SDL to the virtual pad's callback, so
  // the result is read from pad.rumbles() and g_sdl records nothing.
  host_sdl_calls().rumble = host_sdl_calls_default().rumble;
  step(1, 0x40);
  step(0, 0);
  SDL_GameControllerUpdate();
  EXPECT_EQ(pad.rumbles(), (std::vector<std::pair<uint16_t, uint16_t>>{{0x4040, 0xFFFF}, {0, 0}}));
}

// The pad presented as a JogCon: parameter 0 carries the motor command
// (high nibble) and strength (low nibble).
class JogconForce : public Rumble {
 protected:
  void SetUp() override {
    Rumble::SetUp();
    // The base class has mapped the motors for an ordinary pad. After the change of type the map
    // is set again, now with parameter 0 as the one in use.
    sio_set_pad_type(0, 2, 0x80, 0x80, 0x80, 0x80);
    talk(0x43, {0x01});
    talk(0x4D, {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    talk(0x43, {0x00});
    g_jogcon_ffb = 1;
  }
  std::vector<std::string> jog(uint8_t command, uint8_t strength) {
    // Command 3 with strength 8 is sent as 0x38. A strength above 15 would spill into the
    // command's bits.
    exchange({0x01, 0x42, 0x00, static_cast<uint8_t>(command << 4 | strength), 0, 0, 0, 0, 0});
    g_sdl.haptic.clear();
    update_controller_rumble();
    return g_sdl.haptic;
  }
};

using Calls = std::vector<std::string>;

TEST_F(JogconForce, MotorCommandsBecomeConstantForceAndSpring) {
  testing::internal::CaptureStdout();
  // The first step opens the device and creates both effects, so it is checked apart and the rows
  // below see just the motor's calls.
  const Calls first = jog(0, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "quorvalen runtime: EXPERIMENTAL JogCon force feedback on slot 1 (constant yes, spring yes)\n");
  EXPECT_EQ(first, (Calls{"new constant 120 0", "new spring 120 0"})) << "opened once, idle";

  struct Row {
    const char *what;
    uint8_t command, strength;
    int invert;
    Calls calls;
  };
  // Strength is scaled to 32767 and rounded down: 8 gives 32767 * 8 / 15 = 17475. Effect 0 is the
  // constant force and effect 1 the spring, and starting one stops the other. The rows depend on
  // their order: the last finds nothing to stop because the row before it stopped everything.
  const Row kRows[] = {
      {"command 1 turns one way", 1, 15, 0, {"update 0 constant 120 32767", "run 0", "stop 1"}},
      {"command 2 the other", 2, 15, 0, {"update 0 constant 120 -32767", "run 0", "stop 1"}},
      {"inverted", 2, 15, 1, {"update 0 constant 120 32767", "run 0", "stop 1"}},
      {"command 3 and above hold", 3, 8, 0, {"stop 0", "update 1 spring 120 17475", "run 1"}},
      {"strength 0 stops at once", 1, 0, 0, {"stop all"}},
      {"nothing runs, nothing to stop", 0, 15, 0, {}},
  };
  for (const Row &r : kRows) {
    g_jogcon_ffb_invert = r.invert;
    EXPECT_EQ(jog(r.command, r.strength), r.calls) << r.what;
  }
  g_jogcon_ffb = 0;
  EXPECT_EQ(jog(1, 15), Calls{}) << "force feedback off";
}

TEST_F(JogconForce, TurningItOffStopsARunningSpringInTheSameCall) {
  // Leaves a spring running, with the calls that opened and started it cleared from the record.
  jog(3, 15);
  g_sdl.haptic.clear();
  testing::internal::CaptureStdout();
  psx_jogcon_ffb_set_player_enabled(0);
  // No rumble step runs in between, so the stop has to come from the setter itself.
  EXPECT_EQ(g_sdl.haptic, Calls{"stop all"});
  // Already off, so this prints nothing: the expected output has one line for off and one for on.
  psx_jogcon_ffb_set_player_enabled(0);
  psx_jogcon_ffb_set_player_enabled(1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "quorvalen: EXPERIMENTAL JogCon wheel force feedback off (player setting)\n"
            "quorvalen: EXPERIMENTAL JogCon wheel force feedback on (player setting)\n");
  EXPECT_EQ(psx_jogcon_ffb_player_enabled(), 1);

  jog(3, 15);
  g_sdl.haptic.clear();
  close_player(&g_players[0]);
  ASSERT_FALSE(g_sdl.haptic.empty());
  EXPECT_EQ(g_sdl.haptic.back(), "close") << "the device goes with the gamepad";
  EXPECT_EQ(g_players[0].haptic.device, nullptr);
  EXPECT_EQ(g_players[0].haptic_tried, 0);
}

TEST(JogconHaptic, OpeningNeedsAnEffect) {
  install_fake_sdl();
  SDL_Joystick *const joystick = reinterpret_cast<SDL_Joystick *>(&g_sdl);
  struct Case {
    const char *what;
    bool ready, opens;
    unsigned features;
    int result, constant_id, spring_id;
    Calls calls;
  };
  // In the feature masks 0x01 is SDL's constant force and 0x80 its spring, so 0x81 offers both and
  // 0x04 neither. An effect that was not created has id -1. A spring on its own gets id 0, being
  // the first one created.
  const Case kCases[] = {
      {"both effects", true, true, 0x81, 1, 0, 1, {"new constant 120 0", "new spring 120 0"}},
      {"a constant force only", true, true, 0x01, 1, 0, -1, {"new constant 120 0"}},
      {"a spring only", true, true, 0x80, 1, -1, 0, {"new spring 120 0"}},
      {"neither: closed again", true, true, 0x04, 0, -1, -1, {"close"}},
      {"no device", true, false, 0x81, 0, -1, -1, {}},
      {"no haptic subsystem", false, true, 0x81, 0, -1, -1, {}},
  };
  for (const Case &c : kCases) {
    // A fresh record also starts the effect ids at 0 again, which the expected ids need.
    g_sdl = FakeSdl{};
    g_sdl.haptic_ready = c.ready;
    g_sdl.haptic_opens = c.opens;
    g_sdl.features = c.features;
    PsxJogconHaptic state{};
    EXPECT_EQ(psx_jogcon_haptic_open(&state, joystick), c.result) << c.what;
    EXPECT_EQ(state.constant_id, c.constant_id) << c.what;
    EXPECT_EQ(state.spring_id, c.spring_id) << c.what;
    EXPECT_EQ(state.device != nullptr, c.result == 1) << c.what;
    EXPECT_EQ(g_sdl.haptic, c.calls) << c.what;
    // Closed after the calls were compared, so the "close" it may record is not part of the row.
    psx_jogcon_haptic_close(&state);
  }
  PsxJogconHaptic state{};
  EXPECT_EQ(psx_jogcon_haptic_open(&state, nullptr), 0);
  // This test has no fixture whose TearDown would restore the table.
  host_sdl_calls() = host_sdl_calls_default();
}

TEST_F(Rumble, TraceLinesNameEachChange) {
  ::setenv("PSX_RUMBLE_TRACE", "1", 1);
  // The switch's value is cached, so the cache is dropped after the variable is set, and again
  // after it is removed so that later tests do not trace.
  psx_switch_cache_reset();
  testing::internal::CaptureStdout();
  step(0, 0x80);
  // The same motor values are sent to the gamepad again but add no trace line.
  step(0, 0x80);
  close_player(&g_players[0]);
  // With the gamepad closed the guest's change is still traced, marked host=none.
  step(0, 0);
  const std::string out = testing::internal::GetCapturedStdout();
  ::unsetenv("PSX_RUMBLE_TRACE");
  psx_switch_cache_reset();
  EXPECT_EQ(out,
            "quorvalen rumble: slot=1 small=0 large=128\n"
            "quorvalen rumble: slot=1 small=0 large=0 host=none\n");
}

}  // namespace
