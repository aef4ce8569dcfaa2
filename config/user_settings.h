// config/user_settings.h — the player's settings.toml beside the executable.
//
// Reading is lenient: a key of the wrong type or outside its accepted values
// is skipped; a number outside its range is noted in skipped (which key,
// which range) for start-up to say once, and only a file that cannot be
// parsed at all is reported, through parse_failed. Every setting is a presence flag followed by its value;
// consumers act only on present settings and the writer writes only those.
// Writers read the file afresh, change their own members and save the whole
// record back.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace QuorvalenV4 {

constexpr int kSettingsPlayers = 5;

// Defaults other records share. Pad hotkeys are 1000 plus a mask of gamepad
// buttons; a stick dead zone is in stick units of 32767 (3277 about 10 %).
constexpr int kHotkeyPadRewindDefault = 1272;         // buttons 4 and 8
constexpr int kHotkeyPadSaveStateMenuDefault = 2040;  // buttons 4 and 10
constexpr int kHotkeyPadFastForwardDefault = 1528;    // buttons 4 and 9
constexpr int kHotkeyPadFastForwardToggleDefault = 0;
constexpr int kStickDeadzoneDefault = 3277;

struct UserSettings {
  bool parse_failed = false;  // the file exists but could not be read or parsed
  // With parse_failed: why, in one sentence naming the file and the line
  // ("TOML syntax error in <path>: line 3: an invalid key appeared (is not a
  // valid key)").
  std::string parse_error;
  // One sentence per number outside its range, in file order ("settings.toml
  // [video] window_width = 99999 ignored (must be 640..7680)").
  std::vector<std::string> skipped;

  // [video]
  bool has_renderer = false;
  int32_t renderer = 1;  // 0 software, 1 opengl, 2 vulkan
  bool has_supersampling = false;
  int32_t supersampling = 1;
  bool has_internal_resolution = false;
  int32_t internal_resolution = 0;  // lines: 1 native, -1 display, else 2..8640
  bool has_supersample = false;
  int32_t supersample = 1000;  // thousandths
  bool has_dynamic_resolution = false;
  bool dynamic_resolution = false;
  bool has_dynamic_resolution_min = false;
  int32_t dynamic_resolution_min = 720;
  bool has_window_width = false;
  // Only a present width is applied or written: the window picks its own
  // width until the player sets one.
  int32_t window_width = 1280;
  bool has_antialiasing = false;
  int32_t antialiasing = 2;  // the factor: 0 off, 2, 4 or 8
  bool has_texture_filtering = false;
  int32_t texture_filtering = 0;  // 0 nearest, 1 bilinear, 3 xbr
  bool has_fmv_filter = false;
  int32_t fmv_filter = 0;  // 0 nearest, 1 bilinear, 2 sharp, 3 bicubic
  bool has_geometry_correction = false;
  bool geometry_correction = false;
  bool has_perspective_texturing = false;
  bool perspective_texturing = false;
  bool has_crt_filter = false;
  int32_t crt_filter = 0;  // 0 raw, 1 crt, 2 composite, 3 trinitron
  bool has_scanlines = false;
  bool scanlines = false;
  bool has_scanline_strength = false;
  double scanline_strength = 0.5;
  bool has_fov_scale = false;
  double fov_scale = 1.0;
  bool has_auto_skip_fmv = false;
  bool auto_skip_fmv = false;
  bool has_turbo_loads = false;  // read, never written
  bool turbo_loads = false;
  bool has_fast_boot = false;
  bool fast_boot = false;
  bool has_bios_hle = false;
  bool bios_hle = false;
  bool has_fullscreen = false;
  int32_t fullscreen = 0;  // 0 windowed, 1 borderless, 2 exclusive
  bool has_low_latency_input = false;
  bool low_latency_input = true;
  bool has_render_thread = false;
  bool render_thread = false;
  bool has_present_thread = false;
  bool present_thread = false;
  bool has_frame_generation = false;
  bool frame_generation = false;
  bool has_vsync = false;
  int32_t vsync = 1;  // 0 off, 1 on, -1 adaptive, 2 variable refresh
  bool has_frame_interpolation = false;
  bool frame_interpolation = false;
  bool has_frame_interpolation_fps = false;
  int32_t frame_interpolation_fps = 0;  // 0 = display rate
  bool has_post_shader = false;
  std::filesystem::path post_shader;  // a post-effect preset file
  bool has_quality_preset = false;
  std::string quality_preset;
  bool has_quality_base = false;
  std::string quality_base;
  bool has_quality_hardware = false;
  std::string quality_hardware;
  bool has_quality_detected = false;
  std::string quality_detected;
  // [launcher]
  bool has_skip_launcher = false;
  bool skip_launcher = false;
  // [netplay]
  bool has_player_name = false;
  std::string player_name;
  bool has_lobby_url = false;
  std::string lobby_url;
  // [video] again
  bool has_aspect_ratio = false;
  int32_t aspect_num = 4;
  int32_t aspect_den = 3;
  bool has_adaptive_view = false;
  bool adaptive_view = false;
  bool has_rewind = false;
  bool rewind = false;
  bool has_rewind_depth = false;
  int32_t rewind_depth = 50;  // 50, 100, 150 or 200
  bool has_rewind_interval = false;
  int32_t rewind_interval = 15;  // 1, 4, 8, 12 or 15
  // [hotkeys]: host gamepad shortcut codes (0 none, 1..26 button+Back,
  // 100..111 axis+Back, 1000 + button mask for a chord)
  bool has_rewind_pad = false;
  int32_t rewind_pad = kHotkeyPadRewindDefault;
  bool has_save_state_menu_pad = false;
  int32_t save_state_menu_pad = kHotkeyPadSaveStateMenuDefault;
  bool has_fast_forward_pad = false;
  int32_t fast_forward_pad = kHotkeyPadFastForwardDefault;
  bool has_fast_forward_toggle_pad = false;
  int32_t fast_forward_toggle_pad = kHotkeyPadFastForwardToggleDefault;
  // [audio]
  bool has_spu_hq = false;
  bool spu_hq = false;
  bool has_frequency = false;
  int32_t frequency = 44100;  // Hz
  // [bios], [disc], [memcard]
  bool has_bios_path = false;
  std::filesystem::path bios_path;
  bool has_disc_path = false;
  std::filesystem::path disc_path;
  bool has_disc_selected = false;
  int32_t disc_selected = 1;  // from 1
  bool has_memcard_dir = false;
  std::filesystem::path memcard_dir;
  bool has_card1 = false;
  std::filesystem::path card1;
  bool has_card2 = false;
  std::filesystem::path card2;
  bool has_enable1 = false;
  bool enable1 = true;
  bool has_enable2 = false;
  bool enable2 = true;
  // [controller]; index 0 is player 1
  std::array<bool, kSettingsPlayers> has_device{};
  std::array<std::string, kSettingsPlayers> device{"keyboard", "none", "none", "none", "none"};
  std::array<bool, kSettingsPlayers> has_pad_mode{};
  std::array<int32_t, kSettingsPlayers> pad_mode{1, 1, 1, 1, 1};  // 1 analog, 2 digital
  std::array<bool, kSettingsPlayers> has_player_deadzone{};
  std::array<int32_t, kSettingsPlayers> player_deadzone{kStickDeadzoneDefault, kStickDeadzoneDefault, kStickDeadzoneDefault,
                                                          kStickDeadzoneDefault, kStickDeadzoneDefault};
  bool has_deadzone = false;
  int32_t deadzone = kStickDeadzoneDefault;  // stick units 0..32767
  bool has_multitap = false;
  bool multitap = true;
  bool has_multitap_analog = false;
  bool multitap_analog = true;
  bool has_jogcon_force_feedback = false;
  bool jogcon_force_feedback = false;
  // [localization]
  bool has_language = false;
  std::string language = "en";
  // [tondrel_timing]
  bool has_tondrel_timing_mode = false;
  std::string tondrel_timing_mode = "stock";
  bool has_tondrel_timing_extra_early = false;
  int32_t tondrel_timing_extra_early = 0;
  bool has_tondrel_timing_extra_late = false;
  int32_t tondrel_timing_extra_late = 0;

  bool operator==(const UserSettings &) const = default;
};

// The record's defaults overlaid with the file's valid keys. A missing file
// gives the defaults; an unreadable or unparsable one, and an entry whose
// status cannot be told (a symbolic link loop, a folder that may not be
// searched), the defaults with parse_failed set. Never throws for either.
UserSettings load_user_settings(const std::filesystem::path &path);

// The file read afresh for a writer that changes its own members and saves
// the whole record back: the record as stored (a missing file gives the
// defaults), or nothing when the file cannot be read or parsed. Such a file
// (left in place when it could not be set aside at start-up, or broken by
// hand while the program ran) is never overwritten: the line "quorvalen:
// settings.toml at <path> cannot be parsed; it was left as it is and nothing
// was saved" goes to standard error.
std::optional<UserSettings> load_user_settings_for_change(const std::filesystem::path &path);

// Writes the whole record in the fixed layout, replacing the file atomically
// so that a failed write leaves the previous file intact. False when it
// could not be written.
bool save_user_settings(const std::filesystem::path &path, const UserSettings &settings);

// The path relative to folder when it lies inside it; otherwise unchanged.
std::filesystem::path relative_to_folder(const std::filesystem::path &path, const std::filesystem::path &folder);

// "analog" and "hybrid" 1, "digital" 2 (any letter case), else fallback.
int pad_mode_from_settings_string(const std::string &text, int fallback);
// "digital" for 2, "analog" for everything else.
const char *pad_mode_to_string(int mode);

}  // namespace QuorvalenV4
