// tests/render/vulkan/vk_display_fixture.h — a hidden SDL window made for
// Vulkan on the test's display (Xvfb, lavapipe), the Vulkan renderer
// started on it with the validation layer on, and the software
// rasteriser's VRAM after the same drawing for comparison.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gpu/gpu_backend.h"
#include "render/vulkan/vk_backend.h"
#include "tests/render/scene_rows.h"
#include "tests/render/vulkan/vk_window.h"

class VkDisplay : public ::testing::Test {
 public:
  static void SetUpTestSuite() { window_ = vktest::open_window(validation_, "display"); }
  static void TearDownTestSuite() { vktest::close_window(window_, validation_); }

 protected:
  void SetUp() override {
    if (!vktest::Validation::layer_installed()) GTEST_FAIL() << "the Khronos validation layer is not installed";
    if (!window_) GTEST_SKIP() << "no display";
    vram_.assign(1024 * 512, 0);
    validation_->clear();
  }
  void TearDown() override {
    vk_renderer_shutdown();
    if (validation_) {
      EXPECT_EQ(validation_->messages(), "") << "validation messages";
    }
  }
  // Starts the renderer at the scale on vram_; its log lines go to out.
  int start(int scale = 1, std::string *out = nullptr) {
    VK_BACKEND.init(vram_.data());
    VK_BACKEND.set_scale(scale);
    vk_renderer_set_present_mode(0);
    ::testing::internal::CaptureStdout();
    const int ok = vk_renderer_init_context(window_);
    const std::string text = ::testing::internal::GetCapturedStdout();
    if (out) *out = text;
    return ok;
  }
  // The software rasteriser's VRAM after draw(SW_BACKEND).
  template <class Draw>
  static std::vector<uint16_t> software(Draw &&draw) {
    return scenes::software(draw);
  }
  // The Vulkan renderer's VRAM after draw(VK_BACKEND), read back.
  template <class Draw>
  std::vector<uint16_t> vulkan(Draw &&draw, int scale = 1) {
    std::fill(vram_.begin(), vram_.end(), 0);
    std::string out;
    EXPECT_EQ(start(scale, &out), 1) << out;
    sw_set_faithful_authority(0);
    draw(VK_BACKEND);
    vk_renderer_sync_cpu();
    std::vector<uint16_t> v = vram_;
    vk_renderer_shutdown();
    return v;
  }

  std::vector<uint16_t> vram_;
  static inline SDL_Window *window_ = nullptr;
  static inline std::unique_ptr<vktest::Validation> validation_;
};
