/* render/vulkan/vk_upload.h — the backend table's slots that vk_upload.cpp
 * fills: fills, copies, pixel writes and the transfers in and out of VRAM
 * (gpu/gpu_backend.h says what each slot does; vk_backend.cpp lists them in
 * VK_BACKEND). What the renderer's other files call of vk_upload.cpp is in
 * vk_internal.h. */
#ifndef QV_RENDER_VULKAN_VK_UPLOAD_H
#define QV_RENDER_VULKAN_VK_UPLOAD_H

#include <stdint.h>

namespace qv::vk {

void vkb_fill_rect(int x, int y, int w, int h, uint16_t colour);
void vkb_copy_rect(int sx, int sy, int dx, int dy, int w, int h);
void vkb_vram_write(int x, int y, uint16_t value);
void vkb_vram_transfer_in(int x, int y, int w, int h, const uint16_t *src);
void vkb_vram_transfer_out(int x, int y, int w, int h, uint16_t *out);

}  // namespace qv::vk

#endif
