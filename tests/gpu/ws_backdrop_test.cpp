// Backdrop columns and 2D background streaming: the adaptive backdrop value
// and its ring, the streaming hooks' widened columns, the tile ring refill
// and host background packets.
#include <cstdint>
#include <cstdio>
#include <string>

#include "gpu/gpu_widescreen.h"
#include "gpu/ws/ws_hooks.h"
#include "runtime/include/psx_memory.h"
#include "tests/gpu/gpu_fixture.h"

using qv::gpu::ws::WsView;

namespace {

class WsBackdrop : public WsTest {
 protected:
  void SetUp() override {
    WsTest::SetUp();
    gpu_ws_configure(16, 9, 0, 0, 2);
    gpu_ws_set_auto_hooks(0, 1);
    gpu_ws_set_adaptive_backdrop_preload(1);
  }
  void TearDown() override {
    gpu_ws_set_auto_hooks(0, 0);
    gpu_ws_set_adaptive_backdrop_preload(0);
    gpu_ws_dravik_set_freshfix(0);
    gpu_ws_bg2d_set_host_arena(0, 0);
    gpu_ws_set_view_anchor(0, 0, 0, 0);
    psx_ws_set_backdrop_sites(nullptr, 0);
    WsTest::TearDown();
  }
  static int ring_n() {
    char buf[256];
    psx_ws_backdrop_ring_json(buf, sizeof buf);
    int seq = 0, n = 0;
    std::sscanf(buf, "\"seq\":%d,\"n\":%d", &seq, &n);
    return n;
  }
};

TEST_F(WsBackdrop, AdaptiveValueMovesByTheWideningsShare) {
  EXPECT_EQ(psx_ws_backdrop_preload(0, 0), 1);
  struct Case {
    uint32_t value;
    int32_t direction, delta;
    uint32_t expected;
  };
  const Case kCases[] = {{100, 0, 4, 99},       // ceil(4 * 53 / 320) = 1
                         {100, 1, -4, 101},     {100, 0, 640, 0},  // 106 below 0 clamps
                         {0, 0, 4, 0},          {32767, 1, 4, 32767}, {100, 0, 0, 100}};
  for (const Case &c : kCases)
    EXPECT_EQ(psx_ws_backdrop_value(c.value, c.direction, c.delta), c.expected)
        << c.value << " dir " << c.direction << " delta " << c.delta;
  gpu_ws_set_adaptive_backdrop_preload(0);
  g_ws_bd_margin = -1;
  EXPECT_EQ(psx_ws_backdrop_value(100, 0, 4), 0u) << "another negative margin: the far end";
  g_ws_bd_margin = 7;
  EXPECT_EQ(psx_ws_backdrop_value(100, 1, 4), 107u);
  g_ws_bd_margin = 0;
  EXPECT_EQ(psx_ws_backdrop_value(100, 1, 4), 100u);
}

TEST_F(WsBackdrop, UnchangedWhenOffOrAtFourThree) {
  const int before = ring_n();
  gpu_ws_set_auto_hooks(0, 0);
  EXPECT_EQ(psx_ws_backdrop_value(100, 0, 4), 100u);
  gpu_ws_set_auto_hooks(0, 1);
  gpu_ws_set_full_2d(0);  // no gameplay evidence: 4:3
  EXPECT_EQ(psx_ws_backdrop_value(100, 0, 4), 100u);
  EXPECT_EQ(ring_n(), before) << "no ring entry";
  gpu_ws_set_full_2d(1);
  g_ws_bd_from_interp = 1;
  EXPECT_EQ(psx_ws_backdrop_value(100, 0, 4), 99u);
  EXPECT_EQ(ring_n(), before) << "the interpreter writes its own";
  EXPECT_EQ(g_ws_bd_from_interp, 0);
}

TEST_F(WsBackdrop, RingKeepsTheLast512OldestFirst) {
  for (int i = 0; i < 600; i++) psx_ws_backdrop_ring_note((uint32_t)i, 1, 0, (uint32_t)i, 0, 0, 0, 0, 0, 0);
  static char buf[200000];
  const int len = psx_ws_backdrop_ring_json(buf, sizeof buf);
  const std::string json(buf, (size_t)len);
  EXPECT_NE(json.find("\"n\":512,\"ents\":["), std::string::npos);
  const size_t first = json.find("{\"f\":");
  const size_t last_pc = json.rfind("\"pc\":\"");
  EXPECT_NE(json.find("\"pc\":\"00000058\"", first), std::string::npos) << "the oldest kept is entry 88 (600 - 512)";
  EXPECT_EQ(json.substr(last_pc, 15), "\"pc\":\"00000257\"") << "the newest last";
  EXPECT_EQ(json.back(), ']');
  const uint32_t twenty[20] = {};
  EXPECT_EQ(psx_ws_set_backdrop_sites(twenty, 20), 20);
}

// Without a host arena, the streaming hooks add the columns the margins need.
TEST_F(WsBackdrop, StreamingHooksWidenTheColumns) {
  EXPECT_EQ(psx_ws_bg2d_startx(200), 200 - 64) << "the left extra 53 rounded up to 16";
  EXPECT_EQ(psx_ws_bg2d_stream_right(200), 200 + 64);
  EXPECT_EQ(psx_ws_bg2d_cols(21), 21 + 4 + 4);
  EXPECT_EQ(psx_ws_dravik_bg_startcol(2), (2 - 4) & 63);
  gpu_ws_bg2d_configure(0, 0, 0, 0, 64, 0, 0, 40);
  EXPECT_EQ(psx_ws_bg2d_undercap(30, 25), 1) << "the packet cap counts when extra columns are needed";
  EXPECT_EQ(psx_ws_dravik_bg_undercap(30), 1);
  EXPECT_EQ(psx_ws_dravik_bg_undercap(999), 0) << "the packet cap, not the engine's 1,000";
  gpu_ws_configure(4, 3, 0, 0, 0);
  EXPECT_EQ(psx_ws_bg2d_startx(200), 200);
  EXPECT_EQ(psx_ws_bg2d_cols(21), 21);
  EXPECT_EQ(psx_ws_bg2d_undercap(30, 25), 0);
}

// The refill writes the map's tiles into the guest's tile ring; afterwards
// the ring validates clean.
TEST_F(WsBackdrop, RefillWritesTheMapIntoTheRing) {
  const uint32_t layers = 0x80100000u, ring = 0x80110000u, size_at = 0x80120000u, stride_at = 0x80120004u;
  const uint32_t map = 0x80130000u, metatiles = 0x80140000u;
  gpu_ws_bg2d_configure(layers, ring, size_at, stride_at, 64, 1, 84, 1000);
  g_nb.guest_words[layers + 8] = 0u;           // scroll x 0 (offset 10, upper half)
  g_nb.guest_words[layers + 12] = 0u;          // scroll y 0
  g_nb.guest_words[layers + 76] = 0x00000000u;  // the map: columns 0 (at 77) to 0 (at 78), 256 pixels
  g_nb.guest_words[layers + 80] = 0x00800000u;  // active at 82
  g_nb.guest_words[size_at] = 4;
  g_nb.guest_words[stride_at] = 0;
  g_nb.guest_words[0x1F800004u] = map;
  g_nb.guest_words[0x1F800008u] = metatiles;
  g_nb.guest_words[map] = 0x00000001u;  // metatiles 1, 0, 0, 0
  for (uint32_t t = 0; t < 256; t++) g_nb.guest_words[metatiles + 512 + 2 * (t & ~1u)] = 0x00070007u;
  // A second layer record with its own map, beyond the one layer configured:
  // its part of the ring (64 columns x 64 bytes on) is left as it was.
  g_nb.guest_words[layers + 84 + 76] = 0x00000000u;
  g_nb.guest_words[layers + 84 + 80] = 0x00800000u;
  g_nb.guest_words[ring + 64 * 64] = 0xBEEFu;
  gpu_ws_dravik_set_freshfix(1);
  EXPECT_EQ(gpu_ws_dravik_freshfix_get(), 1);
  psx_ws_dravik_bg_refill_all();
  EXPECT_EQ(psx_read_half(ring + 0), 7u) << "column 0, row 0";
  EXPECT_EQ(psx_read_half(ring + 2 * 63), 0u) << "column -1 (the left margin) cleared";
  EXPECT_EQ(psx_read_half(ring + 64 * 64), 0xBEEFu) << "layer 1 is not configured";
  EXPECT_GT(gpu_ws_dravik_refill_cols(), 0u) << "columns beyond the map skipped";
  uint32_t bad = 99;
  EXPECT_GT(gpu_ws_dravik_validate(&bad), 0u);
  EXPECT_EQ(bad, 0u);
}

// A packet in a slot of the host arena carries its own view and keeps full
// 16-bit x.
TEST_F(WsBackdrop, HostPacketsCarryTheirView) {
  const uint32_t arena = 0x00150000u;
  gpu_ws_bg2d_set_host_arena(arena, 4 * 32);
  const uint32_t slot = arena + 32;
  g_nb.guest_words[slot + 28] = 0x80000000u | 0x51564248u;  // the wide-x tag
  g_nb.guest_words[slot + 16] = 0x0000FFF0u;                // x -16
  g_nb.guest_words[slot + 20] = 4;                          // left pad
  g_nb.guest_words[slot + 24] = 6;                          // right pad
  EXPECT_EQ(ws_bg2d_host_packet(slot + 4), (int)slot);
  EXPECT_EQ(ws_bg2d_host_packet(slot + 8), 0) << "not at the start of a slot";
  WsView v{};
  ASSERT_EQ(ws_bg2d_host_packet_view(slot + 4, &v), 1);
  EXPECT_EQ(v.shift, -16);
  EXPECT_EQ(v.left, -16 - 4 + 53);
  EXPECT_EQ(v.right, 106 - v.left - 4 - 6);
  gpu_ws_bg2d_set_host_arena(arena + 4, 64);
  EXPECT_EQ(ws_bg2d_host_arena_exists(), 0) << "a misaligned arena is none";
}

}  // namespace
