// The coherence ring's indices and present-dirty marking, the VRAM
// comparison's samples and the pack's sampling test (no display needed).
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "render/opengl/coherence/gl_coh_ring.h"
#include "render/opengl/vram/gl_vram_ops.h"
#include "runtime/include/psx_host.h"

namespace {

// The ring, the dirty masks and the mark counter are globals, so each test begins by clearing
// them. SetUp is also called from inside a test to separate its rows.
class GlCohRing : public ::testing::Test {
 protected:
  void SetUp() override {
    coh_ring_reset();
    std::fill(std::begin(s_present_dirty), std::end(s_present_dirty), 0ull);
    s_probe_dirty_marks = 0;
  }
};

TEST_F(GlCohRing, KeepsTheLast65536EventsByIndex) {
  uint64_t frames = 77;
  // The services point at the local frame counter, so they have to be unregistered before this
  // test returns.
  const PsxHostServices host = {&frames};
  psx_host_register(&host);
  for (int i = 0; i < 70000; ++i) coh_record(kCohPack, i, 0, i, 0);
  psx_host_register(nullptr);
  EXPECT_EQ(gl_renderer_coh_total(), 70000u);
  GlCohEvent e{};
  // After 70000 events the ring holds the last 65536, so the oldest index left is 70000 - 65536 =
  // 4464, and 4463 has been overwritten.
  EXPECT_EQ(gl_renderer_coh_get(4463, &e), 0);
  ASSERT_EQ(gl_renderer_coh_get(4464, &e), 1);
  EXPECT_EQ(e.x1, 4464);
  EXPECT_EQ(e.kind, kCohPack);
  EXPECT_EQ(e.frame, 77u);
  ASSERT_EQ(gl_renderer_coh_get(69999, &e), 1);
  // 69999 does not fit in 16 bits and comes back as 69999 - 65536 = 4463.
  EXPECT_EQ(e.x1, int16_t(69999));  // stored cut to 16 bits
  // Indices start at 0, so the total itself is one past the newest event.
  EXPECT_EQ(gl_renderer_coh_get(70000, &e), 0);
  EXPECT_EQ(gl_renderer_coh_get(0, nullptr), 0);
}

TEST_F(GlCohRing, MarkingKindsSetTheBlocksTheyCover) {
  struct Row {
    const char *what;
    uint32_t kind;
    int x1, y1, x2, y2;
    int band;           // a band to look at
    uint64_t expected;  // its mask
  };
  // A mask bit stands for 16 columns and a band for 16 rows, which gives 64 bits by 32 bands for
  // the whole VRAM. Columns 10 to 40 touch blocks 0, 1 and 2, hence 0x7, and rows 10 to 20 touch
  // bands 0 and 1. The flush is cut at column 1023, so it covers blocks 62 and 63 of band 31.
  const Row rows[] = {
      {"draw over (10,10)-(40,20), first band", kCohDraw, 10, 10, 40, 20, 0, 0x7},
      {"draw over (10,10)-(40,20), second band", kCohDraw, 10, 10, 40, 20, 1, 0x7},
      {"fill from x -5 starts at column 0", kCohFill, -5, 0, 15, 0, 0, 0x1},
      {"flush to the right edge sets bit 63", kCohFlush, 1000, 500, 2000, 600, 31, 0xC000000000000000ull},
      {"copy marks its destination", kCohCopy, 32, 0, 47, 0, 0, 0x4},
      {"copy_src never marks", kCohCopySrc, 0, 0, 1023, 511, 0, 0},
      {"ensure never marks", kCohEnsure, 0, 0, 1023, 511, 0, 0},
      {"x2 below 0 marks nothing", kCohDraw, -20, 0, -1, 15, 0, 0},
  };
  for (const Row &r : rows) {
    // Masks accumulate, so without this reset a row would also see the blocks marked by the rows
    // before it.
    SetUp();
    coh_record(r.kind, r.x1, r.y1, r.x2, r.y2);
    EXPECT_EQ(s_present_dirty[r.band], r.expected) << r.what;
    EXPECT_EQ(gl_renderer_coh_total(), 1u) << r.what;  // recorded either way
  }
  SetUp();
  coh_record(kCohDraw, 10, 10, 40, 20);
  // Rows 10 to 20 end before band 2, which starts at row 32. The whole rectangle counts as one
  // mark, though it sets bits in two bands.
  EXPECT_EQ(s_present_dirty[2], 0u);
  EXPECT_EQ(s_probe_dirty_marks, 1u);
}

TEST(GlVramCompare, CountsBoxesAndSamplesEvery977thDifference) {
  std::vector<uint16_t> cpu(1024 * 512, 0x1234), gpu(cpu);
  GlVramDiffBox box{};
  GlVramDiffItem items[8] = {};
  uint32_t values[8] = {};
  int samples = -1;
  EXPECT_EQ(gl_vram_compare(cpu.data(), gpu.data(), &box, items, values, &samples), 0u);
  EXPECT_EQ(samples, 0);
  // With no difference the box stays inside out, with each minimum above its maximum, so a caller
  // can recognise it as empty.
  EXPECT_EQ(box.min_x, 1024);
  EXPECT_EQ(box.min_y, 512);
  EXPECT_EQ(box.max_x, -1);
  EXPECT_EQ(box.max_y, -1);

  gpu[5 * 1024 + 7] = 0x8000;
  gpu[9 * 1024 + 3] = 1;
  gpu[9 * 1024 + 900] = 2;
  EXPECT_EQ(gl_vram_compare(cpu.data(), gpu.data(), &box, items, values, &samples), 3u);
  // The first difference is always a sample, and the next would be the 978th, so three differences
  // give just one.
  EXPECT_EQ(samples, 1);
  EXPECT_EQ(items[0].x, 7);
  EXPECT_EQ(items[0].y, 5);
  // A sample packs the CPU pixel into the high half and the GPU pixel into the low half.
  EXPECT_EQ(values[0], 0x12348000u);
  // The box combines separate pixels: the smallest column comes from row 9 and the smallest row
  // from the pixel at (7, 5).
  EXPECT_EQ(box.min_x, 3);
  EXPECT_EQ(box.min_y, 5);
  EXPECT_EQ(box.max_x, 900);
  EXPECT_EQ(box.max_y, 9);

  std::fill(gpu.begin(), gpu.end(), 0x1234);
  for (int i = 0; i < 2000; ++i) gpu[100 * 1024 + i] = 0;  // rows 100 and 101
  EXPECT_EQ(gl_vram_compare(cpu.data(), gpu.data(), &box, items, values, &samples), 2000u);
  // Samples fall on differences 0, 977 and 1954 of the 2000. Row 100 takes the first 1024 of them,
  // so the third sample lands in row 101 at column 930.
  EXPECT_EQ(samples, 3);
  EXPECT_EQ(items[1].x, 977);
  EXPECT_EQ(items[2].x, 1954 - 1024);
  EXPECT_EQ(items[2].y, 101);
}

TEST(GlPack, ATexturedDrawPacksOnlyWhenItSamplesWhatWasDrawn) {
  struct Row {
    const char *what;
    int dirty[4];
    int page_x, page_y, depth, clut_x, clut_y;
    int hits;
  };
  // The rectangles include their last column and row. A page is 256 texels wide, which takes 64
  // columns at 4 bits, 128 at 8 bits and 256 at 15 bits: from column 64 the 8-bit page ends at 64
  // + 128 - 1 = 191 and just touches the drawing there. A palette is a single row of 16 or 256
  // entries, tested apart from the page, and a page_x of -1 leaves the palette test alone.
  const Row rows[] = {
      {"4-bit page (64,0) beside the drawing", {130, 10, 140, 20}, 64, 0, 0, 0, 480, 0},
      {"its palette at (128,15) in the drawing", {130, 10, 140, 20}, 64, 0, 0, 128, 15, 1},
      {"8-bit page reaches column 191", {191, 255, 200, 300}, 64, 0, 1, 0, 480, 1},
      {"a page at row 0 ends at row 255", {64, 256, 70, 260}, 64, 0, 2, 0, 0, 0},
      {"15-bit page (768,256) in the drawing", {1000, 300, 1010, 310}, 768, 256, 2, 0, 0, 1},
      {"15-bit page (768,256) above it", {1000, 100, 1010, 120}, 768, 256, 2, 0, 100, 0},
      {"15-bit draws read no palette", {0, 0, 20, 0}, 768, 256, 2, 0, 0, 0},
      {"no page test for a live-palette bank", {0, 0, 10, 10}, -1, 0, 1, 0, 200, 0},
      {"but its palette is tested", {0, 200, 10, 200}, -1, 0, 1, 0, 200, 1},
  };
  for (const Row &r : rows)
    EXPECT_EQ(pack_sampling_hits(r.dirty[0], r.dirty[1], r.dirty[2], r.dirty[3], r.page_x, r.page_y, r.depth,
                                 r.clut_x, r.clut_y),
              r.hits)
        << r.what;
}

}  // namespace
