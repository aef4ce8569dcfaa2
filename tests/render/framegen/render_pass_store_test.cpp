/*
 * Checks where a store made during a render pass ends up: in RAM or the scratchpad, at the I/O
 * callback, or nowhere. render_pass_store_to returns -1 for a store it has handled and a class
 * from 0 to 5 for one it drops; render_pass_mmio_class must give the same answer for an I/O
 * address without storing. The tests watch both through Fixture's own memory and through g_io,
 * which record_io appends to. That log is global, so a test clears it before counting. The last
 * test stands apart and checks which texture banks the GL renderer accepts.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/framegen/render_pass/render_pass.h"
#include "render/opengl/gpu_gl_renderer.h"

namespace {

struct Written {
  uint32_t phys, value, width;
};
std::vector<Written> g_io;
void record_io(uint32_t phys, uint32_t value, uint32_t width) { g_io.push_back({phys, value, width}); }

struct Fixture {
  uint8_t ram[2 * 1024 * 1024] = {};
  uint8_t scratch[1024] = {};
  // The target points into this same object, so a copied Fixture would still store into the
  // original's memory.
  RenderPassStoreTarget target{ram, sizeof ram, scratch, sizeof scratch, 0, record_io};
};

TEST(RenderPassStore, DevicesAndForbiddenPortsAreDroppedByReason) {
  struct Case {
    uint32_t addr, value, width;
    int result;
    bool passed_on;
  };
  // A word to GP0 passes, a halfword does not. GP1 is judged by the command in the value's top
  // byte: 0x04 and 0x10 pass, 0x08 is dropped.
  const Case kCases[] = {
      {0x1F801810, 0xE1000000, 4, -1, true},   // GP0 word
      {0x1F801810, 0x1234, 2, 4, false},       // GP0 halfword
      {0x1F801814, 0x04000001, 4, -1, true},   // GP1 DMA direction
      {0x1F801814, 0x10000007, 4, -1, true},   // GP1 GPU info
      {0x1F801814, 0x08000000, 4, 4, false},   // GP1 display mode
      {0x1F801070, 0x0, 4, -1, true},          // I_STAT
      {0xBF801074, 0x1, 4, -1, true},          // I_MASK through KSEG1
      {0x1F8010A8, 0x01000401, 4, -1, true},   // DMA2 CHCR
      {0x1F8010E8, 0x11000002, 4, -1, true},   // DMA6 CHCR
      {0x1F8010F4, 0x0, 4, -1, true},          // DICR
      {0x1F801088, 0x0, 4, 3, false},          // DMA0 CHCR
      {0x1F801DAA, 0xC000, 2, 0, false},       // SPUCNT
      {0x1F801801, 0x1, 1, 1, false},          // CD-ROM command
      {0x1F801104, 0x0, 2, 2, false},          // root counter 0 mode
      {0x1F801040, 0x1, 1, 5, false},          // serial port
      {0xFFFE0130, 0x0, 4, 5, false},          // cache control (KSEG2)
      {0x1FC00000, 0x0, 4, 5, false},          // BIOS ROM
  };
  for (const auto &c : kCases) {
    Fixture f;
    g_io.clear();
    EXPECT_EQ(render_pass_store_to(&f.target, c.addr, c.value, c.width), c.result)
        << std::hex << c.addr;
    ASSERT_EQ(g_io.size(), c.passed_on ? 1u : 0u) << std::hex << c.addr;
    if (c.passed_on) {
      // The callback gets the address without its segment bits: 0xBF801074 arrives as 0x1F801074.
      EXPECT_EQ(g_io[0].phys, c.addr & 0x1FFFFFFF);
      EXPECT_EQ(g_io[0].value, c.value);
    }
  }
}

// The I/O classifier answers, for every register a store can reach, what
// the store itself does: -1 where it is passed on, else its drop class; and
// it writes nothing.
TEST(RenderPassStore, TheIoClassOfAnAddressIsTheStoresOwnVerdict) {
  struct Case {
    uint32_t phys, value, width;
    int cls;
  };
  // Many rows probe the edge of a range: 0x1F801077 is passed on and 0x1F801078 is not, DMA2 ends
  // at 0x1F8010AF and DICR at 0x1F8010F7, and the root counters end at 0x1F80112F.
  const Case kCases[] = {
      {0x1F801810, 0xE1000000, 4, -1}, {0x1F801810, 0x1234, 2, 4},     {0x1F801814, 0x04000001, 4, -1},
      {0x1F801814, 0x10000007, 4, -1}, {0x1F801814, 0x08000000, 4, 4}, {0x1F801814, 0x10, 1, 4},
      {0x1F801070, 0, 4, -1},          {0x1F801077, 0, 1, -1},          {0x1F801078, 0, 4, 5},
      {0x1F8010A0, 0, 4, -1},          {0x1F8010AF, 0, 1, -1},          {0x1F8010B0, 0, 4, 3},
      {0x1F8010E0, 0, 4, -1},          {0x1F8010F7, 0, 1, -1},          {0x1F8010F8, 0, 4, 3},
      {0x1F801080, 0, 4, 3},           {0x1F8010FF, 0, 1, 3},           {0x1F801C00, 0, 2, 0},
      {0x1F801FFF, 0, 1, 0},           {0x1F801800, 0, 1, 1},           {0x1F801803, 0, 1, 1},
      {0x1F801804, 0, 1, 5},           {0x1F801100, 0, 2, 2},           {0x1F80112F, 0, 1, 2},
      {0x1F801130, 0, 2, 5},           {0x1F801040, 1, 1, 5},           {0x1F801820, 0, 4, 5},
  };
  for (const Case &c : kCases) {
    Fixture f;
    g_io.clear();
    EXPECT_EQ(render_pass_mmio_class(c.phys, c.value, c.width), c.cls) << std::hex << c.phys;
    EXPECT_TRUE(g_io.empty()) << "classifying stores nothing: " << std::hex << c.phys;
    EXPECT_EQ(render_pass_store_to(&f.target, c.phys, c.value, c.width), c.cls) << std::hex << c.phys;
    EXPECT_EQ(g_io.size(), c.cls < 0 ? 1u : 0u) << std::hex << c.phys;
  }
}

TEST(RenderPassStore, MemoryStoresLandLittleEndianWithRamMirrorsFolded) {
  Fixture f;
  EXPECT_EQ(render_pass_store_to(&f.target, 0x80010000, 0x11223344, 4), -1);
  EXPECT_EQ(f.ram[0x10000], 0x44);
  EXPECT_EQ(f.ram[0x10003], 0x11);
  // 0x00610002 lies 0x600000 above 0x10002, three times the 2 MiB of RAM. The halfword replaces
  // the upper half of the word stored before, so 0x11 at 0x10003 turns into 0xBE.
  EXPECT_EQ(render_pass_store_to(&f.target, 0x00610002, 0xBEEF, 2), -1);  // third mirror
  EXPECT_EQ(f.ram[0x10002], 0xEF);
  EXPECT_EQ(f.ram[0x10003], 0xBE);
  EXPECT_EQ(render_pass_store_to(&f.target, 0x1F8003FF, 0x7A, 1), -1);
  EXPECT_EQ(f.scratch[0x3FF], 0x7A);
  // A word crossing the scratchpad's end writes only the bytes inside it.
  EXPECT_EQ(render_pass_store_to(&f.target, 0x1F8003FE, 0xAABB1234u, 4), -1);
  EXPECT_EQ(f.scratch[0x3FE], 0x34);
  EXPECT_EQ(f.scratch[0x3FF], 0x12);
}

TEST(RenderPassStore, IsolatedCacheStoresAreHandledWithoutWriting) {
  Fixture f;
  f.target.isolated = 1;
  g_io.clear();
  // -1 means handled, not written: an isolated store is swallowed whether it aims at RAM or at an
  // I/O port.
  EXPECT_EQ(render_pass_store_to(&f.target, 0x00000100, 0xFFFFFFFF, 4), -1);
  EXPECT_EQ(render_pass_store_to(&f.target, 0x1F801810, 0xE1000000, 4), -1);
  EXPECT_EQ(render_pass_store_to(&f.target, 0xFFFE0130, 0x804, 4), 5) << "KSEG2 is dropped before isolation counts";
  EXPECT_EQ(f.ram[0x100], 0);
  EXPECT_TRUE(g_io.empty());
}

TEST(RenderersNotBuilt, TextureBanksAreRefused) {
  EXPECT_EQ(gl_renderer_select_texture_bank(0), 1);
  EXPECT_EQ(gl_renderer_select_texture_bank(5), 0);
}

}  // namespace
