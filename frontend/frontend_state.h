// frontend/frontend_state.h — the frontend's process-wide switches, in one
// record owned by this module.
//
// Start-up fills them once, on the main thread, from game.toml, settings.toml,
// the command line and the environment, in that order of precedence; the frame
// loop, presentation and the launcher hand-off read them. Threads started later
// only read them. Integers are 32-bit; "flag" means 0 or 1. Assigning a
// default-constructed record puts every switch back (tests; start-up relies on
// the initial values).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "config/user_settings.h"
#include "disc/disc_identity.h"

// The pad hotkey and dead-zone defaults (kHotkeyPad*Default,
// kStickDeadzoneDefault) are settings.toml's.
using QuorvalenV4::kHotkeyPadFastForwardDefault;
using QuorvalenV4::kHotkeyPadFastForwardToggleDefault;
using QuorvalenV4::kHotkeyPadRewindDefault;
using QuorvalenV4::kHotkeyPadSaveStateMenuDefault;
using QuorvalenV4::kStickDeadzoneDefault;

struct FrontendState {
  // Start-up identity and modes.
  int main_argc = 0;
  char **main_argv = nullptr;
  int headless = 0;         // run without a window
  int headless_opengl = 0;  // headless with a hidden OpenGL context
  int hidden_window = 0;    // create the window hidden
  int offline_pad_count = 2;
  int openbios_allowed = 1;  // the game allows the built-in BIOS

  // Video and pacing.
  int video_renderer = 1;  // 0 software, 1 OpenGL, 2 Vulkan
  int video_scale = 1;
  int video_internal_res = 0;
  int video_ss_milli = 1000;
  int video_depth24_trailing_margin = 8;
  int video_ref_lines = 240;
  int video_match_max_lines = 0;
  int video_ss_disable_at_lines = 0;
  int video_dynres = 0;
  int video_dynres_min = 720;
  int video_win_w = 0;
  uint8_t video_aa = 1;
  int video_post_aa = 0;
  float video_bloom = 0.0f;
  int video_texfilter = 0;
  int video_fmv_filter = 0;
  int video_texture_lod = 0;
  int video_aniso = 1;
  int video_accurate_blending = 1;
  int video_dithering = 1;
  int video_geometry_correction = 0;
  int video_perspective_texturing = 0;
  int video_pgxp_cpu_mode = 0;
  int video_pgxp_preserve_projection = 0;
  int video_pgxp_mod_only = 0;
  int video_pgxp_depth_buffer = 0;
  int video_pgxp_color_correction = 0;
  float video_pgxp_tolerance = 0.5f;
  int video_pgxp_tolerance_set = 0;
  int video_pgxp_position_fallback = 1;
  int video_pgxp_position_fallback_set = 0;
  float video_pgxp_depth_threshold = 4096.0f;
  int video_pgxp_seam = 0;
  int video_fmv_chroma = 0;
  int video_screen = 0;
  uint8_t video_scanlines = 0;
  float video_scanline_strength = 0.5f;
  int video_aspect_num = 4;
  int video_aspect_den = 3;
  double fov_scale = 1.0;
  int fullscreen = 0;
  int video_vsync = 1;
  int low_latency_input = 1;
  int render_thread = 0;
  int present_thread = 0;
  int frame_generation = 0;
  int frame_generation_method = 0;
  int frame_interpolation = 0;
  int frame_interpolation_fps = 0;
  int smooth_60fps = 0;
  int gl_fbo_present = 1;
  int video_scale_applies = 1;
  int video_requested_scale = 1;

  // Game behaviour, audio, rewind and input.
  int auto_skip_fmv = 0;
  int turbo_loads_enabled = 0;
  int turbo_audio_sink_config_enabled = 0;
  int turbo_audio_sink_enabled = 0;
  uint32_t fmv_skip_total_table = 0;
  uint32_t fmv_skip_movie_id = 0;
  int fmv_skip_end_total = 3;
  int fmv_skip_no_xa = 0;
  int fmv_skip_no_xa_hold = 4;
  int audio_freq = 44100;
  int audio_buffer_ms = 180;  // the resampling ring's target fill ([audio] buffer_ms)
  uint8_t audio_spu_hq = 0;
  int rewind_enabled = 0;
  int rewind_depth = 50;
  int rewind_interval = 15;
  int hotkey_pad_rewind = kHotkeyPadRewindDefault;
  int hotkey_pad_save_state_menu = kHotkeyPadSaveStateMenuDefault;
  int hotkey_pad_fast_forward = kHotkeyPadFastForwardDefault;
  int hotkey_pad_fast_forward_toggle = kHotkeyPadFastForwardToggleDefault;
  int title_direct_shortcut = -1;
  int title_direct_button = -1;
  uint8_t jogcon_ffb = 0;
  uint8_t jogcon_ffb_invert = 0;
  int force_digital_pads = 0;

  // Netplay and widescreen values published by the configuration bring-up.
  int netplay_local_viewport = 0;
  int netplay_local_viewport_aspect = 0;
  int netplay_local_viewport_projection = 0;
  int netplay_content_negotiation = 0;
  uint32_t ws_anchor_addr = 0;
  uint8_t ws_hud_sprt = 0;
  uint8_t ws_auto_ui_proportional_cfg = 0;
  int ws_native_wide = 1;
  int ws_adaptive_view = 0;  // the window's shape decides the display aspect
  int ws_adaptive_max_num = 0, ws_adaptive_max_den = 0;  // the widest aspect it may take

  // Texts.
  std::string active_config_path;     // game.toml in use, empty when none
  std::string overlay_settings_path;  // settings.toml for the in-game menu
  std::string lnch_settings_path;     // settings.toml for the launcher
  std::string picker_game_name = "Quorvalen";       // game name in dialog titles
  std::string bios_exe_dir;            // executable folder of the BIOS lookups
  std::string video_post_shader;
  std::string bezel_path;
  std::string fps_base_title;
  std::string launcher_disc_path;
  std::string session_disc_fp;
  std::string lnch_expected_serial;
  uint32_t lnch_expected_crc = 0;
  bool lnch_has_crc = false;
  bool lnch_netplay_available = false;
  bool session_netplay_disc_ok = false;
  const char *lnch_argv0 = nullptr;

  // The disc a netplay session expects, and the per-disc tables keyed by the
  // upper-case stem of a disc's file name.
  QuorvalenV4::NetplayDiscExpect netplay_disc_expect;
  std::unordered_map<std::string, std::string> disc_serials;
  std::unordered_map<std::string, std::string> disc_netplay_fps;
};
extern FrontendState g_frontend;

extern const char *const s_bundled_bios_rel;  // the built-in BIOS file beside the executable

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
