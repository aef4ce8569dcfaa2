// tests/launcher/launcher_binds_consoles_test.cpp — the binding service's
// branches for the dormant console profiles: the SNES gamepad order and
// profiles in config.ini, the N64 fields and gamepad mirror, the NES Zapper
// and camera keys, the Genesis labels, the Game Boy's single player and the
// generic keybinds file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <string>

#include <SDL2/SDL.h>

#include "input/binds/console_binds.h"
#include "input/binds/controller_keybinds.h"
#include "launcher/launcher_binds.h"
#include "launcher/model/model_capture.h"
#include "launcher/window/launcher_input.h"
#include "tests/input/host_input_util.h"

namespace launcher_binds_consoles_test {

using namespace host_input_test;

// The lookup results are dereferenced during static initialization, before any test body runs, so
// each string must name a known system profile.
const LauncherSystemProfile &kSnes = *launcher_profile_by_system_name("SUPER NINTENDO");
const LauncherSystemProfile &kN64 = *launcher_profile_by_system_name("NINTENDO 64");
const LauncherSystemProfile &kNes = *launcher_profile_by_system_name("NINTENDO ENTERTAINMENT SYSTEM");
const LauncherSystemProfile &kGenesis = *launcher_profile_by_system_name("SEGA GENESIS");
const LauncherSystemProfile &kGb = *launcher_profile_by_system_name("GAME BOY");
const LauncherSystemProfile &kGba = *launcher_profile_by_system_name("GAME BOY ADVANCE");
const std::string kGuid = "03000000cccccccc0000000033330000";

// SNES launcher buttons.
constexpr int kSnesA = 4, kSnesB = 5, kSnesStart = 10, kSnesSelect = 11;

// Runs the profile in a scratch folder that is also the working folder: the
// generic keybinds file always lives in the working folder.
class ConsoleBinds : public ::testing::Test {
 protected:
  // The old working folder is recorded before the move so that TearDown can return to it. Because
  // the scratch folder becomes the working folder, a load with a null keybinds path and one with
  // keybinds both end up at the same keybinds.ini.
  void SetUp() override {
    char cwd[PATH_MAX];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    old_cwd = cwd;
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  }
  // gtest runs TearDown before it destroys the fixture, so the process has left the scratch folder
  // by the time dir is destroyed.
  void TearDown() override { ASSERT_EQ(::chdir(old_cwd.c_str()), 0); }
  // The model keeps only a pointer to the profile, so the argument must outlive the model's use;
  // the namespace-level references do. Without with_keybinds_path the service gets null and falls
  // back to the generic file.
  void load(const LauncherSystemProfile &profile, bool with_keybinds_path = false) {
    model.profile = &profile;
    model.player_slots = 2;
    launcher_binds_load(&model, config.c_str(), with_keybinds_path ? keybinds.c_str() : nullptr);
  }
  // Must stay declared before config and keybinds: members are initialized in declaration order,
  // and both paths are built from dir.
  ScratchDir dir;
  std::string old_cwd;
  const std::string config = dir.file("config.ini"), keybinds = dir.file("keybinds.ini");
  LauncherModel model{};
};

TEST_F(ConsoleBinds, SnesGamepadOrderInConfigIni) {
  write_file(config, "[GamepadMap]\nControls = B, A  # mine\n");
  // Players are zero-based here and in the model's arrays but one-based in the launcher_binds
  // calls, so index 0 here is player 1 below.
  launcher_model_set_source(&model, 0, kLauncherSourceKeyboard, 0, nullptr, nullptr);
  load(kSnes);
  EXPECT_STREQ(model.pad_label[0][0], "B") << "up reads position 0";
  EXPECT_STREQ(model.pad_label[0][1], "A");
  EXPECT_STREQ(model.pad_label[0][2], "D-Pad Left") << "the other positions keep their defaults";
  EXPECT_STREQ(model.pad_label[0][kSnesSelect], "Back");
  EXPECT_STREQ(model.key_label[0][0], "Up") << "keys from the generic file";
  EXPECT_STREQ(model.key_label[0][kSnesA], "X");

  // After the button come the kind (0 clears, 1 is a pad button, 2 an axis), the code and the axis
  // direction. The surviving trailing remark shows that the line was not rewritten.
  launcher_binds_set_pad_button(&model, 1, kSnesA, 2, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -1);
  EXPECT_NE(read_file(config).find("Controls = B, A  # mine"), std::string::npos) << "a negative trigger changes nothing";
  // Launcher order and file order differ: launcher button 4 (A) is position 6 in the Controls
  // list, counting from 0, so L2 lands after Start. The rewrite fills the ten positions missing
  // from the short line with defaults, keeps B and A in front, and drops the trailing remark.
  launcher_binds_set_pad_button(&model, 1, kSnesA, 2, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 1);
  EXPECT_NE(read_file(config).find("Controls = B, A, DpadLeft, DpadRight, Back, Start, L2, A, Y, X, Lb, Rb\n"),
            std::string::npos)
      << read_file(config);
  EXPECT_STREQ(model.pad_label[0][kSnesA], "L2");
  launcher_binds_set_pad_button(&model, 1, kSnesStart, 1, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0);
  EXPECT_STREQ(model.pad_label[0][kSnesStart], "R1");
  // Launcher button 5 (B) is position 7 in the file, so clearing it leaves an empty item between B
  // and Y. The item must stay, since later entries are read by position.
  launcher_binds_set_pad_button(&model, 2, kSnesB, 0, 0, 0);
  EXPECT_STREQ(model.pad_label[1][kSnesB], "(unbound)");
  EXPECT_NE(read_file(config).find("ControlsP2 = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, , Y"),
            std::string::npos)
      << "a cleared binding is written too";
  launcher_binds_reset_player(&model, 1);
  EXPECT_STREQ(model.pad_label[0][0], "D-Pad Up");
  EXPECT_STREQ(model.pad_label[0][kSnesA], "B");
}

TEST_F(ConsoleBinds, SnesProfilesPerGamepad) {
  load(kSnes);
  launcher_model_set_source(&model, 0, kLauncherSourceGamepad, 3, "Pad", kGuid.c_str());
  // Deliberately above the range: the saved profile must hold 100, not 140.
  model.settings.deadzone_pct[0] = 140;
  EXPECT_EQ(launcher_binds_snes_profile_exists(&model, 1), 0);
  launcher_binds_save_snes_gamepad(&model, 1);
  const std::string section = "[Controller." + kGuid + "]\n";
  EXPECT_NE(read_file(config).find(section + "Controls = DpadUp, DpadDown"), std::string::npos) << read_file(config);
  EXPECT_NE(read_file(config).find("Deadzone = 100\nName = Pad\n"), std::string::npos);
  EXPECT_EQ(launcher_binds_snes_profile_exists(&model, 1), 1);
  launcher_binds_rename_snes_gamepad(&model, 1, "Mine");
  EXPECT_STREQ(model.gamepad_name[0], "Mine");
  EXPECT_NE(read_file(config).find("Name = Mine\nNameCustom = 1\n"), std::string::npos);

  // Deleting blanks the values but leaves the section header in the file, so the existence check
  // below cannot go by the header alone.
  launcher_binds_delete_snes_gamepad(&model, 1);
  EXPECT_NE(read_file(config).find(section + "Controls = \nDeadzone = \nName = \nNameCustom = 0\n"), std::string::npos)
      << read_file(config);
  EXPECT_EQ(launcher_binds_snes_profile_exists(&model, 1), 0);
  // A value other than 10, so that the next check proves the profile overwrote it.
  model.settings.deadzone_pct[0] = 55;
  launcher_binds_apply_snes_pad_profile(&model, 1);
  EXPECT_EQ(model.settings.deadzone_pct[0], 10) << "a profile without a deadzone applies 10";

  // A second pad player without a GUID takes the connected pad the first does not have.
  launcher_model_set_source(&model, 1, kLauncherSourceGamepad, 0, nullptr, "");
  LauncherGamepadInfo pads[2]{};
  // Same GUID and instance id as player 1's source, which marks this pad as taken and leaves only
  // the second one for player 2.
  pads[0].instance_id = 3;
  std::snprintf(pads[0].guid, sizeof pads[0].guid, "%s", kGuid.c_str());
  std::snprintf(pads[0].name, sizeof pads[0].name, "First");
  pads[1].instance_id = 8;
  std::snprintf(pads[1].guid, sizeof pads[1].guid, "dddd");
  std::snprintf(pads[1].name, sizeof pads[1].name, "Second");
  launcher_binds_hydrate_snes_pad_names(&model, pads, 2);
  EXPECT_STREQ(model.settings.gamepad_guid[1], "dddd");
  EXPECT_STREQ(model.gamepad_name[1], "Second");
  EXPECT_STREQ(model.gamepad_name[0], "First") << "no profile name: the connected pad's";
}

TEST_F(ConsoleBinds, N64FieldsAndTheGamepadMirror) {
  launcher_model_set_source(&model, 0, kLauncherSourceGamepad, 1, "Pad", kGuid.c_str());
  load(kN64, true);  // input.cfg is the host's keybinds path
  EXPECT_STREQ(model.key_label[0][0], "X") << "A on the keyboard";
  EXPECT_STREQ(model.key_label[5][0], "X") << "every player shows the one keyboard device";
  EXPECT_STREQ(model.pad_label[0][2], "lefttrigger+");
  // Kind 2 with direction -1 is stored as kind 4, and the code stays the SDL axis number, 1 for
  // left Y.
  launcher_binds_set_pad_button(&model, 1, 14, 2, SDL_CONTROLLER_AXIS_LEFTY, -1);
  int kind = 0, code = 0;
  vui_n64_binds_get(keybinds.c_str(), 1, 14, 0, &kind, &code);
  EXPECT_EQ(kind, 4) << "a negative axis direction mirrors as axis-";
  EXPECT_EQ(code, 1);
  EXPECT_STREQ(model.pad_label[0][14], "lefty-");
  // Arguments after the player are button, slot, kind and code. Unlike in set_pad_button, kind 2
  // is stored unchanged here.
  launcher_binds_set_field(&model, 1, 0, 1, 2, 3);
  vui_n64_binds_get(keybinds.c_str(), 1, 0, 1, &kind, &code);
  EXPECT_EQ(kind, 2) << "a gamepad player's non-key field goes to the pad device";
  // Scancode 20 is Q. The edit is made for player 1 but read back from player 4's labels, because
  // the keyboard device is shared.
  launcher_binds_set_button(&model, 1, 0, 20);
  EXPECT_STREQ(model.key_label[3][0], "Q");
  launcher_binds_reset_player(&model, 1);
  vui_n64_binds_get(keybinds.c_str(), 1, 14, 0, &kind, &code);
  EXPECT_EQ(kind, 4) << "the pad device's default for STICK_UP";
  EXPECT_STREQ(model.pad_label[0][14], "lefty-");
  launcher_binds_save_n64_gamepad(&model, 1);
  EXPECT_EQ(vui_n64_pad_binds_known_count(dir.file("input.ini").c_str()), 1);
  // Deleting the pad's binds also moves the player back to the keyboard.
  launcher_binds_delete_n64_gamepad(&model, 1);
  EXPECT_EQ(model.settings.player_source[0], kLauncherSourceKeyboard);
}

TEST_F(ConsoleBinds, NesZapperAndCamera) {
  model.host.host_bindings = 1;
  // With host bindings on, the zapper flags come from these settings: 0 reads as on for the mouse
  // and -1 as off for the crosshair.
  model.settings.zapper_mouse = 0;
  model.settings.zapper_crosshair = -1;
  load(kNes, true);
  EXPECT_EQ(model.zapper_mouse_on, 1);
  EXPECT_EQ(model.zapper_crosshair_on, 0);
  EXPECT_FALSE(fs::exists(keybinds)) << "the host manages the bindings";
  launcher_binds_set_camera(&model, 0, 20);
  EXPECT_STREQ(model.camera_label[0], "");

  // The same model is loaded again, so this load must replace the empty labels left by the
  // host-managed one.
  model.host.host_bindings = 0;
  load(kNes, true);
  EXPECT_EQ(model.zapper_mouse_on, 1);
  EXPECT_STREQ(model.camera_label[6], "Keypad +");
  EXPECT_STREQ(model.key_label[1][4], "K");
  launcher_binds_set_camera(&model, 6, 20);
  EXPECT_STREQ(model.camera_label[6], "Q");
  // Takes neither model nor path, yet its result must appear in the same file as the camera key,
  // so it belongs after the load.
  launcher_binds_set_zapper(0, 1);
  launcher_binds_set_button(&model, 3, 7, 44);
  EXPECT_STREQ(model.key_label[2][7], "Space");
  const std::string text = read_file(keybinds);
  EXPECT_NE(text.find("mouse = false\n"), std::string::npos);
  EXPECT_NE(text.find("zoom_in = Q\n"), std::string::npos);
  launcher_binds_reset_camera(&model);
  EXPECT_STREQ(model.camera_label[6], "Keypad +");
}

TEST_F(ConsoleBinds, GenesisLabels) {
  load(kGenesis, true);
  EXPECT_STREQ(model.key_label[1][4], "N");
  EXPECT_STREQ(model.pad_label[0][4], "b") << "A is the gamepad's button 1";
  launcher_binds_set_pad_button(&model, 2, 0, 2, SDL_CONTROLLER_AXIS_LEFTY, -1);
  EXPECT_STREQ(model.pad_label[1][0], "lefty-");
  launcher_binds_set_button(&model, 2, 11, 20);
  EXPECT_STREQ(model.key_label[1][11], "Q");
  // Player 3 is out of range. Player 2's Up staying at 12 shows that the rejected key 20 was not
  // redirected to the last valid player.
  launcher_binds_set_button(&model, 3, 0, 20);
  EXPECT_NE(read_file(keybinds).find("[input.p2]\nkey.Up = 12\n"), std::string::npos);
  EXPECT_EQ(read_file(keybinds).find("[input.p3]"), std::string::npos) << "players 1 and 2 only";
}

TEST_F(ConsoleBinds, GameBoyHasOnePlayer) {
  load(kGb, true);
  EXPECT_STREQ(model.key_label[0][0], "Up");
  EXPECT_STREQ(model.key_label_alt[0][0], "W");
  EXPECT_STREQ(model.key_label[1][0], "");
  launcher_binds_set_button(&model, 2, 0, 20);
  launcher_binds_set_button_slot(&model, 2, 0, 1, 20);
  launcher_binds_reset_player(&model, 2);
  EXPECT_FALSE(fs::exists(keybinds)) << "player 2 changes nothing";
  // Scancode 26 is W, which up already holds in its second slot. Assigning it to button 4 takes it
  // away from up, so one key does not drive two buttons.
  launcher_binds_set_button_slot(&model, 1, 4, 1, 26);
  EXPECT_STREQ(model.key_label_alt[0][4], "W");
  EXPECT_STREQ(model.key_label_alt[0][0], "(unbound)") << "W left up's second slot";
  EXPECT_NE(read_file(keybinds).find("keyboard.a.1=key:26\n"), std::string::npos);
}

TEST_F(ConsoleBinds, GenericKeybindsByProfile) {
  // Maps a launcher button index to its index in the generic file under a given profile; for
  // example, SNES button 11 is file button 7. Where taken is false, the launcher button has no
  // place in the file, and file_button is one that must not receive the key.
  struct Case {
    const LauncherSystemProfile *profile;
    int button, file_button;
    bool taken;
  };
  const Case kCases[] = {{nullptr, 4, 0, true}, {&kGba, 6, 4, true}, {&kGba, 10, 0, false}, {&kSnes, 11, 7, true}};
  for (const Case &c : kCases) {
    model = LauncherModel{};
    // Set directly instead of through load(), which takes a reference and so cannot express the
    // case without a profile.
    model.profile = c.profile;
    launcher_binds_load(&model, config.c_str(), nullptr);
    // The cases share one file. Without this reset, the 20 stored in button 0 by the first case
    // could still be there when the third checks that button 0 was left alone.
    velderui_keybinds_reset_player(2);
    launcher_binds_set_button(&model, 2, c.button, 20);
    EXPECT_EQ(velderui_keybinds_get_button(2, c.file_button) == 20, c.taken) << c.button;
    if (c.taken) {
      EXPECT_STREQ(model.key_label[1][c.button], "Q");
    }
  }
  EXPECT_NE(read_file(dir.file("keybinds.ini")).find("[player2]\na       = X"), std::string::npos);
  // The last case left Q in file button 7, so reading 229, the right Shift scancode, proves that
  // the default came back.
  launcher_binds_reset_player(&model, 2);
  EXPECT_EQ(velderui_keybinds_get_button(2, 7), 229);
}

}  // namespace
