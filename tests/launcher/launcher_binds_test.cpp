// tests/launcher/launcher_binds_test.cpp — the launcher's binding service for
// the PSX profile: loading and labels, assigning connected gamepads and
// stored profiles to players, names, edits forwarded to keybinds.ini and
// input.ini, profile operations, the hand-over to the game, and hotkeys.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <SDL2/SDL.h>

#include "input/binds/psx_pad_binds.h"
#include "launcher/launcher_binds.h"
#include "launcher/model/model_capture.h"
#include "launcher/window/launcher_input.h"
#include "tests/input/host_input_util.h"

namespace launcher_binds_test {

using namespace host_input_test;

// Bound once while the program's statics are set up, so the models in these tests share one
// profile object and never own it.
const LauncherSystemProfile &kPsx = *launcher_profile_psx();
// Positions in the per-player button tables such as key_label and pad_label, not SDL button codes;
// an edit passes the SDL code as a separate argument.
constexpr int kCross = 6, kTriangle = 4;
// The two GUIDs also differ in their last eight characters, because a profile without a name is
// shown by those: kGuidB ends in 22220000.
const std::string kGuidA = "03000000aaaaaaaa0000000011110000";
const std::string kGuidB = "03000000bbbbbbbb0000000022220000";

// The texts are copied into fixed-size fields and cut to fit, so the result keeps no pointer to
// the arguments.
LauncherGamepadInfo device(uint32_t id, const char *name, const std::string &guid) {
  LauncherGamepadInfo d{};
  d.instance_id = id;
  std::snprintf(d.name, sizeof d.name, "%s", name);
  std::snprintf(d.guid, sizeof d.guid, "%s", guid.c_str());
  return d;
}

// Fixture with one zeroed model for two players and three file paths in a scratch folder. load()
// hands over no path for input.ini, yet the tests find gamepad data there, so the three names have
// to stay in the same folder.
class LauncherBinds : public ::testing::Test {
 protected:
  void SetUp() override {
    model.profile = &kPsx;
    model.player_slots = 2;
  }
  // Called by the tests themselves rather than by SetUp, so that a test can write the ini files
  // before they are read.
  void load() { launcher_binds_load(&model, config.c_str(), keybinds.c_str()); }
  // p counts from 0, while the edit calls below take player numbers from 1: set_pad_button for
  // player 1 changes pad_label[0]. An empty GUID leaves the choice of a pad to the sync.
  void gamepad(int p, const std::string &guid = "", const char *name = "Gamepad") {
    launcher_model_set_source(&model, p, kLauncherSourceGamepad, 0, name, guid.c_str());
  }
  // Asks the store behind input.ini instead of the model, which shows whether a name was saved and
  // not merely displayed.
  std::string stored_name(const std::string &guid) {
    char out[64];
    vui_psx_pad_binds_name(input.c_str(), guid.c_str(), out, sizeof out);
    return out;
  }
  ScratchDir dir;
  // These initializers call dir.file(), so dir must stay declared above them: members are
  // initialized in declaration order.
  const std::string config = dir.file("config.ini"), keybinds = dir.file("keybinds.ini"), input = dir.file("input.ini");
  LauncherModel model{};
};

TEST_F(LauncherBinds, LoadingOpensTheStoresAndFillsTheLabels) {
  // The first value becomes the main label and the second the alternate. Triangle has just one, so
  // its alternate reads (unbound).
  write_file(keybinds, "[player1]\ncross = X, Mouse1\ntriangle = A\n");
  write_file(input, "[mapping]\ncross = b\nls_up = lefty-\n");
  // Three edge cases of a hotkey value: text followed by a comment, the word None, and nothing
  // after the equals sign. The last key is in lower case, although set_hotkey writes the same
  // entry as TurboToggle.
  write_file(config, "[KeyMap]\nRewind = F3 # mine\nTurbo = None\nturbotoggle=\n");
  load();
  EXPECT_STREQ(model.key_label[0][kCross], "X");
  EXPECT_STREQ(model.key_label_alt[0][kCross], "Mouse1");
  EXPECT_STREQ(model.key_label_alt[0][kTriangle], "(unbound)");
  EXPECT_STREQ(model.pad_label[0][kCross], "b");
  EXPECT_STREQ(model.key_label[6][kCross], "(unbound)") << "slots 6 to 8 have no keyboard binds";
  EXPECT_STREQ(model.hotkey_label[14], "F3") << "cut at the comment";
  EXPECT_STREQ(model.hotkey_label[4], "(unbound)");
  EXPECT_STREQ(model.hotkey_label[17], "(unbound)") << "an empty value";
  EXPECT_STREQ(model.hotkey_label[0], "Alt+Return") << "the default label";
  // Index 5 has no line in the file and gets an empty label, which is distinct from the
  // "(unbound)" of an entry set to None.
  EXPECT_STREQ(model.hotkey_label[5], "");
}

TEST_F(LauncherBinds, GamepadPlayersGetAFreeConnectedPadElseTheFirst) {
  load();
  gamepad(0);
  gamepad(1);
  const LauncherGamepadInfo one[] = {device(4, "Pad One", kGuidA)};
  launcher_binds_sync_psx_pad_sources(&model, one, 1);
  EXPECT_EQ(std::string(model.settings.gamepad_guid[0]), kGuidA);
  EXPECT_EQ(std::string(model.settings.gamepad_guid[1]), kGuidA) << "no free pad: the first one";
  // The model keeps the device's instance id, 4, and not its position in the array, which would be
  // 0.
  EXPECT_EQ(model.gamepad_device[1], 4);
  EXPECT_STREQ(model.gamepad_name[0], "Pad One");

  // A fresh model is needed because the first sync has filled both GUIDs of the other one, leaving
  // no player without a pad.
  auto owned = std::make_unique<LauncherModel>();
  LauncherModel &second = *owned;
  second.profile = &kPsx;
  second.player_slots = 2;
  launcher_model_set_source(&second, 0, 2, 0, nullptr, kGuidA.c_str());
  // Player 1 already holds kGuidA, so player 2 with its empty GUID has to pass over the first list
  // entry and take device 5.
  launcher_model_set_source(&second, 1, 2, 0, nullptr, "");
  const LauncherGamepadInfo two[] = {device(4, "Pad One", kGuidA), device(5, "Pad Two", kGuidB)};
  launcher_binds_sync_psx_pad_sources(&second, two, 2);
  EXPECT_EQ(std::string(second.settings.gamepad_guid[1]), kGuidB);
  EXPECT_EQ(second.gamepad_device[1], 5);
}

TEST_F(LauncherBinds, WithNothingConnectedStoredProfilesAreHandedOut) {
  load();
  // Written straight into the store, in the order in which the profiles are expected back: the
  // first goes to player 1, the second to player 2.
  vui_psx_pad_binds_remember(input.c_str(), kGuidA.c_str(), "Pad A", -1);
  vui_psx_pad_binds_remember(input.c_str(), kGuidB.c_str(), "", -1);
  gamepad(0);
  gamepad(1);
  launcher_binds_sync_psx_pad_sources(&model, nullptr, 0);
  EXPECT_EQ(std::string(model.settings.gamepad_guid[0]), kGuidA);
  EXPECT_STREQ(model.gamepad_name[0], "Pad A");
  // Instance 0 stands for "no device": the player has a GUID and a name from the store, but
  // nothing is plugged in.
  EXPECT_EQ(model.gamepad_device[0], 0);
  EXPECT_EQ(std::string(model.settings.gamepad_guid[1]), kGuidB);
  // The literal is split because a hex escape runs on through following hex digits; joined up,
  // \xA6 would swallow the 2s after it.
  EXPECT_STREQ(model.gamepad_name[1], "Controller \xE2\x80\xA6" "22220000");
}

TEST_F(LauncherBinds, NamesFromDevicesAndProfiles) {
  load();
  gamepad(0, kGuidA, "Mine");
  // The temporary vector lives until the end of this statement, so its data is valid for the
  // duration of the call and no longer.
  launcher_binds_sync_psx_pad_sources(&model, std::vector{device(3, "Gamepad", kGuidA)}.data(), 1);
  EXPECT_STREQ(model.gamepad_name[0], "Mine") << "a device named Gamepad never renames";
  EXPECT_EQ(model.gamepad_device[0], 3);

  // Same GUID and instance as before; the changed device name alone has to bring about the rename.
  launcher_binds_sync_psx_pad_sources(&model, std::vector{device(3, "Xbox Pad", kGuidA)}.data(), 1);
  EXPECT_STREQ(model.gamepad_name[0], "Xbox Pad");
  EXPECT_EQ(stored_name(kGuidA), "Xbox Pad") << "a new device name is recorded";

  // Renaming through the service marks the stored name as custom, and that mark is what holds back
  // the device name in the next sync.
  launcher_binds_rename_psx_gamepad(&model, 1, "Left Hand");
  EXPECT_EQ(launcher_binds_psx_name_is_custom(kGuidA.c_str()), 1);
  launcher_binds_sync_psx_pad_sources(&model, std::vector{device(3, "Xbox Pad", kGuidA)}.data(), 1);
  EXPECT_STREQ(model.gamepad_name[0], "Left Hand") << "the player's own name stays";

  launcher_binds_sync_psx_pad_sources(&model, nullptr, 0);
  EXPECT_EQ(model.gamepad_device[0], 0) << "unplugged: only the instance goes";
  EXPECT_EQ(std::string(model.settings.gamepad_guid[0]), kGuidA);
  EXPECT_EQ(launcher_binds_psx_name_is_custom(""), 0);
}

TEST_F(LauncherBinds, DefaultNamesOfGuids) {
  load();
  struct Case {
    const char *guid, *name;
  };
  // Names are built from the last eight characters: sixteen digits are cut to 89abcdef behind an
  // ellipsis, while "abc" is short enough to appear whole and without one.
  const Case kCases[] = {{"0123456789abcdef", "Controller \xE2\x80\xA6" "89abcdef"}, {"abc", "Controller abc"}};
  for (const Case &c : kCases) {
    // Starting from an empty model keeps a name left by the previous GUID from passing the check.
    // player_slots is 0 here, and the first player is still named.
    model = LauncherModel{};
    model.profile = &kPsx;
    gamepad(0, c.guid, "");
    launcher_binds_hydrate_psx_pad_names(&model);
    EXPECT_STREQ(model.gamepad_name[0], c.name) << c.guid;
  }
  model = LauncherModel{};
  model.profile = &kPsx;
  model.player_slots = 1;
  gamepad(0, "", "");
  launcher_binds_prepare_psx_launch(&model, nullptr, 0);
  EXPECT_EQ(launcher_binds_psx_known_count(), 0) << "naming saves nothing, nor does a player without a GUID";
}

TEST_F(LauncherBinds, DeletingAProfileMovesItsPlayersToTheKeyboard) {
  load();
  gamepad(0, kGuidA);
  gamepad(2, kGuidA);
  gamepad(1, kGuidB);
  // The profile is saved through player 1 and deleted through player 3. Both hold kGuidA and
  // deletion goes by the GUID, so both lose their pad, while player 2 with kGuidB keeps its own.
  launcher_binds_save_psx_gamepad(&model, 1);
  launcher_binds_delete_psx_gamepad(&model, 3);
  EXPECT_EQ(model.settings.player_source[0], kLauncherSourceKeyboard);
  EXPECT_EQ(model.settings.player_source[2], kLauncherSourceKeyboard);
  EXPECT_EQ(model.settings.player_source[1], kLauncherSourceGamepad);
  // kGuidB was assigned but not saved, so the store is empty once kGuidA is gone.
  EXPECT_EQ(launcher_binds_psx_known_count(), 0);
}

TEST_F(LauncherBinds, GamepadEditsNeedAGuid) {
  load();
  launcher_model_set_source(&model, 0, kLauncherSourceKeyboard, 0, nullptr, nullptr);
  const std::string before = read_file(input);
  // The argument after the button selects the kind of binding: 1 is a pad button, 2 an axis whose
  // direction comes last, and 0 clears. Axis LEFTY with -1 is therefore shown as "lefty-".
  launcher_binds_set_pad_button(&model, 1, kCross, 1, SDL_CONTROLLER_BUTTON_Y, 0);
  EXPECT_EQ(read_file(input), before) << "a keyboard player changes nothing";

  gamepad(0, kGuidA, "Pad A");
  launcher_binds_set_pad_button(&model, 1, kCross, 1, SDL_CONTROLLER_BUTTON_Y, 0);
  EXPECT_STREQ(model.pad_label[0][kCross], "y");
  // No profile was stored for this GUID before the edit; making the edit also records the player's
  // name for the pad.
  EXPECT_EQ(stored_name(kGuidA), "Pad A");
  launcher_binds_set_pad_button(&model, 1, kCross, 0, 0, 0);
  EXPECT_STREQ(model.pad_label[0][kCross], "a") << "cleared: the base map shows";
  launcher_binds_set_pad_button(&model, 1, kCross, 2, SDL_CONTROLLER_AXIS_LEFTY, -1);
  EXPECT_STREQ(model.pad_label[0][kCross], "lefty-");
  launcher_binds_reset_player(&model, 1);
  EXPECT_STREQ(model.pad_label[0][kCross], "a") << "a gamepad player resets its pad map";
}

TEST_F(LauncherBinds, ProfilesAndDeadzones) {
  load();
  gamepad(0, kGuidA, "Pad A");
  struct Case {
    int deadzone, stored;
  };
  // Saving clamps to 0 through 100: 150 becomes 100 and -5 becomes 0. The value 35 has to come
  // last, since the checks after the loop expect it in the store.
  for (const Case &c : {Case{150, 100}, Case{-5, 0}, Case{35, 35}}) {
    model.settings.deadzone_pct[0] = c.deadzone;
    launcher_binds_save_psx_gamepad(&model, 1);
    EXPECT_EQ(vui_psx_pad_binds_deadzone(input.c_str(), kGuidA.c_str()), c.stored) << c.deadzone;
  }
  // 99 here and 1 further down differ from the stored 35, so a result of 35 can only have come
  // from the profile.
  model.settings.deadzone_pct[7] = 99;
  gamepad(7, kGuidA, "");
  // An index outside 0 to 7 is moved to the nearest end instead of being refused.
  launcher_binds_apply_psx_pad_profile(&model, 9);
  EXPECT_EQ(model.settings.deadzone_pct[7], 35) << "index 9 acts on index 7";
  EXPECT_STREQ(model.gamepad_name[7], "Pad A");
  model.settings.deadzone_pct[0] = 1;
  launcher_binds_apply_psx_pad_profile(&model, -1);
  EXPECT_EQ(model.settings.deadzone_pct[0], 35) << "index -1 acts on index 0";
  char guid[40], name[64];
  ASSERT_EQ(launcher_binds_psx_known_at(0, guid, sizeof guid, name, sizeof name), 1);
  EXPECT_EQ(guid, kGuidA);
  EXPECT_STREQ(name, "Pad A");
}

TEST_F(LauncherBinds, KeyboardEditsAreWrittenThrough) {
  load();
  // Slot 1 is the alternate binding. Mouse buttons share the number range of the keys as 512 plus
  // the button, so 513 is Mouse1.
  launcher_binds_set_button_slot(&model, 1, kCross, 1, 513);
  EXPECT_STREQ(model.key_label_alt[0][kCross], "Mouse1");
  EXPECT_NE(read_file(keybinds).find("cross     = X, Mouse1\n"), std::string::npos);
  // Without a slot the whole binding is replaced: the new code becomes the main one and the
  // alternate set above is dropped.
  launcher_binds_set_button(&model, 1, kCross, 513);
  EXPECT_STREQ(model.key_label[0][kCross], "Mouse1");
  EXPECT_STREQ(model.key_label_alt[0][kCross], "(unbound)");
  // Player 9 and button 24 lie one past the end of their ranges. The later check for Mouse1 would
  // fail if either call landed on player 1's cross.
  launcher_binds_set_button(&model, 9, kCross, 4);
  launcher_binds_set_button(&model, 1, 24, 4);
  // A slot other than the primary and the alternate changes nothing.
  const std::string before = read_file(keybinds);
  for (int slot : {2, -1}) launcher_binds_set_button_slot(&model, 1, kCross, slot, 4);
  EXPECT_EQ(read_file(keybinds), before);
  EXPECT_STREQ(model.key_label[0][kCross], "Mouse1");
  // Saving first does not change what a reset means: cross returns to the default X, not to the
  // saved Mouse1.
  launcher_binds_save_psx_keyboard(&model, 1);
  launcher_binds_reset_player(&model, 1);
  EXPECT_STREQ(model.key_label[0][kCross], "X") << "a keyboard player resets its keys";
}

TEST_F(LauncherBinds, TheHandOverWritesEveryGamepadPlayersProfile) {
  load();
  model.player_slots = 1;  // all eight are prepared whatever the count
  gamepad(0);
  gamepad(1);
  // Player 6 holds kGuidB from the start, yet player 2 is given it as well, so two players share
  // one profile in the checks below.
  gamepad(5, kGuidB, "Gamepad");
  model.settings.deadzone_pct[5] = 40;
  // Renamed in the store and not through the model, so player 6 still carries the name "Gamepad"
  // when the hand-over begins.
  vui_psx_pad_binds_rename(input.c_str(), kGuidB.c_str(), "Custom B");
  const LauncherGamepadInfo pads[] = {device(1, "Pad A", kGuidA), device(2, "Pad B", kGuidB)};
  launcher_binds_prepare_psx_launch(&model, pads, 2);
  EXPECT_EQ(std::string(model.settings.gamepad_guid[0]), kGuidA);
  EXPECT_EQ(std::string(model.settings.gamepad_guid[1]), kGuidB) << "player 2 takes a pad player 1 does not have";
  EXPECT_STREQ(model.gamepad_name[1], "Pad B") << "the assignment names the player";
  EXPECT_STREQ(model.gamepad_name[5], "Gamepad") << "a custom name does not rename the player";
  EXPECT_EQ(stored_name(kGuidB), "Custom B") << "a custom name is saved as it is";
  EXPECT_EQ(stored_name(kGuidA), "Pad A");
  EXPECT_EQ(vui_psx_pad_binds_deadzone(input.c_str(), kGuidA.c_str()), 0);
  // Player 2 saves its deadzone of 0 under kGuidB first, then player 6 saves 40 under the same
  // GUID, and the later write stays.
  EXPECT_EQ(vui_psx_pad_binds_deadzone(input.c_str(), kGuidB.c_str()), 40) << "the last player of a pad decides";
}

TEST_F(LauncherBinds, HotkeysAreWrittenIntoKeyMap) {
  write_file(config, "[Video]\nscale = 2\n[KeyMap]\n# Rewind = F8\n");
  load();
  struct Case {
    const char *what;
    int index, keycode;
    unsigned mods;
    const char *line, *label;
  };
  // The modifier bits are SDL's, which has separate ones for left and right; 0x0040 and 0x0080
  // both come out as Ctrl. The text runs Ctrl, Alt, Shift whatever the values of the bits.
  const Case kCases[] = {
      {"no key: None", 17, 0, 0, "TurboToggle = None", "(unbound)"},
      {"a commented entry becomes live", 14, SDLK_F3, 0, "Rewind = F3", "F3"},
      {"modifiers in a fixed order", 0, SDLK_RETURN, 0x0002 | 0x0080 | 0x0200, "Fullscreen = Ctrl+Alt+Shift+Return",
       "Ctrl+Alt+Shift+Return"},
      {"a letter", 9, 'f', 0x0040, "DisplayPerf = Ctrl+F", "Ctrl+F"},
  };
  for (const Case &c : kCases) {
    launcher_binds_set_hotkey(&model, c.index, c.keycode, c.mods);
    // The newlines on both sides demand a whole line; without the first, a line still commented
    // out with "# " would match too.
    EXPECT_NE(read_file(config).find(std::string("\n") + c.line + "\n"), std::string::npos) << c.what;
    EXPECT_STREQ(model.hotkey_label[c.index], c.label) << c.what;
  }
  EXPECT_EQ(read_file(config).find("# Rewind"), std::string::npos);
  // The 28 characters are 8 for the Video header, 10 for its entry, 9 for the KeyMap header and
  // the R of Rewind. The other section is thus unchanged, and the live entry stands where the
  // commented one stood.
  EXPECT_EQ(read_file(config).substr(0, 28), "[Video]\nscale = 2\n[KeyMap]\nR");
  // Index 17 is the last hotkey, so 18 must change nothing. The reload that follows makes the
  // label come from the file instead of from the earlier edit.
  launcher_binds_set_hotkey(&model, 18, SDLK_F3, 0);
  launcher_binds_load(&model, config.c_str(), keybinds.c_str());
  EXPECT_STREQ(model.hotkey_label[0], "Ctrl+Alt+Shift+Return") << "read back";
}

}  // namespace
