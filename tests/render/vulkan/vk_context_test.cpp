// The Vulkan context on lavapipe with the validation layer on: start-up
// logs the device and readiness, and the GPU images start equal to the CPU
// array at every internal scale.
#include <gmock/gmock.h>

#include "render/vulkan/vk_internal.h"
#include "tests/render/vulkan/vk_display_fixture.h"

namespace vk_context_test {
using namespace qv::vk;
using testing::HasSubstr;

using VkContext = VkDisplay;

TEST_F(VkContext, StartUpLogsTheDeviceThenReadiness) {
  std::string out;
  ASSERT_EQ(start(1, &out), 1) << out;
  const size_t device = out.find("quorvalen: vulkan: device = ");
  const size_t ready = out.find("quorvalen: vulkan: instance/device/swapchain/VRAM + raw mirror/pipelines ready\n");
  ASSERT_NE(device, std::string::npos) << out;
  ASSERT_NE(ready, std::string::npos) << out;
  EXPECT_LT(device, ready) << out;
  EXPECT_THAT(out.substr(device), HasSubstr("llvmpipe")) << "lavapipe names itself after llvmpipe";
  EXPECT_EQ(vk_backend_get(), &VK_BACKEND);
  EXPECT_STREQ(VK_BACKEND.name, "vulkan");
}

// A pattern with every channel value and the mask bit in a checker.
uint16_t pattern(int x, int y) {
  return uint16_t((x & 31) | ((y & 31) << 5) | (((x + y) >> 2 & 31) << 10) | (((x / 7 + y / 5) & 1) << 15));
}

TEST_F(VkContext, TheGpuImagesStartEqualToTheCpuArray) {
  for (int scale : {1, 2, 3}) {
    for (int y = 0; y < 512; ++y)
      for (int x = 0; x < 1024; ++x) vram_[size_t(y) * 1024 + x] = pattern(x, y);
    std::string out;
    ASSERT_EQ(start(scale, &out), 1) << out;
    // Scribbled behind the renderer's back: only the read-back of the
    // packed VRAM image can bring the pattern back.
    std::fill(vram_.begin(), vram_.end(), uint16_t(0x1234));
    std::vector<uint16_t> got(1024 * 512, 0);
    VK_BACKEND.vram_transfer_out(0, 0, 1024, 512, got.data());
    int wrong = 0;
    for (int i = 0; i < 1024 * 512 && wrong < 1; ++i)
      if (got[size_t(i)] != pattern(i % 1024, i / 1024)) {
        ++wrong;
        ADD_FAILURE() << "scale " << scale << " (" << i % 1024 << ", " << i / 1024 << ") " << std::hex << got[size_t(i)]
                      << " vs " << pattern(i % 1024, i / 1024);
      }
    vk_renderer_shutdown();
  }
}

TEST_F(VkContext, WithoutAContextWritesReachOnlyTheCpuArray) {
  VK_BACKEND.init(vram_.data());
  VK_BACKEND.fill_rect(10, 10, 4, 4, 0x7FFF);
  VK_BACKEND.draw_flat_rect(0, 0, 8, 8, 0x001F);
  EXPECT_EQ(VK_BACKEND.vram_read(11, 11), 0x7FFF);
  EXPECT_EQ(VK_BACKEND.vram_read(1, 1), 0) << "drawing needs the context";
  vk_renderer_sync_cpu();
  EXPECT_EQ(vram_[11 * 1024 + 11], 0x7FFF);
}

}  // namespace

namespace vk_context_test {
using namespace qv::vk;
// The layer's log is what fails the other tests: a misuse reaches it.
TEST_F(VkContext, TheValidationLogReceivesAMisuse) {
  std::string out;
  ASSERT_EQ(start(1, &out), 1) << out;
  VkBufferCreateInfo ci{};
  ci.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
  ci.size = 0;  // a buffer must have a size
  ci.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
  VkBuffer b = VK_NULL_HANDLE;
  if (p_vkCreateBuffer(g_vk_renderer.o.dev, &ci, nullptr, &b) == VK_SUCCESS && b)
    p_vkDestroyBuffer(g_vk_renderer.o.dev, b, nullptr);
  EXPECT_THAT(validation_->messages(), HasSubstr("VUID-VkBufferCreateInfo-size"));
  validation_->clear();
}
}  // namespace
