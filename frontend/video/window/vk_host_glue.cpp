// frontend/video/window/vk_host_glue.cpp — what the Vulkan renderer's
// presents lay over every frame: the on-screen messages and volume bar, and the
// in-game or savestate menu's image; and the note that a frame carried them.
#include "frontend/video/window/vk_host_glue.h"

#include "frontend/menu/fallback_menu.h"
#include "frontend/video/osd/host_osd.h"
#include "render/vulkan/vk_backend.h"

namespace {
int osd_image(const uint32_t **pixels, int *w, int *h) { return host_osd_image(pixels, w, h) ? 1 : 0; }
int osd_volume_image(const uint32_t **pixels, int *w, int *h) { return host_osd_volume_image(pixels, w, h) ? 1 : 0; }
void osd_present_done() { host_osd_present_done(); }
}  // namespace

void vk_host_glue_install() {
  VkHostHooks h{};
  h.osd_image = osd_image;
  h.osd_volume_image = osd_volume_image;
  h.menu_overlay_image = psx_host_menu_overlay_image;
  h.osd_present_done = osd_present_done;
  vk_renderer_set_host_hooks(&h);
}
