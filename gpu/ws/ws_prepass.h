// gpu/ws/ws_prepass.h — the UI prepass's result, shared by the prepass
// (ws_prepass.cpp) and the automatic UI placement (ws_auto_ui.cpp). Not for
// use outside gpu/.
#ifndef QV_GPU_WS_PREPASS_H
#define QV_GPU_WS_PREPASS_H

#include <stdint.h>

// One list node as the prepass saw it.
struct WsUiPrepassNode {
  uint32_t key;     // packet key of the node's address
  uint32_t header;  // word count in bits 24-31, next address in bits 0-23
  uint32_t words;
  uint64_t hash;    // of the node's words
};

// One drawing command the prepass recorded.
struct WsUiPrepassItem {
  uint32_t key;  // grouping key: texture family and screen band, never 0
  int32_t x, w, y, h;  // box; x relative to the viewport origin
  int32_t anchor_x;    // absolute horizontal anchor of the item's cluster
  uint32_t index;      // the cluster id (index of the cluster's root item)
  uint32_t source_key; // packet key of the command's first word
  uint16_t rank;       // ordering-table rank
  int32_t y2, h2;
  uint8_t opcode;
  uint8_t full_width, centred, nonrect;
  int32_t v_anchor;    // the cluster's top or bottom edge
  uint32_t words;
  uint64_t hash;
};

namespace qv::gpu::ws {

// A record of the grouping (ws_ui_group_assign).
struct WsUiGroupItem {
  uint32_t key;
  int32_t x, w, y, h;
  int32_t anchor;   // out: anchor relative to the viewport origin
  uint32_t cluster; // out: the cluster id
};

constexpr int WS_UI_ITEMS = 2048;
constexpr int WS_UI_NODES = 8192;
constexpr uint16_t WS_UI_NO_RANK = 0xFFFF;

// Reject counters, in order.
enum WsUiReject { WS_UI_OPCODE, WS_UI_NOT_AXIS, WS_UI_DEGENERATE, WS_UI_TOO_BIG, WS_UI_CAP, WS_UI_RANK, WS_UI_STALE,
                  WS_UI_BACKING_PANELS, WS_UI_ENCLOSED_PARTS, WS_UI_REJECTS };

struct WsUiRankDrop {
  int32_t x, y, w, h;
  uint16_t rank;
  uint8_t opcode;
};

struct WsUiPrepass {
  WsUiPrepassItem items[WS_UI_ITEMS];
  int count;
  WsUiPrepassNode nodes[WS_UI_NODES];
  int node_count;
  uint16_t order[WS_UI_NODES];
  uint32_t order_gen;
  int order_count;
  uint32_t reject[WS_UI_REJECTS];
  WsUiRankDrop rankdrop[8];
  int rankdrop_count;
  uint32_t stale_why[6];  // reasons 1 to 5
  uint32_t stale_addr;
  uint16_t rank;
  int dense;
  uint32_t gen;
  uint64_t candidates, transforms;  // automatic UI placement
};
extern WsUiPrepass ws_ui;

// Throws the prepass result away (a stale node or command: reason 1 to 5).
void ws_ui_prepass_stale(int reason, uint32_t key);

}  // namespace qv::gpu::ws

const WsUiPrepassNode *ws_ui_prepass_find_node(uint32_t key);
void ws_ui_group_assign(qv::gpu::ws::WsUiGroupItem *items, int count, int viewport_w, int dense, int in_place);
int ws_ui_anchor_for_bounds(int x, int w, int viewport_w);
// The prepass item of the command being executed (its content checked), or
// null.
const WsUiPrepassItem *ws_auto_ui_item(void);

#endif
