/* render/vulkan/vk_backend.h — the Vulkan renderer, as the GPU's dispatcher
 * sees it.
 *
 * The Vulkan renderer is not built yet: vk_backend_get returns NULL, so the
 * dispatcher reports Vulkan unavailable and falls back to software. Once the
 * renderer exists it returns its table and never NULL. */
#ifndef QV_RENDER_VULKAN_VK_BACKEND_H
#define QV_RENDER_VULKAN_VK_BACKEND_H

#ifdef __cplusplus
extern "C" {
#endif

struct GpuRenderBackend; /* the renderer backend table (GPU) */

const struct GpuRenderBackend *vk_backend_get(void);

#ifdef __cplusplus
}
#endif
#endif
