// frontend/session_globals.h — the frontend's state of one boot: what the
// launcher hand-off, the boot road, the video configuration and the host
// bring-up decide, and what the frame loop and the shutdown read afterwards.
//
// One record owned by this module; assigning a default-constructed record puts
// every value back (tests). Main thread; the applied-resolution pair is
// guarded by g_video_res_applied_mutex (the present thread reads it), and the
// two live-resolution flags, atomic, stand beside the record.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// Load acceleration and presentation values a mod may take over at game
// entry; the session starts each game from the initial values.
struct SessionModValues {
  int turbo_load_release_frames = 6;
  int turbo_load_wall_multiplier = 0;
  int mod_turbo_wall_multiplier = -1;  // -1 not set by a mod
  int mod_turbo_release_frames = -1;   // -1 not set
  int mod_disc_speed_divisor = -1;     // -1 not set
  int mod_disc_instant_rate = -1;      // -1 not set
  int mod_native_vblank_rate = 0;
  int frame_interpolation_blend = 0;
  int frame_interpolation_source = 0;
  int load_accel_policy_min_frames = 0;  // the controller policy {min frames, release}
  int load_accel_policy_release = 1;
  int texfilter = -1;  // texture filter a mod chose; -1 none
  float post_gamma = 0;  // presentation gamma a mod chose; 0 none
};

struct SessionState {
  // Video configuration of the boot (read once from the environment).
  int video_internal_res_env = 0;  // PSX_INTERNAL_RESOLUTION in lines; 0 none, -1 match display
  int video_dynres_env = -1;        // PSX_DYNRES: -1 not given, else 0 or 1
  int video_dynres_min_env = 0;    // PSX_DYNRES_MIN in lines; 0 not given
  int present_thread_slots = 3;
  int render_thread_frames = 2;
  int video_pgxp_precise_cull = 0;  // the precision-geometry session culls precisely
  int video_pgxp_mod_requested = 0;  // a mod asked for precision geometry

  // Netplay presentation locks (dual raster, native-scale simulation).
  int netplay_gl_present = 0;
  int netplay_sim_native_scale = 0;
  int netplay_sw_gpu_locked = 0;

  // What came up at the host bring-up.
  int gl_active = 0;
  int vk_active = 0;
  bool ws_engaged = true;  // widescreen engaged (at game entry)

  // Session bookkeeping.
  bool video_boot_valid = false;
  int video_res_applied_ss = 1000;  // thousandths, under g_video_res_applied_mutex
  int video_res_applied_ir = 0;  // lines, under g_video_res_applied_mutex
  uint64_t openxr_ready_execution_generation = 0;  // the guest session; never 0 once booted

  // Netplay session glue.
  int netplay_from_lobby = 0;
  int netplay_vsync_forced_off = 0;

  // What a mod may take over at game entry; reset whole for each session.
  SessionModValues mod;
  std::string netplay_exit_reason_text;
};
extern SessionState g_session;

extern std::atomic<int> g_video_res_live_failed;
extern std::atomic<int> g_video_res_live_capable;
