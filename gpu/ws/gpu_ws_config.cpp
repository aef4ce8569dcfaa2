// gpu/ws/gpu_ws_config.cpp — widescreen configuration: mode and ratio, the x
// margin the cull-site hooks widen by, the displayed width, the native-wide
// reveal, the scene switches and predicates, and projection activity.
#include "gpu/ws/ws_state.h"

#include "diag/switches.h"
#include "gpu/gpu.h"
#include "gpu/gpu_precision.h"
#include "gpu/gpu_widescreen.h"
#include "gpu/ws/ws_hooks.h"
#include "gpu/ws/ws_prepass.h"
#include "runtime/include/psx_host.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_runtime.h"

#include <cstdlib>
#include <cstring>
#include <numeric>

using qv::gpu::ws::kWsStampNever;
using qv::gpu::ws::WsFrameTracking;
using qv::gpu::ws::WS_UI_NO_RANK;
using qv::gpu::ws::ws_ui;

int ws_mode = 0;
int ws_cfg_num = 4, ws_cfg_den = 3;
// Horizontal squeeze factor in lowest terms. It stays 1/1 outside mode 1, and equality of the two
// is the test for "no squeeze" further down.
int ws_xnum = 1, ws_xden = 1;
uint32_t ws_anchor_addr = 0;
int ws_hud_sprt = 0;
int ws_full_2d = 0, ws_auto_ui_in_place = 0, ws_auto_ui_proportional = 0, ws_auto_ui_squash = 0;
int ws_clear_reveal = 0, ws_gte_game_mode_cfg = 0, ws_precise_nclip_cfg = 0;
GpuWsScenePredicate s_ws_world_scene_predicate = nullptr;
GpuWsScenePredicate s_ws_retained_scene_predicate = nullptr;

namespace {
// Configuration and the native-scene predicate only this file reads.
int ws_local_view_only = 0, ws_local_view_scope = 0;
GpuWsScenePredicate s_ws_native_scene_predicate = nullptr;

// The frame tracking as a reset at frame f leaves it.
constexpr WsFrameTracking tracking_at(int64_t f) {
  // Stamps are set relative to f, so an age test of the form now - stamp gives the same result
  // after a reset at any frame as it does at startup.
  WsFrameTracking t;
  t.last_gte_stamp = t.last_world3d_stamp = t.sust_world3d_stamp = f + kWsStampNever;
  t.last_ovh_stamp = t.sust_ovh_stamp = t.last_tag_stamp = t.last_3d_stamp = f + kWsStampNever;
  return t;
}
}  // namespace

namespace qv::gpu::ws {
WsFrameTracking ws_tracking = tracking_at(0);
}  // namespace qv::gpu::ws
using qv::gpu::ws::ws_tracking;
using qv::gpu::ws::WsView;

namespace {
constexpr int kGuardMax = 256;
constexpr int kGateValuesCap = 16;

// Settings that survive ws_frame_tracking_reset, which replaces only the tracking. A
// margin_override of -1 means none, because 0 is a usable override.
struct WsConfig {
  uint32_t gate_addr = 0;  // 0: no gameplay gate
  uint32_t gate_values[kGateValuesCap] = {};
  int gate_count = 0;
  int margin_override = -1;
  int cull_guard = 0;
  int activation_guard = 0;
};
WsConfig cfg;

int clamp_guard(int p) { return p < 0 ? 0 : (p > kGuardMax ? kGuardMax : p); }

// Cross-multiplied to stay in integers: 16:9 gives 48 > 36, while 4:3 gives 12 > 12 and is not
// wider.
bool wider_than_43() { return 3 * ws_cfg_num > 4 * ws_cfg_den; }

// Reads guest memory on every call, so the answer follows the game's state at once. With no values
// listed it is false.
bool gate_matches() {
  const uint32_t w = psx_read_word(cfg.gate_addr);
  for (int i = 0; i < cfg.gate_count; i++)
    if (cfg.gate_values[i] == w) return true;
  return false;
}

}  // namespace

// Needs an address and at least one value. gameplay_now tests the address alone, so an address
// without values makes its gate step answer 0.
int ws_gameplay_gate_configured(void) { return cfg.gate_addr != 0 && cfg.gate_count > 0 ? 1 : 0; }
int ws_gameplay_gate_matches(void) { return gate_matches() ? 1 : 0; }

namespace {
// The first rule that applies decides. A gate address settles the matter outright, so the forced,
// full-2D and stamp rules after it count only when no gate is set.
int gameplay_now() {
  const int64_t f = ws_frame_now();
  if (ws_mode == 2 && s_ws_world_scene_predicate && s_ws_world_scene_predicate()) return 1;
  if (ws_local_viewport_native() && ws_local_viewport_configured() && ws_split_gate_open()) return 1;
  if (cfg.gate_addr != 0) return gate_matches() ? 1 : 0;
  if (psx_switch_rule("PSX_WS_FORCE_2D", PSX_SWITCH_ONLY_ONE)) return 1;
  if (ws_full_2d) return 1;
  // A projection stamped at frame 100 still counts as gameplay at frame 145 but not at 146, which
  // bridges short gaps without 3D.
  if (ws_gte_game_mode_cfg && f - ws_tracking.last_gte_stamp < 46) return 1;
  return f - ws_tracking.last_tag_stamp < 3 ? 1 : 0;
}
}  // namespace

int64_t ws_frame_now(void) { return (int64_t)psx_host_frame32(); }

int ws_cull_guard(void) { return cfg.cull_guard; }
int ws_activation_guard(void) { return cfg.activation_guard; }

int ws_native_scene(void) {
  return s_ws_native_scene_predicate && s_ws_native_scene_predicate() ? 1 : 0;
}

// Either source is enough: the installed predicate or the presentation's own native 4:3 state.
int ws_widening_suppressed(void) { return ws_native_scene() || gpu_ws_present_native_43() ? 1 : 0; }

int ws_native_wide_active(void) { return ws_mode == 2 && !ws_widening_suppressed() ? 1 : 0; }

// The reveal is per side, hence the doubling: a reveal of 53 adds 106 pixels. Unlike
// ws_nw_configured_offset, this drops to 0 while widening is suppressed.
int ws_nw_extra(void) { return ws_native_wide_active() ? 2 * gpu_ws_configured_x_reveal() : 0; }

int ws_nw_configured_offset(void) { return gpu_ws_configured_x_reveal(); }

// Width the reveal is computed from. An active local viewport halves it, but only for an enabled,
// non-24-bit display of even width that would gain more than one pixel.
int ws_disp_w(void) {
  GpuDisplayInfo info;
  gpu_get_display_info(&info);
  if (ws_local_viewport_active()) {
    // With w = 320 at 16:9, (15360 + 18) / 36 is 427, and 427 - 160 = 267 exceeds 1, so 160 is
    // returned.
    const int w = info.width;
    if (!info.is24 && !info.disabled && w > 1 && (w & 1) == 0 && info.height != 0 &&
        ((int64_t)w * 3 * ws_cfg_num + 2 * ws_cfg_den) / (4 * ws_cfg_den) - w / 2 > 1)
      return w / 2;
  }
  // A display that reports no width counts as 320, so callers never scale from zero.
  return info.width ? info.width : 320;
}

void ws_frame_tracking_reset(void) {
  const int64_t f = ws_frame_now();
  ws_scene_reset();
  ws_split_view_reset();
  ws_tracking = tracking_at(f);
}

// Non-positive parts of the ratio fall back separately, so (16, 0) becomes 16:3 and not 4:3. The
// denominators used later are therefore positive.
void gpu_ws_configure(int num, int den, uint32_t anchor_addr, int hud_sprt, int mode) {
  ws_mode = mode;
  ws_cfg_num = num <= 0 ? 4 : num;
  ws_cfg_den = den <= 0 ? 3 : den;
  if (mode == 1) {
    // 4:3 divided by the configured ratio. For 16:9, a = 36, b = 48 and g = 12 give 3/4.
    const int a = 4 * ws_cfg_den, b = 3 * ws_cfg_num;
    const int g = std::gcd(a, b);
    ws_xnum = a / g;
    ws_xden = b / g;
  } else {
    ws_xnum = ws_xden = 1;
  }
  ws_anchor_addr = anchor_addr;
  ws_hud_sprt = hud_sprt;
  // Comes last so that whatever it derives from the mode and ratio uses the new values.
  ws_nw_sync_target();
}

void gpu_ws_set_full_2d(int flag) { ws_full_2d = flag ? 1 : 0; }
void gpu_ws_set_auto_ui_in_place(int flag) { ws_auto_ui_in_place = flag ? 1 : 0; }
void gpu_ws_set_auto_ui_proportional(int flag) { ws_auto_ui_proportional = flag ? 1 : 0; }
void gpu_ws_set_clear_reveal(int flag) { ws_clear_reveal = flag ? 1 : 0; }
void gpu_ws_set_gte_game_mode(int flag) { ws_gte_game_mode_cfg = flag ? 1 : 0; }
void gpu_ws_set_local_view_only(int flag) { ws_local_view_only = flag ? 1 : 0; }
void gpu_ws_set_local_view_scope(int flag) { ws_local_view_scope = flag ? 1 : 0; }
int gpu_ws_local_view_only(void) { return ws_local_view_only; }

void gpu_ws_set_auto_ui_squash(int flag) {
  // The prepass is reset before the flag changes, and also when the same value is set again.
  ws_prepass_reset_for_squash();
  ws_auto_ui_squash = flag ? 1 : 0;
}

void gpu_ws_set_precise_nclip(int flag) {
  ws_precise_nclip_cfg = flag ? 1 : 0;
  // The precision shadow runs while precise back-face decisions need it.
  gpu_pgxp_rederive_enable();
}

// The values are copied, so the caller's array need not outlive the call. The count is clamped to
// the table's capacity before the copy, and a null array leaves the gate with an address but no
// values.
void gpu_ws_set_gameplay_state_gate(uint32_t guest_addr, const uint32_t *values, int count) {
  cfg.gate_addr = guest_addr;
  count = count < 0 ? 0 : (count > kGateValuesCap ? kGateValuesCap : count);
  if (!values) count = 0;
  for (int i = 0; i < count; i++) cfg.gate_values[i] = values[i];
  cfg.gate_count = count;
}

void gpu_ws_set_native_scene_predicate(GpuWsScenePredicate fn) { s_ws_native_scene_predicate = fn; }
void psx_mod_set_world_scene_predicate(GpuWsScenePredicate fn) { s_ws_world_scene_predicate = fn; }

void psx_mod_set_retained_scene_predicate(GpuWsScenePredicate fn) {
  // The hold is released while the old predicate is still installed.
  ws_scene_hold_release();
  s_ws_retained_scene_predicate = fn;
}

// Zero is a real override that forces the margin to 0; a negative value removes the override.
void gpu_ws_set_margin_override(int pixels) { cfg.margin_override = pixels >= 0 ? pixels : -1; }
void gpu_ws_set_cull_guard_pixels(int pixels) { cfg.cull_guard = clamp_guard(pixels); }
void gpu_ws_set_activation_guard_pixels(int pixels) { cfg.activation_guard = clamp_guard(pixels); }

// Adds up the projected vertices of a frame over many calls and stamps the frame once the total
// passes a threshold. Small batches therefore count together: three calls of 16 reach 48.
void psx_ws_note_gte_project(uint32_t vertex_count) {
  const int64_t f = ws_frame_now();
  if (f != ws_tracking.gte_frame) {
    // The finished total becomes the previous frame's only if it belongs to the frame directly
    // before. After a gap the previous count is 0.
    ws_tracking.gte_prev_verts = ws_tracking.gte_frame + 1 == f ? ws_tracking.gte_count : 0;
    ws_tracking.gte_frame = f;
    ws_tracking.gte_count = 0;
  }
  ws_tracking.gte_count += (int64_t)vertex_count;
  if (ws_gte_game_mode_cfg) {
    // Fewer than 3 vertices so far do not count as projection activity in this mode.
    if (ws_tracking.gte_count < 3) return;
    ws_tracking.last_gte_stamp = f;
  }
  if (ws_tracking.gte_count < 48) return;
  if (ws_tracking.last_world3d_stamp != f) {
    // The sustained stamp moves only when two consecutive frames reach 48. Frames 10 and 11 set it
    // to 11; frames 10 and 12 leave it alone.
    if (ws_tracking.last_world3d_stamp == f - 1) ws_tracking.sust_world3d_stamp = f;
    ws_tracking.last_world3d_stamp = f;
  }
}

// Extra pixels per side for the cull tests; the order of the exits sets the priority.
// Local-view-only without its scope beats everything, then the override, which applies in every
// mode and gets no cull guard added.
int psx_ws_x_margin(void) {
  if (ws_local_view_only && !ws_local_view_scope) return 0;
  if (cfg.margin_override >= 0) return cfg.margin_override;
  // Scene suppression is not consulted on this path, so the mode 2 margin stays up while widening
  // is suppressed.
  if (ws_mode == 2 && wider_than_43()) {
    int r = gpu_ws_configured_x_reveal();
    if (ws_view_camera_addr != 0) r *= 2;  // the view may shift the whole reveal to one side
    return r + cfg.cull_guard;
  }
  if (ws_xnum == ws_xden) return 0;
  if (ws_widening_suppressed()) return 0;
  // Half of a 320-pixel picture, scaled and rounded. For 3/4: (160 + 1) / 3 = 53, plus the guard.
  return ((ws_xden - ws_xnum) * 160 + ws_xnum / 2) / ws_xnum + cfg.cull_guard;
}

int gpu_ws_display_width(void) { return ws_disp_w(); }

// Pixels revealed on each side in mode 2, and 0 for ratios no wider than 4:3. It ignores
// suppression; callers that care go through ws_native_wide_active.
int gpu_ws_configured_x_reveal(void) {
  if (ws_mode != 2 || !wider_than_43()) return 0;
  if (ws_local_viewport_active()) {
    const int extra = ws_local_viewport_extra();
    if (extra > 1) return extra / 2;
  }
  const int64_t w = ws_disp_w();
  // Half the added width, rounded to nearest. At 16:9 and 320 pixels: (12 * 320 + 36) / 72 = 53.
  return (int)(((int64_t)(3 * ws_cfg_num - 4 * ws_cfg_den) * w + 4 * ws_cfg_den) / (8 * ws_cfg_den));
}

// The record is cleared first, so the helpers at the end must run after that and fill in only
// their own parts.
void gpu_ws_get_debug(GpuWsDebug *out) {
  if (!out) return;
  std::memset(out, 0, sizeof *out);
  const int margin = psx_ws_x_margin();
  out->widened = ws_xnum != ws_xden;
  if (ws_xnum == ws_xden) out->widening_applies = 0;
  else if (ws_mode == 0) out->widening_applies = 1;
  else out->widening_applies = ws_widening_suppressed() ? 0 : 1;
  out->gameplay = gameplay_now();
  out->native_43 = ws_mode == 0 ? 0 : ws_widening_suppressed();
  out->x_margin = margin;
  // The activation guard extends an existing margin and never creates one from 0.
  out->activation_margin = margin > 0 ? margin + cfg.activation_guard : 0;
  out->xnum = ws_xnum;
  out->xden = ws_xden;
  out->mode = ws_mode;
  out->native_wide_extra = ws_nw_extra();
  out->view_anchor_active = ws_view_camera_addr != 0;
  WsView view;
  ws_view_current(&view);
  out->view[0] = view.left;
  out->view[1] = view.right;
  out->view[2] = view.shift;
  out->view[3] = view.left_blank;
  out->view[4] = view.right_blank;
  out->frame = *psx_host_frame_counter();
  out->bg2d_generation = (int32_t)ws_bg2d_host_generation();
  out->last_tag_stamp = (int32_t)ws_tracking.last_tag_stamp;
  out->last_3d_stamp = (int32_t)ws_tracking.last_3d_stamp;
  out->gte_prev_verts = (int32_t)ws_tracking.gte_prev_verts;
  out->sust_world3d_stamp = (int32_t)ws_tracking.sust_world3d_stamp;
  out->prev_overhang = (int32_t)ws_tracking.ovh_prev;
  out->sust_overhang_stamp = (int32_t)ws_tracking.sust_ovh_stamp;
  out->auto_ui_squash = ws_auto_ui_squash;
  out->auto_ui_in_place = ws_auto_ui_in_place;
  out->auto_ui_dense = ws_ui.dense;
  out->prepass_rank = ws_ui.rank == WS_UI_NO_RANK ? -1 : ws_ui.rank;
  out->auto_ui_candidates = ws_ui.candidates;
  out->auto_ui_transforms = ws_ui.transforms;
  ws_aspect_cone_debug(out);
  ws_scene_debug(out->backdrop);
  ws_scene_backdrop_debug(out);
  ws_nw_stretch_debug(out);
}

// The setting takes effect only while there is a margin.
int gpu_ws_precise_nclip_enabled(void) { return ws_precise_nclip_cfg && psx_ws_x_margin() > 0 ? 1 : 0; }
