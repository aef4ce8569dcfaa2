#include "frontend/frontend_state.h"

extern "C" {
int g_main_argc = 0;
char **g_main_argv = nullptr;
int g_headless = 0;
int g_headless_opengl = 0;
int g_hidden_window = 0;
int g_offline_pad_count = 2;
int s_openbios_allowed = 1;

int g_video_renderer = 1;
int g_video_scale = 1;
int g_video_internal_res = 0;
int g_video_ss_milli = 1000;
int g_video_depth24_trailing_margin = 8;
int g_video_ref_lines = 240;
int g_video_match_max_lines = 0;
int g_video_ss_disable_at_lines = 0;
int g_video_dynres = 0;
int g_video_dynres_min = 720;
int g_video_win_w = 0;
uint8_t g_video_aa = 1;
int g_video_post_aa = 0;
float g_video_bloom = 0.0f;
int g_video_texfilter = 0;
int g_video_fmv_filter = 0;
int g_video_texture_lod = 0;
int g_video_aniso = 1;
int g_video_accurate_blending = 1;
int g_video_dithering = 1;
int g_video_geometry_correction = 0;
int g_video_perspective_texturing = 0;
int g_video_pgxp_cpu_mode = 0;
int g_video_pgxp_preserve_projection = 0;
int g_video_pgxp_mod_only = 0;
int g_video_pgxp_depth_buffer = 0;
int g_video_pgxp_color_correction = 0;
float g_video_pgxp_tolerance = 0.5f;
int g_video_pgxp_tolerance_set = 0;
int g_video_pgxp_position_fallback = 1;
int g_video_pgxp_position_fallback_set = 0;
float g_video_pgxp_depth_threshold = 4096.0f;
int g_video_pgxp_seam = 0;
int g_video_fmv_chroma = 0;
int g_video_screen = 0;
uint8_t g_video_scanlines = 0;
float g_video_scanline_strength = 0.5f;
int g_video_aspect_num = 4;
int g_video_aspect_den = 3;
double g_fov_scale = 1.0;
int g_fullscreen = 0;
int g_video_vsync = 1;
int g_low_latency_input = 1;
int g_render_thread = 0;
int g_present_thread = 0;
int g_frame_generation = 0;
int g_frame_generation_method = 0;
int g_frame_interpolation = 0;
int g_frame_interpolation_fps = 0;
int g_smooth_60fps = 0;
int g_gl_fbo_present = 1;
int g_video_scale_applies = 1;
int g_video_requested_scale = 1;

int g_auto_skip_fmv = 0;
int g_turbo_loads_enabled = 0;
int g_turbo_audio_sink_config_enabled = 0;
int g_turbo_audio_sink_enabled = 0;
uint32_t g_fmv_skip_total_table = 0;
uint32_t g_fmv_skip_movie_id = 0;
int g_fmv_skip_end_total = 3;
int g_fmv_skip_no_xa = 0;
int g_fmv_skip_no_xa_hold = 4;
int g_audio_freq = 44100;
uint8_t g_audio_spu_hq = 0;
int g_rewind_enabled = 0;
int g_rewind_depth = 50;
int g_rewind_interval = 15;
int g_hotkey_pad_rewind = kHotkeyPadRewindDefault;
int g_hotkey_pad_save_state_menu = kHotkeyPadSaveStateMenuDefault;
int g_hotkey_pad_fast_forward = kHotkeyPadFastForwardDefault;
int g_hotkey_pad_fast_forward_toggle = kHotkeyPadFastForwardToggleDefault;
int g_title_direct_shortcut = -1;
int g_title_direct_button = -1;
uint8_t g_jogcon_ffb = 0;
uint8_t g_jogcon_ffb_invert = 0;
int g_force_digital_pads = 0;

int g_netplay_local_viewport = 0;
int g_netplay_local_viewport_aspect = 0;
int g_netplay_local_viewport_projection = 0;
int g_netplay_content_negotiation = 0;
uint32_t g_ws_anchor_addr = 0;
uint8_t g_ws_hud_sprt = 0;
uint8_t g_ws_auto_ui_proportional_cfg = 0;
int g_ws_native_wide = 1;
}

std::string g_active_config_path;
std::string g_overlay_settings_path;
std::string g_lnch_settings_path;
std::string s_picker_game_name = "Quorvalen";
const char *const s_bundled_bios_rel = "bios/openbios.bin";
std::string s_bios_exe_dir;
std::string g_video_post_shader;
std::string g_bezel_path;
std::string s_fps_base_title;
std::string g_launcher_disc_path;
std::string g_session_disc_fp;
std::string g_lnch_expected_serial;
uint32_t g_lnch_expected_crc = 0;
bool g_lnch_has_crc = false;
bool g_lnch_netplay_available = false;
bool g_session_netplay_disc_ok = false;
const char *g_lnch_argv0 = nullptr;

QuorvalenV4::NetplayDiscExpect g_netplay_disc_expect;
std::unordered_map<std::string, std::string> g_disc_serials;
std::unordered_map<std::string, std::string> g_disc_netplay_fps;
QualityDecision g_quality;

const PsxDefaultPadRow k_default_pad_rows[kPsxPadRowCount] = {
    {"up", 0x0010, 0},        {"down", 0x0040, 0},      {"left", 0x0080, 0},       {"right", 0x0020, 0},
    {"cross", 0x4000, 0},     {"circle", 0x2000, 0},    {"square", 0x8000, 0},     {"triangle", 0x1000, 0},
    {"l1", 0x0400, 0},        {"r1", 0x0800, 0},        {"l2", 0x0100, 0},         {"r2", 0x0200, 0},
    {"l3", 0x0002, 0},        {"r3", 0x0004, 0},        {"start", 0x0008, 0},      {"select", 0x0001, 0},
    {"ls_up", 0, 0x0010},     {"ls_down", 0, 0x0040},   {"ls_left", 0, 0x0080},    {"ls_right", 0, 0x0020},
    {"rs_up", 0, 0},          {"rs_down", 0, 0},        {"rs_left", 0, 0},         {"rs_right", 0, 0},
};

std::mutex s_present_shot_mtx;
std::mutex g_video_res_applied_mutex;
std::mutex g_ovl_mu;

void frontend_state_reset() {
  g_headless = g_headless_opengl = g_hidden_window = 0;
  g_offline_pad_count = 2;
  s_openbios_allowed = 1;
  g_video_renderer = 1;
  g_video_scale = 1;
  g_video_internal_res = 0;
  g_video_ss_milli = 1000;
  g_video_depth24_trailing_margin = 8;
  g_video_ref_lines = 240;
  g_video_match_max_lines = g_video_ss_disable_at_lines = 0;
  g_video_dynres = 0;
  g_video_dynres_min = 720;
  g_video_win_w = 0;
  g_video_aa = 1;
  g_video_post_aa = 0;
  g_video_bloom = 0.0f;
  g_video_texfilter = g_video_fmv_filter = g_video_texture_lod = 0;
  g_video_aniso = 1;
  g_video_accurate_blending = g_video_dithering = 1;
  g_video_geometry_correction = g_video_perspective_texturing = g_video_pgxp_cpu_mode = 0;
  g_video_pgxp_preserve_projection = g_video_pgxp_mod_only = g_video_pgxp_depth_buffer = 0;
  g_video_pgxp_color_correction = 0;
  g_video_pgxp_tolerance = 0.5f;
  g_video_pgxp_tolerance_set = 0;
  g_video_pgxp_position_fallback = 1;
  g_video_pgxp_position_fallback_set = 0;
  g_video_pgxp_depth_threshold = 4096.0f;
  g_video_pgxp_seam = g_video_fmv_chroma = g_video_screen = 0;
  g_video_scanlines = 0;
  g_video_scanline_strength = 0.5f;
  g_video_aspect_num = 4;
  g_video_aspect_den = 3;
  g_fov_scale = 1.0;
  g_fullscreen = 0;
  g_video_vsync = 1;
  g_low_latency_input = 1;
  g_render_thread = g_present_thread = g_frame_generation = g_frame_generation_method = 0;
  g_frame_interpolation = g_frame_interpolation_fps = g_smooth_60fps = 0;
  g_gl_fbo_present = 1;
  g_video_scale_applies = g_video_requested_scale = 1;
  g_auto_skip_fmv = g_turbo_loads_enabled = 0;
  g_turbo_audio_sink_config_enabled = g_turbo_audio_sink_enabled = 0;
  g_fmv_skip_total_table = g_fmv_skip_movie_id = 0;
  g_fmv_skip_end_total = 3;
  g_fmv_skip_no_xa = 0;
  g_fmv_skip_no_xa_hold = 4;
  g_audio_freq = 44100;
  g_audio_spu_hq = 0;
  g_rewind_enabled = 0;
  g_rewind_depth = 50;
  g_rewind_interval = 15;
  g_hotkey_pad_rewind = kHotkeyPadRewindDefault;
  g_hotkey_pad_save_state_menu = kHotkeyPadSaveStateMenuDefault;
  g_hotkey_pad_fast_forward = kHotkeyPadFastForwardDefault;
  g_hotkey_pad_fast_forward_toggle = kHotkeyPadFastForwardToggleDefault;
  g_title_direct_shortcut = g_title_direct_button = -1;
  g_jogcon_ffb = g_jogcon_ffb_invert = 0;
  g_force_digital_pads = 0;
  g_mod_controller_mode_override = -1;
  controller_deadzone = 3277;
  controller_anti_deadzone = 0;
  g_netplay_local_viewport = g_netplay_local_viewport_aspect = g_netplay_local_viewport_projection = 0;
  g_netplay_content_negotiation = 0;
  g_ws_anchor_addr = 0;
  g_ws_hud_sprt = g_ws_auto_ui_proportional_cfg = 0;
  g_ws_native_wide = 1;
  g_active_config_path.clear();
  g_overlay_settings_path.clear();
  g_lnch_settings_path.clear();
  s_picker_game_name = "Quorvalen";
  s_bios_exe_dir.clear();
  g_video_post_shader.clear();
  g_launcher_disc_path.clear();
  g_session_disc_fp.clear();
  g_lnch_expected_serial.clear();
  g_lnch_expected_crc = 0;
  g_lnch_has_crc = g_lnch_netplay_available = g_session_netplay_disc_ok = false;
  g_lnch_argv0 = nullptr;
  g_netplay_disc_expect = {};
  g_disc_serials.clear();
  g_disc_netplay_fps.clear();
  g_quality = {};
}
