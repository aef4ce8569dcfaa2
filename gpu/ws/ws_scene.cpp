// gpu/ws/ws_scene.cpp — whether the frame being drawn is presented at the
// console's 4:3 shape instead of widened.
//
// A widened picture only makes sense for scenes the game draws in 3D:
// title screens, menus, full-screen 2D artwork and movies have nothing to
// show in the margins. The answer combines the configured guest-state gates,
// plugin predicates, recent geometry and tag activity, a detector of
// full-screen backdrops drawn from sprites, movie playback, and a hold that
// keeps the answer of a retained picture stable. Every widescreen operation
// asks it first; mode 0 answers at once.
#include "gpu/ws/ws_hooks.h"

#include "devices/mdec/mdec.h"
#include "diag/switches.h"
#include "gpu/gpu_prim_internal.h"
#include "gpu/gpu_state.h"
#include "gpu/gpu_widescreen.h"
#include "gpu/ws/ws_state.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

using qv::gpu::s_gpu;

using qv::gpu::ws::ws_tracking;

namespace {

constexpr int kMovieFrames = 30;
constexpr int kGridColumnsCap = 1024;
constexpr int kGridRowsCap = 32;
constexpr int kFullPercent = 90;

struct SceneLatch {
  int64_t last_call = 0, last_sustained = 0;
  int active = 0, sustained = 0;
};

struct MovieCache {
  int64_t frame = -1;
  int answer = 0;
};

// The backdrop coverage grid: 8-pixel columns by row bands of the wide
// picture, one bit per (column, row band) a sprite covered.
struct BackdropGrid {
  int64_t frame = -1;
  int active = 0, run_open = 0;
  int width = 0, height = 0, margin = 0;
  int origin = 0, columns = 0, row_h = 1, rows = 0;
  int sprites = 0, min_x = 0, max_right = 0;
  uint32_t mask[kGridColumnsCap] = {};
  // Results.
  int margin_used = 0, full = 0, coverage = 0, left_pct = 0, right_pct = 0;
  int detected = 0, prev_detected = 0;
  int64_t prev_frame = -1000;
  int confirmed = 0;
  int64_t confirmed_frame = -1000;
  uint64_t detections = 0, evaluations = 0;
  // The last evaluation and veto, kept across frames.
  struct Last {
    int64_t frame = -1, short_frame = -1, veto_frame = -1;
    int rects = 0, min_x = 0, max_right = 0, short_sides = 0;
  } last;
};

// The scene decision's state: a render-pass checkpoint copies it whole.
struct SceneState {
  SceneLatch latch;
  MovieCache movie;
  BackdropGrid bdx;
  // The retained predicate's hold: held, the held answer, keyed to the
  // display area, that area (y << 10 | x).
  uint32_t hold[4] = {0, 1, 0, 0};
};
SceneState scene;

bool force_2d() { return psx_switch_rule("PSX_WS_FORCE_2D", PSX_SWITCH_ONLY_ONE) != 0; }

bool world_scene() { return ws_mode == 2 && s_ws_world_scene_predicate && s_ws_world_scene_predicate(); }

// The split view of netplay, drawn native-wide, is current.
bool native_split() { return ws_local_viewport_configured() && ws_local_viewport_native() && ws_split_gate_open(); }

// Rule 6: a 24-bit display or an MDEC decode within the last 30 frames.
bool movie_playing() {
  const int64_t f = ws_frame_now();
  if (scene.movie.frame != f) {
    scene.movie.frame = f;
    scene.movie.answer = (s_gpu.display_depth & 1) || mdec_recently_active(kMovieFrames) ? 1 : 0;
  }
  return scene.movie.answer != 0;
}

// Step 5 past the forcing settings: the backdrop detector, then the latch
// that follows recent 3D drawing. true: widescreen.
bool candidate_scene(int64_t now) {
  if (scene.bdx.confirmed && scene.bdx.confirmed_frame == scene.bdx.prev_frame && now - scene.bdx.prev_frame <= 6) {
    scene.bdx.last.veto_frame = now;
    return false;
  }
  if (scene.latch.active && now < scene.latch.last_call) scene.latch.sustained = 0;  // a savestate from the future
  scene.latch.active = 1;
  scene.latch.last_call = now;
  if (now - ws_tracking.sust_ovh_stamp <= 6) {
    scene.latch.sustained = 1;
    scene.latch.last_sustained = now;
    return true;
  }
  if (now - ws_tracking.last_world3d_stamp <= 2) {
    if (!scene.latch.sustained) return false;
    scene.latch.last_sustained = now;
    return true;
  }
  if (scene.latch.sustained && now - scene.latch.last_sustained <= 6) return true;
  scene.latch.sustained = 0;
  return false;
}

// Steps 1 to 5: true for widescreen.
bool scene_is_wide() {
  const int64_t now = ws_frame_now();
  if (world_scene() || native_split()) return true;
  bool go_on;
  if (ws_gameplay_gate_configured()) {
    go_on = ws_gameplay_gate_matches();
  } else {
    go_on = force_2d() || ws_full_2d || (ws_gte_game_mode_cfg && now - ws_tracking.last_gte_stamp < 46) ||
            now - ws_tracking.last_tag_stamp <= 2;
  }
  bool wide = false;
  if (go_on) {
    if (world_scene() || native_split() || force_2d() || ws_full_2d || ws_gte_game_mode_cfg) return true;
    wide = candidate_scene(now);
  }
  if (!wide) scene.latch.sustained = 0;
  return wide;
}

// Rule 7: the retained scene keeps its answer while the display stays.
int hold(int answer, bool movie_now) {
  const int r = s_ws_retained_scene_predicate();
  if (movie_now) {
    scene.hold[0] = 1;
    scene.hold[1] = 1;
    scene.hold[2] = 0;
    return 1;
  }
  const uint32_t key = (uint32_t)s_gpu.display_area_y << 10 | (uint32_t)s_gpu.display_area_x;
  auto keep_new = [&](int keyed) {
    scene.hold[0] = 1;
    scene.hold[1] = (uint32_t)answer;
    scene.hold[2] = (uint32_t)keyed;
    scene.hold[3] = key;
    return answer;
  };
  const bool same_key = scene.hold[2] && scene.hold[3] == key;
  if (r == 1 || (r == 2 && same_key)) {
    if (scene.hold[0]) {
      scene.hold[2] = 1;
      scene.hold[3] = key;
      return (int)scene.hold[1];
    }
    return keep_new(1);
  }
  return keep_new(0);
}

// ---- the backdrop detector ----

void grid_reset(int64_t f, int margin) {
  const int64_t detections = scene.bdx.detections, evaluations = scene.bdx.evaluations;
  const int prev = scene.bdx.prev_detected, confirmed = scene.bdx.confirmed;
  const int64_t prev_frame = scene.bdx.prev_frame, confirmed_frame = scene.bdx.confirmed_frame;
  const BackdropGrid::Last last = scene.bdx.last;
  scene.bdx = BackdropGrid{};
  scene.bdx.last = last;
  scene.bdx.detections = (uint64_t)detections;
  scene.bdx.evaluations = (uint64_t)evaluations;
  scene.bdx.prev_detected = prev;
  scene.bdx.prev_frame = prev_frame;
  scene.bdx.confirmed = confirmed;
  scene.bdx.confirmed_frame = confirmed_frame;
  scene.bdx.frame = f;
  scene.bdx.active = 1;
  scene.bdx.run_open = 1;
  scene.bdx.width = ws_disp_w();
  scene.bdx.height = gpu_display_height_or_240();
  scene.bdx.margin = margin;
  const int wide = scene.bdx.width + 2 * margin;
  if (wide > 8192) {
    scene.bdx.origin = (scene.bdx.width - 8192) / 2;
    scene.bdx.columns = kGridColumnsCap;
  } else {
    scene.bdx.origin = -margin;
    scene.bdx.columns = (wide + 7) / 8;
  }
  scene.bdx.row_h = (scene.bdx.height + kGridRowsCap - 1) / kGridRowsCap;
  if (scene.bdx.row_h < 1) scene.bdx.row_h = 1;
  scene.bdx.rows = std::min((scene.bdx.height + scene.bdx.row_h - 1) / scene.bdx.row_h, kGridRowsCap);
  scene.bdx.min_x = INT32_MAX;
  scene.bdx.max_right = INT32_MIN;
}

int floor_div(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

void grid_add(int x, int y, int w, int h) {
  scene.bdx.sprites++;
  scene.bdx.min_x = std::min(scene.bdx.min_x, x);
  scene.bdx.max_right = std::max(scene.bdx.max_right, x + w);
  const int c0 = std::clamp(floor_div(x + 3 - scene.bdx.origin, 8), 0, scene.bdx.columns);
  const int c1 = std::clamp(floor_div(x + w + 3 - scene.bdx.origin, 8), 0, scene.bdx.columns);
  const int rh = scene.bdx.row_h, bias = rh - rh / 2 - 1;
  const int r0 = std::clamp(floor_div(y + bias, rh), 0, scene.bdx.rows);
  const int r1 = std::clamp(floor_div(y + h + bias, rh), 0, scene.bdx.rows);
  if (r1 <= r0) return;
  const uint32_t bits = (r1 - r0 >= 32 ? 0xFFFFFFFFu : ((1u << (r1 - r0)) - 1)) << r0;
  for (int c = c0; c < c1; c++) scene.bdx.mask[c] |= bits;
}

int share(int set, int total) { return total > 0 ? set * 100 / total : 100; }

// The percent of (full row, column) cells set in columns [c0, c1).
int margin_share(uint32_t full_rows, int c0, int c1) {
  const int rows = __builtin_popcount(full_rows);
  int set = 0;
  for (int c = c0; c < c1; c++) set += __builtin_popcount(scene.bdx.mask[c] & full_rows);
  return share(set, rows * (c1 - c0));
}

}  // namespace

int gpu_ws_present_native_43(void) {
  if (ws_mode == 0) return 0;
  if (ws_native_scene()) return 1;
  const bool movie_now = movie_playing();
  int answer = scene_is_wide() && !movie_now ? 0 : 1;
  if (ws_mode == 2 && s_ws_retained_scene_predicate) answer = hold(answer, movie_now);
  return answer;
}

void ws_bdx_evaluate(void) {
  scene.bdx.run_open = 0;
  if (!scene.bdx.active || scene.bdx.sprites < 1 || scene.bdx.margin <= 0 || scene.bdx.width <= 0 || scene.bdx.height <= 0) return;
  scene.bdx.evaluations++;
  scene.bdx.margin_used = scene.bdx.margin;
  scene.bdx.last.frame = scene.bdx.frame;
  scene.bdx.last.rects = scene.bdx.sprites;
  scene.bdx.last.min_x = scene.bdx.min_x;
  scene.bdx.last.max_right = scene.bdx.max_right;
  scene.bdx.last.short_sides = 0;
  const int c0 = std::clamp(floor_div(0 - scene.bdx.origin, 8), 0, scene.bdx.columns);
  const int c1 = std::clamp(floor_div(scene.bdx.width - scene.bdx.origin, 8), 0, scene.bdx.columns);
  const uint32_t all_rows = scene.bdx.rows >= 32 ? 0xFFFFFFFFu : (1u << scene.bdx.rows) - 1;
  int set = 0;
  for (int c = c0; c < c1; c++) set += __builtin_popcount(scene.bdx.mask[c] & all_rows);
  scene.bdx.coverage = share(set, (c1 - c0) * scene.bdx.rows);
  scene.bdx.detected = 0;
  if (c1 <= c0 || scene.bdx.coverage < kFullPercent) {
    scene.bdx.full = scene.bdx.left_pct = scene.bdx.right_pct = 0;
    return;
  }
  scene.bdx.full = 1;
  uint32_t full_rows = 0;
  for (int r = 0; r < scene.bdx.rows; r++) {
    int n = 0;
    for (int c = c0; c < c1; c++) n += (scene.bdx.mask[c] >> r) & 1;
    if (n * 100 >= kFullPercent * (c1 - c0)) full_rows |= 1u << r;
  }
  scene.bdx.left_pct = margin_share(full_rows, 0, c0);
  scene.bdx.right_pct = margin_share(full_rows, c1, scene.bdx.columns);
  const int m = scene.bdx.margin, grid_right = scene.bdx.origin + 8 * scene.bdx.columns;
  // A side falls short when neither the sprites nor the grid reach the wide
  // surface's edge; the grid spans the whole surface unless the surface is
  // wider than the grid can hold.
  const bool short_left = std::min(scene.bdx.min_x, scene.bdx.origin) > -m;
  const bool short_right = std::max(scene.bdx.max_right, grid_right) < scene.bdx.width + m;
  if (scene.bdx.left_pct >= 100 && scene.bdx.right_pct >= 100 && !short_left && !short_right) return;
  scene.bdx.last.short_sides = (scene.bdx.left_pct < 100 || short_left ? 1 : 0) | (scene.bdx.right_pct < 100 || short_right ? 2 : 0);
  scene.bdx.last.short_frame = scene.bdx.frame;
  scene.bdx.detections++;
  scene.bdx.detected = 1;
  if (scene.bdx.prev_detected && scene.bdx.frame - scene.bdx.prev_frame <= 6) {
    scene.bdx.confirmed = 1;
    scene.bdx.confirmed_frame = scene.bdx.frame;
  }
  scene.bdx.prev_detected = 1;
  scene.bdx.prev_frame = scene.bdx.frame;
}

// The command executor's part: a frame's first run of textured rectangles
// fills the grid; the first polygon, line or fill closes it.
void ws_bdx_note_command(uint8_t op) {
  const int margin = ws_nw_configured_offset();
  if (ws_mode != 2 || margin < 1) return;
  const int64_t f = ws_frame_now();
  if (f != scene.bdx.frame) {
    if (scene.bdx.run_open && f > scene.bdx.frame) ws_bdx_evaluate();
    grid_reset(f, margin);
  }
  if (!scene.bdx.run_open) return;
  if (op == 0x02 || (op >= 0x20 && op < 0x60)) {
    ws_bdx_evaluate();
    return;
  }
  if (op < 0x60 || op > 0x7F || !(op & 0x04)) return;  // textured rectangles only, not the one-word commands
  if (psx_ws_prim_is_tagged() || psx_ws_prim_in_backdrop() ||
      (s_gpu.gp0_cmd_source_addr != GP0_SOURCE_UNKNOWN && ws_bg2d_host_packet(s_gpu.gp0_cmd_source_addr)))
    return;
  int32_t x, y;
  parse_vertex(s_gpu.gp0_cmd_buf[1], &x, &y);
  int w, h;
  switch ((op >> 3) & 3) {
    case 0: {
      const uint32_t size = s_gpu.gp0_cmd_buf[3];
      w = (int)(size & 0x3FF);
      h = (int)((size >> 16) & 0x1FF);
      break;
    }
    case 1: w = h = 1; break;
    case 2: w = h = 8; break;
    default: w = h = 16; break;
  }
  if (w > 0 && h > 0) grid_add(x, y, w, h);
}

void ws_scene_debug(int32_t out[8]) {
  out[0] = scene.bdx.margin_used;
  out[1] = scene.bdx.full;
  out[2] = scene.bdx.coverage;
  out[3] = scene.bdx.left_pct;
  out[4] = scene.bdx.right_pct;
  out[5] = scene.bdx.detected;
  out[6] = scene.bdx.confirmed;
  out[7] = (int32_t)scene.bdx.detections;
}

void ws_scene_backdrop_debug(GpuWsDebug *out) {
  const BackdropGrid::Last &l = scene.bdx.last;
  out->backdrop_eval_frame = (int32_t)l.frame;
  out->backdrop_rects = l.rects;
  out->backdrop_x[0] = l.rects ? l.min_x : 0;
  out->backdrop_x[1] = l.rects ? l.max_right : 0;
  out->backdrop_short = l.short_sides;
  out->backdrop_last_short = (int32_t)l.short_frame;
  out->backdrop_veto = l.veto_frame >= 0 && l.veto_frame == ws_frame_now() ? 1 : 0;
  out->backdrop_evaluations = scene.bdx.evaluations;
  out->backdrop_short_frames = scene.bdx.detections;
}

namespace {
SceneState saved_scene;  // the render-pass checkpoint's copy
}  // namespace

void ws_scene_checkpoint_save(void) { saved_scene = scene; }

void ws_scene_checkpoint_restore(void) { scene = saved_scene; }

void ws_scene_reset(void) { scene = SceneState{}; }

void ws_scene_hold_release(void) {
  const uint32_t released[4] = {0, 1, 0, 0};
  std::memcpy(scene.hold, released, sizeof scene.hold);
}
