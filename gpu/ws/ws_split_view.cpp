// gpu/ws/ws_split_view.cpp — split-screen local viewports and the view anchor.
//
// Two-player games split the 320-pixel screen into a left and a right half.
// The tracer notes, from the drawing areas the guest programs, which halves
// a frame drew; the vblank ages what it saw (gpu_display.cpp). While both
// halves are recent, netplay can show each player only their own half,
// widened to the window's aspect: the local viewport, whose layout, draw
// targets and divider bar are worked out here, and whose width the guest's
// own viewport-width reads are widened to.
//
// The view anchor turns a guest camera position and the level's bounds into
// a per-frame share of the native-wide reveal between the left and right
// side, so a side-scrolling camera never reveals beyond the level's ends.
#include "gpu/ws/ws_hooks.h"

#include "gpu/gpu.h"
#include "gpu/gpu_backend.h"
#include "gpu/gpu_display_internal.h"
#include "gpu/gpu_prim_internal.h"
#include "gpu/gpu_state.h"
#include "gpu/gpu_widescreen.h"
#include "gpu/ws/ws_cull.h"
#include "gpu/ws/ws_state.h"
#include "runtime/include/psx_memory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

using qv::gpu::s_gpu;
using qv::gpu::ws::WsView;
using qv::gpu::ws::WS_VIEW_LAYERS;
using qv::gpu::ws::WsLayerView;

uint32_t ws_view_camera_addr = 0;
WsLayerView ws_view_layers[WS_VIEW_LAYERS];

namespace {

constexpr uint32_t kPhys = 0x1FFFFFFFu;
constexpr int kGateCap = 16;
constexpr int kWidthSiteCap = 16;
constexpr int kRecentAge = 8;
constexpr int kClearedTopsCap = 8;

struct LocalViewport {
  int cfg = 0, slot = 0, native = 0;
  uint32_t state_addr = 0;
  uint32_t state_values[kGateCap] = {};
  int state_count = 0;
  uint32_t width_sites[kWidthSiteCap] = {};
  int width_count = 0;
};
LocalViewport lv;

struct ViewAnchor {
  uint32_t min_addr = 0, max_addr = 0, active_addr = 0;
  int bounds_override = 0;
  int32_t bounds_min = 0, bounds_max = 0;
  WsView view{};
  int64_t frame = -1;
  // Margins cleared this frame, by drawing-area top row.
  int64_t cleared_frame = -1;
  int cleared_tops[kClearedTopsCap] = {};
  int cleared_n = 0;
  WsView packet{};  // the view of the command being executed
};
ViewAnchor va;

// The display size the GP1 registers describe: raw width (before the 640
// limit), width, and visible height (not limited to VRAM's 512 lines).
struct Gp1Size {
  int raw_w, w, h;
};

Gp1Size gp1_size() {
  static const int kWidth[4] = {256, 320, 512, 640}, kDivider[4] = {10, 8, 5, 4};
  Gp1Size g{};
  const int divider = s_gpu.hres2 ? 7 : kDivider[s_gpu.hres1 & 3];
  g.raw_w = s_gpu.hres2 ? 368 : kWidth[s_gpu.hres1 & 3];
  if (s_gpu.h_display_x1 < s_gpu.h_display_x2)
    g.raw_w = (int)(((uint32_t)(s_gpu.h_display_x2 - s_gpu.h_display_x1) / (uint32_t)divider + 2) & ~3u);
  g.w = g.raw_w == 0 ? 4 : std::min(g.raw_w, 640);
  const int y1 = s_gpu.v_display_y1, y2 = s_gpu.v_display_y2;
  if (y1 >= y2) {
    g.h = 240;
  } else {
    const int first = s_gpu.video_mode ? 20 : 16, last = s_gpu.video_mode ? 308 : 256;
    const int lo = std::clamp(y1, first, last), hi = std::clamp(y2, first, last);
    g.h = hi > lo ? hi - lo : 0;
  }
  if (s_gpu.vres) g.h *= 2;
  return g;
}

bool fifteen_bit_shown() { return !(s_gpu.display_depth & 1) && !s_gpu.display_disabled; }

bool both_halves_recent() { return s_gpu.split.age_left <= kRecentAge && s_gpu.split.age_right <= kRecentAge; }

bool state_gate_passes() {
  if (lv.state_addr == 0 || lv.state_count == 0) return true;
  const uint32_t w = psx_read_word(lv.state_addr);
  for (int i = 0; i < lv.state_count; i++)
    if (lv.state_values[i] == w) return true;
  return false;
}

bool wider_than_43() { return 3 * ws_cfg_num > 4 * ws_cfg_den; }

// v / extra of a local half of a display of width w (even).
int local_extra(int w) {
  const int v = w / 2;
  const int wide = (int)(((int64_t)w * 3 * ws_cfg_num + 2 * ws_cfg_den) / (4 * ws_cfg_den));
  return std::max(wide, v) - v;
}

bool anchor_configured() {
  return ws_view_camera_addr != 0 && va.min_addr != 0 && va.max_addr != 0 && va.active_addr != 0;
}

bool view_applies() {
  return anchor_configured() && ws_mode == 2 && !gpu_ws_present_native_43() && ws_disp_w() <= 384;
}

WsView plain_view() {
  const int r = ws_native_wide_active() ? gpu_ws_configured_x_reveal() : 0;
  return WsView{r, r, 0, 0, 0};
}

bool in_left_hud_range(uint32_t source) {
  uint32_t lo = 0, hi = 0;
  ws_nw_left_hud_packet_range(&lo, &hi);
  const uint32_t s = source & kPhys;
  return lo < hi && s >= lo && s < hi;
}

// Clears the wide margins of the drawing area, so margin pixels of an
// earlier view do not linger: with a host background arena once per arena
// generation, otherwise once per frame per top row while the view is
// shifted.
void clear_margins_for_view(const WsView &v) {
  const int left = s_gpu.draw_area_left, top = s_gpu.draw_area_top;
  if (!gpu_is_framebuffer_base(left) || top > 511) return;
  const int rows = s_gpu.draw_area_bottom - top + 1;
  if (ws_bg2d_host_arena_exists()) {
    if (ws_bg2d_clear_due(top)) gr_wide_clear_margins(left, top, rows, 0, 3);
    return;
  }
  if (v.shift == 0) return;
  const int64_t f = ws_frame_now();
  if (va.cleared_frame != f) {
    va.cleared_frame = f;
    va.cleared_n = 0;
  }
  for (int i = 0; i < va.cleared_n; i++)
    if (va.cleared_tops[i] == top) return;
  if (va.cleared_n < kClearedTopsCap) va.cleared_tops[va.cleared_n++] = top;
  gr_wide_clear_margins(left, top, rows, 0, 3);
}

}  // namespace

// ---- split tracing -------------------------------------------------------------------
void ws_split_note_draw_area(void) {
  const Gp1Size g = gp1_size();
  const int ax = s_gpu.display_area_x, ay = s_gpu.display_area_y;
  const int left = s_gpu.draw_area_left, right = s_gpu.draw_area_right;
  if (!fifteen_bit_shown() || g.raw_w < 256 || g.h < 128 || (g.w & 1) || ax + g.w > 1024 ||
      ay + std::min(g.h, 512) > 512 || !(left < right && s_gpu.draw_area_top < s_gpu.draw_area_bottom))
    return;
  qv::gpu::GpuSplitTrace &t = s_gpu.split;
  if (t.frame.w && (t.frame.w != g.w || t.frame.h != g.h)) t.frame.left = t.frame.right = 0;
  t.frame.w = g.w;
  t.frame.h = g.h;
  const int tol = g.raw_w >= 288 ? g.w >> 5 : 8, mid = ax + g.w / 2;
  auto near = [tol](int v, int at) { return v >= at - tol && v <= at + tol; };
  if (left <= ax + tol && near(right, mid - 1)) t.frame.left = 1;
  if (near(left, mid) && right >= ax + g.w - 1 - tol) t.frame.right = 1;
}

extern "C" {

int gpu_last_frame_vertical_split_screen(void) { return both_halves_recent() && state_gate_passes() ? 1 : 0; }

void gpu_vertical_split_debug(int *split, int *left_age, int *right_age) {
  if (split) *split = gpu_last_frame_vertical_split_screen();
  if (left_age) *left_age = s_gpu.split.age_left;
  if (right_age) *right_age = s_gpu.split.age_right;
}

// ---- local viewport configuration ----------------------------------------------------
void gpu_ws_set_netplay_local_viewport(int enable, int slot) {
  lv.cfg = enable != 0;
  lv.slot = slot == 1;
  ws_nw_sync_target();
}

int gpu_ws_netplay_local_viewport(int *slot) {
  if (slot) *slot = lv.cfg ? lv.slot : 0;
  return lv.cfg ? 1 : 0;
}

void gpu_ws_set_local_viewport_state_gate(uint32_t addr, const uint32_t *values, int count) {
  if (!values || count <= 0) {
    lv.state_addr = 0;
    lv.state_count = 0;
    return;
  }
  lv.state_addr = addr;
  lv.state_count = std::min(count, kGateCap);
  std::copy(values, values + lv.state_count, lv.state_values);
}

void gpu_ws_set_local_viewport_width_sites(const uint32_t *addrs, int count) {
  lv.width_count = addrs ? std::clamp(count, 0, kWidthSiteCap) : 0;
  for (int i = 0; i < lv.width_count; i++) lv.width_sites[i] = addrs[i] & kPhys;
  ws_sites_set_live(WS_LIVE_LOCAL_WIDTH, lv.width_count > 0);
}

void gpu_ws_set_local_viewport_native_wide(int flag) { lv.native = flag ? 1 : 0; }

int psx_ws_is_local_viewport_width_site(uint32_t pc) {
  pc &= kPhys;
  for (int i = 0; i < lv.width_count; i++)
    if (lv.width_sites[i] == pc) return 1;
  return 0;
}

// A width load of split-screen code in the scaled-2D mode: the half's width
// grows by the inverse of the compression, so the half fills the window.
uint32_t psx_ws_local_viewport_width(uint32_t value) {
  if (!lv.cfg || ws_mode != 1 || !both_halves_recent() || !state_gate_passes()) return value;
  const int32_t v = (int32_t)value;
  if (v <= 0 || 2 * v != gp1_size().w) return value;
  return (uint32_t)(((int64_t)v * ws_xden + ws_xnum - 1) / ws_xnum);
}

int gpu_ws_netplay_local_viewport_base_x(void) { return ws_disp_x(); }

int gpu_ws_netplay_local_viewport_width(void) {
  if (!ws_local_viewport_active()) return 0;
  GpuDisplayInfo info;
  gpu_get_display_info(&info);
  const int w = info.width;
  if (info.is24 || info.disabled || w <= 1 || info.height == 0 || (w & 1)) return 0;
  const int extra = local_extra(w);
  return extra > 1 ? w / 2 + 2 * (extra / 2) : 0;
}

// ---- view anchor ------------------------------------------------------------------------
void gpu_ws_set_view_anchor(uint32_t camera, uint32_t min, uint32_t max, uint32_t active) {
  va.bounds_override = 0;
  va.frame = -1;
  va.view = WsView{};
  ws_view_camera_addr = camera;
  va.min_addr = min;
  va.max_addr = max;
  va.active_addr = active;
  gr_wide_set_view(0, 0, 0, 0);
}

void gpu_ws_set_view_bounds_override(int enable, int32_t min, int32_t max) {
  va.bounds_min = min;
  va.bounds_max = max;
  va.bounds_override = enable != 0 && min <= max;
}

}  // extern "C"

int ws_local_viewport_active(void) {
  return lv.cfg && ws_mode == 2 && wider_than_43() && both_halves_recent() && state_gate_passes() ? 1 : 0;
}

int ws_local_viewport_configured(void) { return lv.cfg; }
int ws_view_anchor_configured(void) { return anchor_configured() ? 1 : 0; }
int ws_local_viewport_native(void) { return lv.native; }
int ws_split_gate_open(void) { return both_halves_recent() && state_gate_passes() ? 1 : 0; }

int ws_local_viewport_layout(int *source_x, int *source_w, int *target_w, int *offset) {
  if (!ws_local_viewport_active()) return 0;
  const Gp1Size g = gp1_size();
  if (g.h == 0 || !fifteen_bit_shown() || (g.w & 1)) return 0;
  const int v = g.w / 2, extra = local_extra(g.w), off = extra / 2, target = v + 2 * off;
  if (extra <= 1 || v >= target) return 0;
  if (source_x) *source_x = s_gpu.display_area_x + (lv.slot ? g.w / 2 : 0);
  if (source_w) *source_w = v;
  if (target_w) *target_w = target;
  if (offset) *offset = off;
  return 1;
}

int ws_local_viewport_extra(void) {
  int v = 0, target = 0;
  return ws_local_viewport_layout(nullptr, &v, &target, nullptr) ? target - v : 0;
}

int ws_disp_x(void) {
  int x = 0;
  return ws_local_viewport_layout(&x, nullptr, nullptr, nullptr) ? x : 0;
}

int ws_nw_present_width(void) {
  if (ws_local_viewport_active()) {
    const int w = gpu_ws_netplay_local_viewport_width();
    if (w > 0) return w;
  }
  return ws_disp_w() + (ws_native_wide_active() ? 2 * gpu_ws_configured_x_reveal() : 0);
}

int ws_local_viewport_draw_target(int *out_x) {
  int sx = 0, v = 0;
  if (!ws_local_viewport_layout(&sx, &v, nullptr, nullptr) || gp1_size().h == 0) return 0;
  if (!(s_gpu.draw_area_right >= sx && s_gpu.draw_area_left < sx + v) ||
      s_gpu.draw_area_bottom < s_gpu.draw_area_top)
    return 0;
  if (out_x) *out_x = sx;
  return 1;
}

int ws_display_viewport_draw_target(int *out_x) {
  const Gp1Size g = gp1_size();
  if (!fifteen_bit_shown() || g.h == 0) return 0;
  const int ax = s_gpu.display_area_x, ay = s_gpu.display_area_y, h = std::min(g.h, 512);
  if (s_gpu.draw_area_right < ax || s_gpu.draw_area_left >= ax + g.w || s_gpu.draw_area_bottom < ay ||
      s_gpu.draw_area_top >= ay + h)
    return 0;
  if (out_x) *out_x = ax;
  return 1;
}

int ws_viewport_draw_target(int left) {
  int x = 0;
  if (ws_local_viewport_draw_target(&x) && x == left) return 1;
  return ws_display_viewport_draw_target(&x) && x == left ? 1 : 0;
}

int ws_local_viewport_divider(int x0, int y0, int x1, int y1, uint16_t colour, int semi) {
  if ((colour & 0x7FFF) != 0 || semi || ws_mode != 2 || ws_widening_suppressed()) return 0;
  if (!ws_local_viewport_layout(nullptr, nullptr, nullptr, nullptr)) return 0;
  GpuDisplayInfo info;
  gpu_get_display_info(&info);
  const int c = info.x + info.width / 2, off = s_gpu.draw_offset_x;
  return x0 + off >= c - 1 && x1 + off <= c + 1 && x0 < x1 && y0 <= 0 && y1 >= info.height ? 1 : 0;
}

// ---- views ----------------------------------------------------------------------------------
void ws_view_sample(void) {
  int32_t lo, hi;
  if (va.bounds_override) {
    lo = va.bounds_min;
    hi = va.bounds_max;
  } else {
    lo = (int16_t)psx_read_half(va.min_addr);
    hi = (int16_t)psx_read_half(va.max_addr);
  }
  const int32_t camera = (int16_t)psx_read_half(ws_view_camera_addr);
  va.frame = ws_frame_now();
  if (!ws_native_wide_active()) {
    va.view = WsView{};
    return;
  }
  const int32_t o = gpu_ws_configured_x_reveal();
  if (o <= 0 || hi < lo || camera < lo || camera > hi) {
    va.view = WsView{o, o, 0, 0, 0};
  } else {
    const int32_t m = 2 * o, d = camera - lo;
    const int32_t l0 = std::min(o, d);
    const int32_t r = std::min(hi - camera, m - l0);
    const int32_t l = std::min(d, m - r);
    const int32_t spare = m - l - r, a = spare / 2;
    va.view = WsView{l, r, l + a - o, a, spare - a};
  }
  if (psx_read_byte(va.active_addr) == 0) va.view = WsView{o, o, 0, 0, 0};
}

void ws_view_current(WsView *out) {
  const int64_t f = ws_frame_now();
  *out = view_applies() && (va.frame == f || va.frame == f - 1) ? va.view : plain_view();
}

void ws_view_packet(WsView *out) {
  const uint32_t s = s_gpu.gp0_cmd_source_addr & kPhys;
  if (s_gpu.gp0_cmd_source_addr != GP0_SOURCE_UNKNOWN && ws_bg2d_host_packet_view(s, out)) return;
  if (s_gpu.gp0_cmd_source_addr != GP0_SOURCE_UNKNOWN && view_applies()) {
    const int64_t f = ws_frame_now();
    for (const WsLayerView &l : ws_view_layers)
      if ((l.frame == (uint32_t)f || l.frame == (uint32_t)(f - 1)) && s >= l.first && s < l.end) {
        *out = l.view;
        return;
      }
  }
  ws_view_current(out);
}

int ws_view_packet_x(void) { return va.packet.shift; }

// The view handling of one command: the packet's view goes to the backend.
void ws_view_execute_command(uint8_t op) {
  WsView v;
  ws_view_current(&v);
  const bool wide = ws_native_wide_active() && ws_disp_w() <= 384;
  if (op >= 0x20 && op <= 0x7F && wide) clear_margins_for_view(v);
  ws_view_packet(&va.packet);
  if (ws_mode == 2 && s_gpu.gp0_cmd_source_addr != GP0_SOURCE_UNKNOWN) {
    int anchor = 0;
    const bool world = ws_bg2d_host_arena_exists() && ws_primitive_world_role();
    if (!world && (in_left_hud_range(s_gpu.gp0_cmd_source_addr) || ws_explicit_hud_anchor(&anchor)))
      va.packet = WsView{};
  }
  gr_wide_set_view(view_applies() ? 1 : 0, va.packet.shift, va.packet.left_blank, va.packet.right_blank);
}

// The split trace, ages and view state back to their reset state.
void ws_split_view_reset(void) {
  va.frame = -1;
  va.view = WsView{};
  va.packet = WsView{};
  va.cleared_frame = -1;
  va.cleared_n = 0;
}

// A centred split-screen UI item is drawn once around each half's centre
// (not in native-wide drawing, where each player sees only a half).
int ws_split_ui_duplicate(uint8_t) {
  return lv.cfg && ws_mode != 2 && both_halves_recent() && state_gate_passes() && ws_auto_ui_item_centred() ? 1
                                                                                                         : 0;
}
