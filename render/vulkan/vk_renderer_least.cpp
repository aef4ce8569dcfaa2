// render/vulkan/vk_renderer_least.cpp — the Vulkan renderer's context and
// presentation as the frontend calls them.
//
// Least form: the renderer is not built, so its context never comes up and
// the frontend presents through its software path; every call answers as
// the renderer does without a context.
#include "render/vulkan/vk_backend.h"

extern "C" {
int vk_renderer_init_context(SDL_Window *) { return 0; }
void vk_renderer_set_present_mode(int) {}
void vk_renderer_set_display_aspect(int, int) {}
void vk_renderer_present_blank(void) {}
void vk_renderer_present_cpu(const uint32_t *, int, int, int, int) {}
int vk_renderer_present_vram(int, int, int, int, int, int) { return 0; }
int vk_renderer_present_wide(int, int, int, int) { return 0; }
void vk_renderer_shutdown(void) {}
void vk_renderer_sync_cpu(void) {}
void vk_renderer_restage_vram_after_savestate(void) {}
}
