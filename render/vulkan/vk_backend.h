/* render/vulkan/vk_backend.h — the Vulkan renderer, as the GPU's dispatcher
 * and the frontend see it.
 *
 * The Vulkan renderer is not built yet: vk_backend_get returns NULL, so the
 * dispatcher reports Vulkan unavailable and falls back to software, and no
 * context ever comes up (vk_renderer_least.cpp). Once the renderer exists
 * vk_backend_get returns its table and never NULL. */
#ifndef QV_RENDER_VULKAN_VK_BACKEND_H
#define QV_RENDER_VULKAN_VK_BACKEND_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct GpuRenderBackend; /* the renderer backend table (GPU) */

const struct GpuRenderBackend *vk_backend_get(void);

/* ---- Context and presentation, as the frontend uses them ---- */
struct SDL_Window;
/* 1 when Vulkan came up (loaded at run time through SDL), else 0. */
int vk_renderer_init_context(struct SDL_Window *window);
/* The swap interval for the next swapchain. */
void vk_renderer_set_present_mode(int swap_interval);
void vk_renderer_set_display_aspect(int num, int den); /* 4:3 when either is not positive */
void vk_renderer_present_blank(void);
/* A CPU picture of 0xAARRGGBB pixels. */
void vk_renderer_present_cpu(const uint32_t *pixels, int w, int h, int linear, int force_4_3);
/* 0 without a context. */
int vk_renderer_present_vram(int x, int y, int w, int h, int linear, int force_4_3);
/* 0 when that native-wide surface cannot be presented. */
int vk_renderer_present_wide(int base, int y, int h, int linear);
void vk_renderer_shutdown(void);
void vk_renderer_sync_cpu(void); /* the renderer's VRAM into the CPU copy */
/* Reloads VRAM into the renderer after a restore; nothing without a context. */
void vk_renderer_restage_vram_after_savestate(void);

#ifdef __cplusplus
}
#endif
#endif
