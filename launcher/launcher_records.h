// launcher/launcher_records.h — the records the host hands the launcher
// window: the settings the player edits and the description of the game.
//
// Both are zero-filled by the host before it fills them. Texts the host
// hands in (game info) are borrowed for the run of the window; texts of the
// settings record are copied into its buffers and read back afterwards.
#pragma once

#include <cstdint>

#include "launcher/launcher_core.h"

extern "C" {

constexpr int kLauncherHotkeyCount = 4;  // rewind, save states, fast-forward, fast-forward toggle
constexpr int kLauncherQualityRowCount = 12;

struct VelderLauncherCNetplay {
  int32_t active;  // the player chose a netplay session
  int32_t slot, slots, input_player, delay, prediction;
  uint32_t session_id;
  uint32_t seat_mask;
  char bind[64];
  char peer[64];
};

struct VelderLauncherCSettings {
  // Video.
  int32_t renderer;             // 0 software, 1 OpenGL, 2 Vulkan
  int32_t internal_resolution;  // lines (1 native, -1 match display)
  int32_t scale;                // supersampling factor
  int32_t dynamic_resolution, dynamic_resolution_min;
  int32_t render_thread, present_thread, frame_generation;
  int32_t geometry_correction, perspective_texturing, antialiasing;
  int32_t texture_filter;  // index into the game info's filter values
  int32_t fmv_filter;      // 1..4
  int32_t screen;          // screen-colour model
  int32_t scanlines, scanline_strength;  // strength in percent
  int32_t auto_skip_fmv, turbo_loads;
  int32_t aspect;  // 0 4:3, 1 16:9, 2 21:9
  int32_t frame_interpolation, frame_interpolation_fps;
  int32_t fullscreen;
  int32_t vsync;  // 1 on, 2 off, 3 adaptive
  int32_t window_width;
  int32_t quality, quality_base, quality_detected;  // 0 none, 1..4 low..ultra, 5 Custom
  int32_t quality_rows[kLauncherQualityRowCount];
  // Audio, rewind, hotkeys.
  int32_t audio_freq, spu_hq, volume;
  int32_t rewind, rewind_depth, rewind_interval;
  int32_t hotkey_pad[kLauncherHotkeyCount];
  // Input.
  int32_t input_source;  // 0 none, 1 keyboard, 2 gamepad
  char input_device[40];
  int32_t pad_mode, deadzone;  // deadzone in percent
  int32_t multitap, multitap_analog;
  // Media and cards.
  char bios[1024];
  char disc[1024];
  int32_t disc_number;  // 1-based, 0 unchanged
  char memcard_dir[512];
  char memcard_path[2][512];
  int32_t memcard_enabled[2];  // 1 enabled, -1 disabled
  // Launcher, language, lobby.
  int32_t skip_launcher;
  int32_t language;  // index into the language list
  char lobby_url[256];
  char keybinds_ini[1024];
  char config_ini[1024];
  VelderLauncherCNetplay netplay;
};

typedef int (*LauncherDiscVerifyFn)(const char *path, VelderLauncherCDiscVerify *out);
typedef int (*LauncherBiosVerifyFn)(const char *path, VelderLauncherCBiosVerify *out);
struct VelderLauncherCMemcard;
typedef int (*LauncherMemcardInspectFn)(const char *path, VelderLauncherCMemcard *out);

struct VelderLauncherCGameInfo {
  // Console profile (launcher_profile_apply).
  const char *system_name;  // "PLAYSTATION"
  const char *profile_id;   // "psx"
  const char *media_noun;   // "disc"
  // The game.
  const char *game_name;     // null when unnamed
  const char *region_label;  // "(USA)", "(Europe)", "(Japan)" or null
  int32_t players;
  int32_t pad_mode_selectable, pad_mode, device_locked;
  int32_t pgxp_shown;
  int32_t bios_selectable;
  const char *keybinds_ini;
  const char *config_ini;
  const int32_t *texture_filter_values;
  int32_t texture_filter_count;
  const char *const *renderer_labels;
  int32_t renderer_count;
  const char *const *hotkey_labels;
  int32_t hotkey_count;
  int32_t hotkey_preset[kLauncherHotkeyCount];  // a title's direct shortcut; 0 none
  const char *const *disc_roster;
  int32_t disc_count;
  const int32_t *ir_values;
  const char *const *ir_labels;
  int32_t ir_count;
  const char *ir_help;
  const char *const *languages;
  int32_t language_count;
  // Host callbacks and tables.
  LauncherDiscVerifyFn disc_verify;
  LauncherBiosVerifyFn bios_verify;
  LauncherMemcardInspectFn memcard_inspect;
  const void *mod_provider;
  const char *icon_path;
};

// Fills the console-profile fields.
void launcher_profile_apply(VelderLauncherCGameInfo *info);
// The launcher leaves SDL initialised when its window closes.
void velder_launcher_set_preserve_sdl(int preserve);
int velder_launcher_preserve_sdl(void);
}
