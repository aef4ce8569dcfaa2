// The Vulkan renderer's choices from what a driver reports, as tables.
#include <gtest/gtest.h>

#include <vector>

#include "render/vulkan/vk_choice.h"

namespace vk_choice_test {
using namespace qv::vk;

// Feeds hand-made tables of what a driver could report to the functions that pick a device, queue
// family, surface format, present mode, image count, extent, stencil format and staging buffer.
// These functions take plain arrays, counts and structs, so the tests need no Vulkan instance or
// device. The tests share no state and can run in any order. Where a pick is an index, it counts
// from 0 into the array passed in, and -1 means that nothing fits.
constexpr VkPhysicalDeviceType kDiscrete = VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU;
constexpr VkPhysicalDeviceType kIntegrated = VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU;
constexpr VkPhysicalDeviceType kCpu = VK_PHYSICAL_DEVICE_TYPE_CPU;

// An offer pairs a device type with a number that is -1 when the device cannot present. The answer
// is the position in the list, not that number: {kDiscrete, -1}, {kCpu, 2} gives 1.
TEST(VkChoice, DevicePicksTheFirstDiscreteElseTheFirstSuitable) {
  struct Case {
    const char *what;
    std::vector<VkDeviceOffer> offers;
    int chosen;
  };
  // The last row fixes a limit of eight offers: the discrete GPU at index 8 is passed over, and
  // the first suitable one, index 0, wins.
  const Case kCases[] = {
      {"an integrated GPU before a discrete one", {{kIntegrated, 0}, {kDiscrete, 1}}, 1},
      {"two discrete GPUs", {{kDiscrete, 0}, {kDiscrete, 0}}, 0},
      {"a discrete GPU that cannot present", {{kDiscrete, -1}, {kCpu, 2}}, 1},
      {"only a CPU device", {{kCpu, 0}}, 0},
      {"no device can present", {{kDiscrete, -1}, {kIntegrated, -1}}, -1},
      {"none", {}, -1},
      {"a discrete GPU ninth in the list is not considered",
       {{kCpu, 0}, {kCpu, 0}, {kCpu, 0}, {kCpu, 0}, {kCpu, 0}, {kCpu, 0}, {kCpu, 0}, {kCpu, 0}, {kDiscrete, 0}},
       0},
  };
  for (const Case &c : kCases)
    EXPECT_EQ(vk_pick_device_index(c.offers.data(), uint32_t(c.offers.size())), c.chosen) << c.what;
}

// One family has to do both jobs. Graphics in family 0 and presenting in family 1 is answered with
// -1, not with a split pair.
TEST(VkChoice, FamilyIsTheFirstWithGraphicsThatPresents) {
  const VkQueueFamilyProperties compute{VK_QUEUE_COMPUTE_BIT, 1, 0, {1, 1, 1}};
  const VkQueueFamilyProperties graphics{VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT, 1, 0, {1, 1, 1}};
  struct Case {
    std::vector<VkQueueFamilyProperties> families;
    std::vector<VkBool32> presents;
    int chosen;
  };
  const Case kCases[] = {
      {{graphics}, {VK_TRUE}, 0},
      {{compute, graphics, graphics}, {VK_TRUE, VK_FALSE, VK_TRUE}, 2},
      {{graphics, compute}, {VK_FALSE, VK_TRUE}, -1},
  };
  // The two arrays run in parallel: presents[i] belongs to families[i], so a new row needs them
  // equally long.
  for (const Case &c : kCases)
    EXPECT_EQ(vk_pick_family(c.families.data(), c.presents.data(), uint32_t(c.families.size())), c.chosen);
}

// The preferred pair wins from any position, otherwise the first offer is taken. Format and colour
// space must both match: bgra_hdr is chosen in the third row because it comes first, not because
// it is BGRA.
TEST(VkChoice, SurfaceFormatPrefersBgraUnormInSrgbSpace) {
  const VkSurfaceFormatKHR bgra{VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
  const VkSurfaceFormatKHR bgra_srgb{VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
  const VkSurfaceFormatKHR rgba{VK_FORMAT_R8G8B8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
  const VkSurfaceFormatKHR bgra_hdr{VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_HDR10_ST2084_EXT};
  struct Case {
    std::vector<VkSurfaceFormatKHR> offered;
    VkSurfaceFormatKHR chosen;
  };
  const Case kCases[] = {
      {{rgba, bgra}, bgra},
      {{bgra_srgb}, bgra_srgb},
      {{bgra_hdr, rgba}, bgra_hdr},
      {{rgba, bgra_srgb}, rgba},
  };
  for (const Case &c : kCases) {
    const VkSurfaceFormatKHR got = vk_pick_surface_format(c.offered.data(), uint32_t(c.offered.size()));
    EXPECT_EQ(got.format, c.chosen.format);
    EXPECT_EQ(got.colorSpace, c.chosen.colorSpace);
  }
}

// Interval 0 takes immediate when offered, and the non-zero rows take mailbox when offered. The
// fallback is FIFO, the mode Vulkan requires a surface to support, and not whichever mode is
// listed first.
TEST(VkChoice, PresentModeFollowsTheSwapInterval) {
  const VkPresentModeKHR fifo = VK_PRESENT_MODE_FIFO_KHR, mailbox = VK_PRESENT_MODE_MAILBOX_KHR,
                         immediate = VK_PRESENT_MODE_IMMEDIATE_KHR, relaxed = VK_PRESENT_MODE_FIFO_RELAXED_KHR;
  struct Case {
    int interval;
    std::vector<VkPresentModeKHR> offered;
    VkPresentModeKHR chosen;
  };
  const Case kCases[] = {
      {0, {fifo, relaxed}, fifo},        {0, {fifo, immediate}, immediate}, {1, {fifo, mailbox}, mailbox},
      {1, {fifo, immediate}, fifo},      {-1, {mailbox, fifo}, mailbox},    {2, {relaxed, fifo}, fifo},
  };
  for (const Case &c : kCases)
    EXPECT_EQ(vk_pick_present_mode(c.interval, c.offered.data(), uint32_t(c.offered.size())), c.chosen) << c.interval;
}

TEST(VkChoice, ImageCountIsOneAboveTheMinimumWithinTheMaximum) {
  struct Case {
    uint32_t min, max, chosen;
  };
  // A maximum of 0 means no limit in Vulkan, so {2, 0} gives 3, while {2, 2} would want 3 and is
  // held to 2.
  const Case kCases[] = {{2, 2, 2}, {2, 0, 3}, {3, 8, 4}, {1, 3, 2}};
  for (const Case &c : kCases) {
    VkSurfaceCapabilitiesKHR caps{};
    caps.minImageCount = c.min;
    caps.maxImageCount = c.max;
    EXPECT_EQ(vk_pick_image_count(caps), c.chosen) << c.min << ".." << c.max;
  }
}

TEST(VkChoice, ExtentIsTheSurfacesUnlessItLeavesItToTheWindow) {
  VkSurfaceCapabilitiesKHR caps{};
  caps.currentExtent = {800, 600};
  EXPECT_EQ(vk_pick_extent(caps, 1920, 1080).width, 800u);
  // Vulkan uses this all-ones extent to say that the swapchain decides the size, so the window's
  // 1920 x 1080 applies.
  caps.currentExtent = {0xFFFFFFFFu, 0xFFFFFFFFu};
  const VkExtent2D e = vk_pick_extent(caps, 1920, 1080);
  EXPECT_EQ(e.width, 1920u);
  EXPECT_EQ(e.height, 1080u);
}

TEST(VkChoice, StencilFormatIsTheFirstThatCanBeAnAttachment) {
  // Both values have the sampled bit, so the attachment bit alone decides. The arguments are the
  // features of D24 first, then D32; with neither usable the answer is still D24.
  const VkFormatFeatureFlags yes = VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT;
  const VkFormatFeatureFlags no = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT;
  EXPECT_EQ(vk_pick_ds_format(yes, yes), VK_FORMAT_D24_UNORM_S8_UINT);
  EXPECT_EQ(vk_pick_ds_format(no, yes), VK_FORMAT_D32_SFLOAT_S8_UINT);
  EXPECT_EQ(vk_pick_ds_format(no, no), VK_FORMAT_D24_UNORM_S8_UINT);
}

TEST(VkChoice, StagingReusesTheSmallestFreeBufferThatFits) {
  auto held = [](uintptr_t id, uint64_t size, int in_use) {
    // The handle is just a number made to look like a buffer, which will do because the choice
    // needs no real Vulkan object.
    return StagingEntry{reinterpret_cast<VkBuffer>(id), VK_NULL_HANDLE, size, nullptr, in_use};
  };
  struct Case {
    const char *what;
    std::vector<StagingEntry> cache;
    uint64_t request;
    int chosen;
  };
  // An exact fit counts: 4096 bytes go into a 4096-byte buffer, 4097 do not.
  const Case kCases[] = {
      {"the 4 KiB buffer beats the 1 MiB one", {held(1, 1048576, 0), held(2, 4096, 0)}, 100, 1},
      {"equal sizes: the lower index", {StagingEntry{}, held(1, 4096, 0), held(2, 4096, 0)}, 4096, 1},
      {"buffers in use are skipped", {held(1, 4096, 1), held(2, 8192, 0)}, 4096, 1},
      {"too small for the request", {held(1, 4096, 0)}, 4097, -1},
      {"empty entries are not buffers", {StagingEntry{}, StagingEntry{}}, 1, -1},
  };
  for (const Case &c : kCases)
    EXPECT_EQ(vk_staging_best_fit(c.cache.data(), int(c.cache.size()), c.request), c.chosen) << c.what;
}

}  // namespace
