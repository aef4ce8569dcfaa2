// gpu/ws/ws_prepass.cpp — the UI prepass over a GPU linked list.
//
// In the scaled-2D mode the game's 2D interface must not be stretched with
// the 3D picture: each piece is pinned to an edge or the centre of the wider
// screen. One command does not tell a HUD rectangle from a world sprite, so
// before DMA runs a list the prepass reads it whole without drawing: every
// node, and every drawing command with its box. The frontmost ordering-table
// slot's rectangles, the panels behind them and the parts they enclose are
// the interface; they are grouped into clusters, each with one horizontal
// and one vertical anchor, which the placement (ws_auto_ui.cpp) looks up per
// command. The DMA walker reports each node it runs; any difference from
// what the prepass saw throws the result away for that list.
#include "gpu/ws/ws_prepass.h"

#include "gpu/gpu.h"
#include "gpu/gpu_state.h"
#include "gpu/gpu_widescreen.h"
#include "gpu/ws/ws_hooks.h"
#include "gpu/ws/ws_state.h"
#include "runtime/dma/gpu_linked_list_hooks.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_mod_memory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

using qv::gpu::s_gpu;

namespace qv::gpu::ws {
// Collects the nodes and drawing commands of one list, cuts them down to the interface and gives
// each kept item its anchors. Everything goes through this one shared result:
// gpu_ws_prepass_linked_list refills it for a list, then the two validate functions compare each
// reported node with the recorded one. A mismatch empties it through ws_ui_prepass_stale. A count
// of 0 means there is no interface to look up or check, and gen changes with each refill or
// discard, so data derived from an older table can be recognised.
WsUiPrepass ws_ui{};
}  // namespace qv::gpu::ws

using namespace qv::gpu::ws;

namespace {

constexpr uint32_t kEndOfList = 0x00FFFFFFu;
constexpr uint32_t kNodeBudget = 262145;
constexpr int kMaxWords = 12;
constexpr int kJoinGap = 24;
constexpr int kVerticalGap = 4;

int display_height_or(int fallback) {
  GpuDisplayInfo info;
  gpu_get_display_info(&info);
  return info.height ? info.height : fallback;
}

void discard() {
  ws_ui.count = 0;
  ws_ui.node_count = 0;
  // The sorted index in order is tied to gen; without this step a later table with the same node
  // count could be searched through the old order.
  ws_ui.gen++;
}

// The box of one drawing command; false (with the reject counted) when it
// is not recorded.
struct Box {
  int x, y, w, h;
  bool nonrect;
};

bool measure(const uint32_t *w, int n, uint8_t op, Box &b) {
  if (op >= 0x20 && op <= 0x3F) {
    // A vertex takes one word, plus one if textured (bit 2) and one if shaded (bit 4). Opcode 0x24
    // has stride 2 and vertices in words 1, 3 and 5; opcode 0x3C has stride 3 and four vertices in
    // words 1, 4, 7 and 10.
    const int stride = 1 + ((op >> 2) & 1) + ((op >> 4) & 1), count = (op & 0x08) ? 4 : 3;
    int xs[4], ys[4];
    for (int k = 0; k < count; k++) {
      const int i = 1 + k * stride;
      const uint32_t v = i < n ? w[i] : 0;
      xs[k] = gpu_sext11(v);
      ys[k] = gpu_sext11(v >> 16);
    }
    const int x0 = *std::min_element(xs, xs + count), x1 = *std::max_element(xs, xs + count);
    const int y0 = *std::min_element(ys, ys + count), y1 = *std::max_element(ys, ys + count);
    b = Box{x0, y0, x1 - x0, y1 - y0, true};
    if (count == 4) {
      // A tilted quad is counted here but still recorded. Like a triangle it stays nonrect, so
      // select can take it only as a part enclosed by chosen rectangles.
      b.nonrect = !ws_axis_aligned_quad(xs, ys);
      if (b.nonrect) ws_ui.reject[WS_UI_NOT_AXIS]++;
    }
    return true;
  }
  if (op >= 0x60 && op <= 0x7F) {
    const bool textured = op & 0x04;
    const uint32_t v = n > 1 ? w[1] : 0;
    int width, height;
    switch ((op >> 3) & 3) {
      case 1: width = height = 1; break;
      case 2: width = height = 8; break;
      case 3: width = height = 16; break;
      default: {
        // The size word follows the texture word when there is one, hence word 3 or word 2.
        const uint32_t size = textured ? (n > 3 ? w[3] : 0) : (n > 2 ? w[2] : 0);
        if (textured) {
          width = (int)(size & 0x3FF);
          height = (int)((size >> 16) & 0x1FF);
        } else {
          // Textured sizes are masked, untextured ones clamped: a width field of 0x400 gives 0 for
          // a textured rectangle, which is then rejected as degenerate, but 1023 for an untextured
          // one.
          width = std::min((int)(size & 0xFFFF), 1023);
          height = std::min((int)(size >> 16), 511);
        }
      }
    }
    if (width == 0 || height == 0) {
      ws_ui.reject[WS_UI_DEGENERATE]++;
      return false;
    }
    b = Box{gpu_sext11(v), gpu_sext11(v >> 16), width, height, false};
    return true;
  }
  ws_ui.reject[WS_UI_OPCODE]++;
  return false;
}

// The grouping key: the command's screen band and texture family.
uint32_t grouping_key(const uint32_t *w, int n, uint8_t op, const Box &b) {
  const int c = b.y + b.h / 2;
  const uint32_t band = c < 0 ? 0 : (uint32_t)(((c / 24) * 8) & 0xFF);
  const bool polygon = op < 0x40, textured = op & 0x04;
  if (polygon && !textured) return band + 1;
  uint32_t k = band;
  if (polygon) {
    // The texture page sits in the upper half of the second vertex's texture word, which shading
    // moves from word 4 to word 5.
    const int page_word = (op & 0x10) ? 5 : 4;
    k ^= ((page_word < n ? w[page_word] >> 16 : 0) & 0x1FF) << 11;
  }
  k ^= (n > 2 ? w[2] >> 16 : 0) * 0x9E3779B1u;
  k ^= polygon ? 1u : 2u;
  return k ? k : 1u;
}

// Shared edges count as contained, so two equal boxes contain each other.
bool contains(const WsUiPrepassItem &a, const WsUiPrepassItem &b) {
  return a.x <= b.x && a.y <= b.y && a.x + a.w >= b.x + b.w && a.y + a.h >= b.y + b.h;
}
bool overlap_x(const WsUiPrepassItem &a, const WsUiPrepassItem &b) { return a.x < b.x + b.w && b.x < a.x + a.w; }
// Distance between two half-open spans, 0 when they touch or overlap: 0 to 10 and 14 to 20 give 14
// - 10 = 4.
int gap(int a0, int a1, int b0, int b1) { return std::max(0, std::max(a0, b0) - std::min(a1, b1)); }
int vgap(const WsUiPrepassItem &a, const WsUiPrepassItem &b) { return gap(a.y, a.y + a.h, b.y, b.y + b.h); }

bool untextured_panel(uint8_t op) {
  return (op >= 0x28 && op <= 0x2B) || (op >= 0x38 && op <= 0x3B) || (op >= 0x60 && op <= 0x63);
}

// Step 8: the interface of the frontmost slot, its panels and parts.
void select(int top, uint8_t *sel, int W, int H) {
  const int n = ws_ui.count;
  WsUiPrepassItem *it = ws_ui.items;
  // Becomes the nearest rank behind top that holds a rectangle; ranks with none are passed over,
  // so it need not be top - 1.
  int second = -1;
  for (int i = 0; i < n; i++) {
    if (it[i].nonrect) continue;
    if (it[i].rank == top) sel[i] = 1;
    else if (it[i].rank < top && (int)it[i].rank > second) second = it[i].rank;
  }
  if (second >= 0) {
    // An item taken in one pass can bring in another that an earlier test refused, so passes
    // repeat until one adds nothing. Each repeat has selected at least one more item, which bounds
    // the loop.
    for (bool changed = true; changed;) {
      changed = false;
      for (int i = 0; i < n; i++) {
        if (sel[i] || it[i].nonrect || it[i].rank != second) continue;
        bool join = false;
        // On a 320 by 240 screen this means at most 80 by 60. Larger items of the second rank can
        // join only as untextured panels that wholly contain a selected item.
        const bool small = it[i].w <= W / 4 && it[i].h <= H / 4;
        for (int k = 0; k < n && !join; k++) {
          if (!sel[k] || k == i) continue;
          if (untextured_panel(it[i].opcode) && contains(it[i], it[k])) join = true;
          else if (small && overlap_x(it[i], it[k]) && vgap(it[i], it[k]) <= kVerticalGap) join = true;
        }
        if (join) {
          sel[i] = 1;
          changed = true;
          ws_ui.reject[WS_UI_BACKING_PANELS]++;
        }
      }
    }
  }
  for (int i = 0; i < n; i++) {
    if (!it[i].nonrect || it[i].rank != top) continue;
    // Union of the selected rectangles that overlap this part. With none, x0 stays INT32_MAX and
    // the enclosure test fails.
    int x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    for (int k = 0; k < n; k++) {
      // Parts already accepted are left out of the union, so they cannot stretch it and the
      // outcome does not depend on item order.
      if (!sel[k] || it[k].nonrect) continue;
      if (!(overlap_x(it[k], it[i]) && it[k].y < it[i].y + it[i].h && it[i].y < it[k].y + it[k].h)) continue;
      x0 = std::min(x0, it[k].x);
      y0 = std::min(y0, it[k].y);
      x1 = std::max(x1, it[k].x + it[k].w);
      y1 = std::max(y1, it[k].y + it[k].h);
    }
    if (x0 <= it[i].x && y0 <= it[i].y && x1 >= it[i].x + it[i].w && y1 >= it[i].y + it[i].h) {
      sel[i] = 1;
      ws_ui.reject[WS_UI_ENCLOSED_PARTS]++;
    }
  }
}

// Step 9: the selected items to the front, the first 8 others remembered.
void compact(const uint8_t *sel) {
  int kept = 0, dropped = 0;
  for (int i = 0; i < ws_ui.count; i++) {
    if (sel[i]) {
      // Moving within the array works because kept never exceeds i; the list order survives, which
      // the neighbour rule in ws_ui_group_assign relies on.
      ws_ui.items[kept++] = ws_ui.items[i];
      continue;
    }
    if (ws_ui.rankdrop_count < 8) {
      const WsUiPrepassItem &d = ws_ui.items[i];
      ws_ui.rankdrop[ws_ui.rankdrop_count++] = WsUiRankDrop{d.x, d.y, d.w, d.h, d.rank, d.opcode};
    }
    dropped++;
  }
  ws_ui.count = kept;
  ws_ui.reject[WS_UI_RANK] = (uint32_t)dropped;
}

bool split_view_current() {
  return ws_local_viewport_configured() && ws_split_gate_open();
}

// Steps 11 to 13: clusters, their anchors and the split-view centring.
void group(int W) {
  static WsUiGroupItem g[WS_UI_ITEMS];
  const int n = ws_ui.count;
  for (int i = 0; i < n; i++) {
    const WsUiPrepassItem &it = ws_ui.items[i];
    // The field order is x, w, y, h here, not the x, y, w, h of Box.
    g[i] = WsUiGroupItem{it.key, it.x, it.w, it.y, it.h, 0, 0};
  }
  ws_ui_group_assign(g, n, W, ws_ui.dense, ws_auto_ui_in_place);
  const int origin = ws_disp_x();
  for (int i = 0; i < n; i++) {
    // Grouping works relative to the viewport, so the origin that add_item subtracted is added
    // back.
    ws_ui.items[i].anchor_x = origin + g[i].anchor;
    // A cluster id is the index of one of its members, hence below n, and can index top and bottom
    // directly.
    ws_ui.items[i].index = g[i].cluster;
  }
  static int32_t top[WS_UI_ITEMS], bottom[WS_UI_ITEMS];
  for (int i = 0; i < n; i++) {
    top[i] = INT32_MAX;
    bottom[i] = INT32_MIN;
  }
  for (int i = 0; i < n; i++) {
    const WsUiPrepassItem &it = ws_ui.items[i];
    top[it.index] = std::min(top[it.index], it.y);
    bottom[it.index] = std::max(bottom[it.index], it.y + it.h);
  }
  const int half = display_height_or(240) / 2;
  for (int i = 0; i < n; i++) {
    const uint32_t c = ws_ui.items[i].index;
    ws_ui.items[i].v_anchor = (top[c] + bottom[c]) / 2 < half ? top[c] : bottom[c];
  }
  // Native-wide drawing keeps the interface where it is; the prepass runs
  // only while the picture is scaled (step 2), whatever the halves would be
  // drawn as in native-wide mode.
  if (!split_view_current() || ws_mode == 2) return;
  const int quarter = display_height_or(240) / 4;
  for (int i = 0; i < n; i++) {
    const uint32_t c = ws_ui.items[i].index;
    int x0 = INT32_MAX, x1 = INT32_MIN;
    bool full = true;
    for (int k = 0; k < n; k++) {
      if (ws_ui.items[k].index != c) continue;
      full = full && ws_ui.items[k].full_width;
      x0 = std::min(x0, ws_ui.items[k].x);
      x1 = std::max(x1, ws_ui.items[k].x + ws_ui.items[k].w);
    }
    // Only a compact cluster across the middle is centred, and only if every member was drawn with
    // a draw area at least as wide as the viewport. For W = 320 and height 240, x from 100 to 220
    // and 30 lines high qualifies: 120 is within 160 and 30 within 60.
    if (full && x0 < W / 2 && x1 > W / 2 && x1 - x0 <= W / 2 && bottom[c] - top[c] <= quarter) {
      ws_ui.items[i].centred = 1;
      ws_ui.items[i].anchor_x = origin + W / 2;
    }
  }
}

// Step 10.
int dense_decision() {
  // The count is the one left by compact, so 31 interface items are still clustered and 32 can
  // turn dense.
  if (ws_ui.count < 32 || ws_gte_game_mode_cfg) return 0;
  return ws_local_viewport_configured() && ws_local_viewport_native() && ws_split_gate_open() ? 0 : 1;
}

void rebuild_order() {
  for (int i = 0; i < ws_ui.node_count; i++) ws_ui.order[i] = (uint16_t)i;
  // Sorting is stable, so if a key occurs twice the lookup returns the node walked first.
  std::stable_sort(ws_ui.order, ws_ui.order + ws_ui.node_count,
                   [](uint16_t a, uint16_t b) { return ws_ui.nodes[a].key < ws_ui.nodes[b].key; });
  ws_ui.order_gen = ws_ui.gen;
  ws_ui.order_count = ws_ui.node_count;
}

}  // namespace

// Dropping the items also stops the validate functions for the rest of the list, as they return on
// a count of 0. The prepass clears reject for each list but leaves stale_why running.
void qv::gpu::ws::ws_ui_prepass_stale(int reason, uint32_t key) {
  ws_ui.gen++;
  ws_ui.reject[WS_UI_STALE]++;
  if (reason >= 1 && reason <= 5) ws_ui.stale_why[reason]++;
  ws_ui.stale_addr = key;
  ws_ui.count = 0;
  ws_ui.node_count = 0;
  ws_ui.rank = WS_UI_NO_RANK;
  ws_ui.dense = 0;
}

const WsUiPrepassNode *ws_ui_prepass_find_node(uint32_t key) {
  // The index is rebuilt on the first lookup after the table changed, so a list that is never
  // checked costs no sort.
  if (ws_ui.order_gen != ws_ui.gen || ws_ui.order_count != ws_ui.node_count) rebuild_order();
  const uint16_t *begin = ws_ui.order, *end = ws_ui.order + ws_ui.node_count;
  const uint16_t *it =
      std::lower_bound(begin, end, key, [](uint16_t i, uint32_t k) { return ws_ui.nodes[i].key < k; });
  return it != end && ws_ui.nodes[*it].key == key ? &ws_ui.nodes[*it] : nullptr;
}

int ws_ui_anchor_for_bounds(int x, int w, int viewport_w) {
  // s is six times the box's centre, which compares it with the thirds of the viewport without
  // division. For a width of 320 the limits are 640 and 1280: x = 90, w = 20 gives 600 and the
  // left edge, x = 100 gives 660 and the centre 160, x = 210 gives 1320 and the right edge 320.
  const int64_t s = 3 * (2 * (int64_t)x + w);
  if (s < 2 * (int64_t)viewport_w) return 0;
  return s <= 4 * (int64_t)viewport_w ? viewport_w / 2 : viewport_w;
}

// Joins are transitive: items far apart share an anchor if a chain of others links them. The
// caller must keep count within WS_UI_ITEMS, the size of the static work arrays.
void ws_ui_group_assign(WsUiGroupItem *items, int count, int viewport_w, int dense, int in_place) {
  const int W = viewport_w;
  auto anchor_of = [&](int left, int right) {
    // The cluster's own centre becomes its anchor, in place of an edge or the middle of the
    // screen.
    if (in_place) return left + (right - left) / 2;
    const int64_t s = 3 * ((int64_t)left + right);
    return s < 2 * (int64_t)W ? 0 : (s <= 4 * (int64_t)W ? W / 2 : W);
  };
  if (dense) {
    // Each item is its own cluster pinned to the middle, so a dense interface keeps its layout as
    // a whole; in_place has no effect here.
    for (int i = 0; i < count; i++) {
      items[i].anchor = W / 2;
      items[i].cluster = (uint32_t)i;
    }
    return;
  }
  static int parent[WS_UI_ITEMS];
  auto root = [&](int i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  for (int i = 0; i < count; i++) parent[i] = i;
  for (int k = 1; k < count; k++) {
    const WsUiGroupItem &b = items[k];
    for (int i = 0; i < k; i++) {
      const WsUiGroupItem &a = items[i];
      const bool overlap = a.x < b.x + b.w && b.x < a.x + a.w;
      const int hg = gap(a.x, a.x + a.w, b.x, b.x + b.w), vg = gap(a.y, a.y + a.h, b.y, b.y + b.h);
      // Three ways to join: stacked items that nearly touch or share a key at whatever vertical
      // distance, side-by-side items of one key up to 24 pixels apart, and direct neighbours in
      // the list that are close both ways, whatever their keys.
      const bool join = (overlap && (vg <= kVerticalGap || a.key == b.key)) ||
                        (!overlap && a.key == b.key && hg <= kJoinGap) ||
                        (k == i + 1 && hg <= kJoinGap && vg <= kVerticalGap);
      if (!join) continue;
      // The later item's root goes under the earlier item's: a cluster's
      // id is the root its first join found, not its lowest index.
      const int ra = root(i), rb = root(k);
      if (ra != rb) parent[rb] = ra;
    }
  }
  static int left[WS_UI_ITEMS], right[WS_UI_ITEMS];
  for (int i = 0; i < count; i++) {
    left[i] = INT32_MAX;
    right[i] = INT32_MIN;
  }
  for (int i = 0; i < count; i++) {
    const int r = root(i);
    left[r] = std::min(left[r], items[i].x);
    right[r] = std::max(right[r], items[i].x + items[i].w);
  }
  for (int i = 0; i < count; i++) {
    const int r = root(i);
    items[i].cluster = (uint32_t)r;
    items[i].anchor = anchor_of(left[r], right[r]);
  }
}

extern "C" {

void gpu_ws_begin_linked_list(void) { s_gpu.gp0_ot_rank = WS_UI_NO_RANK; }
void gpu_ws_end_linked_list(void) { s_gpu.gp0_ot_rank = WS_UI_NO_RANK; }
void gpu_ws_restore_linked_list_rank(uint16_t rank) { s_gpu.gp0_ot_rank = rank; }

namespace {

// What the walk of one list carries from packet to packet.
struct ListScan {
  int W, origin, H;
  // Both edges are inclusive and start from the GPU's current draw area, since a list need not set
  // its own.
  int area_left, area_right;
  uint16_t rank = WS_UI_NO_RANK;
  int top = -1;
};

// A drawn primitive becomes a candidate item unless it spans the screen.
void add_item(const ListScan &sc, const uint32_t *w, int n, uint8_t op, uint32_t source) {
  if (ws_ui.count >= WS_UI_ITEMS) {
    ws_ui.reject[WS_UI_CAP]++;
    return;
  }
  Box b;
  if (!measure(w, n, op, b)) return;
  const int W = sc.W, H = sc.H, origin = sc.origin;
  // For W = 320 the margin is 5 pixels, so a box reaching from 5 or less to 315 or more is
  // background, as is one over 160 wide and over a quarter of the height.
  const bool too_big = (b.x <= origin + W / 64 && b.x + b.w >= origin + W - W / 64) || (b.w > W / 2 && b.h > H / 4);
  if (too_big) {
    ws_ui.reject[WS_UI_TOO_BIG]++;
    return;
  }
  WsUiPrepassItem &it = ws_ui.items[ws_ui.count++];
  it = WsUiPrepassItem{};
  it.key = grouping_key(w, n, op, b);
  it.x = b.x - origin;
  it.w = b.w;
  it.y = it.y2 = b.y;
  it.h = it.h2 = b.h;
  it.index = (uint32_t)(ws_ui.count - 1);
  it.source_key = psx_gpu_packet_key(source);
  it.rank = sc.rank;
  it.opcode = op;
  it.full_width = sc.area_right - sc.area_left + 1 >= W ? 1 : 0;
  it.nonrect = b.nonrect ? 1 : 0;
  it.words = (uint32_t)n;
  it.hash = ws_packet_hash(w, n);
}

// The commands of one packet: draw-area changes, and items at a rank.
void scan_packet(ListScan &sc, const uint32_t *all, uint32_t words, uint32_t addr) {
  for (uint32_t at = 0; at < words;) {
    const uint8_t op = (uint8_t)(all[at] >> 24);
    const int n = gp0_command_word_count(op);
    // A truncated command ends the packet's scan, and so does an image upload, whose pixel words
    // would otherwise be read as commands.
    if (n < 1 || at + (uint32_t)n > words || (op >= 0xA0 && op <= 0xBF)) break;
    const uint32_t *w = all + at;
    const uint32_t source = addr + 4 + 4 * at;
    at += (uint32_t)n;
    // Draw-area changes are taken before the rank test, because one that comes ahead of the first
    // slot still applies to later items.
    if (op == 0xE3) sc.area_left = (int)(w[0] & 0x3FF);
    if (op == 0xE4) sc.area_right = (int)(w[0] & 0x3FF);
    if (sc.rank == WS_UI_NO_RANK) continue;
    // Raised before add_item filters the command: if the frontmost slot holds only a full-screen
    // sprite, no item has the top rank and the interface comes out empty.
    if (op >= 0x20 && op <= 0x7F) sc.top = std::max(sc.top, (int)sc.rank);
    add_item(sc, w, n, op, source);
  }
}

// Walks the list within its node budget; false when it ran over.
bool walk_list(ListScan &sc, uint32_t addr) {
  for (uint32_t budget = 0;; budget++) {
    // Each step stores a node, so a list that loops back on itself also ends here.
    if (budget >= kNodeBudget || ws_ui.node_count > WS_UI_NODES - 1) {
      ws_ui.reject[WS_UI_CAP]++;
      discard();
      return false;
    }
    const uint32_t header = psx_read_word(addr);
    const uint32_t words = header >> 24;
    WsUiPrepassNode &node = ws_ui.nodes[ws_ui.node_count++];
    node.key = psx_gpu_packet_key(addr);
    node.header = header;
    node.words = words;
    if (words == 0) {
      node.hash = ws_packet_hash(nullptr, 0);
      // An empty node opens the next ordering-table slot. The first one wraps WS_UI_NO_RANK,
      // 0xFFFF, to rank 0; packets before it have no rank and yield no items.
      sc.rank = (uint16_t)(sc.rank + 1);
    } else {
      // The word count is an 8-bit field, so a packet has at most 255 words.
      static uint32_t all[256];
      for (uint32_t i = 0; i < words; i++) all[i] = psx_read_word(addr + 4 + 4 * i);
      node.hash = ws_packet_hash(all, (int)words);
      scan_packet(sc, all, words, addr);
    }
    const uint32_t next = header & kEndOfList;
    if (next == kEndOfList) return true;
    addr = psx_mod_gpu_dma_resolve_address(next);
  }
}

}  // namespace

void gpu_ws_prepass_linked_list(uint32_t list_addr) {
  // The old result is cleared before the early return, so a list that runs unscaled cannot be
  // matched against the previous list's items.
  ws_ui.gen++;
  ws_ui.count = 0;
  ws_ui.node_count = 0;
  ws_ui.dense = 0;
  std::memset(ws_ui.reject, 0, sizeof ws_ui.reject);
  ws_ui.rankdrop_count = 0;
  ws_ui.rank = WS_UI_NO_RANK;
  if (!ws_auto_ui_squash || ws_xnum == ws_xden || gpu_ws_present_native_43()) return;

  ListScan sc{ws_disp_w(), ws_disp_x(), display_height_or(240), s_gpu.draw_area_left, s_gpu.draw_area_right};
  if (!walk_list(sc, list_addr)) return;
  if (ws_ui.count == 0) return;
  if (sc.top < 0) {
    ws_ui.reject[WS_UI_RANK] = (uint32_t)ws_ui.count;
    ws_ui.count = 0;
    return;
  }
  static uint8_t sel[WS_UI_ITEMS];
  std::memset(sel, 0, (size_t)ws_ui.count);
  // The order matters: compact needs the selection, dense_decision the reduced count, and group
  // both the compacted items and the dense flag.
  select(sc.top, sel, sc.W, sc.H);
  compact(sel);
  ws_ui.rank = (uint16_t)sc.top;
  ws_ui.dense = dense_decision();
  group(sc.W);
}

void gpu_ws_validate_linked_list_header(uint32_t node_addr, uint32_t header) {
  // With no interface recorded, a changed node has nothing to invalidate.
  if (ws_ui.count == 0) return;
  const uint32_t key = psx_gpu_packet_key(node_addr);
  const WsUiPrepassNode *n = ws_ui_prepass_find_node(key);
  if (!n) ws_ui_prepass_stale(2, key);
  else if (n->header != header) ws_ui_prepass_stale(3, key);
}

void gpu_ws_validate_linked_list_node(uint32_t node_addr, uint32_t words) {
  if (ws_ui.count == 0) return;
  const uint32_t key = psx_gpu_packet_key(node_addr);
  const WsUiPrepassNode *n = ws_ui_prepass_find_node(key);
  if (!n) {
    ws_ui_prepass_stale(2, key);
    return;
  }
  // Equality with the recorded count also keeps the copy below within its 256 words.
  if (n->words != words) {
    ws_ui_prepass_stale(4, key);
    return;
  }
  static uint32_t all[256];
  // The words are read again as the node runs, which catches a packet rewritten in memory after
  // the prepass.
  for (uint32_t i = 0; i < words; i++) all[i] = psx_read_word(node_addr + 4 + 4 * i);
  if (ws_packet_hash(all, (int)words) != n->hash) ws_ui_prepass_stale(5, key);
}

}  // extern "C"

void ws_prepass_reset_for_squash(void) {
  ws_ui.count = 0;
  ws_ui.node_count = 0;
  ws_ui.dense = 0;
  // These totals run on from list to list; the prepass itself does not clear them.
  ws_ui.candidates = ws_ui.transforms = 0;
  ws_ui.gen++;
  ws_ui.rank = WS_UI_NO_RANK;
}
