/* render/vulkan/vk_geometry.h — the backend table's slots that
 * vk_geometry.cpp fills: untextured triangles, rectangles and lines
 * (gpu/gpu_backend.h says what each slot does; vk_backend.cpp lists them in
 * VK_BACKEND). What the renderer's other files call of vk_geometry.cpp is in
 * vk_internal.h. */
#ifndef QV_RENDER_VULKAN_VK_GEOMETRY_H
#define QV_RENDER_VULKAN_VK_GEOMETRY_H

#include <stdint.h>

namespace qv::vk {

void vkb_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t colour);
void vkb_draw_gouraud_triangle(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2, int y2, uint16_t c2);
void vkb_draw_flat_rect(int x, int y, int w, int h, uint16_t colour);
void vkb_draw_line(int x0, int y0, int x1, int y1, uint16_t colour);
void vkb_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1);

}  // namespace qv::vk

#endif
