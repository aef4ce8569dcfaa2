// gpu/ws/ws_auto_ui.cpp — automatic UI placement in the scaled-2D mode.
//
// The widened projection compresses the whole frame horizontally by
// ws_xnum / ws_xden and the presentation stretches it back; 2D interface
// commands would come out stretched and spread towards the edges. Each one
// is squashed by the same ratio about an anchor — a screen edge, the centre
// or its own cluster's centre — so that after the stretch it keeps its size
// and sticks to its edge. Anchors come from HUD tags first, then screen
// tags, then the UI prepass's clusters.
#include "gpu/ws/ws_hooks.h"

#include "gpu/gpu_prim_internal.h"
#include "gpu/gpu_state.h"
#include "gpu/gpu_widescreen.h"
#include "gpu/ws/ws_prepass.h"
#include "gpu/ws/ws_state.h"
#include "runtime/include/psx_mod_memory.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

using qv::gpu::s_gpu;

using namespace qv::gpu::ws;

using qv::gpu::ws::ws_tracking;

namespace {

constexpr int kMaxWords = 12;

// Widening applies to placement: a ratio, and mode 0 or a widened frame.
bool gate() {
  if (ws_xnum == ws_xden) return false;
  return ws_mode == 0 || (!ws_native_scene() && !gpu_ws_present_native_43());
}

int disp_h() { return gpu_display_height_or_240(); }

// The explicit anchor of a HUD tag: the left edge, the centre or the right.
bool explicit_anchor(int *anchor_x) {
  int a = 0;
  if (!gate() || !ws_explicit_hud_anchor(&a)) return false;
  const int W = ws_disp_w();
  *anchor_x = ws_disp_x() + (a < 0 ? 0 : (a == 0 ? W / 2 : W));
  return true;
}

// Steps 2 to 4 of the common order: true when the command stays as it is.
bool left_alone(const int *x, const int *y, int n, bool boxy) {
  int a = 0;
  if (ws_mode == 2 && !gpu_ws_present_native_43() && ws_explicit_hud_anchor(&a)) return true;
  if (ws_mode != 0 && psx_ws_prim_is_tagged()) return true;
  if (!boxy) return false;
  const int x0 = *std::min_element(x, x + n), x1 = *std::max_element(x, x + n);
  const int y0 = *std::min_element(y, y + n), y1 = *std::max_element(y, y + n);
  const int W = ws_disp_w(), H = disp_h(), D = ws_disp_x();
  if (x0 <= D && x1 >= D + W && y0 <= 0 && y1 >= H) return true;
  return x1 - x0 > W / 2 && y1 - y0 > H / 4;
}

// Proportional placement's factor, or 0 for the plain one.
double proportional_factor() {
  if (!ws_auto_ui_proportional || ws_mode == 2 || ws_xden <= 0) return 0;
  const double p = 4.0 / 3.0 * ws_xnum / ws_xden;
  return p < 1.0 ? std::sqrt(p) : 0;
}

// The split-view copy's move from the centre to the centre of a half.
int shared_copy_shift() {
  if (ws_tracking.shared_ui_copy != 0 && ws_tracking.shared_ui_copy != 1) return 0;
  const int W = ws_disp_w();
  return (ws_tracking.shared_ui_copy == 0 ? W / 4 : 3 * W / 4) - W / 2;
}

// Step 5 on n points (x, y): scaled about the prepass item's anchors.
void place_points(const WsUiPrepassItem &item, int *x, int *y, int n) {
  const double f = proportional_factor();
  for (int k = 0; k < n; k++) {
    if (f > 0) {
      x[k] = item.anchor_x + (int)std::lround((x[k] - item.anchor_x) * (double)ws_xnum / ws_xden * f);
      y[k] = item.v_anchor + (int)std::lround((y[k] - item.v_anchor) * f);
    } else {
      x[k] = ws_ratio_scale(x[k], item.anchor_x);
    }
    x[k] += shared_copy_shift();
  }
  ws_ui.transforms++;
}

int scaled_size(int size) { return std::max(1, ws_ratio_size(size)); }

}  // namespace

const WsUiPrepassItem *ws_auto_ui_item(void) {
  if (!ws_auto_ui_squash || !gate() || s_gpu.gp0_cmd_source_addr == GP0_SOURCE_UNKNOWN || ws_ui.count == 0)
    return nullptr;
  const uint32_t key = psx_gpu_packet_key(s_gpu.gp0_cmd_source_addr);
  for (int i = 0; i < ws_ui.count; i++) {
    const WsUiPrepassItem &it = ws_ui.items[i];
    if (it.source_key != key) continue;
    const int n = s_gpu.gp0_words_needed;
    if ((int)it.words == n && n >= 1 && n <= kMaxWords && it.hash == ws_packet_hash(s_gpu.gp0_cmd_buf, n)) {
      ws_ui.candidates++;
      return &it;
    }
    ws_ui_prepass_stale(1, key);
    return nullptr;
  }
  return nullptr;
}

int ws_auto_ui_item_centred(void) {
  const WsUiPrepassItem *it = ws_auto_ui_item();
  return it && it->centred && !psx_ws_prim_is_tagged() ? 1 : 0;
}

int ws_auto_ui_transform_rect(int *x, int *y, int *w, int *h) {
  int ax = 0;
  if (explicit_anchor(&ax)) {
    *x = ws_ratio_scale(*x, ax);
    *w = scaled_size(*w);
    return 1;
  }
  const int xs[2] = {*x, *x + *w}, ys[2] = {*y, *y + *h};
  if (left_alone(xs, ys, 2, true)) return 0;
  const WsUiPrepassItem *item = ws_auto_ui_item();
  if (!item) return 0;
  if (proportional_factor() > 0) {
    int ex[2] = {*x, *x + *w}, ey[2] = {*y, *y + *h};
    place_points(*item, ex, ey, 2);
    *x = ex[0];
    *y = ey[0];
    *w = std::max(1, ex[1] - ex[0]);
    *h = std::max(1, ey[1] - ey[0]);
    return 1;
  }
  int px[1] = {*x}, py[1] = {*y};
  place_points(*item, px, py, 1);
  *x = px[0];
  *w = scaled_size(*w);
  return 1;
}

void ws_auto_ui_transform_part(int x[3], int y[3]) {
  int ax = 0;
  if (explicit_anchor(&ax)) {
    for (int k = 0; k < 3; k++) x[k] = ws_ratio_scale(x[k], ax);
    return;
  }
  if (left_alone(x, y, 3, false)) return;
  if (const WsUiPrepassItem *item = ws_auto_ui_item()) place_points(*item, x, y, 3);
}

void ws_auto_ui_transform_quad(int x[4], int y[4]) {
  int ax = 0;
  if (explicit_anchor(&ax)) {
    for (int k = 0; k < 4; k++) x[k] = ws_ratio_scale(x[k], ax);
    return;
  }
  if (left_alone(x, y, 4, ws_axis_aligned_quad(x, y) != 0)) return;
  if (const WsUiPrepassItem *item = ws_auto_ui_item()) place_points(*item, x, y, 4);
}

void ws_screen_transform_quad(int x[4]) {
  WsScreenTag tag{};
  if (!ws_screen_tag(&tag)) return;
  if (tag.stretch_left >= tag.stretch_right) {
    for (int k = 0; k < 4; k++) x[k] = ws_ratio_scale(x[k], tag.anchor);
    return;
  }
  const int l = tag.stretch_left, r = tag.stretch_right;
  const int L = ws_ratio_scale(l, tag.left_anchor), R = ws_ratio_scale(r, tag.right_anchor);
  for (int k = 0; k < 4; k++) {
    const int64_t n = (int64_t)(x[k] - l) * (R - L), d = r - l;
    x[k] = L + (int)((n >= 0 ? n + d / 2 : n - d / 2) / d);
  }
}

int ws_sprt_fixed_transform(int *x, int *y, int size, int *h) {
  if (ws_xnum == ws_xden) return 0;
  if (ws_mode != 0 && (ws_native_scene() || gpu_ws_present_native_43())) return 0;
  if (s_gpu.gp0_cmd_source_addr == GP0_SOURCE_UNKNOWN) return 0;
  int a = 0;
  const bool hud_tag = !gpu_ws_present_native_43() && ws_explicit_hud_anchor(&a);
  if (!hud_tag && ws_tagged_anchor(&a)) {
    *x = ws_ratio_scale(*x, a);
    return scaled_size(size);
  }
  int w = size;
  if (ws_auto_ui_transform_rect(x, y, &w, h)) return w;
  if (!ws_hud_sprt) return 0;
  const int W = ws_disp_w(), D = ws_disp_x();
  const int64_t s = 6 * (int64_t)(*x - D) + 3 * (int64_t)size;
  const int anchor = D + (s < 2 * (int64_t)W ? 0 : (s <= 4 * (int64_t)W ? W / 2 : W));
  *x = ws_ratio_scale(*x, anchor);
  return scaled_size(size);
}

// The debug server's view of the prepass (without enclosing braces).
int psx_ws_ui_groups_json(char *buf, int size) {
  if (!buf || size <= 0) return 0;
  int len = 0;
  auto put = [&](const char *fmt, auto... args) {
    if (len >= size) return;
    const int n = std::snprintf(buf + len, (size_t)(size - len), fmt, args...);
    if (n > 0) len = std::min(size - 1, len + n);
  };
  const bool active = ws_xnum != ws_xden && (ws_mode == 0 || (!ws_native_scene() && !gpu_ws_present_native_43()));
  const uint32_t *r = ws_ui.reject;
  put("\"active\":%d,\"squash\":%d,\"dense\":%d,\"rank\":%d,\"disp_x\":%d,\"disp_w\":%d,\"join_gap\":24,", active ? 1 : 0,
      ws_auto_ui_squash, ws_ui.dense, ws_ui.rank == WS_UI_NO_RANK ? -1 : (int)ws_ui.rank, ws_disp_x(), ws_disp_w());
  put("\"rejected\":{\"opcode\":%u,\"not_axis\":%u,\"degenerate\":%u,\"too_big\":%u,\"cap\":%u,\"rank\":%u,"
      "\"stale\":%u},",
      r[WS_UI_OPCODE], r[WS_UI_NOT_AXIS], r[WS_UI_DEGENERATE], r[WS_UI_TOO_BIG], r[WS_UI_CAP], r[WS_UI_RANK],
      r[WS_UI_STALE]);
  put("\"stale_why\":[%u,%u,%u,%u,%u],\"stale_addr\":\"0x%08X\",", ws_ui.stale_why[1], ws_ui.stale_why[2],
      ws_ui.stale_why[3], ws_ui.stale_why[4], ws_ui.stale_why[5], ws_ui.stale_addr);
  put("\"backing_panels\":%u,\"enclosed_parts\":%u,\"n\":%d,", r[WS_UI_BACKING_PANELS], r[WS_UI_ENCLOSED_PARTS],
      ws_ui.count);
  put("\"rank_dropped\":[");
  for (int i = 0; i < ws_ui.rankdrop_count && size - len >= 120; i++) {
    const WsUiRankDrop &d = ws_ui.rankdrop[i];
    put("%s{\"op\":\"%02X\",\"rank\":%u,\"x\":%d,\"w\":%d,\"y\":%d,\"h\":%d}", i ? "," : "", d.opcode, d.rank, d.x,
        d.w, d.y, d.h);
  }
  put("],\"items\":[");
  for (int i = 0; i < ws_ui.count && size - len >= 220; i++) {
    const WsUiPrepassItem &it = ws_ui.items[i];
    const int c = it.y + it.h / 2;
    put("%s{\"i\":%d,\"op\":\"%02X\",\"key\":\"%08X\",\"root\":%u,\"x\":%d,\"w\":%d,\"y\":%d,\"h\":%d,\"band\":%d,"
        "\"family\":%d,\"anchor\":%d,\"src\":\"%08X\"}",
        i ? "," : "", i, it.opcode, it.key, it.index, it.x, it.w, it.y, it.h, c < 0 ? 0 : (c / 24) & 31,
        it.opcode < 0x60 ? 1 : 2, it.anchor_x, it.source_key);
  }
  put("]");
  return len;
}
