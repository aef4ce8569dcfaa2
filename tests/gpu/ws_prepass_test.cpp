// The UI prepass over a GPU linked list and the automatic UI placement it
// feeds: measuring, selection of the frontmost slot, clusters and anchors,
// validation while the list runs, and where the placed commands land.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gpu/gpu_state.h"
#include "gpu/gpu_widescreen.h"
#include "gpu/ws/ws_hooks.h"
#include "gpu/ws/ws_prepass.h"
#include "runtime/dma/gpu_linked_list_hooks.h"
#include "tests/gpu/gpu_fixture.h"

using qv::gpu::ws::ws_ui;
using qv::gpu::ws::WsUiGroupItem;
using qv::gpu::ws::WS_UI_BACKING_PANELS;
using qv::gpu::ws::WS_UI_DEGENERATE;
using qv::gpu::ws::WS_UI_OPCODE;
using qv::gpu::ws::WS_UI_RANK;
using qv::gpu::ws::WS_UI_TOO_BIG;

namespace {

// An ordering table built in guest memory: nodes one after another, each a
// header and its words; empty nodes separate the slots.
class OtList {
 public:
  explicit OtList(uint32_t base = 0x00020000u) : next_(base), start_(base) {}
  // A node with these words; returns the address of its first word.
  uint32_t node(const std::vector<uint32_t> &words) {
    const uint32_t at = next_;
    nodes_.push_back({at, words});
    next_ += 4 + 4 * (uint32_t)words.size();
    return at + 4;
  }
  void slot() { node({}); }
  void write() const {
    for (size_t i = 0; i < nodes_.size(); i++) {
      const uint32_t link = i + 1 < nodes_.size() ? nodes_[i + 1].addr : 0xFFFFFFu;
      g_nb.guest_words[nodes_[i].addr] = (uint32_t)nodes_[i].words.size() << 24 | link;
      for (size_t k = 0; k < nodes_[i].words.size(); k++)
        g_nb.guest_words[nodes_[i].addr + 4 + 4 * (uint32_t)k] = nodes_[i].words[k];
    }
  }
  // The DMA walker: each node reported, then its words to the GPU.
  void walk() const {
    gpu_ws_begin_linked_list();
    for (const Node &n : nodes_) {
      gpu_ws_validate_linked_list_header(n.addr, g_nb.guest_words[n.addr]);
      gpu_ws_validate_linked_list_node(n.addr, (uint32_t)n.words.size());
      for (size_t k = 0; k < n.words.size(); k++) {
        const uint32_t a = n.addr + 4 + 4 * (uint32_t)k;
        gpu_set_gp0_source(a);
        gpu_write_gp0(g_nb.guest_words[a]);
      }
    }
    gpu_set_gp0_source(0xFFFFFFFFu);
    gpu_ws_end_linked_list();
  }
  uint32_t start() const { return start_; }

 private:
  struct Node {
    uint32_t addr;
    std::vector<uint32_t> words;
  };
  uint32_t next_, start_;
  std::vector<Node> nodes_;
};

std::vector<uint32_t> flat_rect(int x, int y, int w, int h, uint32_t rgb = 0xFFFFFF) {
  return {0x60000000u | rgb, (uint32_t)(uint16_t)y << 16 | (uint16_t)x, (uint32_t)h << 16 | (uint32_t)w};
}
std::vector<uint32_t> sprite(int x, int y, int w, int h, uint32_t clut) {
  return {0x64808080u, (uint32_t)(uint16_t)y << 16 | (uint16_t)x, clut << 16, (uint32_t)h << 16 | (uint32_t)w};
}
std::vector<uint32_t> triangle(int x, int y) {
  return {0x20FFFFFFu, (uint32_t)y << 16 | (uint32_t)x, (uint32_t)y << 16 | (uint32_t)(x + 10),
          (uint32_t)(y + 10) << 16 | (uint32_t)x};
}

class WsPrepass : public WsTest {
 protected:
  void SetUp() override {
    WsTest::SetUp();
    gpu_ws_configure(16, 9, 0, 0, 1);
    gpu_ws_set_auto_ui_squash(1);
    gp0({0xE3000000u, 0xE4000000u | 319u | 239u << 10, 0xE5000000u});
  }
  void TearDown() override {
    gpu_ws_set_auto_ui_squash(0);
    gpu_ws_set_auto_ui_in_place(0);
    gpu_ws_set_auto_ui_proportional(0);
    gpu_ws_set_netplay_local_viewport(0, 0);
    WsTest::TearDown();
  }
  // The white pixels of a VRAM row between x0 and x1.
  static std::pair<int, int> white_span(int y) {
    int first = -1, last = -1;
    for (int x = 0; x < 1024; x++)
      if (px(x, y) == 0x7FFF) {
        if (first < 0) first = x;
        last = x;
      }
    return {first, last};
  }
};

TEST_F(WsPrepass, LabelAtTheRightEdgeIsSquashedTowardsIt) {
  OtList ot;
  ot.slot();
  ot.node(flat_rect(300, 10, 20, 8));
  ot.write();
  gpu_ws_prepass_linked_list(ot.start());
  ASSERT_EQ(ws_ui.count, 1);
  EXPECT_EQ(ws_ui.items[0].anchor_x, 320);
  ot.walk();
  EXPECT_EQ(white_span(12), (std::pair<int, int>(305, 319))) << "x 305, 15 wide";
  GpuWsDebug d{};
  gpu_ws_get_debug(&d);
  EXPECT_EQ(d.prepass_rank, 0);
  EXPECT_EQ(d.auto_ui_candidates, 1u);
  EXPECT_EQ(d.auto_ui_transforms, 1u);
}

TEST_F(WsPrepass, MeasuringAndSelection) {
  {
    OtList ot;  // the frontmost slot holds only a triangle: nothing is selected
    ot.slot();
    ot.node(flat_rect(10, 10, 20, 8));
    ot.slot();
    ot.node(triangle(40, 40));
    ot.write();
    gpu_ws_prepass_linked_list(ot.start());
    EXPECT_EQ(ws_ui.count, 0);
    EXPECT_EQ(ws_ui.reject[WS_UI_RANK], 2u);
  }
  {
    OtList ot;
    ot.slot();
    ot.node(flat_rect(0, 0, 1024, 8));  // too big: the whole width
    ot.node(flat_rect(10, 20, 5, 0));   // degenerate
    ot.node({0xE1000000u});             // not drawing
    ot.node(flat_rect(10, 40, 16, 8));
    ot.write();
    gpu_ws_prepass_linked_list(ot.start());
    EXPECT_EQ(ws_ui.count, 1);
    EXPECT_EQ(ws_ui.reject[WS_UI_TOO_BIG], 1u);
    EXPECT_EQ(ws_ui.reject[WS_UI_DEGENERATE], 1u);
    EXPECT_EQ(ws_ui.reject[WS_UI_OPCODE], 1u);
  }
  {
    // A panel behind a selected label joins it; an unrelated one does not.
    OtList ot;
    ot.slot();
    ot.node(flat_rect(100, 100, 60, 30, 0x202020));  // the panel
    ot.node(flat_rect(250, 100, 40, 30, 0x202020));  // elsewhere
    ot.slot();
    ot.node(flat_rect(110, 110, 20, 8));
    ot.write();
    gpu_ws_prepass_linked_list(ot.start());
    EXPECT_EQ(ws_ui.count, 2);
    EXPECT_EQ(ws_ui.reject[WS_UI_BACKING_PANELS], 1u);
  }
}

TEST_F(WsPrepass, GroupingJoinsNeighbours) {
  struct Case {
    const char *what;
    std::vector<std::vector<uint32_t>> commands;
    bool one_cluster;
  };
  const Case kCases[] = {
      {"two labels, 20 apart, 3 apart vertically", {flat_rect(40, 50, 30, 8), flat_rect(90, 61, 30, 8)}, true},
      {"another command between, other keys",
       {sprite(40, 50, 30, 8, 1), flat_rect(200, 150, 10, 10), sprite(90, 61, 30, 8, 2)}, false},
      {"another command between, equal keys",
       {sprite(40, 50, 30, 8, 1), flat_rect(200, 150, 10, 10), sprite(90, 52, 30, 8, 1)}, true},
  };
  for (const Case &c : kCases) {
    OtList ot;
    ot.slot();
    for (const auto &w : c.commands) ot.node(w);
    ot.write();
    gpu_ws_prepass_linked_list(ot.start());
    ASSERT_EQ(ws_ui.count, (int)c.commands.size()) << c.what;
    const WsUiPrepassItem &first = ws_ui.items[0], &last = ws_ui.items[ws_ui.count - 1];
    EXPECT_EQ(first.index == last.index, c.one_cluster) << c.what;
  }
}

// Joining attaches the later item's root under the earlier item's: item 3
// joins item 0 and then item 1, so the cluster's id is item 1's root (its
// lowest index would be 0).
TEST_F(WsPrepass, AJoinPutsTheLaterRootUnderTheEarlier) {
  WsUiGroupItem items[] = {
      {1, 0, 10, 0, 8, 0, 99},      // 0
      {2, 100, 10, 0, 8, 0, 99},    // 1: 90 pixels right of item 0, another key
      {3, 500, 10, 200, 8, 0, 99},  // 2: far from everything
      {4, 5, 100, 4, 8, 0, 99},     // 3: overlaps items 0 and 1
  };
  ws_ui_group_assign(items, 4, 320, 0, 0);
  EXPECT_EQ(items[0].cluster, 1u);
  EXPECT_EQ(items[1].cluster, 1u);
  EXPECT_EQ(items[3].cluster, 1u);
  EXPECT_EQ(items[2].cluster, 2u);
  EXPECT_EQ(items[0].anchor, 0) << "the span 0..110 lies in the left third";
}

TEST_F(WsPrepass, DenseInterfacesAnchorAtTheCentre) {
  OtList ot;
  ot.slot();
  for (int i = 0; i < 32; i++) ot.node(flat_rect(8 * i, 200, 4, 4));
  ot.write();
  gpu_ws_prepass_linked_list(ot.start());
  ASSERT_EQ(ws_ui.count, 32);
  EXPECT_EQ(ws_ui.dense, 1);
  for (int i = 0; i < 32; i++) EXPECT_EQ(ws_ui.items[i].anchor_x, 160) << i;
}

TEST_F(WsPrepass, ChangedListsAreStale) {
  OtList ot;
  ot.slot();
  const uint32_t label = ot.node(flat_rect(300, 10, 20, 8));
  ot.write();
  gpu_ws_prepass_linked_list(ot.start());
  g_nb.guest_words[label + 4] = (uint32_t)10 << 16 | 299;  // the game moved it before the DMA reached it
  const uint32_t stale5 = ws_ui.stale_why[5];
  ot.walk();
  EXPECT_EQ(ws_ui.stale_why[5], stale5 + 1);
  EXPECT_EQ(white_span(12), (std::pair<int, int>(299, 318))) << "drawn, unmoved";

  OtList ot2;  // an empty node keeps validating while it stays empty
  ot2.slot();
  ot2.node(flat_rect(300, 10, 20, 8));
  ot2.write();
  gpu_ws_prepass_linked_list(ot2.start());
  gpu_ws_validate_linked_list_node(ot2.start(), 0);
  EXPECT_EQ(ws_ui.count, 1);
  // Other words at draw time than the prepass read: stale reason 1.
  const uint32_t stale1 = ws_ui.stale_why[1];
  gpu_set_gp0_source(ot2.start() + 8);
  for (uint32_t w : flat_rect(300, 30, 20, 8)) gpu_write_gp0(w);
  gpu_set_gp0_source(0xFFFFFFFFu);
  EXPECT_EQ(ws_ui.stale_why[1], stale1 + 1);
  EXPECT_EQ(ws_ui.count, 0) << "gone for the rest of the list";
}

TEST_F(WsPrepass, FullScreenFadeIsNeverMoved) {
  OtList ot;
  ot.slot();
  ot.node(flat_rect(0, 0, 320, 240));
  ot.write();
  gpu_ws_prepass_linked_list(ot.start());
  ot.walk();
  EXPECT_EQ(white_span(100), (std::pair<int, int>(0, 319)));
}

// Proportional placement at 16:9 is the plain one; at 21:9 the interface
// shrinks the same both ways after presentation.
TEST_F(WsPrepass, ProportionalPlacement) {
  gpu_ws_set_auto_ui_proportional(1);
  OtList ot;
  ot.slot();
  ot.node(flat_rect(300, 10, 20, 8));
  ot.write();
  gpu_ws_prepass_linked_list(ot.start());
  ot.walk();
  EXPECT_EQ(white_span(12), (std::pair<int, int>(305, 319)));
  gpu_init();
  display_320x240();
  gp0({0xE3000000u, 0xE4000000u | 319u | 239u << 10});
  gpu_ws_configure(21, 9, 0, 0, 1);
  gpu_ws_prepass_linked_list(ot.start());
  ot.walk();
  // f = sqrt(4/3 * 4/7); x edges 300, 320 about 320: 320 - round(20 * 4/7 * f).
  EXPECT_EQ(white_span(12).first, 310);
  EXPECT_EQ(white_span(17).first, -1) << "the bottom edge moved up too";
}

TEST_F(WsPrepass, SplitViewCentredClusterIsDrawnOnEachHalf) {
  struct Case {
    const char *what;
    int native_halves, split_view;
    uint8_t centred;
  };
  const Case kCases[] = {
      {"halves drawn scaled: the centred cluster goes to the centre of each", 0, 1, 1},
      {"native-wide halves configured, the picture drawn scaled: centred all the same", 1, 1, 1},
      {"no split view configured: nothing is centred", 0, 0, 0},
  };
  for (const Case &c : kCases) {
    SetUp();
    gpu_ws_set_local_viewport_native_wide(c.native_halves);
    gp1(0x03000000);  // the display on: the split tracer follows what is shown
    gpu_ws_set_netplay_local_viewport(c.split_view, 0);
    gp0({0xE3000000u, 0xE4000000u | 159u | 239u << 10});
    gp0({0xE3000000u | 160u, 0xE4000000u | 319u | 239u << 10});
    gpu_vblank_tick();
    gp0({0xE3000000u, 0xE4000000u | 319u | 239u << 10});
    OtList ot;
    ot.slot();
    ot.node(flat_rect(150, 100, 20, 8));
    ot.write();
    gpu_ws_prepass_linked_list(ot.start());
    ASSERT_EQ(ws_ui.count, 1) << c.what;
    EXPECT_EQ(ws_ui.items[0].centred, c.centred) << c.what;
    if (!c.centred) continue;
    ot.walk();
    // Squashed about the centre (x 152, 15 wide), then moved by -80 and +80
    // to the centres of the halves.
    EXPECT_EQ(white_span(104), (std::pair<int, int>(72, 246)));
    EXPECT_EQ(px(80, 104), 0x7FFFu);
    EXPECT_EQ(px(100, 104), 0u);
    EXPECT_EQ(px(160, 104), 0u);
  }
  gpu_ws_set_local_viewport_native_wide(0);
  gpu_ws_set_netplay_local_viewport(0, 0);
}

TEST_F(WsPrepass, GroupsJsonFragment) {
  OtList ot;
  ot.slot();
  ot.node(flat_rect(300, 10, 20, 8));
  ot.write();
  gpu_ws_prepass_linked_list(ot.start());
  char buf[4096];
  const int n = psx_ws_ui_groups_json(buf, sizeof buf);
  const std::string json(buf, (size_t)n);
  EXPECT_EQ(json.rfind("\"active\":1,\"squash\":1,\"dense\":0,\"rank\":0,", 0), 0u) << json;
  EXPECT_NE(json.find("\"join_gap\":24"), std::string::npos);
  EXPECT_NE(json.find("\"items\":[{\"i\":0,\"op\":\"60\""), std::string::npos) << json;
  EXPECT_EQ(json.back(), ']');
}

}  // namespace
