/* render/vulkan/vk_present_rules.h — where presentation puts things, as
 * plain functions: the picture's box in the swapchain for an aspect, for a
 * widescreen surface and for a short CPU picture; each overlay's place and
 * the part of it inside the image; and the JSON text of the frame
 * statistics ring. */
#ifndef QV_RENDER_VULKAN_VK_PRESENT_RULES_H
#define QV_RENDER_VULKAN_VK_PRESENT_RULES_H

#include <stddef.h>
#include <stdint.h>

#include "render/vulkan/vk_internal.h"

namespace qv::vk {

/* A rectangle of the swapchain image, x1 and y1 exclusive. */
struct VkBox {
  int x0, y0, x1, y1;
};

/* num : den fitted into W x H, pillarboxed or letterboxed, centred. */
VkBox vk_fit(int W, int H, int num, int den);
/* A surface wide_w wide with the margin on each side: its 4:3 content
 * keeps 4:3 and the margins widen the picture. */
VkBox vk_fit_wide(int W, int H, int wide_w, int wide_offset);
/* A CPU picture h lines high in box: fewer than 240 lines keep their
 * height in units of 240 lines per box, centred. */
VkBox vk_fit_cpu_lines(const VkBox &box, int h);

enum VkOverlayKind { kVkOverlayMessages, kVkOverlayVolume, kVkOverlayRewind, kVkOverlayMenu, kVkOverlayKinds };
struct VkPlace {
  int x, y;
};
/* Where an overlay of w x h lands on a W x H image; slide (0..1) is how far
 * the rewind strip has come up from the bottom edge. */
VkPlace vk_overlay_place(int kind, int W, int H, int w, int h, float slide);
/* The part of a w x h overlay at (x, y) inside W x H: the image rectangle
 * and the first overlay pixel it shows. Nothing shows when w or h is 0. */
struct VkOverlayCopy {
  int x, y, w, h;     /* image offset and copy size */
  int src_x, src_y;   /* overlay pixel at the offset */
};
VkOverlayCopy vk_overlay_clip(int W, int H, int w, int h, int x, int y);

/* The newest min(head, max_frames, 256) records of the ring, oldest first,
 * as a JSON array in buf (NUL-terminated when size > 0). Stops before a
 * record that would leave fewer than 256 bytes, or that would not fit with
 * the closing bracket; returns the length written. With a null buf returns
 * the length of the whole text. */
size_t vk_perf_format(const PerfFrame *ring, uint32_t head, uint32_t max_frames, char *buf, size_t size);

}  // namespace qv::vk

#endif
