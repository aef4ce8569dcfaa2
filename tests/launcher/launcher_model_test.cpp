// tests/launcher/launcher_model_test.cpp — the launcher model's source setter
// and visible player count.
#include <gtest/gtest.h>

#include <string>

#include "launcher/model/model_capture.h"
#include "launcher/model/model_media.h"

namespace launcher_model_test {

// Checks two launcher model functions with tables of cases, each case on a fresh zeroed model. The
// setter's rows overwrite an earlier gamepad assignment, so a field left stale shows up. The
// count's rows vary the profile, the slot count and the multitap setting.
const LauncherSystemProfile &kPsx = *launcher_profile_psx(), &kSnes = *launcher_profile_snes();

TEST(LauncherModel, SourceSetter) {
  struct Case {
    const char *what;
    int player, kind;
    const char *name, *guid;
    int stored_player, stored_kind, instance, slot;
    const char *stored_name, *stored_guid;
  };
  const Case kCases[] = {
      {"a gamepad", 1, 2, "Pad", "abcd", 1, 2, 7, 8, "Pad", "abcd"},
      {"a null name is Gamepad", 0, 2, nullptr, nullptr, 0, 2, 7, 8, "Gamepad", ""},
      {"kinds above 2 are gamepads", 3, 9, "Pad", "ab", 3, 2, 7, 8, "Pad", "ab"},
      {"the keyboard clears the device", 2, 1, "Pad", "ab", 2, 1, 0, 0, "", ""},
      {"a negative kind is none", 4, -1, "Pad", "ab", 4, 0, 0, 0, "", ""},
      {"players are clamped", 12, 2, "Pad", "ab", 7, 2, 7, 8, "Pad", "ab"},
  };
  for (const Case &c : kCases) {
    LauncherModel model{};
    // Leaves instance 5, "Old" and "old" behind, so the keyboard and negative-kind rows prove the
    // second call clears them.
    launcher_model_set_source(&model, c.player, 2, 5, "Old", "old");
    launcher_model_set_source(&model, c.player, c.kind, 7, c.name, c.guid);
    const int p = c.stored_player;
    // A gamepad's instance 7 is kept as 7 in gamepad_device but as 8 in gamepad_index; without a
    // gamepad both are 0.
    EXPECT_EQ(model.settings.player_source[p], c.stored_kind) << c.what;
    EXPECT_EQ(model.gamepad_device[p], c.instance) << c.what;
    EXPECT_EQ(model.settings.gamepad_index[p], c.slot) << c.what;
    EXPECT_STREQ(model.gamepad_name[p], c.stored_name) << c.what;
    EXPECT_STREQ(model.settings.gamepad_guid[p], c.stored_guid) << c.what;
  }
  LauncherModel model{};
  const std::string long_name(100, 'n'), long_guid(60, 'g');
  launcher_model_set_source(&model, 0, 2, 1, long_name.c_str(), long_guid.c_str());
  // 100 and 60 letters are cut to 63 and 39, still terminated.
  EXPECT_EQ(std::string(model.gamepad_name[0]), long_name.substr(0, 63));
  EXPECT_EQ(std::string(model.settings.gamepad_guid[0]), long_guid.substr(0, 39));
}

TEST(LauncherModel, VisiblePlayers) {
  struct Case {
    const LauncherSystemProfile *profile;
    int players, multitap, visible;
  };
  // With kPsx the multitap raises the limit from 2 to 8: 4 slots show 2 or 4, 12 show 8, and 0
  // still shows 1.
  const Case kCases[] = {{&kPsx, 4, 0, 2}, {&kPsx, 4, 1, 4}, {&kPsx, 12, 1, 8}, {&kPsx, 0, 0, 1},
                         {&kSnes, 4, 0, 4}, {nullptr, 3, 0, 3}, {&kPsx, 2, 0, 2}};
  for (const Case &c : kCases) {
    LauncherModel model{};
    model.profile = c.profile;
    model.player_slots = c.players;
    model.settings.multitap = c.multitap;
    EXPECT_EQ(launcher_model_visible_player_count(&model), c.visible) << c.players << " " << c.multitap;
  }
  EXPECT_EQ(launcher_model_visible_player_count(nullptr), 1);
}

}  // namespace
