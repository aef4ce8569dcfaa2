// frontend/frontend_state.h — the frontend's process-wide switches that are
// not settings, in one record owned by this module.
//
// The value in force of every setting (video, audio, rewind, hotkeys, ...) is
// the settings module's (config/settings_in_force.h, g_settings); this record
// holds the start-up modes, what the configuration bring-up publishes, the
// presentation's own switches and the texts several parts share. Start-up
// fills it on the main thread; the frame loop, presentation and the launcher
// hand-off read it, and write it only through frontend_set, which this module
// owns. Threads started later only read it. Integers are 32-bit; "flag" means
// 0 or 1. frontend_reset puts every switch back (tests; start-up relies on
// the initial values).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <type_traits>
#include <unordered_map>

#include "config/settings_in_force.h"
#include "config/user_settings.h"
#include "disc/disc_identity.h"

// The pad hotkey and dead-zone defaults (kHotkeyPad*Default,
// kStickDeadzoneDefault) are settings.toml's.
using QuorvalenV4::kHotkeyPadFastForwardDefault;
using QuorvalenV4::kHotkeyPadFastForwardToggleDefault;
using QuorvalenV4::kHotkeyPadRewindDefault;
using QuorvalenV4::kHotkeyPadSaveStateMenuDefault;
using QuorvalenV4::kStickDeadzoneDefault;
using QuorvalenV4::g_settings;
using QuorvalenV4::settings_env_decimal;
using QuorvalenV4::settings_env_flag;
using QuorvalenV4::settings_reset;
using QuorvalenV4::settings_set;
using QuorvalenV4::SettingsInForce;

struct FrontendState {
  // Start-up identity and modes.
  int main_argc = 0;
  char **main_argv = nullptr;
  int headless = 0;         // run without a window
  int headless_opengl = 0;  // headless with a hidden OpenGL context
  int hidden_window = 0;    // create the window hidden
  int offline_pad_count = 2;

  // Video and pacing.
  int smooth_60fps = 0;
  int gl_fbo_present = 1;
  int video_scale_applies = 1;
  int video_requested_scale = 1;

  // Game behaviour, audio, rewind and input.
  int turbo_audio_sink_enabled = 0;
  int title_direct_shortcut = -1;
  int title_direct_button = -1;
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
// The record. Read anywhere; written only through the functions below.
extern const FrontendState &g_frontend;

// Sets one member.
template <typename T>
void frontend_set(T FrontendState::*member, std::type_identity_t<T> value);
// Every member back at its initial value.
void frontend_reset();

extern const char *const s_bundled_bios_rel;  // the built-in BIOS file beside the executable

extern std::mutex s_present_shot_mtx;
extern std::mutex g_video_res_applied_mutex;
