// gpu/ws/ws_state.h — widescreen state shared by the GPU's files (the decoder,
// the command execution, the display). Not for use outside gpu/. Every
// variable belongs to the main thread; widths are int unless stated.
//
// Who owns what, and when it resets:
// - Configuration (ws_mode to ws_precise_nclip_cfg; the local-view switches
//   are private to it): defined and written only in gpu_ws_config.cpp,
//   through the gpu_ws_* setters the start-up calls once game.toml is read
//   (frontend/settings/widescreen_push.cpp, frontend/settings/config_bringup.cpp).
//   Lives across GPU resets and snapshot loads.
// - Scene predicates: defined in gpu_ws_config.cpp (the native one private
//   to it) and set only through their setters there (plugins, tests); null
//   is none. The retained predicate's hold lives in ws_scene.cpp and is
//   released (ws_scene_hold_release) by its setter and by a snapshot load
//   (gpu_snapshot.cpp).
// - Frame tracking (ws_tracking: projection activity and the per-frame
//   drawing bookkeeping): defined in gpu_ws_config.cpp; written as the frame
//   is drawn (psx_ws_note_gte_project in gpu_ws_config.cpp, gpu_gp0.cpp,
//   ws_tags.cpp, gpu_diag.cpp); set back by ws_frame_tracking_reset (GPU
//   reset in gpu_gp1.cpp, snapshot load in gpu_snapshot.cpp) and restored
//   whole from a render-pass checkpoint (gpu_render_pass.cpp). Frames are
//   host frames (ws_frame_now); the "never" stamps lie far in the past.
// - Render-pass switches (s_render_projective, s_render_scope): defined and
//   written only in gpu_render_pass.cpp.
#ifndef QV_GPU_WS_STATE_H
#define QV_GPU_WS_STATE_H

#include <stdint.h>

#include "gpu/gpu_widescreen.h"

// ---- Configuration (gpu_ws_config.cpp) ----
extern int ws_mode;              // 0 off, 1 scaled 2D, 2 native-wide drawing
extern int ws_cfg_num, ws_cfg_den;
extern int ws_xnum, ws_xden;     // horizontal compression ratio, reduced
extern uint32_t ws_anchor_addr;
extern int ws_hud_sprt;
extern int ws_full_2d, ws_auto_ui_in_place, ws_auto_ui_proportional, ws_auto_ui_squash;
extern int ws_clear_reveal, ws_gte_game_mode_cfg, ws_precise_nclip_cfg;

// ---- Scene predicates (gpu_ws_config.cpp) ----
extern GpuWsScenePredicate s_ws_world_scene_predicate;
extern GpuWsScenePredicate s_ws_retained_scene_predicate;

// ---- Frame tracking (reset by ws_frame_tracking_reset) ----
// What the drawing of a frame notes for the scene decision and the command
// execution, in frames of the host frame counter (64-bit). A render-pass
// checkpoint copies it whole.
namespace qv::gpu::ws {
constexpr int64_t kWsStampNever = -1000;  // a "never" stamp: this far before the frame of a reset
struct WsFrameTracking {
  // Projection activity.
  int64_t gte_count = 0, gte_frame = -1, gte_prev_verts = 0;
  int64_t last_gte_stamp = kWsStampNever, last_world3d_stamp = kWsStampNever, sust_world3d_stamp = kWsStampNever;
  // Drawing past the 4:3 edges (gpu_diag.cpp).
  int64_t ovh_frame = -1, ovh_count = 0, ovh_prev = 0;
  int64_t last_ovh_stamp = kWsStampNever, sust_ovh_stamp = kWsStampNever;
  // Last frame a guest hook tagged a HUD sprite (ws_tags.cpp).
  int64_t last_tag_stamp = kWsStampNever;
  // The frame's shaded-polygon phase: cleared at the first command of a
  // frame, set by its first shaded polygon (ws_bg_phase_note), and the last
  // frame that drew one.
  int bg2d_phase = 0;
  int64_t bg2d_phase_frame = -1;  // frame the phase flag belongs to
  int64_t last_3d_stamp = kWsStampNever;
  // The copy of a duplicated UI command being executed (0 left, 1 right;
  // -1 outside one: gpu_gp0.cpp).
  int32_t shared_ui_copy = -1;
};
extern WsFrameTracking ws_tracking;
}  // namespace qv::gpu::ws

// The current frame: the low 32 bits of the host frame counter.
int64_t ws_frame_now(void);
int ws_native_scene(void);        // the native predicate reports a native scene
int ws_widening_suppressed(void); // native scene or native 4:3 presentation
int ws_nw_configured_offset(void);
int ws_disp_w(void);
// The interpreter's gate (s_ws_sites.live) is on while any module holds
// instruction sites: each sets its own bit. Every call is a change of the
// site tables (s_ws_sites.epoch grows).
enum { WS_LIVE_CULL = 1, WS_LIVE_CONE = 2, WS_LIVE_ANGLE = 4, WS_LIVE_LOCAL_WIDTH = 8 };
void ws_sites_set_live(int bit, int on);
// Publishes the hooks of shard code's sites (g_psx_ws_shard_hooks).
void ws_shard_hooks_publish(void);
int ws_auto_backdrop_on(void);
// The gameplay state gate of [widescreen]: an address with at least one
// value, and whether the guest word holds one of them.
int ws_gameplay_gate_configured(void);
int ws_gameplay_gate_matches(void);
// Render passes (gpu_render_pass.cpp): projective drawing switched on, and
// its scope open.
extern int s_render_projective, s_render_scope;
// The cone and angle counters of the debug record.
void ws_aspect_cone_debug(GpuWsDebug *out);

// The configured guards of [widescreen.cull] (0..256).
int ws_cull_guard(void);
int ws_activation_guard(void);

// Widescreen frame tracking back to its reset state (GPU reset and
// snapshot load).
void ws_frame_tracking_reset(void);

#endif
