// tests/input/pad_road_test.cpp — the pad road from host input to the
// serial port: player 1's gamepad, the local capture and its policy, a
// mod's controller source and pad transform, the savestate guard, the
// self-check's forced word and PSX_HOLD_PADS. The pad is read back through
// the port's registers as a guest driver reads it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <SDL2/SDL.h>

#include "diag/switches.h"
#include "input/binds/psx_keybinds.h"
#include "input/gamepad/button_map.h"
#include "input/gamepad/host_devices.h"
#include "input/gamepad/input_settings.h"
#include "input/input_host_hooks.h"
#include "input/input_session.h"
#include "input/mod_input_api.h"
#include "input/mod_input_hooks.h"
#include "input/pad/mod_controller_source.h"
#include "input/pad/mod_pad_transform.h"
#include "input/pad/pad_capture.h"
#include "input/pad/pad_sample.h"
#include "tests/input/host_input_util.h"
#include "tests/input/sio_fixture.h"

namespace pad_road_test {

using namespace host_input_test;

// Bits of the pad word, in which a pressed button is a 0. Nothing held is 0xFFFF, and Cross alone
// is 0xFFFF & ~0x4000 = 0xBFFF.
constexpr uint16_t kCross = 0x4000, kSquare = 0x8000, kRight = 0x0020, kSelect = 0x0001;

// What the fake host answers.
struct FakeHost {
  // The hooks below read these fields at the moment they are called, so a test changes the host's
  // answer by assigning a field, even between two samples.
  int netplay = 0;
  uint32_t claimed = 0;
  int ui_capture = 0;
  int mash = 0;
  uint16_t mash_word = 0xFFFF;
  int rewind = 0;
};
FakeHost g_host;

// The entries are matched to the hook table by position, so their order must follow the struct.
// The lambdas capture nothing, which lets them convert to plain function pointers. The forced-word
// hook writes its word just when it also answers non-zero.
const PsxInputHostHooks kFakeHooks = {
    [] { return g_host.netplay; },
    [] { return 0; },
    [] { return g_host.rewind; },
    [] { return 0; },
    [] { return g_host.claimed; },
    [] { return g_host.ui_capture; },
    [](uint16_t *w) {
      if (g_host.mash) *w = g_host.mash_word;
      return g_host.mash;
    },
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// The port's answer to a poll.
struct Polled {
  uint8_t id;
  uint16_t buttons;
  uint8_t rx, ry, lx, ly;
};

// Sends address 0x01 and the read command 0x42. In the reply byte 1 is the id, bytes 3 and 4 are
// the buttons with the low byte first, and the right stick comes before the left. For example 0xFF
// then 0xBF make 0xBFFF, Cross held.
Polled poll() {
  const std::vector<uint8_t> rx = sio_test::rx_of(sio_test::exchange({0x01, 0x42, 0, 0, 0, 0, 0, 0, 0}));
  return {rx[1], uint16_t(rx[3] | rx[4] << 8), rx[5], rx[6], rx[7], rx[8]};
}

// The state stays set until it is written again, so a key pressed early in a test is still held in
// later samples. SetUp clears the whole array.
void key(SDL_Scancode sc, bool down) {
  // SDL's own key-state array: what the pad road reads each vblank.
  const_cast<uint8_t *>(SDL_GetKeyboardState(nullptr))[sc] = down ? 1 : 0;
}

// The records the test's transform saw and what it answers.
struct TransformProbe {
  int calls = 0;
  PSXModPadFrame frame{};
  int answer = 0;
  PSXModPadOutput out{};
};
TransformProbe g_xf;
// Keeps a copy of the latest frame. With answer 0 the output is left untouched, which is how a
// transform says that it changes nothing.
int probe_transform(const PSXModPadFrame *frame, PSXModPadOutput *out) {
  ++g_xf.calls;
  g_xf.frame = *frame;
  if (g_xf.answer) *out = g_xf.out;
  return g_xf.answer;
}

PSXModControllerState g_source_state{};
int g_source_answer = 0;
// With answer 0 the state is not written, which stands for a source that has nothing to deliver in
// this frame.
int test_source(PSXModControllerState *st) {
  if (g_source_answer) *st = g_source_state;
  return g_source_answer;
}

int g_policy_answer = 1;
int g_policy_calls = 0;
// Ignores the query and counts the call, so a test can choose invalid answers and also check how
// often the policy is asked.
int test_policy(const PSXModControllerPolicyQuery *) {
  ++g_policy_calls;
  return g_policy_answer;
}

// The player, key state, binds, hooks and mod state are process-wide, so SetUp puts them back to
// known values for each test. The default player uses the keyboard in analog mode.
class PadRoad : public SioTest {
 protected:
  void SetUp() override {
    SioTest::SetUp();
    ensure_sdl_gamepads();
    g_host = FakeHost{};
    psx_input_host_register(&kFakeHooks);
    // The player is closed before its record is overwritten, as the assignment below would lose
    // the handle of a gamepad still open.
    close_player(&g_players[0]);
    g_players[0] = PlayerInput{kPsxInputSourceKeyboard, "", 1, 0, -1, nullptr, -1, -1, 0, 0, 0, 0, 0,
                               {nullptr, -1, -1}, 0, 0, 0};
    std::memset(const_cast<uint8_t *>(SDL_GetKeyboardState(nullptr)), 0, SDL_NUM_SCANCODES);
    for (int p = 1; p <= 5; ++p) psx_keybinds_reset_player(p);
    input_maps_reset_defaults();
    controller_deadzone = 3277;
    g_savestate_input_guard_min_until = g_savestate_input_guard_max_until = 0;
    g_mod_controller_mode_override = -1;
    g_direct_shortcut_allowed = 0;
    psx_mod_controller_policy_reset();
    // Settle any release a reset owes, so each test starts quiet.
    mod_controller_source_reset();
    mod_pad_transform_reset();
    mod_controller_source_begin_frame();
    PSXModControllerState st{};
    int released = 0;
    // The answers of this call and of the transform run below are thrown away. Making the calls is
    // what uses up the one neutral output that follows a removal; left pending, it would replace a
    // test's first real sample.
    mod_controller_source_sample(0, &st, &released);
    PSXModPadFrame frame{};
    PSXModPadOutput out{};
    mod_pad_transform_run(0, &frame, nullptr, &out);
    mod_controller_source_begin_frame();
    g_xf = TransformProbe{};
    g_source_answer = 0;
    g_policy_answer = 1;
    g_policy_calls = 0;
  }
  // Drops the fake hooks after each test, so a later test outside this fixture doesn't get their
  // answers.
  void TearDown() override {
    close_player(&g_players[0]);
    psx_input_host_register(nullptr);
  }
  // One host frame's sample.
  void sample() {
    // The source's state is cached for a frame, so a new frame has to begin before the pad is
    // sampled; otherwise a changed g_source_state might not be asked for.
    mod_controller_source_begin_frame();
    sample_pad_into_sio();
  }
  // Mode 1 is analog and mode 2 is digital. The refresh opens the gamepad, so the VirtualPad must
  // exist before this is called.
  void use_gamepad(int mode) {
    g_players[0].source = kPsxInputSourceGamepad;
    g_players[0].pad_mode = mode;
    refresh_player_devices();
    ASSERT_NE(g_players[0].gamepad, nullptr);
  }
  // Bit n of allowed permits type n, with 0 digital, 1 analog, 2 JogCon and 3 neGcon. So 0xF
  // permits all four, and 0x9 permits digital and neGcon.
  void install_transform(uint32_t allowed, uint32_t initial) {
    const PSXModPadTransform t = {24, allowed, initial, 0, probe_transform};
    ASSERT_EQ(psx_mod_set_pad_transform(0, &t), 1);
  }
};

TEST_F(PadRoad, KeysReachTheGuestsPadWord) {
  g_players[0].pad_mode = 2;
  refresh_player_devices();
  key(SDL_SCANCODE_X, true);
  sample();
  Polled p = poll();
  EXPECT_EQ(p.id, 0x41) << "digital";
  EXPECT_EQ(p.buttons, 0xFFFF & ~kCross);

  // X is still held from the first half, so Cross stays in the expected word when the mode changes
  // to analog and Left is added.
  g_players[0].pad_mode = 1;
  refresh_player_devices();
  key(SDL_SCANCODE_LEFT, true);
  sample();
  p = poll();
  EXPECT_EQ(p.id, 0x73) << "analog";
  EXPECT_EQ(p.lx, 0x00) << "Left drives the left stick too";
  EXPECT_EQ(p.ly, 0x80);
  EXPECT_EQ(p.buttons, 0xFFFF & ~kCross & ~0x0080);
}

TEST_F(PadRoad, NoDeviceLeavesThePortAsItWas) {
  g_players[0].source = kPsxInputSourceNone;
  // An arbitrary word that no sample here would produce: if the sample wrote anything, even a
  // neutral pad, the value would be gone.
  sio_set_pad_state_slot(0, 0x1234);
  sample();
  EXPECT_EQ(sio_get_pad_buttons_slot(0), 0x1234);
}

TEST_F(PadRoad, KeyboardBindsAddToAGamepadPlayer) {
  VirtualPad pad;
  use_gamepad(2);
  pad.button(SDL_CONTROLLER_BUTTON_A, true);
  // A comes from the gamepad and Z from the keyboard. Both bits must be cleared in one word,
  // 0xFFFF & ~0x4000 & ~0x8000 = 0x3FFF.
  key(SDL_SCANCODE_Z, true);
  sample();
  EXPECT_EQ(poll().buttons, 0xFFFF & ~kCross & ~kSquare);
}

TEST_F(PadRoad, ADigitalPadCentresItsSticksWhileTheTransformSeesThemRaw) {
  VirtualPad pad;
  use_gamepad(2);
  pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
  PsxNetPad local{};
  // The last argument picks the view. With false it is the pad as the game gets it: digital,
  // sticks at 0x80, and the full push to the right turned into the d-pad bit, 0xFFFF & ~0x0020 =
  // 0xFFDF.
  ASSERT_EQ(capture_pad_slot_view(0, &local, false, false), 1);
  EXPECT_EQ(local.type, 0);
  EXPECT_EQ(local.axes[0], 0x80);
  EXPECT_EQ(local.buttons, 0xFFFF & ~kRight) << "the stick presses the d-pad";
  ASSERT_EQ(capture_pad_slot_view(0, &local, false, true), 1);
  EXPECT_EQ(local.axes[0], 0xFF) << "the host's view has the raw stick";
  EXPECT_EQ(local.buttons, 0xFFFF) << "and no stick-driven d-pad";

  install_transform(0xF, 0);
  sample();
  ASSERT_EQ(g_xf.calls, 1);
  EXPECT_EQ(g_xf.frame.axes[0], 0xFFu);
  EXPECT_EQ(g_xf.frame.buttons, 0xFFFFu);
  EXPECT_EQ(g_xf.frame.host_flags & 1u, 1u) << "player 1 has an open gamepad";
  const Polled p = poll();
  // The transform was shown an untouched word, but because it declined, the port still gets the
  // digital pad with its stick-driven d-pad.
  EXPECT_EQ(p.buttons, 0xFFFF & ~kRight) << "a transform answering 0 changes nothing";
}

TEST_F(PadRoad, AWheelIsAJogConWhateverThePolicySays) {
  VirtualPad pad("Logitech G29 Driving Force Racing Wheel");
  use_gamepad(2);
  EXPECT_EQ(g_players[0].is_wheel, 1);
  EXPECT_EQ(poll().id, 0xE3) << "a JogCon";
  // Modes and types are numbered differently. The 2 the policy works with is digital mode, while
  // the type 2 expected below is a JogCon, so the policy's answer did not decide the type.
  ASSERT_EQ(psx_mod_set_controller_presentation_policy(0, test_policy, 2, 0), 1);
  g_policy_answer = 2;
  PsxNetPad local{};
  ASSERT_EQ(capture_pad_slot_view(0, &local, false, false), 1);
  EXPECT_EQ(local.type, 2);
}

// A refresh sets the capability of the player's mode before the type: a
// policy that takes the capability away ends configuration mode, even when
// its analog start gives the capability back.
TEST_F(PadRoad, ARefreshEndsConfigurationModeThatThePolicysModeDoesNotAllow) {
  refresh_player_devices();  // an analog keyboard player
  // Command 0x43 with a 1 in its fourth byte puts the pad into configuration mode, where its id
  // reads 0xF3 in place of 0x73.
  sio_test::exchange({0x01, 0x43, 0x00, 0x01, 0x00});
  ASSERT_EQ(poll().id, 0xF3) << "in configuration mode";
  ASSERT_EQ(psx_mod_set_controller_presentation_policy(0, test_policy, 1, 0), 1);
  refresh_player_devices();
  EXPECT_EQ(poll().id, 0x73) << "analog, out of configuration mode";
  EXPECT_EQ(sio_test::rx_of(sio_test::exchange({0x01, 0x43, 0x00, 0x00, 0x00}))[1], 0x73)
      << "and still able to enter it";
}

TEST_F(PadRoad, AClaimedButtonNeverReachesThePad) {
  VirtualPad pad;
  use_gamepad(1);
  pad.button(SDL_CONTROLLER_BUTTON_A, true);
  // Claims are a bit mask indexed by SDL button number. The button stays held through both
  // samples, so the claim alone makes the difference.
  g_host.claimed = 1u << SDL_CONTROLLER_BUTTON_A;
  sample();
  EXPECT_EQ(poll().buttons, 0xFFFF);
  g_host.claimed = 0;
  sample();
  EXPECT_EQ(poll().buttons, 0xFFFF & ~kCross);
}

TEST_F(PadRoad, WhileMenusTakeTheInputThePadIsNeutralWithItsType) {
  key(SDL_SCANCODE_X, true);
  g_host.ui_capture = 1;
  PsxNetPad local{};
  ASSERT_EQ(capture_pad_slot_view(0, &local, false, false), 1);
  EXPECT_EQ(local.buttons, 0xFFFF);
  EXPECT_EQ(local.type, 1);
  // The pad stays present with its analog type, so opening a menu looks to the game like released
  // buttons and not like an unplugged controller.
  EXPECT_EQ(local.present, 1);
}

// The query the policy receives: each activity flag follows the chain own
// gamepad, else any gamepad (developer input), else the keyboard (d-pad
// only); an idle or unplugged own gamepad passes the question on.
PSXModControllerPolicyQuery g_query{};
// Answers mode 1, which differs from the mode 2 passed in below, so a result of 1 shows that the
// policy was followed.
int recording_policy(const PSXModControllerPolicyQuery *q) {
  g_query = *q;
  return 1;
}

TEST_F(PadRoad, ThePolicyQueryFollowsOwnGamepadThenAnyGamepadThenTheKeyboard) {
  VirtualPad own;
  // The order matters: use_gamepad runs while this is the sole test gamepad, and the second one is
  // plugged in after it, so own_pad is certain to be the player's.
  use_gamepad(1);
  SDL_GameController *const own_pad = g_players[0].gamepad;
  VirtualPad other("Other Pad");
  ASSERT_EQ(psx_mod_set_controller_presentation_policy(0, recording_policy, 1, 0), 1);
  struct Case {
    const char *what;
    int kind;
    bool plugged;       // the player's own gamepad is open
    bool any_gamepad;   // developer input
    int own_stick, own_dpad, other_stick, other_dpad, arrow_key;
    uint32_t analog, dpad;
  };
  // The last two columns are the expected analog and d-pad flags. A gamepad player whose own pad
  // is idle still reports an arrow key as d-pad activity, 0 and 1. Another pad's stick gives 1 and
  // 0 with developer input, but 0 and 0 without it.
  const Case kCases[] = {
      {"a gamepad player's own stick", kPsxInputSourceGamepad, true, false, 1, 0, 0, 0, 0, 1, 0},
      {"a gamepad player's own d-pad", kPsxInputSourceGamepad, true, false, 0, 1, 0, 0, 0, 0, 1},
      {"a gamepad player's arrow key", kPsxInputSourceGamepad, true, false, 0, 0, 0, 0, 1, 0, 1},
      {"an unplugged gamepad player's arrow key", kPsxInputSourceGamepad, false, false, 0, 0, 0, 0, 1, 0, 1},
      {"an idle own gamepad, another's stick with developer input", kPsxInputSourceGamepad, true, true, 0, 0, 1, 0, 0,
       1, 0},
      {"an idle own gamepad, another's d-pad with developer input", kPsxInputSourceGamepad, true, true, 0, 0, 0, 1, 0,
       0, 1},
      {"without developer input another gamepad is not asked", kPsxInputSourceGamepad, true, false, 0, 0, 1, 1, 0, 0,
       0},
      {"a keyboard player's arrow key with developer input", kPsxInputSourceKeyboard, false, true, 0, 0, 0, 0, 1, 0,
       1},
      {"a keyboard player's arrow key", kPsxInputSourceKeyboard, false, false, 0, 0, 0, 0, 1, 0, 1},
      {"nothing moves", kPsxInputSourceKeyboard, false, true, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case &c : kCases) {
    // Each input is set for every case, pressed or released, so nothing held in one case leaks
    // into the next. The other pad's stick goes left, which checks that activity doesn't depend on
    // the direction.
    own.axis(SDL_CONTROLLER_AXIS_LEFTX, c.own_stick ? 30000 : 0);
    own.button(SDL_CONTROLLER_BUTTON_DPAD_UP, c.own_dpad != 0);
    other.axis(SDL_CONTROLLER_AXIS_LEFTX, c.other_stick ? -30000 : 0);
    other.button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, c.other_dpad != 0);
    key(SDL_SCANCODE_LEFT, c.arrow_key != 0);
    // A copy is changed, not g_players[0], so that the unplugged cases can drop the pointer while
    // the real player keeps its gamepad open.
    PlayerInput player = g_players[0];
    player.source = c.kind;
    player.gamepad = c.kind == kPsxInputSourceGamepad && c.plugged ? own_pad : nullptr;
    const PadSources sources{true, true, c.any_gamepad};
    // Four different values, so that a query with its sticks in the wrong order would show.
    const uint8_t sticks[4] = {0x11, 0x22, 0x33, 0x44};
    g_query = PSXModControllerPolicyQuery{};
    EXPECT_EQ(controller_policy_resolve_mode(0, 1, 2, sources, player, 0xBFFF, sticks), 1) << c.what;
    EXPECT_EQ(g_query.analog_stick_active, c.analog) << c.what;
    EXPECT_EQ(g_query.dpad_active, c.dpad) << c.what;
    EXPECT_EQ(g_query.struct_size, 48u) << c.what;
    EXPECT_EQ(g_query.mode, 2u) << c.what;
    EXPECT_EQ(g_query.buttons, 0xBFFFu) << c.what;
    EXPECT_EQ(g_query.sticks[3], 0x44u) << c.what;
  }
  key(SDL_SCANCODE_LEFT, false);
}

TEST_F(PadRoad, AnInvalidPolicyAnswerIsReportedEveryTimeAndTheOwnModeApplies) {
  ASSERT_EQ(psx_mod_set_controller_presentation_policy(0, test_policy, 1, 1), 1);
  g_players[0].pad_mode = 2;
  // Modes 1 and 2 are valid, so these are the values just outside them. The message is expected on
  // both passes, since an earlier report must not silence a later one.
  for (int answer : {0, 3}) {
    g_policy_answer = answer;
    testing::internal::CaptureStderr();
    PsxNetPad local{};
    capture_pad_slot_view(0, &local, false, false);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "quorvalen: mod controller policy returned invalid mode " + std::to_string(answer) +
                       " (player 1)\n");
    EXPECT_EQ(local.type, 0) << "the player's digital mode";
  }
  testing::internal::CaptureStderr();
  // Registration is checked as well as the answers: the first call names player 1, the second an
  // initial mode of 3, and both must return 0.
  EXPECT_EQ(psx_mod_set_controller_presentation_policy(1, test_policy, 1, 0), 0);
  EXPECT_EQ(psx_mod_set_controller_presentation_policy(0, test_policy, 3, 0), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("mod rejected controller-presentation policy (player 0, "
                                                         "initial mode 3)"),
            std::string::npos);
}

TEST_F(PadRoad, ASourceThatDeliversNothingAddsNoPresses) {
  // g_source_answer is still 0, so the source is installed but never delivers. The keyboard must
  // go on driving a connected analog pad.
  ASSERT_EQ(psx_mod_set_controller_source(0, test_source), 1);
  key(SDL_SCANCODE_X, true);
  sample();
  const Polled p = poll();
  EXPECT_EQ(p.buttons, 0xFFFF & ~kCross);
  EXPECT_EQ(p.id, 0x73);
  EXPECT_EQ(p.lx, 0x80);
  EXPECT_EQ(sio_get_pad_connected(0), 1);
}

TEST_F(PadRoad, ASourceStateWithoutAnalogArrivesCentredAndDigital) {
  ASSERT_EQ(psx_mod_set_controller_source(0, test_source), 1);
  // The last field, 0, says that the state has no analog part. The off-centre stick values are
  // there to prove that they are dropped.
  g_source_state = {28, 0xFFFF & ~kSelect, 0x10, 0x20, 0x30, 0x40, 0};
  g_source_answer = 1;
  sample();
  const Polled p = poll();
  EXPECT_EQ(p.id, 0x41);
  EXPECT_EQ(p.buttons, 0xFFFF & ~kSelect);
  PSXModControllerState st{};
  int released = 0;
  // Still the same frame, so this reads back what the sample cached. The centring is therefore
  // done before the state is stored, not on the way to the port.
  ASSERT_EQ(mod_controller_source_sample(0, &st, &released), 1);
  EXPECT_EQ(st.lx, 0x80u) << "the cached state is centred";
}

TEST_F(PadRoad, AnInvalidSourceStateIsNeutralAndReportedSparingly) {
  ASSERT_EQ(psx_mod_set_controller_source(0, test_source), 1);
  // The record is one byte short of the expected 28. Its button word 0 would mean everything
  // pressed, so a neutral port shows that the contents were not used.
  g_source_state = {27, 0, 0, 0, 0, 0, 1};
  g_source_answer = 1;
  int reports = 0;
  // Reports come 600 frames apart, so 602 frames cover the 1st, the 601st and one quiet frame
  // after it. Capturing stderr around each sample ties a message to its frame.
  for (int frame = 0; frame < 602; ++frame) {
    testing::internal::CaptureStderr();
    sample();
    const std::string err = testing::internal::GetCapturedStderr();
    if (!err.empty()) {
      ++reports;
      EXPECT_NE(err.find("returned an invalid state (struct_size 27, expected 28;"), std::string::npos) << err;
    }
  }
  EXPECT_EQ(reports, 2) << "the 1st and the 601st";
  EXPECT_EQ(poll().buttons, 0xFFFF);
}

TEST_F(PadRoad, RemovingASourceReleasesEverythingOnceWithoutTransform) {
  ASSERT_EQ(psx_mod_set_controller_source(0, test_source), 1);
  g_source_state = {28, 0xFFFF & ~kCross, 0x80, 0x80, 0x80, 0x80, 1};
  g_source_answer = 1;
  sample();
  EXPECT_EQ(poll().buttons, 0xFFFF & ~kCross);
  // The transform goes in before the source is removed. It is ready to run in the release frame,
  // so a call count of 0 there means it was skipped.
  install_transform(0xF, 1);
  ASSERT_EQ(psx_mod_set_controller_source(0, nullptr), 1);
  // Square is held during the release frame. The neutral word then shows that the local capture
  // was left out too, and the next frame lets it through as 0xFFFF & ~0x8000 = 0x7FFF.
  key(SDL_SCANCODE_Z, true);
  sample();
  const Polled p = poll();
  EXPECT_EQ(p.buttons, 0xFFFF) << "one neutral pad";
  EXPECT_EQ(p.id, 0x73) << "in the player's mode";
  EXPECT_EQ(g_xf.calls, 0) << "no transform in that frame";
  sample();
  EXPECT_EQ(poll().buttons, 0xFFFF & ~kSquare) << "then the local capture again";
  EXPECT_EQ(g_xf.calls, 1);
}

TEST_F(PadRoad, ATransformOutputOfAForbiddenTypeIsNeutral) {
  // The mask 0x1 permits digital alone, while the output below has type 1 and every button
  // pressed. The whole output must be refused, not just its type.
  install_transform(0x1, 0);
  g_players[0].pad_mode = 2;
  g_xf.answer = 1;
  g_xf.out = {40, 0x0000, 1, 0x80, 0x80, 0x80, 0x80, 0, 0, 0};
  testing::internal::CaptureStderr();
  key(SDL_SCANCODE_X, true);
  sample();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("returned an invalid frame (struct_size 40, type 1, "
                                                         "buttons 0x0)"),
            std::string::npos);
  const Polled p = poll();
  // The held X is lost as well: a rejected output gives a neutral pad, without a return to the
  // local capture.
  EXPECT_EQ(p.buttons, 0xFFFF);
  EXPECT_EQ(p.id, 0x41) << "the frame's type";
}

TEST_F(PadRoad, ANegconOutputReachesThePortInItsRoles) {
  // The mask 0x9 has bits 0 and 3 set, so neGcon is permitted and may also be the initial type.
  install_transform(0x9, 3);
  g_xf.answer = 1;
  // The last three values are the analog I, II and L buttons. They differ from one another and
  // from the sticks, so a swap on the way to the port would show.
  g_xf.out = {40, 0xFFFF & ~kCross, 3, 0x90, 0x11, 0x22, 0x33, 0xA1, 0xA2, 0xA3};
  sample();
  const Polled p = poll();
  EXPECT_EQ(p.id, 0x23);
  EXPECT_EQ(p.buttons, 0xFFFF & ~kCross);
  uint8_t i = 0, ii = 0, l = 0;
  sio_get_pad_negcon(0, &i, &ii, &l);
  EXPECT_EQ(i, 0xA1);
  EXPECT_EQ(ii, 0xA2);
  EXPECT_EQ(l, 0xA3);
}

TEST_F(PadRoad, RemovingATransformGivesOneNeutralOutput) {
  install_transform(0xF, 0);
  ASSERT_EQ(psx_mod_set_pad_transform(0, nullptr), 1);
  // Type 2 with stray buttons and sticks: the neutral output has to keep the type but none of the
  // rest. A return of 1 means that out replaces the pad, and 0 that the pad goes on as it is.
  PSXModPadFrame frame{44, 0, 0x1234, {1, 2, 3, 4}, 2, 0, 0, 0};
  PSXModPadOutput out{};
  ASSERT_EQ(mod_pad_transform_run(0, &frame, nullptr, &out), 1);
  EXPECT_EQ(out.buttons, 0xFFFFu);
  EXPECT_EQ(out.type, 2u);
  EXPECT_EQ(out.lx, 0x80u);
  EXPECT_EQ(mod_pad_transform_run(0, &frame, nullptr, &out), 0) << "then the pad passes unchanged";
}

TEST(ModInputHooks, RegistrationsAreCheckedBeforeTheyApply) {
  struct Case {
    const char *what;
    PSXModPadTransform t;
    int ok;
    const char *message;
  };
  // A null message leaves the text unchecked, while "" demands silence. The good record comes
  // last, because its initial type is what is read back after the loop. Mask 0x10 sets bit 4, and
  // mask 0x1 leaves out initial type 1.
  const Case kCases[] = {
      {"a record of 28 bytes", {28, 0x3, 1, 0, probe_transform}, 0,
       "quorvalen: mod pad transform (player 0) rejected: struct_size 28 (expected 24), callback set, "
       "allowed_types 0x3, initial_type 1\n"},
      {"no callback", {24, 0x3, 1, 0, nullptr}, 0,
       "quorvalen: mod pad transform (player 0) rejected: struct_size 24 (expected 24), callback NULL, "
       "allowed_types 0x3, initial_type 1\n"},
      {"no allowed type", {24, 0x0, 0, 0, probe_transform}, 0, nullptr},
      {"a type above 3", {24, 0x10, 0, 0, probe_transform}, 0, nullptr},
      {"an initial type not allowed", {24, 0x1, 1, 0, probe_transform}, 0, nullptr},
      {"a good record", {24, 0x3, 1, 0, probe_transform}, 1, ""},
  };
  for (const Case &c : kCases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(psx_mod_set_pad_transform(0, &c.t), c.ok) << c.what;
    const std::string err = testing::internal::GetCapturedStderr();
    if (c.message) {
      EXPECT_EQ(err, c.message) << c.what;
    }
  }
  EXPECT_EQ(mod_pad_transform_initial_type(0), 1);
  EXPECT_EQ(psx_mod_set_pad_transform(1, nullptr), 0) << "only player 0";
  mod_pad_transform_reset();
  // Without a transform the initial type is -1, since 0 already stands for digital.
  EXPECT_EQ(mod_pad_transform_initial_type(0), -1);

  EXPECT_EQ(psx_mod_allow_direct_shortcut(4), 0);
  // Shortcuts are kept as bits, so allowing number 3 gives 1 << 3 = 8. Number 4 is refused and
  // leaves no bit behind.
  EXPECT_EQ(psx_mod_allow_direct_shortcut(3), 1);
  EXPECT_EQ(g_direct_shortcut_allowed, 8u);
  // This test doesn't use the fixture, so it puts back the globals it changes by itself.
  g_direct_shortcut_allowed = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(psx_mod_set_controller_mode_override(0, 3), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "quorvalen: mod rejected controller-mode override (player 0, mode 3)\n");
  EXPECT_EQ(psx_mod_set_controller_mode_override(0, 2), 1);
  EXPECT_EQ(g_mod_controller_mode_override, 2);
  g_mod_controller_mode_override = -1;
  EXPECT_EQ(psx_mod_set_controller_source_connected(0, 1), 0) << "no source installed";
}

TEST_F(PadRoad, TheGuardHoldsThePadReleasedButKeepsTheTransformsType) {
  g_players[0].pad_mode = 2;
  key(SDL_SCANCODE_X, true);
  const uint32_t now = SDL_GetTicks();
  // Both limits lie ahead of the current tick count, so the guard is in force and may not end
  // early, whatever is held.
  g_savestate_input_guard_min_until = now + 90;
  g_savestate_input_guard_max_until = now + 700;
  install_transform(0xF, 0);
  g_xf.answer = 1;
  // The output asks for all buttons pressed and sticks at 0. The guard must discard those and keep
  // type 1, although the player's own mode is digital.
  g_xf.out = {40, 0x0000, 1, 0x00, 0x00, 0x00, 0x00, 0, 0, 0};
  sample();
  ASSERT_EQ(g_xf.calls, 1) << "the transform still runs";
  EXPECT_EQ(g_xf.frame.left_trigger, 0u);
  const Polled p = poll();
  EXPECT_EQ(p.buttons, 0xFFFF);
  EXPECT_EQ(p.id, 0x73) << "the transform's type";
  EXPECT_EQ(p.lx, 0x80);
}

TEST_F(PadRoad, TheGuardEndsOnceNothingIsHeld) {
  const uint32_t now = SDL_GetTicks();
  // With the least time over, the guard lasts until either nothing is held or the later limit
  // passes. That limit is 700 ticks away, so here it depends on the keys.
  g_savestate_input_guard_min_until = now - 1;  // the least time is over
  g_savestate_input_guard_max_until = now + 700;
  key(SDL_SCANCODE_SPACE, true);
  sample();
  EXPECT_NE(g_savestate_input_guard_max_until, 0u) << "Space is still held";
  key(SDL_SCANCODE_SPACE, false);
  // X goes down as Space comes up, so there is no sample without a held key and the guard has to
  // stay.
  key(SDL_SCANCODE_X, true);
  sample();
  EXPECT_NE(g_savestate_input_guard_max_until, 0u) << "a bound key is held";
  EXPECT_EQ(poll().buttons, 0xFFFF);
  key(SDL_SCANCODE_X, false);
  sample();
  // Both limits at 0 mean that no guard is set, the same state SetUp starts from.
  EXPECT_EQ(g_savestate_input_guard_max_until, 0u);
  EXPECT_EQ(g_savestate_input_guard_min_until, 0u);
}

TEST_F(PadRoad, TheSelfChecksWordWinsAndAWheelStaysAJogCon) {
  key(SDL_SCANCODE_X, true);
  g_host.mash = 1;
  // The forced word has d-pad right pressed and Cross released while X is held, so it must replace
  // the sampled buttons and not be merged with them.
  g_host.mash_word = 0xFFFF & ~0x0020;
  sample();
  Polled p = poll();
  EXPECT_EQ(p.buttons, 0xFFFF & ~0x0020);
  EXPECT_EQ(p.lx, 0xFF) << "analog: the d-pad drives the left stick";

  VirtualPad pad("Thrustmaster T300RS");
  use_gamepad(1);
  // Set after use_gamepad, so its refresh doesn't add to the count. The single sample below then
  // accounts for the one policy call.
  ASSERT_EQ(psx_mod_set_controller_presentation_policy(0, test_policy, 1, 1), 1);
  g_policy_answer = 1;
  sample();
  EXPECT_EQ(poll().id, 0xE3) << "a wheel is a JogCon even when the policy answers analog";
  EXPECT_EQ(g_policy_calls, 1);
}

TEST(PadExtResolve, ANegconNeverReachesTheMouseFold) {
  struct Calls {
    int fold = 0, reset = 0, transform = 0;
  } calls;
  PadExtHost host{};
  host.user = &calls;
  // The local pad is analog, a type that is folded when nothing changes it. Only the transform's
  // type 3 can be what keeps it from the fold.
  host.capture_local = [](void *, int, PsxNetPad *out, int) {
    *out = {0xFFFF, {0x80, 0x80, 0x80, 0x80}, 1, 1};
    return 1;
  };
  host.source_release = [](void *, int, PsxNetPad *) {};
  host.source_resolve = [](void *, int, const PSXModControllerState *, int, PsxNetPad *) {};
  host.mouse_reset = [](void *u) { ++static_cast<Calls *>(u)->reset; };
  host.mouse_fold = [](void *u, int, int, uint16_t, uint8_t *, uint8_t *) { ++static_cast<Calls *>(u)->fold; };
  host.pad_transform = [](void *u, int, const PSXModPadFrame *, const PSXModPadOutput *, PSXModPadOutput *out) {
    ++static_cast<Calls *>(u)->transform;
    *out = {40, 0xFFFF, 3, 0x80, 0, 0, 0, 0, 0, 0};
    return 1;
  };
  PsxNetPad pad{};
  ASSERT_EQ(pad_ext_resolve(&host, 0, &pad), 1);
  EXPECT_EQ(pad.type, 3);
  EXPECT_EQ(calls.fold, 0);
  // A pad that isn't folded resets the mouse state instead, so movement gathered before can't
  // carry over.
  EXPECT_EQ(calls.reset, 1);

  // Without the transform the pad keeps its type 1 and is folded; the reset count stays at 1 until
  // the call below that finds no pad.
  host.pad_transform = nullptr;
  ASSERT_EQ(pad_ext_resolve(&host, 0, &pad), 1);
  EXPECT_EQ(calls.fold, 1) << "an analog pad is folded";
  host.capture_local = [](void *, int, PsxNetPad *, int) { return 0; };
  EXPECT_EQ(pad_ext_resolve(&host, 0, &pad), 0) << "nothing to apply";
  EXPECT_EQ(calls.reset, 2);
}

TEST_F(PadRoad, HoldPadsOverridesTheSampledButtons) {
  // The environment, the switch cache and the forced pad word change in a child process, so the
  // other tests don't see them.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::setenv("PSX_HOLD_PADS", "7FFF", 1);
    // Switches are cached, so the cache is emptied after the variable is set; a value read earlier
    // would hide it.
    psx_switch_cache_reset();
    key(SDL_SCANCODE_X, true);
    sample_pad_into_sio();
    // Runs after the sample, since it overwrites the sampled word. X is held: keeping the sample
    // would give 0xBFFF and merging 0x3FFF, but the expected word is 0x7FFF.
    env_pad_hold_apply();
    ::_exit(sio_get_pad_buttons_slot(0) == 0x7FFF ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "Square held down on port 1";
}

class Devices : public PadRoad {};

TEST_F(Devices, TheRememberedInstanceWinsBetweenTwinGamepads) {
  VirtualPad first, second;
  ASSERT_EQ(first.guid(), second.guid());
  // The two gamepads share a GUID, so the instance id is all that tells them apart. The second is
  // remembered, so taking the first match would fail.
  g_players[0].last_instance_id = second.instance_id();
  use_gamepad(1);
  EXPECT_EQ(g_players[0].joystick_id, second.instance_id());
  close_player(&g_players[0]);
  EXPECT_EQ(g_players[0].last_instance_id, second.instance_id()) << "kept across close";
}

TEST_F(Devices, AnAbsentGuidFallsBackToTheFirstGamepad) {
  VirtualPad pad("Other Pad");
  std::snprintf(g_players[0].device, sizeof g_players[0].device, "%s", "0300000000000000000000000000dead");
  use_gamepad(1);
  EXPECT_EQ(g_players[0].joystick_id, pad.instance_id());
  // The player's record takes over the GUID of the gamepad really opened, so the absent one is not
  // kept.
  EXPECT_EQ(std::string(g_players[0].device), pad.guid());
}

TEST_F(Devices, DuringNetplayTheSerialPortIsLeftAlone) {
  VirtualPad pad;
  // Starts from a disconnected port: the refresh would normally connect it, as it does once
  // netplay is 0 again, so the 0 shows that it was left alone.
  sio_set_pad_connected(0, 0);
  g_host.netplay = 1;
  use_gamepad(1);
  EXPECT_EQ(sio_get_pad_connected(0), 0);
  g_host.netplay = 0;
  refresh_player_devices();
  EXPECT_EQ(sio_get_pad_connected(0), 1);
  EXPECT_EQ(g_players[0].joystick_id, pad.instance_id()) << "the gamepad stayed open";
}

TEST_F(Devices, AnUnpluggedGamepadIsClosed) {
  {
    // The virtual gamepad lives in this inner block, so it is gone when the refresh below runs
    // while the player still holds its handle.
    VirtualPad pad;
    use_gamepad(1);
  }
  refresh_player_devices();
  EXPECT_EQ(g_players[0].gamepad, nullptr);
  EXPECT_EQ(sio_get_pad_connected(0), 1) << "the player keeps its kind";
}

TEST_F(Devices, ShortcutChords) {
  VirtualPad pad;
  use_gamepad(1);
  struct Case {
    const char *what;
    std::vector<int> held;
    int shortcut, code;
    // A bit mask by shortcut number: 1u << 2 lets shortcut 2 work without Back.
    uint32_t direct;
    bool down;
  };
  const int kBack = SDL_CONTROLLER_BUTTON_BACK, kA = SDL_CONTROLLER_BUTTON_A, kRs = SDL_CONTROLLER_BUTTON_RIGHTSTICK;
  // Codes from 1000 carry a mask of SDL button bits: Back is bit 4 and right stick bit 8, so 1000
  // + 16 + 256 = 1272. 1001 is bit 0, A, and a mask without Back needs Back held too unless the
  // shortcut is direct. Codes 100 and 101 are the left stick's two directions.
  const Case kCases[] = {
      {"1272: back and right stick", {kBack, kRs}, 2, 1272, 0, true},
      {"1272 needs both", {kRs}, 2, 1272, 0, false},
      {"1001 alone needs back", {kA}, 2, 1001, 0, false},
      {"1001 with back", {kA, kBack}, 2, 1001, 0, true},
      {"1001 direct", {kA}, 2, 1001, 1u << 2, true},
      {"direct rewind needs rewind on", {kA}, 0, 1001, 1u << 0, false},
      {"1..99: back and a button", {kBack, kA}, 1, 1, 0, true},
      {"1..99 without back", {kA}, 1, 1, 0, false},
      {"101: back and left stick right", {kBack}, 1, 101, 0, true},
      {"100: left stick left", {kBack}, 1, 100, 0, false},
      {"a mask bit above 25", {kA, kBack}, 1, 1000 + (1 << 26), 0, false},
      {"code 0", {kA}, 1, 0, 0, false},
  };
  // The stick stays to the right for all the cases. That makes 101 true and 100 false with the
  // same buttons held, and it must not disturb the button codes.
  pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 20000);
  for (const Case &c : kCases) {
    // Releases all the buttons up to d-pad right before pressing this case's own, so chords don't
    // add up from case to case.
    for (int b = 0; b <= SDL_CONTROLLER_BUTTON_DPAD_RIGHT; ++b) pad.button(b, false);
    for (int b : c.held) pad.button(b, true);
    g_direct_shortcut_allowed = c.direct;
    EXPECT_EQ(hotkey_shortcut_down(c.shortcut, c.code), c.down) << c.what;
  }
}

TEST(WheelNames, TokensMatchInAnyCase) {
  struct Case {
    const char *name;
    bool wheel;
  };
  // A wheel is known by a word somewhere in its name. An empty or null name is an ordinary
  // gamepad.
  const Case kCases[] = {{"Logitech G29", true},      {"lOGITECH g29", true},   {"FANATEC CSL", true},
                         {"Xbox Wireless Controller", false}, {"", false},       {nullptr, false},
                         {"Steering Wheel", true},    {"MOZA R5", true}};
  for (const Case &c : kCases) EXPECT_EQ(psx_controller_name_is_wheel(c.name), c.wheel) << (c.name ? c.name : "null");
}

}  // namespace

namespace pad_road_test {

// Runs body in a child with PSX_DEV_INPUT set; true when it exited with 0.
bool with_developer_input(const char *value, const std::function<int()> &body) {
  // The child starts with a copy of the parent's memory, so devices, keys and hooks set up before
  // the call hold inside body. What body changes is lost with the child, and a failed fork counts
  // as a failure.
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    ::setenv("PSX_DEV_INPUT", value, 1);
    psx_switch_cache_reset();
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(PadRoad, DeveloperInputTakesEveryGamepadUnfiltered) {
  VirtualPad pad;
  // A player without a device normally gives no pad, so any pad captured in the child is due to
  // the switch.
  g_players[0].source = kPsxInputSourceNone;
  pad.button(SDL_CONTROLLER_BUTTON_A, true);
  pad.axis(SDL_CONTROLLER_AXIS_RIGHTX, -32768);
  g_host.claimed = 1u << SDL_CONTROLLER_BUTTON_A;
  // The spaces and the capital check that the value is trimmed and read in any case. The numbers
  // returned tell the checks apart, but the parent sees just zero or not.
  EXPECT_TRUE(with_developer_input(" Yes ", [] {
    PsxNetPad local{};
    if (capture_pad_slot_view(0, &local, false, false) != 1) return 1;  // no device, still a pad
    if (local.buttons != (0xFFFF & ~kCross)) return 2;                  // the claim does not filter it
    if (local.axes[2] != 0x00 || local.type != 1) return 3;
    uint8_t sticks[4];
    if (psx_mod_read_local_pad_sticks(0, sticks) != 1 || sticks[2] != 0x00) return 4;
    return 0;
  }));
  // A word that isn't understood leaves the switch off. The capture then answers 0, because the
  // player has no device.
  EXPECT_TRUE(with_developer_input("maybe", [] {
    PsxNetPad local{};
    return capture_pad_slot_view(0, &local, false, false) == 0 ? 0 : 1;
  }));
}

TEST_F(PadRoad, DebugInjectionPushesHostEvents) {
  // Empties the queue of what earlier tests and devices left, so the list at the end holds just
  // what the calls below push.
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  EXPECT_EQ(psx_debug_push_host_key("Banana", 1), 0);
  ASSERT_EQ(psx_debug_push_host_key("X", 1), 1);
  // One mouse call makes three events: motion to the point, then button down and button up.
  ASSERT_EQ(psx_debug_push_host_mouse(10.0f, 20.0f, 0), 1);
  EXPECT_EQ(psx_debug_push_host_button("nobutton", 1), 0);
  std::vector<uint32_t> types;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_KEYDOWN) {
      EXPECT_EQ(e.key.keysym.scancode, SDL_SCANCODE_X);
    }
    // Other kinds of event may turn up while polling, so they are passed over. The rejected key
    // and button names must add nothing to the list.
    if (e.type == SDL_KEYDOWN || e.type == SDL_MOUSEMOTION || e.type == SDL_MOUSEBUTTONDOWN ||
        e.type == SDL_MOUSEBUTTONUP)
      types.push_back(e.type);
  }
  EXPECT_EQ(types, (std::vector<uint32_t>{SDL_KEYDOWN, SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}));
}

}  // namespace
