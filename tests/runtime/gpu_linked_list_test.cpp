// GPU linked-list DMA: the timed walker on its own, then the kick through the
// bus with the CPU hold, re-kicks, render passes, cancellation and the node
// limit.
#include <map>
#include <vector>

#include "tests/runtime/gpu_standin.h"
#include "tests/runtime/runtime_fixture.h"

namespace gpu_linked_list_test {

constexpr uint32_t kMadr2 = 0x1F8010A0, kChcr2 = 0x1F8010A8;
constexpr uint32_t kDpcr = 0x1F8010F0, kDicr = 0x1F8010F4;
constexpr uint32_t kListFromRam = 0x01000401;  // busy, linked list, from RAM

struct Node {
  uint32_t addr;
  uint32_t next;  // 0xFFFFFF ends the list
  std::vector<uint32_t> words;
};

// ---- The walker alone, with recording operations ------------------------------

struct Recorder {
  std::map<uint32_t, uint32_t> mem;
  std::vector<uint32_t> headers;  // node addresses
  std::vector<uint32_t> emitted;  // words
  std::vector<std::pair<uint32_t, uint32_t>> begins;
  int begin_answer = 1;
  int completions = 0;
  int aborted = -1;
};

const DmaGpuLlOps kRecordingOps = {
    nullptr,
    [](void *c, uint32_t a) { return static_cast<Recorder *>(c)->mem[a]; },
    [](void *c, uint32_t a, uint32_t) { static_cast<Recorder *>(c)->headers.push_back(a); },
    [](void *c, uint32_t a, uint32_t n) {
      auto *r = static_cast<Recorder *>(c);
      r->begins.push_back({a, n});
      return r->begin_answer;
    },
    [](void *c, uint32_t, uint32_t w) { static_cast<Recorder *>(c)->emitted.push_back(w); },
    [](void *c, int aborted) {
      auto *r = static_cast<Recorder *>(c);
      ++r->completions;
      r->aborted = aborted;
    },
};

void store(Recorder &r, const std::vector<Node> &list) {
  for (const Node &n : list) {
    r.mem[n.addr] = static_cast<uint32_t>(n.words.size()) << 24 | n.next;
    for (size_t i = 0; i < n.words.size(); ++i) r.mem[n.addr + 4 + 4 * static_cast<uint32_t>(i)] = n.words[i];
  }
}

TEST(GpuLinkedListWalker, CyclePerWordRead) {
  struct Case {
    const char *what;
    std::vector<Node> list;
    uint32_t limit;
    int begin_answer;
    std::vector<size_t> emitted_by_cycle;  // words sent after cycle 1, 2, ...
    uint32_t done_at;                      // cycle of the completion
    int aborted;
    int32_t rank;
  };
  const Case kCases[] = {
      {"one node of 3 words", {{0x100, 0xFFFFFF, {1, 2, 3}}}, 100, 1, {0, 1, 2, 3}, 4, 0, -1},
      {"empty node, then 2 words",
       {{0x100, 0x200, {}}, {0x200, 0xFFFFFF, {7, 8}}}, 100, 1, {0, 0, 1, 2}, 4, 0, 0},
      {"10 empty nodes",
       {{0x100, 0x104, {}}, {0x104, 0x108, {}}, {0x108, 0x10C, {}}, {0x10C, 0x110, {}}, {0x110, 0x114, {}},
        {0x114, 0x118, {}}, {0x118, 0x11C, {}}, {0x11C, 0x120, {}}, {0x120, 0x124, {}}, {0x124, 0xFFFFFF, {}}},
       100, 1, {}, 10, 0, 9},
      {"a node that points at itself", {{0x100, 0x100, {5}}}, 5, 1, {0, 1, 1, 2}, 11, 1, -1},
      {"a node the GPU side declines costs the same", {{0x100, 0xFFFFFF, {1, 2}}}, 100, 0, {0, 0, 0}, 3, 0, -1},
  };
  for (const Case &c : kCases) {
    // Cycle by cycle, then the same list in one advance.
    for (bool single : {true, false}) {
      Recorder r;
      store(r, c.list);
      r.begin_answer = c.begin_answer;
      DmaGpuLinkedList w;
      dma_gpu_ll_start(&w, c.list[0].addr, c.limit);
      uint32_t cycle = 0;
      if (single) {
        while (w.active && cycle < 1000) {
          EXPECT_EQ(dma_gpu_ll_cycles_to_event(&w), 1u) << c.what;
          dma_gpu_ll_advance(&w, 1, &kRecordingOps, &r);
          ++cycle;
          if (cycle <= c.emitted_by_cycle.size()) {
            EXPECT_EQ(r.emitted.size(), c.emitted_by_cycle[cycle - 1]) << c.what << " cycle " << cycle;
          }
          if (w.active) {
            EXPECT_EQ(r.completions, 0) << c.what;
          }
        }
        EXPECT_EQ(cycle, c.done_at) << c.what;
      } else {
        dma_gpu_ll_advance(&w, c.done_at - 1, &kRecordingOps, &r);
        EXPECT_TRUE(w.active) << c.what;
        dma_gpu_ll_advance(&w, 1000, &kRecordingOps, &r);
      }
      EXPECT_FALSE(w.active) << c.what;
      EXPECT_EQ(r.completions, 1) << c.what;
      EXPECT_EQ(r.aborted, c.aborted) << c.what;
      EXPECT_EQ(w.ot_rank, c.rank) << c.what;
      EXPECT_EQ(dma_gpu_ll_cycles_to_event(&w), PSX_CYCLES_NONE);
    }
  }
}

TEST(GpuLinkedListWalker, MissingOperationsAndIdleCalls) {
  Recorder r;
  store(r, {{0x100, 0xFFFFFF, {9}}});
  DmaGpuLinkedList w;
  dma_gpu_ll_start(&w, 0x100, 10);
  DmaGpuLlOps no_read = kRecordingOps;
  no_read.read_word = nullptr;
  dma_gpu_ll_advance(&w, 10, &no_read, &r);
  dma_gpu_ll_advance(&w, 10, nullptr, &r);
  dma_gpu_ll_advance(&w, 0, &kRecordingOps, &r);
  EXPECT_TRUE(w.active);
  EXPECT_EQ(w.steps, 0u) << "nothing runs without a read operation, an operation table or cycles";
  DmaGpuLlOps read_only = {};
  read_only.read_word = kRecordingOps.read_word;
  dma_gpu_ll_advance(&w, 10, &read_only, &r);
  EXPECT_FALSE(w.active);
  EXPECT_EQ(w.steps, 2u);
  dma_gpu_ll_start(&w, 0x100, 10);
  dma_gpu_ll_cancel(&w);
  EXPECT_FALSE(w.active);
  EXPECT_EQ(dma_gpu_ll_cycles_to_event(&w), PSX_CYCLES_NONE);
}

// ---- Through the bus ---------------------------------------------------------

class LinkedListDma : public Machine {
 protected:
  void SetUp() override {
    Machine::SetUp();
    g_gpu_list_calls = GpuListCalls{};
    psx_write_word(kDpcr, 0x0FFFFFFF);
    psx_write_word(kDicr, 0x00840000);  // master, channel 2
    i_stat = 0;
  }
  void write_list(const std::vector<Node> &list) {
    for (const Node &n : list) {
      psx_write_word(n.addr, static_cast<uint32_t>(n.words.size()) << 24 | n.next);
      for (size_t i = 0; i < n.words.size(); ++i) psx_write_word(n.addr + 4 + 4 * static_cast<uint32_t>(i), n.words[i]);
    }
  }
  void kick(uint32_t list) {
    psx_write_word(kMadr2, list);
    psx_write_word(kChcr2, kListFromRam);
  }
  bool completed() const { return (dma_get_dicr() & 0x04000000) && (i_stat & 8); }
};

std::vector<Node> empty_nodes(uint32_t base, int count) {
  std::vector<Node> list;
  for (int i = 0; i < count; ++i)
    list.push_back({base + 4u * static_cast<uint32_t>(i), i + 1 == count ? 0xFFFFFFu : base + 4u * (i + 1u), {}});
  return list;
}

TEST_F(LinkedListDma, KickHoldsTheCpuUntilTheListIsSent) {
  struct Case {
    const char *what;
    std::vector<Node> list;
    uint64_t cycles;
    size_t gp0_words;
    uint32_t madr2;
    int32_t rank;
  };
  const Case kCases[] = {
      {"one node of 3 words", {{0x10000, 0xFFFFFF, {0x28000000, 0x00100010, 0x00200020}}}, 4, 3, 0x00FFFFFF, -1},
      {"10 empty nodes", empty_nodes(0x20000, 10), 10, 0, 0x00FFFFFF, 9},
      {"a node that points at itself", {{0x30000, 0x30000, {0xE1000000}}}, 2 * 0x40000 + 1, 0x40000, 0x30000, -1},
  };
  for (const Case &c : kCases) {
    SetUp();
    write_list(c.list);
    kick(0x80000000 | c.list[0].addr);
    EXPECT_EQ(psx_get_cycle_count(), c.cycles) << c.what << ": the CPU resumes when the list is sent";
    EXPECT_EQ(g_gpu_calls.gp0.size(), c.gp0_words) << c.what;
    EXPECT_EQ(psx_read_word(kMadr2), c.madr2) << c.what;
    EXPECT_TRUE(completed()) << c.what;
    EXPECT_EQ(psx_read_word(kChcr2) & 0x01000000, 0u) << c.what;
    EXPECT_EQ(dma_gpu_linked_list_active(), 0) << c.what;
    DmaDebugState st;
    dma_debug_get_state(&st);
    EXPECT_EQ(st.walker.ot_rank, c.rank) << c.what;
    EXPECT_EQ(g_gpu_list_calls.prepass, std::vector<uint32_t>{c.list[0].addr}) << c.what;
    EXPECT_EQ(g_gpu_list_calls.begins, 1) << c.what;
    EXPECT_EQ(g_gpu_list_calls.ends, 1) << c.what;
  }
}

TEST_F(LinkedListDma, WordsReachTheGpuWithTheirAddresses) {
  write_list({{0x10000, 0x10100, {}}, {0x10100, 0xFFFFFF, {0xE1000001, 0xE2000002}}});
  kick(0x80010000);
  ASSERT_EQ(g_gpu_calls.gp0.size(), 2u);
  EXPECT_EQ(g_gpu_calls.gp0[0].source, 0x10104u);
  EXPECT_EQ(g_gpu_calls.gp0[0].word, 0xE1000001u);
  EXPECT_EQ(g_gpu_calls.gp0[1].source, 0x10108u);
  EXPECT_EQ(g_gpu_list_calls.headers,
            (std::vector<std::pair<uint32_t, uint32_t>>{{0x10000, 0x00010100}, {0x10100, 0x02FFFFFF}}));
  EXPECT_EQ(g_gpu_list_calls.nodes, (std::vector<std::pair<uint32_t, uint32_t>>{{0x10000, 0}, {0x10100, 2}}));
  EXPECT_EQ(g_gpu_list_calls.node_marks, (std::vector<std::pair<uint32_t, int>>{{0x10000, 1}, {0x10100, 0}}));
  DmaGpuHoldStats hold;
  const DmaGpuHoldRecord *ring = dma_debug_get_gpu_hold(&hold);
  ASSERT_GE(hold.holds, 1u);
  const DmaGpuHoldRecord &last = ring[(hold.holds - 1) % PSX_DMA_GPU_HOLD_RING_CAP];
  EXPECT_EQ(last.cycles, 4u);
  EXPECT_EQ(last.steps, 4u);
  EXPECT_EQ(last.still_active, 0);
}

TEST_F(LinkedListDma, ListInTheModGpuDmaArena) {
  uint32_t list = psx_mod_gpu_dma_memory_alloc(64, 16);
  ASSERT_NE(list, 0u);
  uint32_t phys = list & 0x1FFFFFFF;
  write_list({{list, 0xFFFFFF, {0xE3000000}}});
  kick(phys);
  ASSERT_EQ(g_gpu_calls.gp0.size(), 1u);
  EXPECT_EQ(g_gpu_calls.gp0[0].word, 0xE3000000u);
  EXPECT_EQ(g_gpu_calls.gp0[0].source, phys + 4);
}

TEST_F(LinkedListDma, ReKickDoesNotRestartAWalk) {
  write_list(empty_nodes(0x20000, 6));
  psx_write_word(kMadr2, 0x80020000);
  psx_in_device_service = 1;  // a kick from a device callback is not held
  dma_write(kChcr2, kListFromRam);
  psx_in_device_service = 0;
  ASSERT_EQ(dma_gpu_linked_list_active(), 1);
  psx_advance_cycles(3);
  psx_devices_service_to_now();
  DmaDebugState before;
  dma_debug_get_state(&before);
  EXPECT_EQ(before.walker.nodes, 3u);
  psx_write_word(kChcr2, kListFromRam);
  DmaDebugState after;
  dma_debug_get_state(&after);
  EXPECT_EQ(after.walker.nodes, 3u);
  EXPECT_EQ(after.walker.start_addr, 0x20000u);
  DmaGpuOtStats stats;
  dma_debug_get_gpu_ot_stats(&stats);
  EXPECT_GE(stats.rekicks, 1u);
  EXPECT_EQ(stats.walk_active, 1u);
  psx_advance_cycles(3);
  psx_devices_service_to_now();
  EXPECT_TRUE(completed());
}

TEST_F(LinkedListDma, RenderPassSendsTheWholeListAtOnce) {
  write_list({{0x10000, 0x10040, {1, 2}}, {0x10040, 0xFFFFFF, {3}}});
  psx_write_word(kMadr2, 0x80010000);
  g_psx_render_pass_active = 1;
  dma_write(kChcr2, kListFromRam);
  g_psx_render_pass_active = 0;
  EXPECT_EQ(g_gpu_calls.gp0.size(), 3u);
  EXPECT_EQ(psx_get_cycle_count(), 0u) << "no guest time passes";
  EXPECT_TRUE(completed());
}

TEST_F(LinkedListDma, CancelEndsTheWalkSilently) {
  DmaGpuOtStats before;  // the statistics live for the process
  dma_debug_get_gpu_ot_stats(&before);
  write_list(empty_nodes(0x20000, 6));
  psx_write_word(kMadr2, 0x80020000);
  psx_in_device_service = 1;
  dma_write(kChcr2, kListFromRam);
  psx_in_device_service = 0;
  EXPECT_EQ(psx_read_word(kChcr2), kListFromRam);
  psx_write_word(kChcr2, 0x00000401);
  EXPECT_EQ(dma_gpu_linked_list_active(), 0);
  psx_advance_cycles(100);
  psx_devices_service_to_now();
  EXPECT_FALSE(completed());
  EXPECT_EQ(i_stat & 8, 0u);
  EXPECT_EQ(g_gpu_list_calls.ends, 1);
  DmaGpuOtStats stats;
  dma_debug_get_gpu_ot_stats(&stats);
  EXPECT_EQ(stats.walks_cancelled - before.walks_cancelled, 1u);
  EXPECT_EQ(stats.chcr_polls_walking - before.chcr_polls_walking, 1u);
  EXPECT_EQ(stats.walks_completed, before.walks_completed);
}

TEST_F(LinkedListDma, ListToRamSendsNothing) {
  write_list({{0x10000, 0xFFFFFF, {1}}});
  psx_write_word(kMadr2, 0x80010000);
  psx_write_word(kChcr2, 0x01000400);
  EXPECT_TRUE(g_gpu_calls.gp0.empty());
  EXPECT_TRUE(completed());
  EXPECT_EQ(g_gpu_list_calls.begins, 0);
}

}  // namespace
