// frontend/frontend_state.h — the frontend's process-wide switches.
//
// Start-up fills them once, on the main thread, from game.toml, settings.toml,
// the command line and the environment, in that order of precedence; the frame
// loop, presentation and the launcher hand-off read them. Threads started later
// only read them. Integers are 32-bit; "flag" means 0 or 1.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "disc/disc_identity.h"

extern "C" {
// Start-up identity and modes.
extern int g_main_argc;
extern char **g_main_argv;
extern int g_headless;         // run without a window
extern int g_headless_opengl;  // headless with a hidden OpenGL context
extern int g_hidden_window;    // create the window hidden
extern int g_offline_pad_count;
extern int s_openbios_allowed;  // the game allows the built-in BIOS

// Video and pacing.
extern int g_video_renderer;  // 0 software, 1 OpenGL, 2 Vulkan
extern int g_video_scale;
extern int g_video_internal_res;
extern int g_video_ss_milli;
extern int g_video_depth24_trailing_margin;
extern int g_video_ref_lines;
extern int g_video_match_max_lines;
extern int g_video_ss_disable_at_lines;
extern int g_video_dynres;
extern int g_video_dynres_min;
extern int g_video_win_w;
extern uint8_t g_video_aa;
extern int g_video_post_aa;
extern float g_video_bloom;
extern int g_video_texfilter;
extern int g_video_fmv_filter;
extern int g_video_texture_lod;
extern int g_video_aniso;
extern int g_video_accurate_blending;
extern int g_video_dithering;
extern int g_video_geometry_correction;
extern int g_video_perspective_texturing;
extern int g_video_pgxp_cpu_mode;
extern int g_video_pgxp_preserve_projection;
extern int g_video_pgxp_mod_only;
extern int g_video_pgxp_depth_buffer;
extern int g_video_pgxp_color_correction;
extern float g_video_pgxp_tolerance;
extern int g_video_pgxp_tolerance_set;
extern int g_video_pgxp_position_fallback;
extern int g_video_pgxp_position_fallback_set;
extern float g_video_pgxp_depth_threshold;
extern int g_video_pgxp_seam;
extern int g_video_fmv_chroma;
extern int g_video_screen;
extern uint8_t g_video_scanlines;
extern float g_video_scanline_strength;
extern int g_video_aspect_num;
extern int g_video_aspect_den;
extern double g_fov_scale;
extern int g_fullscreen;
extern int g_video_vsync;
extern int g_low_latency_input;
extern int g_render_thread;
extern int g_present_thread;
extern int g_frame_generation;
extern int g_frame_generation_method;
extern int g_frame_interpolation;
extern int g_frame_interpolation_fps;
extern int g_smooth_60fps;
extern int g_gl_fbo_present;
extern int g_video_scale_applies;
extern int g_video_requested_scale;

// Game behaviour, audio, rewind and input.
extern int g_auto_skip_fmv;
extern int g_turbo_loads_enabled;
extern int g_turbo_audio_sink_config_enabled;
extern int g_turbo_audio_sink_enabled;
extern uint32_t g_fmv_skip_total_table;
extern uint32_t g_fmv_skip_movie_id;
extern int g_fmv_skip_end_total;
extern int g_fmv_skip_no_xa;
extern int g_fmv_skip_no_xa_hold;
extern int g_audio_freq;
extern uint8_t g_audio_spu_hq;
extern int g_rewind_enabled;
extern int g_rewind_depth;
extern int g_rewind_interval;
extern int g_hotkey_pad_rewind;
extern int g_hotkey_pad_save_state_menu;
extern int g_hotkey_pad_fast_forward;
extern int g_hotkey_pad_fast_forward_toggle;
extern int g_title_direct_shortcut;
extern int g_title_direct_button;
extern uint8_t g_jogcon_ffb;
extern uint8_t g_jogcon_ffb_invert;
extern int g_force_digital_pads;
extern int g_mod_controller_mode_override;
extern int controller_deadzone;
extern int controller_anti_deadzone;

// Netplay and widescreen values published by the configuration bring-up.
extern int g_netplay_local_viewport;
extern int g_netplay_local_viewport_aspect;
extern int g_netplay_local_viewport_projection;
extern int g_netplay_content_negotiation;
extern uint32_t g_ws_anchor_addr;
extern uint8_t g_ws_hud_sprt;
extern uint8_t g_ws_auto_ui_proportional_cfg;
extern int g_ws_native_wide;
}

// Pad hotkey defaults: 1000 plus a mask of gamepad buttons.
constexpr int kHotkeyPadRewindDefault = 1272;         // buttons 4 and 8
constexpr int kHotkeyPadSaveStateMenuDefault = 2040;  // buttons 4 and 10
constexpr int kHotkeyPadFastForwardDefault = 1528;    // buttons 4 and 9
constexpr int kHotkeyPadFastForwardToggleDefault = 0;

// Texts.
extern std::string g_active_config_path;     // game.toml in use, empty when none
extern std::string g_overlay_settings_path;  // settings.toml for the in-game menu
extern std::string g_lnch_settings_path;     // settings.toml for the launcher
extern std::string s_picker_game_name;       // game name in dialog titles
extern const char *const s_bundled_bios_rel;  // the built-in BIOS file beside the executable
extern std::string s_bios_exe_dir;            // executable folder of the BIOS lookups
extern std::string g_video_post_shader;
extern std::string g_bezel_path;
extern std::string s_fps_base_title;
extern std::string g_launcher_disc_path;
extern std::string g_session_disc_fp;
extern std::string g_lnch_expected_serial;
extern uint32_t g_lnch_expected_crc;
extern bool g_lnch_has_crc;
extern bool g_lnch_netplay_available;
extern bool g_session_netplay_disc_ok;
extern const char *g_lnch_argv0;

// The disc a netplay session expects, and the per-disc tables keyed by the
// upper-case stem of a disc's file name.
extern QuorvalenV4::NetplayDiscExpect g_netplay_disc_expect;
extern std::unordered_map<std::string, std::string> g_disc_serials;
extern std::unordered_map<std::string, std::string> g_disc_netplay_fps;

// The quality decision of the start-up: preset 0..3 (low..ultra), -1 none.
struct QualityDecision {
  int preset = -1;
  int base = -1;
  int detected = -1;
  int hardware_changed = 0;
  bool custom = false;
  bool redetected = false;
  std::string summary, reason, fingerprint;
};
extern QualityDecision g_quality;

// Default pad rows: the emulated input's name, its active-low PSX bit and,
// for the left-stick rows, the d-pad bit of the same direction. The
// right-stick rows map to nothing until a binding gives them a source.
struct PsxDefaultPadRow {
  const char *name;
  uint16_t psx_bit;
  uint16_t dpad_bit;
};
constexpr int kPsxPadRowCount = 24;
extern const PsxDefaultPadRow k_default_pad_rows[kPsxPadRowCount];

extern std::mutex s_present_shot_mtx;
extern std::mutex g_video_res_applied_mutex;
extern std::mutex g_ovl_mu;

// Puts every switch above back to its initial value (tests; start-up relies
// on the static initial values).
void frontend_state_reset();
