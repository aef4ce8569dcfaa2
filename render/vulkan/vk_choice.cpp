// render/vulkan/vk_choice.cpp — the renderer's choices from what the driver
// reports.
#include "render/vulkan/vk_choice.h"

#include <algorithm>

namespace qv::vk {

// Turns driver reports into choices without touching any global state. Driver lists are cut to the
// caps in the header, scanned in order, and answered with a fixed fallback or -1 when nothing
// fits. The family found by vk_pick_family goes into a VkDeviceOffer, which vk_pick_device_index
// then ranks.
int vk_pick_family(const VkQueueFamilyProperties *families, const VkBool32 *presents, uint32_t count) {
  count = std::min(count, kVkMaxFamilies);
  for (uint32_t i = 0; i < count; ++i)
    if ((families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) && presents[i]) return int(i);
  return -1;
}

int vk_pick_device_index(const VkDeviceOffer *offers, uint32_t count) {
  count = std::min(count, kVkMaxDevices);
  int chosen = -1, best = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (offers[i].family < 0) continue;
    const int score = offers[i].type == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU ? 2 : 1;
    // Strictly greater keeps the earlier device on a tie: integrated, discrete, discrete gives
    // index 1.
    if (score > best) {
      best = score;
      chosen = int(i);
    }
  }
  return chosen;
}

VkSurfaceFormatKHR vk_pick_surface_format(const VkSurfaceFormatKHR *formats, uint32_t count) {
  count = std::min(count, kVkMaxFormats);
  for (uint32_t i = 0; i < count; ++i)
    if (formats[i].format == VK_FORMAT_B8G8R8A8_UNORM && formats[i].colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR)
      return formats[i];
  if (count > 0) return formats[0];
  return VkSurfaceFormatKHR{VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
}

VkPresentModeKHR vk_pick_present_mode(int swap_interval, const VkPresentModeKHR *modes, uint32_t count) {
  count = std::min(count, kVkMaxPresentModes);
  const VkPresentModeKHR want = swap_interval != 0 ? VK_PRESENT_MODE_MAILBOX_KHR : VK_PRESENT_MODE_IMMEDIATE_KHR;
  for (uint32_t i = 0; i < count; ++i)
    if (modes[i] == want) return want;
  // Vulkan requires FIFO of every surface that can be presented to, so it needs no search.
  return VK_PRESENT_MODE_FIFO_KHR;
}

uint32_t vk_pick_image_count(const VkSurfaceCapabilitiesKHR &caps) {
  uint32_t n = caps.minImageCount + 1;
  // A maximum of 0 means no limit. A minimum of 2 gives 3 with no limit, but 2 when the maximum is
  // 2.
  if (caps.maxImageCount != 0 && n > caps.maxImageCount) n = caps.maxImageCount;
  return n;
}

VkExtent2D vk_pick_extent(const VkSurfaceCapabilitiesKHR &caps, int window_w, int window_h) {
  // This width is Vulkan's mark for a surface whose size the swapchain decides.
  if (caps.currentExtent.width != 0xFFFFFFFFu) return caps.currentExtent;
  return VkExtent2D{uint32_t(std::max(window_w, 0)), uint32_t(std::max(window_h, 0))};
}

VkFormat vk_pick_ds_format(VkFormatFeatureFlags d24_optimal, VkFormatFeatureFlags d32_optimal) {
  if (d24_optimal & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT) return VK_FORMAT_D24_UNORM_S8_UINT;
  if (d32_optimal & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT) return VK_FORMAT_D32_SFLOAT_S8_UINT;
  return VK_FORMAT_D24_UNORM_S8_UINT;
}

int vk_staging_best_fit(const StagingEntry *cache, int count, uint64_t size) {
  int best = -1;
  for (int i = 0; i < count; ++i) {
    const StagingEntry &e = cache[i];
    if (e.buffer == VK_NULL_HANDLE || e.in_use || e.size < size) continue;
    // With free buffers of 4096, 1024 and 2048 bytes, a request for 1500 takes the 2048 one.
    if (best < 0 || e.size < cache[best].size) best = i;
  }
  return best;
}

}  // namespace qv::vk
