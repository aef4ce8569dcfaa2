// The renderer dispatcher: backend choice and fallback, optional slots and
// the notes to the HD-texture service.
#include "gpu/gpu_state.h"
#include "tests/gpu/gpu_fixture.h"
#include "tests/gpu/recording_backend.h"

namespace {
using Dispatcher = GpuTest;

TEST_F(Dispatcher, UnavailableRendererFallsBackToSoftware) {
  ::testing::internal::CaptureStdout();
  gr_set_backend(GPU_BACKEND_VULKAN);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "quorvalen: renderer = vulkan requested but unavailable — falling back to software\n");
  EXPECT_EQ(gr_backend(), GPU_BACKEND_SOFTWARE);
  ::testing::internal::CaptureStdout();
  gr_set_backend(GPU_BACKEND_OPENGL);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "quorvalen: renderer = opengl requested but unavailable — falling back to software\n");
  ::testing::internal::CaptureStdout();
  gr_set_backend(7);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(gr_backend(), GPU_BACKEND_SOFTWARE);
  g_recorder_available = true;
  ::testing::internal::CaptureStdout();
  gr_set_backend(GPU_BACKEND_VULKAN);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "quorvalen: renderer = vulkan (recorder)\n");
  EXPECT_EQ(gr_backend(), GPU_BACKEND_VULKAN);
  g_recorder_available = false;
  gr_set_backend(GPU_BACKEND_SOFTWARE);
}

// The recorder, like the Vulkan renderer, offers no dump of a wide surface
// and no dithering.
TEST_F(Dispatcher, MissingOptionalSlotsAnswerZero) {
  EXPECT_EQ(std::string(SW_BACKEND.name), "software");
  EXPECT_EQ(gr_wide_supported(), 1);
  g_recorder_available = true;
  gr_set_backend(GPU_BACKEND_VULKAN);
  uint32_t out[4];
  int w = 1, h = 1;
  EXPECT_EQ(gr_render_wide_display(out, 16, 0, 0, 1), 0);
  EXPECT_EQ(gr_wide_dump_full(out, 4, &w, &h, 0), 0);
  EXPECT_EQ(gr_wide_supported(), 0);
  gr_set_dither(1);
  gr_set_depth_triangle(1, 1, 1, 1);
  gr_wide_clear(0, 0, 10, 0x1F);
  EXPECT_EQ(px(0, 0), 0);
  g_recorder_available = false;
  gr_set_backend(GPU_BACKEND_SOFTWARE);
}

TEST_F(Dispatcher, DrawingNotesInvalidateClampedBoxes) {
  g_nb.hd_active = 1;
  gr_set_draw_area(10, 10, 100, 100);
  gr_draw_flat_rect(5, 5, 0, 10, 0x1F);  // width 0: forwarded, no note
  EXPECT_TRUE(g_nb.hd_notes.empty());
  gr_draw_flat_rect(5, 20, 10, 10, 0x1F);
  ASSERT_EQ(g_nb.hd_notes.size(), 1u);
  EXPECT_EQ(g_nb.hd_notes[0], (std::vector<int>{0, 10, 20, 5, 10}));
  g_nb.hd_notes.clear();
  gr_draw_flat_triangle(200, 200, 210, 200, 200, 210, 1);  // outside the area: no note
  gr_fill_rect(1020, 510, 16, 4, 0);                       // fills note their rectangle as it is
  gr_vram_write(3, 4, 0);
  EXPECT_EQ(g_nb.hd_notes, (std::vector<std::vector<int>>{{0, 1020, 510, 16, 4}, {0, 3, 4, 1, 1}}));
}

TEST_F(Dispatcher, UploadNotesBeginThenTrack) {
  g_nb.hd_active = 1;
  gp0({0xA0000000, 0x00100020, 0x00010002, 0x11112222});
  EXPECT_EQ(g_nb.hd_notes, (std::vector<std::vector<int>>{{2, 32, 16, 2, 1}, {1, 32, 16, 2, 1}}));
}

TEST_F(Dispatcher, CopyNotesOnlyWhileHdTexturesActive) {
  g_recorder_available = true;
  gr_set_backend(GPU_BACKEND_VULKAN);
  gpu_init();
  g_calls.clear();
  gr_copy_rect(0, 0, 16, 0, 4, 4);
  EXPECT_TRUE(calls_of("vram_read").empty());
  EXPECT_TRUE(g_nb.hd_notes.empty());
  g_nb.hd_active = 1;
  gr_copy_rect(0, 0, 16, 0, 4, 4);
  EXPECT_EQ(calls_of("vram_read").size(), 2u);  // the Vulkan copy brought up to date around the copy
  EXPECT_EQ(g_nb.hd_notes, (std::vector<std::vector<int>>{{3, 16, 0, 4, 4, 0, 0}, {4}}));
  g_recorder_available = false;
  gr_set_backend(GPU_BACKEND_SOFTWARE);
}

TEST_F(Dispatcher, PerspectiveArmingLastsOneTriangleForDumpObservation) {
  g_nb.hd_dump = 1;
  gr_set_draw_area(0, 0, 1023, 511);
  // A screen-aligned half: without perspective umax is stepped in to 31.
  auto draw = [] { gr_draw_textured_triangle(0, 0, 0, 0, 0, 32, 0, 32, 32, 0, 32, 0, 0, 0, 2 << 7); };
  gr_set_perspective_triangle(1, 1.0f, 0.5f, 0.25f);
  draw();
  draw();
  gr_set_perspective_triangle(1, 1.0f, 0.0f, 1.0f);  // a non-positive weight does not arm
  draw();
  ASSERT_EQ(g_nb.hd_notes.size(), 3u);
  EXPECT_EQ(g_nb.hd_notes[0][6], 32);  // umax with perspective
  EXPECT_EQ(g_nb.hd_notes[1][6], 31);
  EXPECT_EQ(g_nb.hd_notes[2][6], 31);
}
}  // namespace
