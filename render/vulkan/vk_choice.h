/* render/vulkan/vk_choice.h — the choices the Vulkan renderer makes from
 * what the driver reports, as plain functions of those reports: device and
 * queue family, swapchain format, present mode, extent and image count, the
 * stencil-plane format, and the staging buffer a request reuses. */
#ifndef QV_RENDER_VULKAN_VK_CHOICE_H
#define QV_RENDER_VULKAN_VK_CHOICE_H

#include <stdint.h>

#include "render/vulkan/vk_internal.h"

namespace qv::vk {

/* Caps on what is read from the driver. */
constexpr uint32_t kVkMaxDevices = 8, kVkMaxFamilies = 16, kVkMaxFormats = 16, kVkMaxPresentModes = 8,
                   kVkMaxInstanceExtensions = 16;

/* One physical device as the choice sees it: its type and its first queue
 * family (in index order) with graphics that can present, -1 for none. */
struct VkDeviceOffer {
  VkPhysicalDeviceType type;
  int family;
};
/* The first family with graphics that can present; -1 for none. */
int vk_pick_family(const VkQueueFamilyProperties *families, const VkBool32 *presents, uint32_t count);
/* The first discrete GPU with such a family, else the first device with
 * one; -1 for none. */
int vk_pick_device_index(const VkDeviceOffer *offers, uint32_t count);
/* B8G8R8A8_UNORM with sRGB non-linear colour space, else the first. */
VkSurfaceFormatKHR vk_pick_surface_format(const VkSurfaceFormatKHR *formats, uint32_t count);
/* MAILBOX for a non-zero swap interval, IMMEDIATE for 0, when offered;
 * FIFO otherwise. */
VkPresentModeKHR vk_pick_present_mode(int swap_interval, const VkPresentModeKHR *modes, uint32_t count);
/* The minimum plus one, lowered to a non-zero maximum. */
uint32_t vk_pick_image_count(const VkSurfaceCapabilitiesKHR &caps);
/* The current extent, or the window's size in pixels when the surface
 * leaves it to the swapchain. */
VkExtent2D vk_pick_extent(const VkSurfaceCapabilitiesKHR &caps, int window_w, int window_h);
/* D24_UNORM_S8_UINT, else D32_SFLOAT_S8_UINT, whichever offers depth-stencil
 * attachment in optimal tiling; D24_UNORM_S8_UINT when neither does. */
VkFormat vk_pick_ds_format(VkFormatFeatureFlags d24_optimal, VkFormatFeatureFlags d32_optimal);
/* The smallest free held buffer of at least size bytes (the lower index on
 * a tie); -1 for none. */
int vk_staging_best_fit(const StagingEntry *cache, int count, uint64_t size);

}  // namespace qv::vk

#endif
