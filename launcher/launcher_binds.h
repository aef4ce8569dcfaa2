// launcher/launcher_binds.h — the launcher's binding service: between the
// launcher's screens and the binding stores, for the model's console profile.
//
// For "psx" it opens keybinds.ini (keyboard and mouse, two slots per input)
// and input.ini beside it (gamepad maps and named profiles per GUID), keeps
// each gamepad player's device, name and deadzone in step with the connected
// gamepads and the stored profiles, forwards every edit to its store, keeps
// the model's labels current and writes every gamepad player's profile just
// before the game starts. The dormant profiles ("snes", "n64", "nes",
// "genesis", "gb", "gbc", "gba", any other id and no profile at all) reach
// their own stores through the same entry points and a few of their own.
//
// Players are 1 to 8 at every entry point except
// launcher_binds_apply_psx_pad_profile (index 0 to 7). Buttons of "psx" are
// 0 to 23 in the stores' row order: up, down, left, right, triangle, circle,
// cross, square, l1, l2, r1, r2, l3, r3, start, select, then the left and the
// right stick's up, down, left, right. Key codes are SDL scan codes, 513 to
// 517 the mouse buttons, 0 unbound. Gamepad kinds: 0 clears, 1 a button
// (code), 2 an axis (code, direction +1 or -1). Out-of-range arguments, an
// empty GUID where one is needed, or another profile than the entry point
// serves make a call do nothing; store failures are the stores' (nothing is
// reported). Launcher main loop only.
#pragma once

#include "launcher/model/launcher_model.h"

// A connected gamepad as the window polls it (launcher/window/launcher_input.h).
struct LauncherGamepadInfo;

extern "C" {

// Remembers the paths of config.ini and keybinds.ini (null or empty: the
// plain names in the working folder), opens the profile's stores and fills
// every label, the camera labels and the hotkey labels.
void launcher_binds_load(LauncherModel *model, const char *config_path, const char *keybinds_path);
void launcher_binds_refresh(LauncherModel *model);

// ---- The PSX profile -----------------------------------------------------------------------
// Each frame: gives gamepad players without a GUID a free connected gamepad
// (else a stored profile), and names and instance ids from what is connected.
void launcher_binds_sync_psx_pad_sources(LauncherModel *model, const LauncherGamepadInfo *devices, int length);
void launcher_binds_hydrate_psx_pad_names(LauncherModel *model);
void launcher_binds_apply_psx_pad_profile(LauncherModel *model, int index);
void launcher_binds_set_button_slot(LauncherModel *model, int player, int button, int slot, int code);
void launcher_binds_set_button(LauncherModel *model, int player, int button, int code);
void launcher_binds_set_pad_button(LauncherModel *model, int player, int button, int kind, int code, int direction);
void launcher_binds_save_psx_keyboard(LauncherModel *model, int player);
void launcher_binds_save_psx_gamepad(LauncherModel *model, int player);
void launcher_binds_rename_psx_gamepad(LauncherModel *model, int player, const char *name);
// Deleting a profile turns every player on that gamepad to the keyboard.
void launcher_binds_delete_psx_gamepad(LauncherModel *model, int player);
// A gamepad player's pad map, a keyboard player's keys, back to the defaults.
void launcher_binds_reset_player(LauncherModel *model, int player);
int launcher_binds_psx_known_count(void);
int launcher_binds_psx_known_at(int index, char *guid, int guid_size, char *name, int name_size);
int launcher_binds_psx_name_is_custom(const char *guid);
// When the launcher closes to start the game: every gamepad player (all
// eight) gets a device if it has none and its profile written to input.ini.
void launcher_binds_prepare_psx_launch(LauncherModel *model, const LauncherGamepadInfo *devices, int length);

// ---- Hotkeys (config.ini [KeyMap]) --------------------------------------------------------
// Entries 0..17: Fullscreen, Reset, Pause, PauseDimmed, Turbo, WindowBigger,
// WindowSmaller, VolumeUp, VolumeDown, DisplayPerf, ToggleRenderer,
// SolarBrighter, SolarDimmer, SolarLive, Rewind, SaveStateMenu, OpenLauncher,
// TurboToggle. Key code 0 writes "None".
void launcher_binds_set_hotkey(LauncherModel *model, int index, int keycode, unsigned mods);
// The entry's default chord written back (the host's default map).
void launcher_binds_reset_hotkey(LauncherModel *model, int index);

// ---- The dormant profiles -----------------------------------------------------------------
void launcher_binds_set_field(LauncherModel *model, int player, int field, int slot, int kind, int code);  // "n64"
void launcher_binds_save_n64_gamepad(LauncherModel *model, int player);
void launcher_binds_rename_n64_gamepad(LauncherModel *model, int player, const char *name);
void launcher_binds_delete_n64_gamepad(LauncherModel *model, int player);
int launcher_binds_snes_profile_exists(LauncherModel *model, int player);  // "snes", players 1 and 2
void launcher_binds_save_snes_gamepad(LauncherModel *model, int player);
void launcher_binds_rename_snes_gamepad(LauncherModel *model, int player, const char *name);
void launcher_binds_delete_snes_gamepad(LauncherModel *model, int player);
void launcher_binds_apply_snes_pad_profile(LauncherModel *model, int player);
void launcher_binds_hydrate_snes_pad_names(LauncherModel *model, const LauncherGamepadInfo *devices, int length);
void launcher_binds_set_zapper(int mouse, int crosshair);  // "nes"
void launcher_binds_refresh_camera(LauncherModel *model);
void launcher_binds_reset_camera(LauncherModel *model);
void launcher_binds_set_camera(LauncherModel *model, int action, int keycode);
}
