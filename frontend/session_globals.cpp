#include "frontend/session_globals.h"

extern "C" {
int g_video_internal_res_env = 0;
int g_video_dynres_env = -1;
int g_video_dynres_min_env = 0;
int g_mod_texfilter = -1;
int g_present_thread_slots = 3;
int g_render_thread_frames = 2;
int g_video_pgxp_precise_cull = 0;
int g_video_pgxp_mod_requested = 0;

int s_netplay_gl_present = 0;
int s_netplay_sim_native_scale = 0;
int s_netplay_sw_gpu_locked = 0;

int g_gl_active = 0;
int g_vk_active = 0;
bool g_ws_engaged = true;

bool g_video_boot_valid = false;
int g_video_res_applied_ss = 1000;
int g_video_res_applied_ir = 0;
std::atomic<int> g_video_res_live_failed{0};
std::atomic<int> g_video_res_live_capable{0};
uint32_t g_openxr_ready_execution_generation = 0;

int g_netplay_from_lobby = 0;
int g_netplay_vsync_forced_off = 0;

int g_turbo_load_release_frames = 6;
int g_turbo_load_wall_multiplier = 0;
int g_mod_turbo_wall_multiplier = -1;
int g_mod_turbo_release_frames = -1;
int g_mod_disc_speed_divisor = -1;
int g_mod_disc_instant_rate = -1;
int g_mod_native_vblank_rate = 0;
int g_frame_interpolation_blend = 0;
int g_frame_interpolation_source = 0;
int g_load_accel_policy_min_frames = 0;
int g_load_accel_policy_release = 1;
}

std::string g_netplay_exit_reason_text;
PresentationBaseline g_presentation_baseline;

void session_globals_reset() {
  g_video_internal_res_env = 0;
  g_video_dynres_env = -1;
  g_video_dynres_min_env = 0;
  g_mod_texfilter = -1;
  g_present_thread_slots = 3;
  g_render_thread_frames = 2;
  g_video_pgxp_precise_cull = g_video_pgxp_mod_requested = 0;
  s_netplay_gl_present = s_netplay_sim_native_scale = s_netplay_sw_gpu_locked = 0;
  g_gl_active = g_vk_active = 0;
  g_ws_engaged = true;
  g_video_boot_valid = false;
  g_video_res_applied_ss = 1000;
  g_video_res_applied_ir = 0;
  g_video_res_live_failed = 0;
  g_video_res_live_capable = 0;
  g_openxr_ready_execution_generation = 0;
  g_netplay_from_lobby = g_netplay_vsync_forced_off = 0;
  g_turbo_load_release_frames = 6;
  g_turbo_load_wall_multiplier = 0;
  g_mod_turbo_wall_multiplier = g_mod_turbo_release_frames = -1;
  g_mod_disc_speed_divisor = g_mod_disc_instant_rate = -1;
  g_mod_native_vblank_rate = 0;
  g_frame_interpolation_blend = g_frame_interpolation_source = 0;
  g_load_accel_policy_min_frames = 0;
  g_load_accel_policy_release = 1;
  g_netplay_exit_reason_text.clear();
  g_presentation_baseline = {};
}
