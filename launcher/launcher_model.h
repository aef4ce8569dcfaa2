// launcher/launcher_model.h — the launcher's state record as the binding
// service reads and writes it: the console profile, each player's input
// source, gamepad and deadzone, the label tables the controller, camera and
// hotkey pages show, and the NES Zapper flags.
//
// Least form: the launcher window is not built, so the model carries only
// what the binding service needs; the launcher core fills it before the
// first frame. Source kinds, deadzones and GUIDs travel back to the host in
// the settings record; names, instance ids, labels and the Zapper flags are
// the launcher's own.
#pragma once

#include <cstdint>

extern "C" {

constexpr int kLauncherPlayers = 8;
constexpr int kLauncherBindRows = 24;
constexpr int kLauncherCameraActions = 12;
constexpr int kLauncherHotkeyEntries = 18;
constexpr int kLauncherLabelSize = 32;  // 31 characters and a terminator
constexpr int kLauncherGuidSize = 40;   // 39 characters
constexpr int kLauncherNameSize = 64;   // 63 characters

enum { kLauncherSourceNone = 0, kLauncherSourceKeyboard = 1, kLauncherSourceGamepad = 2 };

// A console profile; its first field is the profile id: "psx" in this
// product, "snes", "n64", "nes", "genesis", "gb", "gbc", "gba" dormant.
struct LauncherProfile {
  const char *id;
};

struct LauncherModel {
  const LauncherProfile *profile;  // null: no profile (the generic keybinds)
  int32_t player_count;            // the game's
  int32_t multitap;                // the multitap option is enabled
  // Per player 0..7.
  int32_t source_kind[kLauncherPlayers];  // kLauncherSource*
  int32_t deadzone[kLauncherPlayers];     // percent
  char guid[kLauncherPlayers][kLauncherGuidSize];
  int32_t instance_id[kLauncherPlayers];  // the connected gamepad's, 0 when not connected
  int32_t device_slot[kLauncherPlayers];  // instance id + 1 for a gamepad, else 0
  char device_name[kLauncherPlayers][kLauncherNameSize];
  char key_label[kLauncherPlayers][kLauncherBindRows][kLauncherLabelSize];      // keyboard slot 0
  char key_label_alt[kLauncherPlayers][kLauncherBindRows][kLauncherLabelSize];  // keyboard slot 1
  char pad_label[kLauncherPlayers][kLauncherBindRows][kLauncherLabelSize];      // gamepad binding
  char camera_label[kLauncherCameraActions][kLauncherLabelSize];
  char hotkey_label[kLauncherHotkeyEntries][kLauncherLabelSize];
  // NES Zapper: mouse aiming and the crosshair (0 or 1), and with bindings
  // the host manages, the two settings values they follow (negative: off).
  uint8_t zapper_mouse, zapper_crosshair;
  uint8_t host_managed_bindings;
  int32_t zapper_mouse_setting, zapper_crosshair_setting;
};

// One connected gamepad as the launcher's input poll lists it (up to 8).
struct LauncherPadDevice {
  uint32_t instance_id;
  char name[64];
  char guid[48];
};
static_assert(sizeof(LauncherPadDevice) == 116, "the poll's record layout");

// Sets a player's source (player clamped to 0..7). A negative kind clears
// the source and its device; kinds above 2 are stored as 2; a gamepad keeps
// the instance id, slot (id + 1), name (null: "Gamepad") and GUID; any other
// kind clears them.
void launcher_model_set_source(LauncherModel *model, int player, int kind, int instance_id, const char *name,
                               const char *guid);
// 1 for a null model; else the game's player count clamped to 1..8, and
// for "psx" more than 2 only while the multitap option is enabled.
int launcher_model_visible_player_count(const LauncherModel *model);
// The model's profile id, or null without a profile.
const char *launcher_model_profile_id(const LauncherModel *model);
}
