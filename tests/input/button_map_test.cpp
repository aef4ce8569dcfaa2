// tests/input/button_map_test.cpp — gamepad button maps: the source-list
// grammar, the input.ini reader and its default file, evaluation on SDL
// virtual gamepads, and the radial dead-zone stick conversion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <SDL2/SDL.h>

#include "input/binds/psx_pad_binds.h"
#include "input/gamepad/button_map.h"
#include "tests/input/host_input_util.h"

namespace button_map_test {

using namespace host_input_test;

// Checks the path from binding text to pad state: source tokens become kind and index pairs,
// input.ini fills the shared map and the per-device ones, and a virtual gamepad read through those
// maps gives the button word and the four stick bytes. The maps and dead zones are globals that
// outlive a test, so the fixtures put the values they rely on in place first. In the button word a
// pressed input is a cleared bit, so an idle pad reads 0xFFFF.
constexpr int kCross = 4, kUp = 0, kLsUp = 16;
constexpr int kBtnA = SDL_CONTROLLER_BUTTON_A, kBtnX = SDL_CONTROLLER_BUTTON_X, kBtnUp = SDL_CONTROLLER_BUTTON_DPAD_UP;
// Masks to take out of the idle word: cross held alone gives 0xFFFF & ~0x4000, which is 0xBFFF.
constexpr uint16_t kCrossBit = 0x4000, kUpBit = 0x0010, kL2Bit = 0x0100;

// Kind 1 is a button, 2 an axis pushed positive and 3 an axis pushed negative, and the index is
// SDL's own number, so lefty- prints as 3:1. An input with no sources prints as an empty string.
std::string describe(const std::vector<PsxPadSource> &list) {
  std::string out;
  for (const PsxPadSource &s : list)
    out += (out.empty() ? "" : " ") + std::to_string(s.kind) + ":" + std::to_string(s.index);
  return out;
}

// Spaces and case around a token do not matter, and a token that cannot be used drops out without
// spoiling the rest of the list. A bare trigger counts as its positive direction, while a bare
// stick axis gives no source because neither direction is implied.
TEST(SourceList, TokensNameButtonsAndAxisDirections) {
  struct Case {
    const char *what;
    const char *text;
    const char *sources;  // kind:index ...
  };
  const Case kCases[] = {
      {"face buttons and aliases", "a, B ,view,menu,lb,r1", "1:0 1:1 1:4 1:6 1:9 1:10"},
      {"d-pad in both spellings", "dpup,dpaddown,dpleft,dpadright", "1:11 1:12 1:13 1:14"},
      {"a stick axis needs a sign", "leftx", ""},
      {"signed stick axes", "leftx+,lefty-,rightx-,righty+", "2:0 3:1 3:2 2:3"},
      {"a trigger without sign is pressed beyond the threshold", "lt", "2:4"},
      {"a trigger with minus reads below", "righttrigger-", "3:5"},
      {"stick words", "lsleft,lsup,rsright,rsdown", "3:0 3:1 2:2 2:3"},
      {"none, disabled and empties are skipped", "none, ,disabled,a", "1:0"},
      {"SDL's own button names", "misc1,paddle1", "1:15 1:16"},
      {"unknown names are dropped", "banana,x", "1:2"},
      {"a sign needs a name before it", "+,-", ""},
  };
  for (const Case &c : kCases) EXPECT_EQ(describe(parse_source_list(c.text)), c.sources) << c.what;
}

class InputIni : public ::testing::Test {
 protected:
  // The dead zone is a global, so a value read from another test's file would otherwise still be
  // in force here.
  void SetUp() override { controller_deadzone = 3277; }
  void load(const std::string &text) {
    write_file(dir.file("input.ini"), text);
    input_maps_load(dir.file("input.ini"));
  }
  ScratchDir dir;
};

TEST_F(InputIni, AMissingFileGetsTheDefaultText) {
  input_maps_load(dir.file("input.ini"));
  const std::string text = read_file(dir.file("input.ini"));
  EXPECT_EQ(text.size(), 872u);
  EXPECT_EQ(text, input_ini_default_text());
  EXPECT_NE(text.find("append +/\xE2\x88\x92; both"), std::string::npos) << "the minus sign is U+2212";
  EXPECT_EQ(text.substr(text.size() - 19), "rs_right = rightx+\n");
  EXPECT_EQ(listing(dir.path()), "input.ini");
  // Reading the default text back gives the built-in maps.
  const PsxPadMap built_in = controller_map;
  // The first load wrote the file, so this second one takes the path that parses it.
  input_maps_load(dir.file("input.ini"));
  for (int i = 0; i < kPsxPadInputs; ++i) EXPECT_EQ(describe(controller_map[i].sources), describe(built_in[i].sources));
  EXPECT_EQ(describe(controller_map[kCross].sources), "1:0");
  EXPECT_EQ(describe(controller_map[kLsUp].sources), "3:1");
}

TEST_F(InputIni, TheLaunchersNewFileReadsAsTheBuiltInMaps) {
  input_maps_reset_defaults();
  const PsxPadMap built_in = controller_map;
  const std::string path = dir.file("input.ini");
  vui_psx_pad_binds_init(path.c_str());
  // A value neither side uses: finding 3277 afterwards shows that the load set it, not that
  // SetUp's value was left over.
  controller_deadzone = 1;
  input_maps_load(path);
  for (int i = 0; i < kPsxPadInputs; ++i)
    EXPECT_EQ(describe(controller_map[i].sources), describe(built_in[i].sources))
        << built_in[i].name << ": gamepads stay enabled and the default map reads back";
  EXPECT_EQ(controller_deadzone, 3277) << "the launcher's file sets the game's default dead zone";
  EXPECT_TRUE(controller_maps_by_guid.empty());
}

// The file is applied from top to bottom, and a device section starts as a copy of the shared map
// as it stands at that moment. So aabb keeps d-pad up (1:11), although [mapping] later moves up to
// 1:12, and ccdd keeps the two cross sources that a later [mapping] empties. The cross line under
// [gamepads] binds nothing, "maybe" does not disable the pad, and 8000xyz counts as its leading
// number.
TEST_F(InputIni, MappingLinesReplaceListsAndDeviceSectionsInherit) {
  load("[mapping.AABB]\ncross = y\n[mapping]\ncross = a, x ; two sources\nup = dpdown # comment\n"
       "[mapping.ccdd]\ncircle = a\n[mapping]\ncross = none\n[gamepads]\ncross = b\n"
       "[controller]\ndeadzone = 8000xyz\nenabled = maybe\n");
  EXPECT_EQ(describe(controller_map[kCross].sources), "") << "a later line empties the list again";
  EXPECT_EQ(describe(controller_map[kUp].sources), "1:12");
  ASSERT_EQ(controller_maps_by_guid.count("aabb"), 1u) << "section names are lowered";
  EXPECT_EQ(describe(controller_maps_by_guid["aabb"][kCross].sources), "1:3");
  EXPECT_EQ(describe(controller_maps_by_guid["aabb"][kUp].sources), "1:11") << "made before [mapping]: built-ins";
  EXPECT_EQ(describe(controller_maps_by_guid["ccdd"][kCross].sources), "1:0 1:2") << "made after: inherits";
  EXPECT_EQ(controller_deadzone, 8000);
}

// The switch comes after the device section and still empties that map as well as the shared one.
// A negative dead zone is raised to 0.
TEST_F(InputIni, DisablingTheControllerEmptiesEveryMap) {
  load("[mapping.aabb]\ncross = y\n[controller]\nenabled = off\ndeadzone = -5\n");
  for (const PsxButtonMap &e : controller_map) EXPECT_TRUE(e.sources.empty()) << e.name;
  for (const PsxButtonMap &e : controller_maps_by_guid["aabb"]) EXPECT_TRUE(e.sources.empty()) << e.name;
  EXPECT_EQ(controller_deadzone, 0);
}

TEST_F(InputIni, AnUnreadableFileKeepsTheDefaultsAndIsNotReplaced) {
  ASSERT_EQ(::mkdir(dir.file("input.ini").c_str(), 0755), 0);  // exists, and cannot be read as a file
  // Moves cross off its default, so finding 1:0 after the failed read shows that the load put the
  // built-in map back.
  apply_sources_to_map("cross", "y");
  input_maps_load(dir.file("input.ini"));
  EXPECT_EQ(describe(controller_map[kCross].sources), "1:0");
  EXPECT_TRUE(fs::is_directory(dir.file("input.ini")));
}

// Holds a virtual pad, an open SDL controller for it and a player bound to both, all on the
// default maps. TearDown runs before the members are destroyed, so the controller is closed while
// the virtual pad still exists.
class Gamepad : public ::testing::Test {
 protected:
  void SetUp() override {
    input_maps_reset_defaults();
    controller_deadzone = 3277;
    controller_anti_deadzone = 0;
    gc = SDL_GameControllerFromInstanceID(pad.instance_id());
    // SDL finds a controller by instance ID only when it is already open. When it is not, the
    // fixture opens it and remembers that in opened, so TearDown closes just what was opened here.
    if (!gc) gc = opened = SDL_GameControllerOpen(device_index());
    ASSERT_NE(gc, nullptr) << SDL_GetError();
    player = PlayerInput{kPsxInputSourceGamepad, "", 1, 0, -1, gc, pad.instance_id(), -1, 0, 0, 0, 0, 0,
                         {nullptr, -1, -1}, 0, 0, 0};
  }
  void TearDown() override {
    if (opened) SDL_GameControllerClose(opened);
  }
  // SDL opens a controller by its place in the device list, which shifts as devices come and go,
  // whereas the instance ID stays fixed. The search turns one into the other; -1 makes the open
  // fail and stops the test in SetUp.
  int device_index() const {
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_JoystickGetDeviceInstanceID(i) == pad.instance_id()) return i;
    return -1;
  }
  // Keeps the low 16 bits, which hold the buttons; the excluded mask has one bit for each SDL
  // button number.
  uint16_t word(bool analog, uint32_t excluded = 0) {
    return uint16_t(controller_pad_buttons(controller_map, gc, analog, 0, excluded));
  }
  VirtualPad pad;
  ScratchDir dir;
  SDL_GameController *gc = nullptr;
  SDL_GameController *opened = nullptr;
  PlayerInput player{};
};

TEST_F(Gamepad, ButtonsAndAxesPressTheirInputs) {
  EXPECT_EQ(word(true), 0xFFFF);
  pad.button(kBtnA, true);
  EXPECT_EQ(word(true), 0xFFFF & ~kCrossBit);
  EXPECT_EQ(word(true, 1u << kBtnA), 0xFFFF) << "a claimed button is withheld";
  pad.button(kBtnA, false);
  pad.axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
  EXPECT_EQ(word(true), 0xFFFF & ~kL2Bit) << "triggers press even with analog sticks";
  // Lets the trigger go first, so any bit cleared below comes from the stick.
  pad.axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
  pad.axis(SDL_CONTROLLER_AXIS_LEFTY, -20000);
  EXPECT_EQ(word(true), 0xFFFF) << "an analog pad's stick presses nothing";
  EXPECT_EQ(word(false), 0xFFFF & ~kUpBit) << "a digital pad's stick presses the d-pad";
  EXPECT_TRUE(controller_mapped_dpad_active(player, gc, 0) == false) << "the d-pad test reads sticks as analog";
  pad.button(kBtnUp, true);
  EXPECT_TRUE(controller_mapped_dpad_active(player, gc, 0));
  // Without a controller the full 32-bit result is all ones, which reads as nothing pressed.
  EXPECT_EQ(uint32_t(controller_pad_buttons(controller_map, nullptr, true, 0, 0)), 0xFFFFFFFFu);
}

TEST_F(Gamepad, AStickBoundToCrossNeverPressesItWhileAnalog) {
  apply_sources_to_map("cross", "leftx+");
  pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
  EXPECT_EQ(word(true), 0xFFFF);
  EXPECT_EQ(word(false), 0xFFFF & ~kCrossBit & ~0x0020) << "digital: cross and, through ls_right, right";
}

TEST_F(Gamepad, EitherListedSourcePresses) {
  // Replaces the cross list alone; square keeps its default x, which is why one press clears two
  // bits.
  apply_sources_to_map("cross", "a, x");
  pad.button(kBtnX, true);
  EXPECT_EQ(word(true), 0xFFFF & ~kCrossBit & ~0x8000) << "x presses square too";
}

// The bytes are left x, left y, right x and right y, with 0x80 as the centre, 0x00 as up or left
// and 0xFF as down or right.
TEST_F(Gamepad, SticksAreAnalogWithTheirNaturalAxes) {
  uint8_t sticks[4] = {};
  pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
  pad.axis(SDL_CONTROLLER_AXIS_RIGHTY, -32768);
  pad_sticks_for(player, sticks);
  EXPECT_EQ(sticks[0], 0xFF);
  EXPECT_EQ(sticks[1], 0x80);
  EXPECT_EQ(sticks[2], 0x80);
  EXPECT_EQ(sticks[3], 0x00);
  pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 3000);
  pad_sticks_for(player, sticks);
  EXPECT_EQ(sticks[0], 0x80) << "inside the dead zone";
}

TEST_F(Gamepad, ARemappedStickDirectionMakesTheStickDigital) {
  uint8_t sticks[4] = {};
  // One remapped direction is enough to switch both axes of that stick to digital. With leftx at
  // 20000, an analog reading would be about 0xC8, but the digital one jumps to 0xFF.
  apply_sources_to_map("ls_up", "dpup");
  pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 20000);
  pad_sticks_for(player, sticks);
  EXPECT_EQ(sticks[0], 0xFF) << "ls_right's source as a full deflection";
  EXPECT_EQ(sticks[1], 0x80);
  pad.button(kBtnUp, true);
  pad_sticks_for(player, sticks);
  EXPECT_EQ(sticks[1], 0x00);
}

TEST_F(Gamepad, APerDeviceMapIsChosenByGuid) {
  write_file(dir.file("input.ini"), "[mapping." + pad.guid() + "]\ncross = b\n");
  input_maps_load(dir.file("input.ini"));
  // The player's device text selects the map; once it is emptied below, the lookup returns the
  // shared map itself, hence the comparison of addresses.
  std::snprintf(player.device, sizeof player.device, "%s", pad.guid().c_str());
  pad.button(SDL_CONTROLLER_BUTTON_B, true);
  EXPECT_EQ(uint16_t(controller_pad_buttons(controller_map_for(player), gc, true, 0, 0)),
            0xFFFF & ~kCrossBit & ~0x2000)
      << "b is cross here, and circle as inherited";
  player.device[0] = '\0';
  EXPECT_EQ(&controller_map_for(player), &controller_map);
}

// The dead zone is measured on the length of the push, not on each axis. For 3000, 3000 the length
// is about 4243, so (4243 - 3277) / (32767 - 3277) is near 0.033 of full travel; split over both
// axes that is just under 3 of 128 steps, and dropping the fraction gives 0x82. With an
// anti-dead-zone of 8192 output begins a quarter of the way out, so 3400 already gives 32 steps,
// or 0xA0.
TEST(StickConversion, RadialDeadZoneAndAntiDeadZone) {
  struct Case {
    const char *what;
    int x, y, deadzone, anti;
    uint8_t ox, oy;
  };
  const Case kCases[] = {
      {"full right", 32767, 0, 3277, 0, 0xFF, 0x80},
      {"full left", -32768, 0, 3277, 0, 0x00, 0x80},
      {"inside the dead zone", 3000, 0, 3277, 0, 0x80, 0x80},
      {"radial: each axis inside alone, together outside", 3000, 3000, 3277, 0, 0x82, 0x82},
      {"half travel past the dead zone", 18022, 0, 3277, 0, 0xC0, 0x80},
      {"no dead zone", 16384, -16384, 0, 0, 0xC0, 0x40},
      {"a dead zone of full scale centres all", 32767, 32767, 32767, 0, 0x80, 0x80},
      {"the anti-dead-zone lifts a small push", 3400, 0, 3277, 8192, 0xA0, 0x80},
      {"a corner is clamped to the circle", 32767, 32767, 0, 0, 0xDA, 0xDA},
  };
  for (const Case &c : kCases) {
    uint8_t x = 0, y = 0;
    psx_stick_to_dualshock(c.x, c.y, c.deadzone, c.anti, &x, &y);
    EXPECT_EQ(x, c.ox) << c.what;
    EXPECT_EQ(y, c.oy) << c.what;
  }
}

}  // namespace
