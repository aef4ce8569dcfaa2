// render/vulkan/vk_entry_points.cpp — the Vulkan entry points, filled by
// name when the context comes up.
#include "render/vulkan/vk_api.h"

#include "render/vulkan/vk_internal.h"

#define QV_VK_DEFINE(name) PFN_##name p_##name = nullptr;
QV_VK_GLOBAL_FUNCS(QV_VK_DEFINE)
QV_VK_INSTANCE_FUNCS(QV_VK_DEFINE)
QV_VK_DEVICE_FUNCS(QV_VK_DEFINE)
#undef QV_VK_DEFINE

using qv::vk::vk_log;

namespace {
int missing(const char *name) {
  vk_log("missing %s", name);
  return 0;
}
}  // namespace

int vk_resolve_global(PFN_vkGetInstanceProcAddr get) {
#define QV_VK_LOAD(name) \
  if (!(p_##name = reinterpret_cast<PFN_##name>(get(VK_NULL_HANDLE, #name)))) return missing(#name);
  QV_VK_GLOBAL_FUNCS(QV_VK_LOAD)
#undef QV_VK_LOAD
  return 1;
}

int vk_resolve_instance(PFN_vkGetInstanceProcAddr get, VkInstance instance) {
#define QV_VK_LOAD(name) \
  if (!(p_##name = reinterpret_cast<PFN_##name>(get(instance, #name)))) return missing(#name);
  QV_VK_INSTANCE_FUNCS(QV_VK_LOAD)
#undef QV_VK_LOAD
  return 1;
}

int vk_resolve_device(VkDevice device) {
#define QV_VK_LOAD(name) \
  if (!(p_##name = reinterpret_cast<PFN_##name>(p_vkGetDeviceProcAddr(device, #name)))) return missing(#name);
  QV_VK_DEVICE_FUNCS(QV_VK_LOAD)
#undef QV_VK_LOAD
  return 1;
}

void vk_forget_entry_points(void) {
#define QV_VK_CLEAR(name) p_##name = nullptr;
  QV_VK_GLOBAL_FUNCS(QV_VK_CLEAR)
  QV_VK_INSTANCE_FUNCS(QV_VK_CLEAR)
  QV_VK_DEVICE_FUNCS(QV_VK_CLEAR)
#undef QV_VK_CLEAR
}
