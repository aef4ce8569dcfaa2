/* render/vulkan/vk_spirv.h — the renderer's nine shader modules, SPIR-V 1.3
 * compiled from shaders/ at build time (checked with spirv-val) and held in
 * the program. Each has the entry point "main". */
#ifndef QV_RENDER_VULKAN_VK_SPIRV_H
#define QV_RENDER_VULKAN_VK_SPIRV_H

#include <stddef.h>
#include <stdint.h>

#define QV_VK_SPIRV_MODULES(X) \
  X(geo_vert) X(geo_frag) X(geo_tex_vert) X(geo_tex_frag) X(blit_vert) X(blit_frag) X(pack_comp) X(present_vert) \
  X(present_frag)

#define QV_VK_SPIRV_DECLARE(name) \
  extern const uint32_t spv_##name[]; \
  extern const size_t spv_##name##_bytes;
QV_VK_SPIRV_MODULES(QV_VK_SPIRV_DECLARE)
#undef QV_VK_SPIRV_DECLARE

#endif
