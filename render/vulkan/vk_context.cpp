// render/vulkan/vk_context.cpp — the Vulkan context: library, instance,
// entry points, surface, device and queue, command pools, swapchain,
// frame-slot synchronisation and the VRAM image; and its teardown.
//
// Every failure logs one "quorvalen: vulkan: ..." line and leaves what was
// made for vk_renderer_shutdown; the host then draws with the software
// renderer.
#include <SDL.h>
#include <SDL_vulkan.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>

#include "diag/log.h"
#include "render/vulkan/vk_backend.h"
#include "render/vulkan/vk_choice.h"
#include "render/vulkan/vk_internal.h"

namespace qv::vk {

// Brings the Vulkan context up as one chain of steps and takes it down again. init_sequence runs
// the steps in dependency order, each storing its handles in g_vk_renderer.o for the later ones,
// and the first failure ends the chain. ctx_ok is set only after the last step.
// vk_renderer_shutdown tests the handles it destroys, so it can follow a complete or a broken-off
// start, and it resets the record so that a new start is possible. While the context is up,
// vk_recreate_swapchain replaces the swapchain alone.
VkRenderer g_vk_renderer;

// Adds the prefix and the newline itself, so callers pass neither. Text beyond 511 characters is
// cut off.
void vk_log(const char *fmt, ...) {
  char text[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  psx_log_out(QV_LOG "vulkan: %s\n", text);
}

// Read from the steady clock, which never jumps back, so differences between two values are
// meaningful but a single value is not a time of day.
uint64_t vk_now_us(void) {
  return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

namespace {
// Returns 0, the failure result of the setup steps, so a step can log and give up in one
// statement.
int fail(const char *text) {
  vk_log("%s", text);
  return 0;
}

int create_instance(void) {
  unsigned n = 0;
  // With no name array this call only asks for the count.
  if (!SDL_Vulkan_GetInstanceExtensions(g_vk_renderer.o.win, &n, nullptr))
    return fail("SDL_Vulkan_GetInstanceExtensions failed");
  const char *names[64] = {};
  // SDL takes this as the room in the array, so it must not exceed the 64 entries.
  unsigned got = n > 64 ? 64 : n;
  if (!SDL_Vulkan_GetInstanceExtensions(g_vk_renderer.o.win, &got, names) && got == 0)
    return fail("SDL_Vulkan_GetInstanceExtensions failed");
  if (got > kVkMaxInstanceExtensions) got = kVkMaxInstanceExtensions;
  VkApplicationInfo app{};
  app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
  app.pApplicationName = "quorvalen";
  app.apiVersion = VK_API_VERSION_1_1;
  VkInstanceCreateInfo ci{};
  ci.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
  ci.pApplicationInfo = &app;
  ci.enabledExtensionCount = got;
  ci.ppEnabledExtensionNames = names;
  if (p_vkCreateInstance(&ci, nullptr, &g_vk_renderer.o.instance) != VK_SUCCESS) {
    // A failed create leaves no handle to rely on; null makes shutdown skip the destroy.
    g_vk_renderer.o.instance = VK_NULL_HANDLE;
    return fail("vkCreateInstance failed");
  }
  return 1;
}

int create_device(void) {
  const float priority = 1.0f;
  VkDeviceQueueCreateInfo q{};
  q.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
  q.queueFamilyIndex = g_vk_renderer.o.qfam;
  // One queue is enough because vk_pick_family accepts only a family that does both graphics and
  // presentation.
  q.queueCount = 1;
  q.pQueuePriorities = &priority;
  const char *ext = VK_KHR_SWAPCHAIN_EXTENSION_NAME;
  VkDeviceCreateInfo ci{};
  ci.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
  ci.queueCreateInfoCount = 1;
  ci.pQueueCreateInfos = &q;
  ci.enabledExtensionCount = 1;
  ci.ppEnabledExtensionNames = &ext;
  if (p_vkCreateDevice(g_vk_renderer.o.phys, &ci, nullptr, &g_vk_renderer.o.dev) != VK_SUCCESS) {
    g_vk_renderer.o.dev = VK_NULL_HANDLE;
    return fail("vkCreateDevice failed");
  }
  // Device entry points can be looked up only once the device exists, and the steps after this one
  // call through them.
  return vk_resolve_device(g_vk_renderer.o.dev);
}

int create_pools(void) {
  p_vkGetDeviceQueue(g_vk_renderer.o.dev, g_vk_renderer.o.qfam, 0, &g_vk_renderer.o.queue);
  VkCommandPoolCreateInfo ci{};
  ci.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
  ci.queueFamilyIndex = g_vk_renderer.o.qfam;
  // Lets each frame slot's command buffer be reset on its own; they are allocated from this pool.
  ci.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
  if (p_vkCreateCommandPool(g_vk_renderer.o.dev, &ci, nullptr, &g_vk_renderer.o.cmd_pool) != VK_SUCCESS)
    return fail("vkCreateCommandPool failed");
  // Replaces the flag rather than adding to it, so buffers of the work pool are short-lived and
  // cannot be reset one by one.
  ci.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
  if (p_vkCreateCommandPool(g_vk_renderer.o.dev, &ci, nullptr, &g_vk_renderer.o.work_pool) != VK_SUCCESS)
    return fail("vkCreateCommandPool(work) failed");
  return 1;
}

int create_frame_slots(void) {
  VkCommandBufferAllocateInfo ai{};
  ai.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
  ai.commandPool = g_vk_renderer.o.cmd_pool;
  ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  ai.commandBufferCount = kVkFrameSlots;
  if (p_vkAllocateCommandBuffers(g_vk_renderer.o.dev, &ai, g_vk_renderer.o.cmd) != VK_SUCCESS)
    return fail("vkAllocateCommandBuffers failed");
  VkSemaphoreCreateInfo si{};
  si.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
  VkFenceCreateInfo fi{};
  fi.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
  // Fences start signalled so that a wait on a slot that has never been submitted returns at once
  // instead of hanging.
  fi.flags = VK_FENCE_CREATE_SIGNALED_BIT;
  for (int i = 0; i < kVkFrameSlots; ++i) {
    // A failure part way leaves the earlier objects in their arrays, where shutdown finds them by
    // their non-null handles.
    if (p_vkCreateSemaphore(g_vk_renderer.o.dev, &si, nullptr, &g_vk_renderer.o.sem_acquire[i]) != VK_SUCCESS ||
        p_vkCreateSemaphore(g_vk_renderer.o.dev, &si, nullptr, &g_vk_renderer.o.sem_render[i]) != VK_SUCCESS ||
        p_vkCreateFence(g_vk_renderer.o.dev, &fi, nullptr, &g_vk_renderer.o.fence[i]) != VK_SUCCESS)
      return fail("sync object creation failed");
  }
  return 1;
}

// The VRAM image, cleared to transparent black and left as a copy source.
int create_vram_image(void) {
  static const VkImageFailures kTexts = {"vram image create failed", "no device-local memory",
                                         "vram memory alloc failed", nullptr};
  // The size is fixed here from the scale in force: scale 4 makes a 4096 by 2048 image.
  if (!make_image_as(VK_FORMAT_R8G8B8A8_UNORM, 1024u * uint32_t(g_vk_renderer.scale),
                     512u * uint32_t(g_vk_renderer.scale),
                     VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                         VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT,
                     VK_IMAGE_ASPECT_COLOR_BIT, &g_vk_renderer.o.vram_img, &g_vk_renderer.o.vram_mem, nullptr, kTexts))
    return 0;
  VkCommandBuffer cb = vk_work_cb();
  if (cb == VK_NULL_HANDLE) return fail("vram image create failed");
  vk_clear_new_colour(cb, g_vk_renderer.o.vram_img, &g_vk_renderer.o.vram_layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
  vk_mark_work();
  return 1;
}

int init_sequence(SDL_Window *window) {
  g_vk_renderer.o.win = window;
  if (SDL_Vulkan_LoadLibrary(nullptr) != 0) return fail("SDL_Vulkan_LoadLibrary failed (no Vulkan ICD?)");
  // Recorded straight after loading, so that shutdown also unloads the library when a later step
  // fails.
  g_vk_renderer.o.library_loaded = 1;
  auto get = reinterpret_cast<PFN_vkGetInstanceProcAddr>(SDL_Vulkan_GetVkGetInstanceProcAddr());
  if (!get) return fail("no vkGetInstanceProcAddr from SDL");
  // The order matters: creating the instance needs the global entry points, and the instance's own
  // entry points need the instance.
  if (!vk_resolve_global(get) || !create_instance() || !vk_resolve_instance(get, g_vk_renderer.o.instance)) return 0;
  // The surface comes before the device is picked, because pick_device asks each queue family
  // whether it can present to this surface.
  if (!SDL_Vulkan_CreateSurface(window, g_vk_renderer.o.instance, &g_vk_renderer.o.surface)) {
    g_vk_renderer.o.surface = VK_NULL_HANDLE;
    return fail("SDL_Vulkan_CreateSurface failed");
  }
  // Pools come before the frame slots, which allocate from cmd_pool, and before the VRAM image,
  // whose first clear needs a work command buffer.
  if (!pick_device() || !create_device() || !create_pools() || !create_swapchain() || !create_frame_slots() ||
      !create_vram_image() || !create_render_targets())
    return 0;
  g_vk_renderer.o.ctx_ok = 1;
  vk_log("instance/device/swapchain/VRAM + raw mirror/pipelines ready");
  return 1;
}

void destroy_swapchain(void) {
  if (g_vk_renderer.o.swapchain) p_vkDestroySwapchainKHR(g_vk_renderer.o.dev, g_vk_renderer.o.swapchain, nullptr);
  g_vk_renderer.o.swapchain = VK_NULL_HANDLE;
  // The images belong to the swapchain and go with it, so a count of 0 marks the handles left in
  // sc_images as dead.
  g_vk_renderer.o.sc_count = 0;
}
}  // namespace

int pick_device(void) {
  uint32_t n = 0;
  p_vkEnumeratePhysicalDevices(g_vk_renderer.o.instance, &n, nullptr);
  if (n == 0) return fail("no Vulkan physical devices");
  VkPhysicalDevice devices[kVkMaxDevices];
  // Devices past the cap are not considered.
  if (n > kVkMaxDevices) n = kVkMaxDevices;
  // Vulkan errors are negative, while VK_INCOMPLETE is positive. Testing for below zero therefore
  // accepts a list cut short by the cap.
  if (p_vkEnumeratePhysicalDevices(g_vk_renderer.o.instance, &n, devices) < 0 || n == 0)
    return fail("no Vulkan physical devices");
  VkDeviceOffer offers[kVkMaxDevices];
  for (uint32_t i = 0; i < n; ++i) {
    VkPhysicalDeviceProperties props;
    p_vkGetPhysicalDeviceProperties(devices[i], &props);
    uint32_t nf = 0;
    p_vkGetPhysicalDeviceQueueFamilyProperties(devices[i], &nf, nullptr);
    if (nf > kVkMaxFamilies) nf = kVkMaxFamilies;
    VkQueueFamilyProperties families[kVkMaxFamilies];
    p_vkGetPhysicalDeviceQueueFamilyProperties(devices[i], &nf, families);
    VkBool32 presents[kVkMaxFamilies] = {};
    // A family whose support query fails counts as unable to present.
    for (uint32_t f = 0; f < nf; ++f)
      if (p_vkGetPhysicalDeviceSurfaceSupportKHR(devices[i], f, g_vk_renderer.o.surface, &presents[f]) != VK_SUCCESS)
        presents[f] = VK_FALSE;
    // A device without a usable family is still entered, with -1, so that offers and devices share
    // the same index.
    offers[i] = {props.deviceType, vk_pick_family(families, presents, nf)};
  }
  const int chosen = vk_pick_device_index(offers, n);
  if (chosen < 0) return fail("no graphics+present queue family");
  g_vk_renderer.o.phys = devices[chosen];
  g_vk_renderer.o.qfam = uint32_t(offers[chosen].family);
  p_vkGetPhysicalDeviceMemoryProperties(g_vk_renderer.o.phys, &g_vk_renderer.o.memprops);
  VkPhysicalDeviceProperties props;
  p_vkGetPhysicalDeviceProperties(g_vk_renderer.o.phys, &props);
  vk_log("device = %s", props.deviceName);
  return 1;
}

int create_swapchain(void) {
  VkSurfaceCapabilitiesKHR caps{};
  p_vkGetPhysicalDeviceSurfaceCapabilitiesKHR(g_vk_renderer.o.phys, g_vk_renderer.o.surface, &caps);
  // Passed in as the room in the array and returned as the number filled. On an error it becomes
  // 0, and vk_pick_surface_format then falls back to its default format.
  uint32_t nf = kVkMaxFormats;
  VkSurfaceFormatKHR formats[kVkMaxFormats];
  if (p_vkGetPhysicalDeviceSurfaceFormatsKHR(g_vk_renderer.o.phys, g_vk_renderer.o.surface, &nf, formats) < 0) nf = 0;
  g_vk_renderer.o.sc_format = vk_pick_surface_format(formats, nf);
  int ww = 0, wh = 0;
  SDL_Vulkan_GetDrawableSize(g_vk_renderer.o.win, &ww, &wh);
  g_vk_renderer.o.sc_extent = vk_pick_extent(caps, ww, wh);
  // Stored before the zero-area test so that a failed attempt is remembered too. After a minimised
  // 0 by 0 window returns to 1280 by 720, vk_window_resized sees the difference.
  g_vk_renderer.o.sc_win_w = ww;
  g_vk_renderer.o.sc_win_h = wh;
  // A minimised window has no area to present to: no swapchain until it
  // has one again (presents skip their frames meanwhile).
  if (g_vk_renderer.o.sc_extent.width == 0 || g_vk_renderer.o.sc_extent.height == 0) return 0;
  uint32_t nm = kVkMaxPresentModes;
  VkPresentModeKHR modes[kVkMaxPresentModes];
  if (p_vkGetPhysicalDeviceSurfacePresentModesKHR(g_vk_renderer.o.phys, g_vk_renderer.o.surface, &nm, modes) < 0)
    nm = 0;
  VkSwapchainCreateInfoKHR ci{};
  ci.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
  ci.surface = g_vk_renderer.o.surface;
  // A surface minimum of 2 normally asks for 3 images; the request is also held to what sc_images
  // has room for.
  ci.minImageCount = std::min(vk_pick_image_count(caps), uint32_t(kVkMaxSwapImages));
  ci.imageFormat = g_vk_renderer.o.sc_format.format;
  ci.imageColorSpace = g_vk_renderer.o.sc_format.colorSpace;
  ci.imageExtent = g_vk_renderer.o.sc_extent;
  ci.imageArrayLayers = 1;
  // Transfer destination allows clears and copies straight into the images, besides drawing to
  // them.
  ci.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  ci.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
  ci.preTransform = caps.currentTransform;
  ci.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
  // The requested interval is read only here, so a change takes effect when the next swapchain is
  // made.
  ci.presentMode = vk_pick_present_mode(g_vk_renderer.present_mode_req, modes, nm);
  ci.clipped = VK_TRUE;
  if (p_vkCreateSwapchainKHR(g_vk_renderer.o.dev, &ci, nullptr, &g_vk_renderer.o.swapchain) != VK_SUCCESS) {
    g_vk_renderer.o.swapchain = VK_NULL_HANDLE;
    return fail("vkCreateSwapchainKHR failed");
  }
  uint32_t ni = kVkMaxSwapImages;
  if (p_vkGetSwapchainImagesKHR(g_vk_renderer.o.dev, g_vk_renderer.o.swapchain, &ni, g_vk_renderer.o.sc_images) < 0)
    ni = 0;
  g_vk_renderer.o.sc_count = ni;
  return 1;
}

// Returns 0 when no new swapchain could be made, for instance while minimised. The old one is gone
// by then, leaving a null handle and an image count of 0.
int vk_recreate_swapchain(void) {
  // Frames still in flight may use the old images, so the device must be idle before anything is
  // released.
  p_vkDeviceWaitIdle(g_vk_renderer.o.dev);
  pp_release_swapchain();
  destroy_swapchain();
  return create_swapchain();
}

// Compares with the drawable size at the last creation attempt, not with sc_extent. The surface
// may dictate an extent that differs from the window, which would otherwise look like a resize
// every time.
int vk_window_resized(void) {
  int ww = 0, wh = 0;
  SDL_Vulkan_GetDrawableSize(g_vk_renderer.o.win, &ww, &wh);
  return ww != g_vk_renderer.o.sc_win_w || wh != g_vk_renderer.o.sc_win_h;
}

extern "C" int vk_renderer_init_context(SDL_Window *window) {
  // A second call with the context up changes nothing, whichever window it passes.
  if (g_vk_renderer.o.ctx_ok) return 1;
  return init_sequence(window);
}

extern "C" void vk_renderer_set_present_mode(int swap_interval) { g_vk_renderer.present_mode_req = swap_interval; }

extern "C" void vk_renderer_shutdown(void) {
  VkObjects &o = g_vk_renderer.o;
  if (o.dev) {
    // Nothing below may be destroyed while the GPU still uses it.
    p_vkDeviceWaitIdle(o.dev);
    vk_present_shutdown();
    vk_gpu_sync_internal();
    vk_present_free_buffers();
    staging_destroy_all();
    wide_free_all();
    destroy_render_targets();
    for (int i = 0; i < kVkFrameSlots; ++i) {
      if (o.sem_acquire[i]) p_vkDestroySemaphore(o.dev, o.sem_acquire[i], nullptr);
      if (o.sem_render[i]) p_vkDestroySemaphore(o.dev, o.sem_render[i], nullptr);
      if (o.fence[i]) p_vkDestroyFence(o.dev, o.fence[i], nullptr);
    }
    destroy_swapchain();
    // Destroying a pool frees its command buffers, so they are not freed one by one.
    if (o.work_pool) p_vkDestroyCommandPool(o.dev, o.work_pool, nullptr);
    if (o.cmd_pool) p_vkDestroyCommandPool(o.dev, o.cmd_pool, nullptr);
    // The device goes after everything created from it.
    p_vkDestroyDevice(o.dev, nullptr);
  }
  // Without a device the instance and surface made so far still go.
  if (o.surface) p_vkDestroySurfaceKHR(o.instance, o.surface, nullptr);
  // The instance must outlive its surface, and the library must outlive both, since the destroy
  // calls run through it.
  if (o.instance) p_vkDestroyInstance(o.instance, nullptr);
  if (o.library_loaded) SDL_Vulkan_UnloadLibrary();
  // Clears ctx_ok along with the handles, so vk_renderer_init_context runs in full next time. The
  // scale, present mode, drawing state and VRAM pointer lie outside this record and are kept.
  o = VkObjects{};
  vk_reset_batches();
  g_vk_renderer.wide = VkWideState{};
  // Comes last because the teardown above still calls through these pointers.
  vk_forget_entry_points();
}

}  // namespace qv::vk
