// gpu/ws/ws_bg2d.cpp — 2D background streaming for native-wide drawing.
//
// Games that draw their scenery as scrolling tile layers only prepare the
// tiles a 4:3 screen shows. These hooks widen the guest's column streaming
// (the bg2d forms for a generic layer layout, the dravik forms for one tile
// engine), work out each layer's view again and refill the extra columns of
// the guest's tile ring. The layout comes from [widescreen.bg2d]; a host
// arena of background packets can be set by plugins, and packets from it
// keep their full 16-bit x and carry their own view.
#include "gpu/gpu_widescreen.h"

#include "gpu/gpu_backend.h"
#include "gpu/gpu_state.h"
#include "gpu/ws/ws_hooks.h"
#include "gpu/ws/ws_state.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_runtime.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

using qv::gpu::s_gpu;
using qv::gpu::ws::WsView;
using qv::gpu::ws::WsLayerView;

namespace {

constexpr uint32_t kPhys = 0x1FFFFFFFu;
constexpr uint32_t kSlotBytes = 32;
// The tags a host background packet carries in its slot's last word (the
// top bit cleared): "QVBG" and its successor, whose x is a signed halfword.
constexpr uint32_t kHostTag = 0x51564247u, kHostTagWideX = kHostTag + 1;
constexpr int kLayers = 8;
constexpr uint32_t kScratchMapPtr = 0x1F800004u, kScratchMetatilePtr = 0x1F800008u;

struct Bg2d {
  uint32_t layer_base = 0, ring_base = 0, map_size_addr = 0, layer_stride_addr = 0;
  uint32_t ring_cols = 64, layer_count = 0, layer_struct_stride = 0, packet_cap = 0;
  int parent_links = 0;
  uint32_t host_base = 0, host_size = 0, host_gen = 0;
  uint32_t cleared_gen = 0, cleared_tops = 0;  // margins cleared in this arena generation
  int view_layer = -1;
  uint32_t independent_mask = 0;
  // dravik
  int freshfix = 0;
  uint32_t refill_cols = 0;
  int64_t last_query_frame = -1;
  int32_t last_count = 0;
  int64_t stage_frame = -1;
  uint32_t void_generations = 0;
};
Bg2d g;

// A guest layer record's fields.
struct Layer {
  int32_t scroll_x, scroll_y;
  uint32_t first, last;  // map columns of 256 pixels
  uint8_t link;          // bit 7: active and unlinked
};

Layer layer(int i) {
  const uint32_t r = g.layer_base + (uint32_t)i * g.layer_struct_stride;
  return Layer{(int16_t)psx_read_half(r + 10), (int16_t)psx_read_half(r + 14), psx_read_byte(r + 77),
               psx_read_byte(r + 78), (uint8_t)psx_read_byte(r + 82)};
}

bool view_gate() { return ws_view_anchor_configured() != 0; }

// The streaming hooks act: no host arena, native-wide drawing, W <= 384.
bool streaming() {
  return g.host_size == 0 && ws_mode == 2 && !ws_native_scene() && !gpu_ws_present_native_43() &&
         ws_disp_w() <= 384;
}

int round_up16(int v) { return (v + 15) & ~15; }
int ceil16(int v) { return v > 0 ? (v + 15) / 16 : 0; }

WsView current_view() {
  WsView v{};
  ws_bg2d_layer_view(&v, g.view_layer < 0 ? 0 : g.view_layer);
  return v;
}

// The first call of a frame samples the view and refills the extra columns.
void first_call_of_frame() {
  const int64_t f = ws_frame_now();
  if (g.last_query_frame == f) return;
  g.last_query_frame = f;
  if (view_gate()) ws_view_sample();
  if (g.freshfix && psx_ws_x_margin() > 0) psx_ws_dravik_bg_refill_all();
}

// The tile at 16-pixel column c and row of layer i, from the guest's map.
uint16_t map_tile(int i, int col, int row) {
  const uint32_t map = psx_read_word(kScratchMapPtr), metatiles = psx_read_word(kScratchMetatilePtr);
  const uint32_t width = psx_read_byte(g.map_size_addr), stride = psx_read_half(g.layer_stride_addr);
  const uint32_t mx = (uint32_t)col / 16, my = (uint32_t)row / 16;
  const uint32_t id = psx_read_byte(map + (uint32_t)i * stride + my * width + mx);
  return (uint16_t)psx_read_half(metatiles + id * 512 + (((uint32_t)row % 16) * 16 + (uint32_t)col % 16) * 2);
}

// Walks the columns of every layer's view: visit(layer, column, ring entry
// address, tile) for each column and row inside its map; columns outside
// the map are counted as skipped.
template <typename Visit>
uint32_t walk_columns(Visit visit) {
  uint32_t skipped = 0;
  const int W = ws_disp_w();
  for (int i = 0; i < (int)g.layer_count && i < kLayers; i++) {
    const Layer l = layer(i);
    int32_t s = l.scroll_x;
    if (g.parent_links && !(l.link & 0x80) && l.link < g.layer_count) s += layer(l.link).scroll_x;
    WsView v{};
    ws_bg2d_layer_view(&v, i);
    const int first_col = (int)std::floor((s - v.left) / 16.0), last_col = (int)std::floor((s + W + v.right - 1) / 16.0);
    const int row0 = l.scroll_y >> 4, rows = row0 < 0 ? 17 : 18;
    const int map_lo = (int)l.first * 256, map_hi = ((int)l.last + 1) * 256;
    for (int c = first_col; c <= last_col; c++) {
      const bool outside = c >= 0 && (c * 16 < map_lo || c * 16 >= map_hi);
      if (outside) {
        skipped++;
        continue;
      }
      for (int r = 0; r < rows; r++) {
        const int row = row0 + r;
        const uint32_t at = g.ring_base + (uint32_t)i * g.ring_cols * 64 + (uint32_t)r * g.ring_cols * 2 +
                            ((uint32_t)c & (g.ring_cols - 1)) * 2;
        visit(at, c < 0 || row < 0 ? (uint16_t)0 : map_tile(i, c, row));
      }
    }
  }
  return skipped;
}

}  // namespace

extern "C" {

void gpu_ws_bg2d_configure(uint32_t layer_base, uint32_t ring_base, uint32_t map_size_addr, uint32_t layer_stride_addr,
                           uint32_t ring_cols, uint32_t layer_count, uint32_t layer_struct_stride,
                           uint32_t packet_cap) {
  g.layer_base = layer_base;
  g.ring_base = ring_base;
  g.map_size_addr = map_size_addr;
  g.layer_stride_addr = layer_stride_addr;
  g.ring_cols = ring_cols;
  g.layer_count = layer_count;
  g.layer_struct_stride = layer_struct_stride;
  g.packet_cap = packet_cap;
}

int gpu_ws_bg2d_set_parent_links(int on) { return g.parent_links = on ? 1 : 0; }

void gpu_ws_bg2d_set_host_arena(uint32_t base, uint32_t size) {
  g.host_base = base & kPhys;
  g.host_size = size < kSlotBytes || (g.host_base % kSlotBytes) != 0 ? 0 : size;
  g.host_gen++;
}

void gpu_ws_bg2d_begin_view_layer(int index, uint32_t start, uint32_t independent_mask) {
  g.independent_mask = independent_mask;
  if (index < 0 || index >= kLayers) {
    g.view_layer = -1;
    return;
  }
  g.view_layer = index;
  WsLayerView &l = ws_view_layers[index];
  l.first = start & kPhys;
  l.end = l.first;
  l.frame = (uint32_t)ws_frame_now();
  ws_bg2d_layer_view(&l.view, index);
}

void gpu_ws_bg2d_end_view_layer(int index, uint32_t end) {
  if (index >= 0 && index < kLayers) ws_view_layers[index].end = end & kPhys;
  g.view_layer = -1;
}

int gpu_ws_bg2d_get_view(int layer_index, int32_t view[5], int, int) {
  WsView v{};
  ws_bg2d_layer_view(&v, layer_index);
  if (view) {
    view[0] = v.left;
    view[1] = v.right;
    view[2] = v.shift;
    view[3] = v.left_blank;
    view[4] = v.right_blank;
  }
  return ws_native_wide_active() ? ws_disp_w() : 0;
}

// ---- bg2d hooks ----
int32_t psx_ws_bg2d_startx(int32_t x) {
  if (!streaming()) return x;
  const WsView v = current_view();
  return v.left > 0 ? x - round_up16(v.left) : x;
}
int32_t psx_ws_bg2d_stream_left(int32_t x) { return psx_ws_bg2d_startx(x); }
int32_t psx_ws_bg2d_stream_right(int32_t x) {
  if (!streaming()) return x;
  return x + round_up16(current_view().right);
}
int32_t psx_ws_bg2d_cols(int32_t count) {
  if (!streaming()) return count;
  first_call_of_frame();
  g.last_count = count;
  const WsView v = current_view();
  return count + ceil16(v.left) + ceil16(v.right);
}
int32_t psx_ws_bg2d_startcol(int32_t column, int32_t mask) {
  if (!streaming()) return column;
  first_call_of_frame();
  return (column - ceil16(current_view().left)) & mask;
}
int psx_ws_bg2d_undercap(int32_t count, int32_t cap) {
  if (!streaming()) return count < cap;
  const WsView v = current_view();
  const bool extra = ceil16(v.left) + ceil16(v.right) > 0;
  return extra ? count < (int32_t)g.packet_cap : count < cap;
}

// ---- dravik hooks ----
int32_t psx_ws_dravik_bg_startx(int32_t x) { return psx_ws_bg2d_startx(x); }
int32_t psx_ws_dravik_bg_stream_left(int32_t x) { return psx_ws_bg2d_stream_left(x); }
int32_t psx_ws_dravik_bg_stream_right(int32_t x) { return psx_ws_bg2d_stream_right(x); }
int32_t psx_ws_dravik_bg_cols(int32_t count) { return psx_ws_bg2d_cols(count); }
int32_t psx_ws_dravik_bg_startcol(int32_t column) { return psx_ws_bg2d_startcol(column, 63); }
int psx_ws_dravik_bg_undercap(int32_t count) { return psx_ws_bg2d_undercap(count, 1000); }
uint32_t psx_ws_dravik_bg_bufbase(uint32_t base) { return base; }

void psx_ws_dravik_bg_refill_all(void) {
  if (!g.freshfix || ws_mode != 2 || ws_native_scene() || gpu_ws_present_native_43() || ws_disp_w() > 384 ||
      psx_ws_x_margin() <= 0)
    return;
  g.refill_cols = walk_columns([](uint32_t at, uint16_t tile) { psx_host_write_half(at, tile); });
}

// Once per frame: a void generation, and without a host arena the margins of
// every known framebuffer cleared.
void psx_ws_dravik_bg_stage_init(void) {
  const int64_t f = ws_frame_now();
  if (g.stage_frame == f || ws_mode != 2 || !ws_clear_reveal) return;
  g.stage_frame = f;
  g.void_generations++;
  if (g.host_size != 0) return;
  for (int i = 0; i < s_gpu.ws_fb_n; i++) gr_wide_clear_margins(s_gpu.ws_fb_base[i], 0, 512, 0, 3);
}

void gpu_ws_dravik_set_freshfix(int on) { g.freshfix = on ? 1 : 0; }
int gpu_ws_dravik_freshfix_get(void) { return g.freshfix; }
uint32_t gpu_ws_dravik_refill_cols(void) { return g.refill_cols; }

uint32_t gpu_ws_dravik_validate(uint32_t *mismatches) {
  uint32_t compared = 0, bad = 0;
  walk_columns([&](uint32_t at, uint16_t tile) {
    compared++;
    if (psx_read_half(at) != tile) bad++;
  });
  if (mismatches) *mismatches = bad;
  return compared;
}

}  // extern "C"

void ws_bg2d_layer_view(WsView *out, int i) {
  const int m = ws_nw_offset();
  *out = WsView{m, m, 0, 0, 0};
  const int W = ws_disp_w();
  if (!view_gate() || ws_mode != 2 || gpu_ws_present_native_43() || W > 384 || i < 0 || i >= kLayers) return;
  const int64_t f = ws_frame_now();
  const WsLayerView &stored = ws_view_layers[i];
  if (i == g.view_layer && (stored.frame == (uint32_t)f || stored.frame == (uint32_t)(f - 1))) *out = stored.view;
  if (!(g.independent_mask & (1u << i)) || i >= (int)g.layer_count) return;
  const Layer l = layer(i);
  if (!(l.link & 0x80)) return;
  const int s = l.scroll_x, lo = (int)l.first * 256, hi = ((int)l.last + 1) * 256, t = W + 2 * m;
  if (hi - lo < t) {
    if (g.host_size == 0) return;
    const int spare = t - (hi - lo), a = spare / 2;
    *out = WsView{m, m, 0, a, spare - a};
    return;
  }
  if (s >= lo && s + W <= hi) {
    int left = std::min(s - lo, stored.view.shift + m);
    left = std::max(left, t - (hi - s));
    *out = WsView{left, 2 * m - left, left - m, 0, 0};
  }
}

int ws_bg2d_host_arena_exists(void) { return g.host_size != 0 ? 1 : 0; }

uint32_t ws_bg2d_host_generation(void) { return g.host_gen; }

// The slot of a host background packet whose first command word is at
// source, or 0.
int ws_bg2d_host_packet(uint32_t source) {
  if (g.host_size == 0) return 0;
  const uint32_t header = (source & kPhys) - 4;
  if (header < g.host_base || (header - g.host_base) % kSlotBytes != 0 || header - g.host_base > g.host_size - kSlotBytes)
    return 0;
  const uint32_t tag = psx_read_word(header + 28) & 0x7FFFFFFFu;
  return tag == kHostTag || tag == kHostTagWideX ? (int)header : 0;
}

int ws_bg2d_host_packet_view(uint32_t source, WsView *out) {
  if (!ws_bg2d_host_packet(source)) return 0;
  const uint32_t s = source & kPhys;
  const bool wide_x = (psx_read_word(s + 24) & 0x7FFFFFFFu) == kHostTagWideX;
  const uint32_t raw_x = psx_read_word(s + 12);
  const int32_t x = wide_x ? (int16_t)raw_x : (int32_t)raw_x;
  const int32_t e = (int32_t)psx_read_word(s + 16), f = (int32_t)psx_read_word(s + 20);
  const int reveal = ws_native_wide_active() ? gpu_ws_configured_x_reveal() : 0;
  const int32_t left = x - e + reveal;
  *out = WsView{left, 2 * reveal - left - e - f, x, e, f};
  return 1;
}

// Once per arena generation per drawing-area top row.
int ws_bg2d_clear_due(int top) {
  if (g.cleared_gen != g.host_gen) {
    g.cleared_gen = g.host_gen;
    g.cleared_tops = 0;
  }
  const uint32_t bit = 1u << ((top >> 4) & 31);
  if (g.cleared_tops & bit) return 0;
  g.cleared_tops |= bit;
  return 1;
}
