/* render/vulkan/vk_backend.h — the Vulkan renderer, as the GPU's dispatcher
 * and the frontend see it.
 *
 * vk_backend_get returns the backend table VK_BACKEND ("vulkan"). Its
 * drawing needs the context: before vk_renderer_init_context succeeds
 * CPU-side writes still reach the emulated VRAM array through the software
 * rasteriser, drawing does nothing and reads return the array. Vulkan is
 * loaded at run time through SDL; the window must have been created with
 * SDL_WINDOW_VULKAN. Emulation thread only. */
#ifndef QV_RENDER_VULKAN_VK_BACKEND_H
#define QV_RENDER_VULKAN_VK_BACKEND_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct GpuRenderBackend; /* the renderer backend table (GPU) */

extern const struct GpuRenderBackend VK_BACKEND;
const struct GpuRenderBackend *vk_backend_get(void);

/* ---- Context and presentation, as the frontend uses them ---- */
struct SDL_Window;
/* 1 when Vulkan came up, else 0 after one "quorvalen: vulkan: ..." line;
 * the host sets the scale and the present mode first, and on failure calls
 * vk_renderer_shutdown and draws with another renderer. */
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
/* The host's live picture settings (gpu_backend.h), kept whether or not the
 * context is up: the host's presents of VRAM and of native-wide surfaces
 * scale with its smoothing. Null: nothing. */
struct GpuLiveVideo;
void vk_renderer_set_live_video(const struct GpuLiveVideo *video);
/* The smoothing of the live record last taken (0 before any). */
int vk_renderer_live_smooth(void);
void vk_renderer_shutdown(void);
void vk_renderer_sync_cpu(void);

/* What presentation asks of the host: the on-screen messages, the volume
 * bar and the in-game menu's image (1 with pixels, width and height when
 * one is shown; pixels are 0xAARRGGBB words), and the note that a frame
 * carried the messages. The frontend registers it before the context
 * (vk_host_glue_install in frontend/video/window/vk_host_glue.cpp, from
 * start_vk_renderer in frontend/video/window/window.cpp);
 * until then no such overlay is drawn. Copied; null clears it. */
typedef struct VkHostHooks {
  int (*osd_image)(const uint32_t **pixels, int *w, int *h);
  int (*osd_volume_image)(const uint32_t **pixels, int *w, int *h);
  int (*menu_overlay_image)(const uint32_t **pixels, int *w, int *h);
  void (*osd_present_done)(void);
} VkHostHooks;
void vk_renderer_set_host_hooks(const VkHostHooks *hooks);

/* The newest max_frames (at most 256) frame records, oldest first, as a
 * JSON array; returns the length written (with a null buf, the length of
 * the whole text). */
size_t vk_perf_json(char *buf, size_t size, uint32_t max_frames); /* the renderer's VRAM into the CPU copy */
/* Reloads VRAM into the renderer after a restore; nothing without a context. */
void vk_renderer_restage_vram_after_savestate(void);

#ifdef __cplusplus
}
#endif
#endif
