/* render/vulkan/vk_wide.h — the backend table's slots that vk_wide.cpp
 * fills: what the widescreen engine asks of the widescreen surfaces
 * (gpu/gpu_backend.h says what each slot does; vk_backend.cpp lists them in
 * VK_BACKEND). What the renderer's other files call of vk_wide.cpp is in
 * vk_internal.h. */
#ifndef QV_RENDER_VULKAN_VK_WIDE_H
#define QV_RENDER_VULKAN_VK_WIDE_H

#include <stdint.h>

namespace qv::vk {

void vkb_wide_configure(int width, int offset);
void vkb_wide_set_view(int enabled, int shift, int pad_left, int pad_right);
void vkb_wide_set_target(int base);
void vkb_wide_disable_target(void);
void vkb_wide_clear(int base, int y, int h, uint16_t colour);
void vkb_wide_clear_margins(int base, int y, int h, uint16_t colour, int sides);
int vkb_render_wide_display(uint32_t *out, int stride, int base, int y, int h);

}  // namespace qv::vk

#endif
