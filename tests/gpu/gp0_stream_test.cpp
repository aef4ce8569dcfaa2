// GP0 command stream: word counts, the CPU-to-VRAM stream, polylines,
// fills, copies, GPUREAD and the fatal texts of unknown commands.
#include <algorithm>
#include <vector>

#include "diag/switches.h"
#include "gpu/gpu_diag.h"
#include "gpu/gpu_state.h"
#include "tests/gpu/gpu_fixture.h"
#include "tests/support/temp_files.h"

using qv::gpu::s_gpu;

namespace {
using GP0 = GpuTest;

TEST_F(GP0, WordCountTable) {
  struct Case { uint8_t op; int words; };
  const Case kCases[] = {{0x00, 1}, {0x01, 1}, {0x02, 3}, {0x1F, 1}, {0x20, 4}, {0x24, 7},
                         {0x28, 5}, {0x2C, 9}, {0x30, 6}, {0x34, 9}, {0x38, 8}, {0x3C, 12},
                         {0x40, 3}, {0x48, -1}, {0x50, 4}, {0x58, -1}, {0x60, 3}, {0x64, 4},
                         {0x68, 2}, {0x6C, 3}, {0x70, 2}, {0x74, 3}, {0x78, 2}, {0x7C, 3},
                         {0x80, 4}, {0xA0, 3}, {0xC0, 3}, {0xE1, 1}, {0xEF, 1}, {0xF0, 0},
                         {0xFE, 0}, {0xFF, 1}};
  for (const Case &c : kCases) EXPECT_EQ(gpu_gp0_command_word_count(c.op), c.words) << std::hex << int(c.op);
}

TEST_F(GP0, UploadOfZeroSizeTransfersWholeVram) {
  gp0({0xA0000000, 0x00000000, 0x00000000});
  for (int i = 0; i < 262143; i++) gpu_write_gp0(0x00010001);
  EXPECT_EQ(px(1023, 511), 0);  // last word not sent yet
  gpu_write_gp0(0x00020002);
  EXPECT_EQ(px(1022, 511), 2);
  EXPECT_EQ(px(1023, 511), 2);
  EXPECT_EQ(px(0, 0), 1);
  // The stream has ended: the next word is a command.
  gp0({0x02000000 | 0x0000FF, 0, 0x00010010});
  EXPECT_EQ(px(0, 0), 0x1F);
}

TEST_F(GP0, OneByOneUploadIgnoresHighHalf) {
  gp0({0xA0000000, 0x00050005, 0x00010001, 0xBEEF1234});
  EXPECT_EQ(px(5, 5), 0x1234);
  EXPECT_EQ(px(6, 5), 0);
  gp0({0xE1000007});  // taken as a command: the transfer is over
  EXPECT_EQ(gpu_read_gpustat() & 15, 7u);
}

TEST_F(GP0, UploadWrapsAtRightEdge) {
  gp0({0xA0000000, 0x000A03FC, 0x00010008});  // x 1020, y 10, 8 x 1
  gp0({0x00020001, 0x00040003, 0x00060005, 0x00080007});
  const uint16_t expect[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (int i = 0; i < 8; i++) EXPECT_EQ(px((1020 + i) & 1023, 10), expect[i]) << i;
}

TEST_F(GP0, UploadSkipsMaskedPixelsAndAdvances) {
  set_px(1, 0, 0x8001);
  gp0({0xE6000002});  // check mask bit
  gp0({0xA0000000, 0, 0x00010002, 0x22221111});
  EXPECT_EQ(px(0, 0), 0x1111);
  EXPECT_EQ(px(1, 0), 0x8001);
  gp0({0xE6000001});  // set mask bit
  gp0({0xA0000000, 0x00000002, 0x00010002, 0x00040003});
  EXPECT_EQ(px(2, 0), 0x8003);
  EXPECT_EQ(px(3, 0), 0x8004);
}

// The stream's word-at-a-time form against the pixel-by-pixel one: the same
// VRAM, cursor and state after every word, over rectangles that wrap at the
// right and bottom edges, odd and one-pixel widths, both mask bits, and
// words sent past the end (taken as commands).
TEST_F(GP0, UploadWordAtATimeMatchesPixelByPixel) {
  struct Case {
    uint32_t pos, size, mask;
  };
  const Case kCases[] = {
      {0x00000000, 0x00040008, 0xE6000000}, {0x000A03FC, 0x00030008, 0xE6000000}, {0x01FE0010, 0x00050007, 0xE6000001},
      {0x00200020, 0x00070001, 0xE6000000}, {0x00300031, 0x00010005, 0xE6000001}, {0x01FF03FF, 0x00030003, 0xE6000000},
      {0x00400100, 0x00030002, 0xE6000002}, {0x00500101, 0x00040009, 0xE6000003}, {0x00000200, 0x00000000, 0xE6000001},
  };
  uint32_t seed = 7;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (const Case &c : kCases) {
    const int w = (c.size & 0x3FF) ? (int)(c.size & 0x3FF) : 1024, h = ((c.size >> 16) & 0x1FF) ? (int)((c.size >> 16) & 0x1FF) : 512;
    const int words = (w * h + 1) / 2 + 2;
    std::vector<uint32_t> stream(words);
    for (uint32_t &v : stream) v = next();
    stream[words - 2] = 0xE1000005, stream[words - 1] = 0xE1000006;  // after the end: commands
    std::vector<uint16_t> start(gpu_get_vram(), gpu_get_vram() + 1024 * 512);
    for (size_t i = 0; i < start.size(); i += 3) start[i] |= 0x8000;
    std::vector<uint16_t> after[2];
    std::vector<uint32_t> trail[2];
    for (int plain = 0; plain < 2; plain++) {
      std::copy(start.begin(), start.end(), gpu_get_vram());
      gpu_pixel_stream_use_plain_form(plain);
      gp0({c.mask, 0xA0000000, c.pos, c.size});
      for (uint32_t v : stream) {
        gpu_write_gp0(v);
        trail[plain].insert(trail[plain].end(), {s_gpu.vram_write_col, s_gpu.vram_write_row,
                                                 s_gpu.vram_write_remaining, (uint32_t)s_gpu.gp0_state});
      }
      after[plain].assign(gpu_get_vram(), gpu_get_vram() + 1024 * 512);
    }
    gpu_pixel_stream_use_plain_form(0);
    EXPECT_TRUE(after[0] == after[1]) << std::hex << "rectangle at " << c.pos << ", size " << c.size;
    EXPECT_TRUE(trail[0] == trail[1]) << std::hex << "rectangle at " << c.pos << ", size " << c.size;
    EXPECT_EQ(gpu_read_gpustat() & 15, 6u);
  }
}

TEST_F(GP0, MonochromePolylineTerminatorOnlyAfterTwoVertices) {
  open_draw_area();
  // The first two words match the terminator pattern but are vertices (0, 0).
  gp0({0x480000FF, 0x50005000, 0x50005000, 0x50005000});
  EXPECT_EQ(px(0, 0), 0x1F);
  gp0({0xE1000003});  // the third one ended the polyline
  EXPECT_EQ(gpu_read_gpustat() & 15, 3u);
}

TEST_F(GP0, PolylineSkipsLongSegmentsButMovesThePen) {
  open_draw_area();
  gp0({0xE5000000 | 1000u});  // offset x 1000
  // (20,0) -> (1020,0); (-1004,0) -> (-4,0) is 1024 across: skipped;
  // (-1000,3) -> (0,3) is drawn from the moved pen (-4,0).
  gp0({0x480000FF, 0x00000014, 0x00000414, 0x00030418, 0x55555555});
  EXPECT_EQ(count_px(0, 0, 1024, 1, 0x1F), 0);
  EXPECT_EQ(px(0, 3), 0x1F);
  EXPECT_EQ(count_px(1, 0, 1023, 4, 0x1F), 0);
}

TEST_F(GP0, ShadedPolylineTestsTerminatorAtColourSlotAfterSecondVertex) {
  open_draw_area();
  // c0 v0 c1 v1 [end]
  gp0({0x580000FF, 0x00000000, 0x000000FF, 0x00000004, 0x50005000});
  EXPECT_EQ(count_px(0, 0, 5, 1, 0x1F), 5);
  gp0({0xE1000005});
  EXPECT_EQ(gpu_read_gpustat() & 15, 5u);
}

TEST_F(GP0, FillIgnoresDrawAreaAndWraps) {
  gp0({0xE3000000 | 5u << 10 | 5u, 0xE4000000 | 6u << 10 | 6u});  // tiny draw area
  set_px(1021, 510, 0x8000);
  gp0({0x020000FF, 0x01FE03F0 /* x 1008 y 510 */, 0x00040020 /* 32 x 4 */});
  // x is rounded to 16 (1008) and the width to 32: columns 1008-1023, 0-15.
  EXPECT_EQ(px(1021, 510), 0x1F);
  EXPECT_EQ(px(15, 1), 0x1F);
  EXPECT_EQ(px(16, 1), 0);
  EXPECT_EQ(px(1007, 510), 0);
  EXPECT_EQ(px(0, 2), 0);
}

TEST_F(GP0, CopyZeroSizesMeanFull) {
  set_px(0, 0, 0x1234);
  set_px(1023, 511, 0x4321);
  gp0({0x80000000, 0x00000000, 0x00000001, 0x00000000});  // full VRAM shifted right by 1
  EXPECT_EQ(px(1, 0), 0x1234);
  EXPECT_EQ(px(0, 511), 0x4321);
}

TEST_F(GP0, GpureadReturnsPixelsAndBit27TracksTheRead) {
  set_px(10, 20, 0x1111);
  set_px(11, 20, 0x2222);
  set_px(12, 20, 0x3333);
  gp0({0xC0000000, 0x0014000A, 0x00010003});
  EXPECT_NE(gpu_read_gpustat() & (1u << 27), 0u);
  EXPECT_EQ(gpu_read_gpuread(), 0x22221111u);
  EXPECT_NE(gpu_read_gpustat() & (1u << 27), 0u);
  EXPECT_EQ(gpu_read_gpuread(), 0x00003333u);  // the rest of the word stays 0
  EXPECT_EQ(gpu_read_gpustat() & (1u << 27), 0u);
  EXPECT_EQ(gpu_read_gpuread(), 0x00003333u);  // the latch
}

TEST_F(GP0, Gp1InformationRequests) {
  gp0({0xE2012345 & 0xE20FFFFF, 0xE5000000 | 0x3FFFFF /* offset (-1,-1) */});
  struct Case { uint32_t req; uint32_t latch; };
  const Case kCases[] = {{0x10000007, 2}, {0x10000005, 0x3FFFFF}, {0x10000002, 0x12345 & 0xFFFFF},
                         {0x10000008, 0}};
  for (const Case &c : kCases) {
    gp1(c.req);
    EXPECT_EQ(gpu_read_gpuread(), c.latch) << std::hex << c.req;
  }
  gp1(0x10000007);
  gp1(0x10000006);  // leaves the latch alone
  EXPECT_EQ(gpu_read_gpuread(), 2u);
}

TEST_F(GP0, StatusFollowsEnvironmentAndDisplay) {
  gp0({0xE1000000 | 0xFFF, 0xE6000003});
  gp1(0x08000000 | 0x7F);  // every display-mode bit
  gp1(0x03000000);         // display on
  gp1(0x04000002);
  const uint32_t s = gpu_read_gpustat();
  EXPECT_EQ(s & 0x7FF, 0x7FFu);
  EXPECT_EQ((s >> 11) & 3, 3u);
  EXPECT_EQ((s >> 15) & 1, 1u);         // texture disable
  EXPECT_EQ((s >> 16) & 0x7F, 0x7Fu);   // hres2, hres1, vres, video, depth, interlace
  EXPECT_EQ((s >> 23) & 1, 0u);         // display enabled
  EXPECT_EQ((s >> 25) & 1, 1u);
  EXPECT_EQ((s >> 26) & 1, 1u);
  EXPECT_EQ((s >> 28) & 1, 1u);
  EXPECT_EQ((s >> 29) & 3, 2u);
  EXPECT_EQ(g_nb.pal_calls.back(), 1);
}

TEST_F(GP0, FramebufferBaseListDropsOldest) {
  s_gpu.ws_fb_n = 0;  // the list outlives GPU resets
  for (uint32_t x : {0u, 320u, 640u, 0u, 960u}) gp1(0x05000000 | x);
  ASSERT_EQ(s_gpu.ws_fb_n, 4);
  EXPECT_EQ(std::vector<int>(s_gpu.ws_fb_base, s_gpu.ws_fb_base + 4), (std::vector<int>{0, 320, 640, 960}));
  gp1(0x05000000 | 100u);
  EXPECT_EQ(std::vector<int>(s_gpu.ws_fb_base, s_gpu.ws_fb_base + 4), (std::vector<int>{320, 640, 960, 100}));
}

TEST_F(GP0, PollHackForcesVblankOnThousandthRead) {
  setenv("PSX_POLLHACK_VBLANK", "1", 1);
  psx_switch_cache_reset();
  for (int i = 0; i < 999; i++) gpu_read_gpustat();
  EXPECT_TRUE(g_nb.irqs.empty());
  const uint32_t s = gpu_read_gpustat();
  unsetenv("PSX_POLLHACK_VBLANK");
  ASSERT_EQ(g_nb.irqs.size(), 1u);
  EXPECT_EQ(g_nb.irqs[0].first, 0u);
  EXPECT_EQ(s >> 31, 1u);
}

TEST_F(GP0, PollHackOffUnlessValueStartsWithOne) {
  setenv("PSX_POLLHACK_VBLANK", "yes", 1);
  psx_switch_cache_reset();
  for (int i = 0; i < 2000; i++) gpu_read_gpustat();
  unsetenv("PSX_POLLHACK_VBLANK");
  EXPECT_TRUE(g_nb.irqs.empty());
}

TEST_F(GP0, CommandBufferResetEndsUpload) {
  gp0({0xA0000000, 0, 0x00020002, 0x00010001});
  gp1(0x01000000);
  gp0({0xE1000009});
  EXPECT_EQ(gpu_read_gpustat() & 15, 9u);
  EXPECT_EQ(px(0, 1), 0);
}

using GP0Death = GpuTest;

TEST_F(GP0Death, UnknownCommandsEndTheProgram) {
  const qv::test::TestFolder folder("UnknownCommandsEndTheProgram");  // what its stop writes stays there
  EXPECT_EXIT(gpu_write_gp0(0xF5001234), ::testing::ExitedWithCode(1),
              "FATAL: GPU GP0 unknown command 0xF5 \\(word 0xF5001234\\)");
  EXPECT_EXIT(gpu_write_gp0(0x1F000000), ::testing::ExitedWithCode(1),
              "FATAL: GPU GP0 unimplemented command 0x1F \\(word 0x1F000000\\)");
  EXPECT_EXIT(gpu_write_gp1(0x09000001), ::testing::ExitedWithCode(1),
              "FATAL: GPU GP1 unknown command 0x09 \\(word 0x09000001\\)");
  EXPECT_EXIT(gpu_write_gp1(0x20000000), ::testing::ExitedWithCode(1),
              "FATAL: GPU GP1 unknown command 0x20 \\(word 0x20000000\\)");
}

TEST_F(GP0, Gp1ResetKeepsVramAndClearsEnvironment) {
  set_px(3, 3, 0x7FFF);
  gp0({0xE1000005, 0xE6000003, 0xA0000000, 0, 0x00010004});
  gp1(0x00000000);
  EXPECT_EQ(px(3, 3), 0x7FFF);
  const uint32_t s = gpu_read_gpustat();
  EXPECT_EQ(s & 0x1FFF, 0u);
  EXPECT_EQ((s >> 23) & 1, 1u);  // display disabled
  gp0({0xE1000002});             // the stream waits for a command again
  EXPECT_EQ(gpu_read_gpustat() & 15, 2u);
}
}  // namespace
