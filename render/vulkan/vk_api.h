/* render/vulkan/vk_api.h — the Vulkan entry points the renderer calls.
 *
 * Vulkan is loaded at run time through SDL, so the program starts on a
 * machine without a Vulkan driver: no function is linked, every call goes
 * through a pointer filled by name when the context comes up (92 in all:
 * 3 global, 13 instance-level, 76 device-level, in the order below). The
 * pointers are one record, qv::vk::g_vk_api, with a member named after each
 * entry point; callers write p_<name>, a compile-time alias of the member, so
 * a call is one load from the record, as from a plain global. */
#ifndef QV_RENDER_VULKAN_VK_API_H
#define QV_RENDER_VULKAN_VK_API_H

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

/* Resolved through vkGetInstanceProcAddr with no instance. */
#define QV_VK_GLOBAL_FUNCS(X) \
  X(vkCreateInstance)         \
  X(vkEnumerateInstanceExtensionProperties) \
  X(vkEnumerateInstanceLayerProperties)

/* Resolved through vkGetInstanceProcAddr with the instance. */
#define QV_VK_INSTANCE_FUNCS(X)                  \
  X(vkDestroyInstance)                           \
  X(vkEnumeratePhysicalDevices)                  \
  X(vkGetPhysicalDeviceProperties)               \
  X(vkGetPhysicalDeviceQueueFamilyProperties)    \
  X(vkGetPhysicalDeviceMemoryProperties)         \
  X(vkGetPhysicalDeviceFormatProperties)         \
  X(vkGetPhysicalDeviceSurfaceSupportKHR)        \
  X(vkGetPhysicalDeviceSurfaceCapabilitiesKHR)   \
  X(vkGetPhysicalDeviceSurfaceFormatsKHR)        \
  X(vkGetPhysicalDeviceSurfacePresentModesKHR)   \
  X(vkCreateDevice)                              \
  X(vkDestroySurfaceKHR)                         \
  X(vkGetDeviceProcAddr)

/* Resolved through vkGetDeviceProcAddr. */
#define QV_VK_DEVICE_FUNCS(X)                                                                           \
  X(vkDestroyDevice) X(vkGetDeviceQueue) X(vkDeviceWaitIdle) X(vkQueueWaitIdle) X(vkCreateSwapchainKHR)  \
  X(vkDestroySwapchainKHR) X(vkGetSwapchainImagesKHR) X(vkAcquireNextImageKHR) X(vkQueuePresentKHR)      \
  X(vkCreateImageView) X(vkDestroyImageView) X(vkCreateImage) X(vkDestroyImage)                         \
  X(vkGetImageMemoryRequirements) X(vkBindImageMemory) X(vkCreateBuffer) X(vkDestroyBuffer)              \
  X(vkGetBufferMemoryRequirements) X(vkBindBufferMemory) X(vkAllocateMemory) X(vkFreeMemory)            \
  X(vkMapMemory) X(vkUnmapMemory) X(vkCreateCommandPool) X(vkDestroyCommandPool) X(vkResetCommandPool)   \
  X(vkAllocateCommandBuffers) X(vkFreeCommandBuffers) X(vkBeginCommandBuffer) X(vkEndCommandBuffer)      \
  X(vkResetCommandBuffer) X(vkQueueSubmit) X(vkCreateSemaphore) X(vkDestroySemaphore) X(vkCreateFence)   \
  X(vkDestroyFence) X(vkWaitForFences) X(vkResetFences) X(vkCmdPipelineBarrier) X(vkCmdClearColorImage)  \
  X(vkCmdClearDepthStencilImage) X(vkCmdCopyBufferToImage) X(vkCmdCopyImageToBuffer) X(vkCmdBlitImage)   \
  X(vkCmdCopyImage) X(vkCreateRenderPass) X(vkDestroyRenderPass) X(vkCreateFramebuffer)                 \
  X(vkDestroyFramebuffer) X(vkCreateShaderModule) X(vkDestroyShaderModule) X(vkCreatePipelineLayout)    \
  X(vkDestroyPipelineLayout) X(vkCreateGraphicsPipelines) X(vkCreateComputePipelines)                   \
  X(vkDestroyPipeline) X(vkCreateDescriptorSetLayout) X(vkDestroyDescriptorSetLayout)                   \
  X(vkCreateDescriptorPool) X(vkDestroyDescriptorPool) X(vkAllocateDescriptorSets)                      \
  X(vkUpdateDescriptorSets) X(vkCreateSampler) X(vkDestroySampler) X(vkCmdBeginRenderPass)              \
  X(vkCmdEndRenderPass) X(vkCmdBindPipeline) X(vkCmdBindVertexBuffers) X(vkCmdBindDescriptorSets)       \
  X(vkCmdPushConstants) X(vkCmdSetViewport) X(vkCmdSetScissor) X(vkCmdSetStencilReference)              \
  X(vkCmdDispatch) X(vkCmdDraw) X(vkCmdClearAttachments)

namespace qv::vk {

/* Owner: vk_entry_points.cpp. The context start (init_sequence in
 * vk_context.cpp, on the thread that brings the renderer up) fills the global
 * group, then the instance group once the instance exists, then the device
 * group once the device exists; vk_forget_entry_points empties it at the end
 * of shutdown. In between it is read by the renderer and written by nobody
 * but tests, which swap a member for a recording fake and put it back. */
struct VkApi {
#define QV_VK_MEMBER(name) PFN_##name name = nullptr;
  QV_VK_GLOBAL_FUNCS(QV_VK_MEMBER)
  QV_VK_INSTANCE_FUNCS(QV_VK_MEMBER)
  QV_VK_DEVICE_FUNCS(QV_VK_MEMBER)
#undef QV_VK_MEMBER
};
extern VkApi g_vk_api;

}  // namespace qv::vk

#define QV_VK_ALIAS(name) inline constexpr PFN_##name &p_##name = qv::vk::g_vk_api.name;
QV_VK_GLOBAL_FUNCS(QV_VK_ALIAS)
QV_VK_INSTANCE_FUNCS(QV_VK_ALIAS)
QV_VK_DEVICE_FUNCS(QV_VK_ALIAS)
#undef QV_VK_ALIAS

/* Each fills its group and returns 1, or logs "missing <name>" for the
 * first that does not resolve and returns 0. */
int vk_resolve_global(PFN_vkGetInstanceProcAddr get);
int vk_resolve_instance(PFN_vkGetInstanceProcAddr get, VkInstance instance);
int vk_resolve_device(VkDevice device);
/* Clears every pointer (after shutdown). */
void vk_forget_entry_points(void);

#endif
