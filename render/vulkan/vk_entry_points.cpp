// render/vulkan/vk_entry_points.cpp — the Vulkan entry points, filled by
// name into the one record qv::vk::g_vk_api when the context comes up.
#include "render/vulkan/vk_api.h"

#include "render/vulkan/vk_internal.h"

qv::vk::VkApi qv::vk::g_vk_api;

using qv::vk::g_vk_api;
using qv::vk::vk_log;

namespace {
// Returns 0 so that a resolver can log the name and fail in a single return statement.
int missing(const char *name) {
  vk_log("missing %s", name);
  return 0;
}
}  // namespace

// Asks with a null instance, so it can run before an instance exists. The first name not found
// ends the run with 0, and pointers stored before it stay set.
int vk_resolve_global(PFN_vkGetInstanceProcAddr get) {
#define QV_VK_LOAD(name) \
  if (!(g_vk_api.name = reinterpret_cast<PFN_##name>(get(VK_NULL_HANDLE, #name)))) return missing(#name);
  QV_VK_GLOBAL_FUNCS(QV_VK_LOAD)
#undef QV_VK_LOAD
  return 1;
}

int vk_resolve_instance(PFN_vkGetInstanceProcAddr get, VkInstance instance) {
#define QV_VK_LOAD(name) \
  if (!(g_vk_api.name = reinterpret_cast<PFN_##name>(get(instance, #name)))) return missing(#name);
  QV_VK_INSTANCE_FUNCS(QV_VK_LOAD)
#undef QV_VK_LOAD
  return 1;
}

// Looks the names up through vkGetDeviceProcAddr in the same record, so that pointer must be
// filled before this call.
int vk_resolve_device(VkDevice device) {
#define QV_VK_LOAD(name)                                                                            \
  if (!(g_vk_api.name = reinterpret_cast<PFN_##name>(g_vk_api.vkGetDeviceProcAddr(device, #name)))) \
    return missing(#name);
  QV_VK_DEVICE_FUNCS(QV_VK_LOAD)
#undef QV_VK_LOAD
  return 1;
}

// Assigns a fresh record, so what a failed or finished context left behind is dropped in one step.
void vk_forget_entry_points(void) { g_vk_api = qv::vk::VkApi{}; }
