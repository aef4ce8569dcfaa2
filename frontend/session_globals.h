// frontend/session_globals.h — the frontend's state of one boot: what the
// launcher hand-off, the boot road, the video configuration and the host
// bring-up decide, and what the frame loop and the shutdown read afterwards.
//
// Main thread; the applied-resolution pair is guarded by
// g_video_res_applied_mutex (the present thread reads it) and the two
// live-resolution flags are atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

extern "C" {
// Video configuration of the boot (read once from the environment).
extern int g_video_internal_res_env;  // PSX_INTERNAL_RESOLUTION in lines; 0 none, -1 match display
extern int g_video_dynres_env;        // PSX_DYNRES: -1 not given, else 0 or 1
extern int g_video_dynres_min_env;    // PSX_DYNRES_MIN in lines; 0 not given
extern int g_mod_texfilter;           // texture filter a mod chose; -1 none
extern int g_present_thread_slots;
extern int g_render_thread_frames;
extern int g_video_pgxp_precise_cull;  // the precision-geometry session culls precisely
extern int g_video_pgxp_mod_requested;  // a mod asked for precision geometry

// Netplay presentation locks (dual raster, native-scale simulation).
extern int s_netplay_gl_present;
extern int s_netplay_sim_native_scale;
extern int s_netplay_sw_gpu_locked;

// What came up at the host bring-up.
extern int g_gl_active;
extern int g_vk_active;
extern bool g_ws_engaged;  // widescreen engaged (at game entry)

// Session bookkeeping.
extern bool g_video_boot_valid;
extern int g_video_res_applied_ss;  // thousandths, under g_video_res_applied_mutex
extern int g_video_res_applied_ir;  // lines, under g_video_res_applied_mutex
extern std::atomic<int> g_video_res_live_failed;
extern std::atomic<int> g_video_res_live_capable;
extern uint32_t g_openxr_ready_execution_generation;

// Netplay session glue.
extern int g_netplay_from_lobby;
extern int g_netplay_vsync_forced_off;

// Load acceleration and presentation values a mod may take over at game entry.
extern int g_turbo_load_release_frames;
extern int g_turbo_load_wall_multiplier;
extern int g_mod_turbo_wall_multiplier;  // -1 not set by a mod
extern int g_mod_turbo_release_frames;   // -1 not set
extern int g_mod_disc_speed_divisor;     // -1 not set
extern int g_mod_disc_instant_rate;      // -1 not set
extern int g_mod_native_vblank_rate;
extern int g_frame_interpolation_blend;
extern int g_frame_interpolation_source;
extern int g_load_accel_policy_min_frames;  // the controller policy {min frames, release}
extern int g_load_accel_policy_release;
}

extern std::string g_netplay_exit_reason_text;

// The player's presentation values recorded when a session starts, so a mod
// that took them over can hand them back.
struct PresentationBaseline {
  int vsync = 1;
  int frame_interpolation = 0;
  int frame_interpolation_fps = 0;
  int auto_skip_fmv = 0;
  double frame_period_ms = 0.0;
  double frame_period_target_ms = 0.0;
};
extern PresentationBaseline g_presentation_baseline;

// Puts every value above back to its initial value (tests).
void session_globals_reset();
