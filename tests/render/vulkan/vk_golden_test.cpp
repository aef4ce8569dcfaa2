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
#include "gpu/gpu_services.h"
#include "render/vulkan/vk_backend.h"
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

}  // namespace
