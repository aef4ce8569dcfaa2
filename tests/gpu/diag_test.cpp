// GPU diagnostics: transfer histories, counters, census, register dump.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "gpu/gpu_diag.h"
#include "tests/gpu/gpu_fixture.h"

namespace {
using Diag = GpuTest;

// These histories count from process start, so this test owns them: it
// runs the first CPU-to-VRAM and VRAM-to-CPU transfers only if none ran.
TEST_F(Diag, TransferHistoriesKeepFirst128AndLast256) {
  const int a0_before = gpu_get_a0_count();
  const uint64_t c0_before = gpu_get_c0_total();
  for (int i = 0; i < 200; i++) {
    // Each upload is 2 x 1 pixels, a single data word, with the loop index as both its x and its
    // low data bits so that an entry can be traced to its transfer.
    gp0({0xA0000000, (uint32_t)i, 0x00010002, 0xBEEF0000u | (uint32_t)i});
  }
  EXPECT_EQ(gpu_get_a0_count(), 128);
  if (a0_before == 0) {
    int x, y, w, h, n;
    uint32_t d0, d1;
    ASSERT_EQ(gpu_get_a0_history(127, &x, &y, &w, &h, &d0, &d1, &n), 1);
    EXPECT_EQ(x, 127);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(d0, 0xBEEF007Fu);
    EXPECT_EQ(n, 1);
  }
  // An index past the last entry answers 0, and the output pointers may then be null.
  EXPECT_EQ(gpu_get_a0_history(128, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);

  for (int i = 0; i < 300; i++) {
    gp0({0xC0000000, (uint32_t)i, 0x00010002});
    // Two pixels fit in one word, so a single read finishes the transfer before the next one
    // starts.
    gpu_read_gpuread();
  }
  EXPECT_EQ(gpu_get_c0_total(), c0_before + 300);
  // The total goes on counting while the held entries stop at 256, so of 300 transfers numbers 44
  // to 299 remain.
  EXPECT_EQ(gpu_get_c0_count(), 256);
  int x = -1, n = -1;
  ASSERT_EQ(gpu_get_c0_history(0, &x, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, &n), 1);
  EXPECT_EQ(x, 44);  // the oldest held of this run: transfer 44
  EXPECT_EQ(n, 1);
  EXPECT_EQ(gpu_get_c0_history(256, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr), 0);
}

TEST_F(Diag, CommandCategories) {
  uint64_t nop0, fill0, draw0, env0, copy0, nop, fill, draw, env, copy;
  gpu_get_gp0_stats(&nop0, &fill0, &draw0, &env0, &copy0);
  const uint64_t words0 = gpu_get_gp0_count();
  // Seven commands in 13 words: two no-ops, a three-word fill, two settings, a four-word copy and
  // a two-word 1 x 1 rectangle. Parameter words of 0 must not be counted as no-ops.
  gp0({0x00000000, 0x01000000, 0x02000000, 0, 0x00010010, 0xE1000000, 0xE6000000,
       0x80000000, 0, 0, 0x00010001, 0x68000000, 0});
  gpu_get_gp0_stats(&nop, &fill, &draw, &env, &copy);
  EXPECT_EQ(nop - nop0, 2u);
  EXPECT_EQ(fill - fill0, 1u);
  EXPECT_EQ(env - env0, 2u);
  EXPECT_EQ(copy - copy0, 1u);
  EXPECT_EQ(draw - draw0, 1u);
  EXPECT_EQ(gpu_get_gp0_count() - words0, 13u);
}

TEST_F(Diag, CensusRecordsOnlyWhileSwitchedOnAndDumpsCsv) {
  const uint64_t seq0 = gpu_ws_census_seq();
  open_draw_area();
  gp0({0x20000000, 0, 0x10, 0x100000});
  EXPECT_EQ(gpu_ws_census_seq(), seq0);
  EXPECT_EQ(gpu_ws_census_set(1), 1);
  // Memory is little-endian, so the upper half of this word is the halfword two bytes on, which
  // then reads 5.
  g_nb.guest_words[0x1F800174] = 0x00050000;  // camera x at 0x1F800176
  gp0({0x20000000, 0xFFE0FFF0 & 0x07FF07FF, 0x10, 0x100000});
  EXPECT_EQ(gpu_ws_census_seq(), seq0 + 1);
  gpu_ws_census_set(0);

  const std::string path = ::testing::TempDir() + "census.csv";
  // No frame falls in this range, yet the file is still created with its header line. The 0 means
  // no rows, unlike the 0xFFFFFFFF below for a path that cannot be opened.
  EXPECT_EQ(gpu_ws_census_dump(1000000, 1000001, path.c_str()), 0u);
  std::ifstream in(path);
  std::string header, row;
  std::getline(in, header);
  EXPECT_EQ(header, "frame,src_addr,cam_x,cam_y,x,y,xmin,xmax,base_x,opcode,tagged");
  EXPECT_FALSE(std::getline(in, row));
  EXPECT_GE(gpu_ws_census_dump(0, 0xFFFFFFFF, path.c_str()), 1u);
  EXPECT_EQ(gpu_ws_census_dump(0, 1, "/nonexistent-dir/x.csv"), 0xFFFFFFFFu);
}

TEST_F(Diag, PeekAndDump) {
  set_px(1023, 511, 0x1234);
  EXPECT_EQ(gpu_vram_peek(1023, 511), 0x1234);
  // Coordinates past the edge read as 0 and do not wrap round to column or row 0.
  EXPECT_EQ(gpu_vram_peek(1024, 0), 0);
  EXPECT_EQ(gpu_vram_peek(0, 512), 0);
  EXPECT_EQ(gpu_get_vram_bytes(), 1048576u);

  char small[10];
  // The filler makes a missing terminator visible: the cut text must be nine characters and a
  // zero, exactly the ten bytes given.
  std::memset(small, 'x', sizeof small);
  gpu_cosim_dump(small, sizeof small);
  EXPECT_STREQ(small, " texpage_");
  char big[4096];
  gpu_cosim_dump(big, sizeof big);
  EXPECT_NE(std::strstr(big, " gp0_cmd_buf15 "), nullptr);
  EXPECT_EQ(big[std::strlen(big) - 1], '\n');
  EXPECT_EQ(gpu_cosim_snapshot_bytes(), 308u);
}

TEST_F(Diag, ShadedQuadCaptureOnlyWhileArmed) {
  GpuShadedQuadCapture cap[GPU_SQ_CAPTURE_CAP];
  // Arming alone captures nothing; the count stays 0 as no shaded quad is drawn.
  gpu_arm_shaded_quad_capture();
  EXPECT_EQ(gpu_get_shaded_quad_capture(cap), 0);
}
}  // namespace
