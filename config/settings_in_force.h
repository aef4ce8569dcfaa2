// config/settings_in_force.h — the value of each setting the running program
// uses, after game.toml, settings.toml, the launcher, the command line and the
// environment have had their say.
//
// Each member is the owner of one settings row (config/settings_table.h): the
// row names it, gives its default and says which keys of the two files reach
// it. Nothing else keeps a copy. Start-up, the launcher hand-off and the live
// video changes write it on the main thread, through this module's functions
// only; threads started later only read it. Integers are 32-bit; "flag" means
// 0 or 1.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "gte/pgxp_session.h"

namespace QuorvalenV4 {

struct RuntimeConfig;
struct SettingRow;
struct UserSettings;

struct SettingsInForce {
  SettingsInForce();  // every member at its row's default

  // Video and pacing.
  int video_renderer{};  // 0 software, 1 OpenGL, 2 Vulkan
  int video_scale{};     // integer internal scale (supersampling factor)
  int video_internal_res{};  // lines: 1 native, -1 match the display, 0 none chosen
  int video_ss_milli{};      // supersample factor in thousandths
  int video_depth24_trailing_margin{};
  int video_ref_lines{};
  int video_match_max_lines{};
  int video_ss_disable_at_lines{};
  int video_dynres{};
  int video_dynres_min{};
  int video_win_w{};  // 0: automatic
  uint8_t video_aa{};
  int video_post_aa{};  // 0 off, 1 fxaa, 2 fxaa_hq
  float video_bloom{};
  std::string video_post_shader;
  int video_texfilter{};  // 0 nearest, 1 bilinear, 3 xbr
  int video_fmv_filter{};  // 0 nearest, 1 bilinear, 2 sharp, 3 bicubic
  int video_texture_lod{};
  int video_aniso{};
  int video_accurate_blending{};
  int video_dithering{};
  // Precision geometry as the player asks for it, in the form the session's
  // arming takes whole; its netplay member stays 0 here (the arming is told
  // whether this session is a netplay one). Arming writes the effective
  // geometry correction, perspective texturing and CPU mode back.
  PgxpSessionOptions video_pgxp{};
  int video_pgxp_depth_buffer{};
  int video_pgxp_color_correction{};
  float video_pgxp_depth_threshold{};
  int video_pgxp_seam{};
  int video_fmv_chroma{};
  int video_screen{};  // screen-colour model: 0 raw, 1 crt, 2 composite, 3 trinitron
  uint8_t video_scanlines{};
  double video_scanline_strength{};  // 0.0..1.0
  int video_aspect_num{};
  int video_aspect_den{};
  double fov_scale{};
  int fullscreen{};  // 0 windowed, 1 borderless, 2 exclusive
  int video_vsync{};  // 1 on, 0 off, -1 adaptive, 2 variable refresh
  int low_latency_input{};
  int render_thread{};
  int present_thread{};
  int frame_generation{};
  int frame_generation_method{};  // 0 redraw, 1 reprojection
  int frame_interpolation{};
  int frame_interpolation_fps{};  // 0: the display's rate

  // Game behaviour, audio, rewind and input.
  int auto_skip_fmv{};
  int turbo_loads_enabled{};
  int turbo_audio_sink_config_enabled{};
  uint32_t fmv_skip_total_table{};
  uint32_t fmv_skip_movie_id{};
  int fmv_skip_end_total{};
  int fmv_skip_no_xa{};
  int fmv_skip_no_xa_hold{};  // vblanks
  int audio_freq{};           // Hz
  int audio_buffer_ms{};      // the resampling ring's target fill
  uint8_t audio_spu_hq{};
  int rewind_enabled{};
  int rewind_depth{};
  int rewind_interval{};
  int hotkey_pad_rewind{};
  int hotkey_pad_save_state_menu{};
  int hotkey_pad_fast_forward{};
  int hotkey_pad_fast_forward_toggle{};
  uint8_t jogcon_ffb{};  // the title's default
  uint8_t jogcon_ffb_invert{};
  bool multitap{};
  bool multitap_analog{};

  // Launcher.
  bool skip_launcher{};

  // Machine.
  int openbios_allowed{};  // the game allows the built-in BIOS
  bool fast_boot{};
  bool bios_hle{};
  bool bios_hle_keep_intro{};
};

// The settings in force. Read anywhere; written only through the functions below.
extern const SettingsInForce &g_settings;

// Sets one member.
void settings_set(int SettingsInForce::*member, int value);
void settings_set(uint8_t SettingsInForce::*member, int value);
void settings_set(uint32_t SettingsInForce::*member, uint32_t value);
void settings_set(float SettingsInForce::*member, float value);
void settings_set(double SettingsInForce::*member, double value);
void settings_set(bool SettingsInForce::*member, bool value);
void settings_set(std::string SettingsInForce::*member, const std::string &value);
// Sets one member of the precision-geometry request.
void settings_set(int32_t PgxpSessionOptions::*member, int32_t value);

// An environment variable over one member, as a switch (on when it begins
// with "1") or as a decimal; an unset variable leaves the member as it is.
void settings_env_flag(const char *name, int SettingsInForce::*member);
void settings_env_decimal(const char *name, int SettingsInForce::*member);

// Every member back at its row's default (a new run; tests).
void settings_reset();

// game.toml's option block in force: every owned row game.toml holds, where
// its flag says the file gave it and, for a row whose 0 means "not chosen",
// where it is not 0; the given-flags follow the file's.
void settings_take_game(const RuntimeConfig &options);
// A graphics preset's video values in force: the rows a preset sets in force,
// taken as they are.
void settings_take_preset(const RuntimeConfig &preset);
// settings.toml's present values in force, but for rows read only for a warning.
void settings_take_user(const UserSettings &settings);
// The given rows from the settings in force into a settings record, each
// marked present.
void settings_give_user(std::span<const SettingRow *const> rows, UserSettings &settings);
// The given rows of a settings record into the settings in force.
void settings_take_user_rows(std::span<const SettingRow *const> rows, const UserSettings &settings);

}  // namespace QuorvalenV4
