/* render/vulkan/vk_textured.h — the backend table's slots that
 * vk_textured.cpp fills: textured triangles and rectangles
 * (gpu/gpu_backend.h says what each slot does; vk_backend.cpp lists them in
 * VK_BACKEND). What the renderer's other files call of vk_textured.cpp is in
 * vk_internal.h. */
#ifndef QV_RENDER_VULKAN_VK_TEXTURED_H
#define QV_RENDER_VULKAN_VK_TEXTURED_H

#include <stdint.h>

namespace qv::vk {

void vkb_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2, int y2,
                                int u2, int v2, uint16_t clut_x, uint16_t clut_y, uint16_t texpage);
void vkb_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1, int u1, int v1,
                                       uint32_t c1, int x2, int y2, int u2, int v2, uint32_t c2, uint16_t clut_x,
                                       uint16_t clut_y, uint16_t texpage, int raw);
void vkb_draw_textured_rect(int x, int y, int w, int h, int u, int v, uint16_t clut_x, uint16_t clut_y,
                            uint16_t texpage);
void vkb_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1, uint16_t clut_x,
                                   uint16_t clut_y, uint16_t texpage);

}  // namespace qv::vk

#endif
