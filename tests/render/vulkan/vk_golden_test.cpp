// The GPU's golden scenes and the pictures of the guest programs, drawn
// through the GPU's command decoder once on the software rasteriser and
// once on the Vulkan renderer at 1x with the validation layer on: the same
// VRAM, within the allowance each row gives with its reason (the inherent
// differences are listed in vk_scene_test.cpp).
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gpu/gpu.h"
#include "gpu/gpu_backend.h"
#include "gpu/gpu_display24.h"
#include "gpu/gpu_services.h"
#include "render/vulkan/vk_backend.h"
#include "render/vulkan/vk_internal.h"
#include "tests/gpu/gpu_fixture.h"
#include "tests/render/golden_rows.h"
#include "tests/render/vulkan/vk_window.h"

namespace {

class VkGolden : public GpuTest {
 protected:
  static void SetUpTestSuite() { window_ = vktest::open_window(validation_, "golden"); }
  static void TearDownTestSuite() { vktest::close_window(window_, validation_); }
  void SetUp() override {
    if (!vktest::Validation::layer_installed()) GTEST_FAIL() << "the Khronos validation layer is not installed";
    if (!window_) GTEST_SKIP() << "no display";
    GpuTest::SetUp();
    validation_->clear();
  }
  void TearDown() override {
    vk_renderer_shutdown();
    gr_set_backend(GPU_BACKEND_SOFTWARE);
    g_gpu_services.vk_backend = nullptr;
    GpuTest::TearDown();
    if (validation_) {
      EXPECT_EQ(validation_->messages(), "") << "validation messages";
    }
  }
  // VRAM after draw() on the software rasteriser, then on the Vulkan
  // renderer (each from a freshly initialised GPU).
  void run(void (*draw)(), std::vector<uint16_t> &sw, std::vector<uint16_t> &vk) {
    gr_set_backend(GPU_BACKEND_SOFTWARE);
    gpu_init();
    draw();
    sw.assign(gpu_get_vram(), gpu_get_vram() + 1024 * 512);
    g_gpu_services.vk_backend = vk_backend_get;
    gr_set_backend(GPU_BACKEND_VULKAN);
    gpu_init();
    vk_backend_get()->set_scale(1);
    vk_renderer_set_present_mode(0);
    ::testing::internal::CaptureStdout();
    const int ok = vk_renderer_init_context(window_);
    const std::string log = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(ok, 1) << log;
    draw();
    vk_renderer_sync_cpu();
    vk.assign(gpu_get_vram(), gpu_get_vram() + 1024 * 512);
    vk_renderer_shutdown();
    gr_set_backend(GPU_BACKEND_SOFTWARE);
  }

  static inline SDL_Window *window_ = nullptr;
  static inline std::unique_ptr<vktest::Validation> validation_;
};

TEST_F(VkGolden, ScenesAndGuestPicturesMatchTheSoftwareRasteriser) {
  for (int i = 0; i < golden::kRowCount; ++i) {
    const golden::Row &r = golden::kRows[i];
    std::vector<uint16_t> sw, vk;
    run(r.draw, sw, vk);
    if (HasFatalFailure()) return;
    const VramComparison c = compare_vram(vk, sw, r.vk.channel_tolerance);
    EXPECT_LE(c.differing, r.vk.pixels_allowed) << r.name << ":" << c.first;
  }
}

// A 24-bit video frame is presented from the CPU array, so a transfer that
// carries one into the displayed area is not uploaded; smaller transfers
// and a whole-VRAM one are.
TEST_F(VkGolden, VideoFramesIn24BitModeAreNotUploaded) {
  using qv::vk::g_vk_renderer;
  g_gpu_services.vk_backend = vk_backend_get;
  gr_set_backend(GPU_BACKEND_VULKAN);
  gpu_init();
  vk_backend_get()->set_scale(1);
  ::testing::internal::CaptureStdout();
  const int ok = vk_renderer_init_context(window_);
  const std::string log = ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(ok, 1) << log;
  // 320 x 240 from (0, 0): 480 words a line in 24-bit colour.
  gpu_write_gp1(0x05000000);
  gpu_write_gp1(0x06000000 | 0xC60u << 12 | 0x260u);
  gpu_write_gp1(0x07000000 | 0x100u << 10 | 0x010u);
  gpu_write_gp1(0x08000000 | 0x10 | 0x01);
  ASSERT_EQ(gpu_display_is_depth24(), 1);
  vk_renderer_sync_cpu();
  struct Case {
    const char *what;
    int x, y, w, h;
    int queued;  // rectangles in the upload queue afterwards
  };
  const Case kCases[] = {
      {"a frame into the displayed area", 0, 0, 480, 240, 0},
      {"a strip beside it", 0, 0, 24, 240, 1},
      {"half the displayed area counts as a frame", 0, 0, 480, 120, 0},
      {"a third of it does not", 0, 0, 480, 80, 1},
      {"the whole of VRAM", 0, 0, 1024, 512, 1},
  };
  std::vector<uint16_t> words(1024 * 512, 0x1234);
  for (const Case &c : kCases) {
    g_vk_renderer.batch.up_nrects = 0;
    VK_BACKEND.vram_transfer_in(c.x, c.y, c.w, c.h, words.data());
    EXPECT_EQ(g_vk_renderer.batch.up_nrects, c.queued) << c.what;
  }
  // Leaving 24-bit mode drops what was queued in it.
  gpu_write_gp1(0x08000000 | 0x01);
  VK_BACKEND.vram_transfer_in(600, 300, 8, 8, words.data());
  EXPECT_EQ(g_vk_renderer.batch.up_nrects, 1);
  EXPECT_EQ(g_vk_renderer.batch.up_rects[0].x0, 600);
  EXPECT_EQ(g_vk_renderer.batch.depth24_skip_up, 0);
}

}  // namespace
