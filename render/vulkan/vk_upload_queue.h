/* render/vulkan/vk_upload_queue.h — the upload queue's rules as plain
 * functions: merging a rectangle into the queue, collapsing a full queue,
 * splitting a wrapped transfer, and the conversion of VRAM words for the
 * upload. */
#ifndef QV_RENDER_VULKAN_VK_UPLOAD_QUEUE_H
#define QV_RENDER_VULKAN_VK_UPLOAD_QUEUE_H

#include <stdint.h>

#include "render/vulkan/vk_internal.h"

namespace qv::vk {

/* 1 when a queued rectangle absorbs r (the first that contains it, is
 * contained by it, or shares its rows or columns and touches it). */
int vk_upload_queue_merge(UploadRect *queue, int count, const UploadRect &r);
/* The queue becomes one rectangle: the bounding box of all and r. */
void vk_upload_queue_collapse(UploadRect *queue, int &count, const UploadRect &r);
/* The parts of a w x h transfer at (x, y) inside VRAM, wrapping at both
 * edges: 0 to 4 rectangles. */
int vk_upload_transfer_parts(int x, int y, int w, int h, UploadRect out[4]);
/* Pixels of r rounded up to an even count (the staging packing). */
uint64_t vk_upload_even_pixels(const UploadRect &r);
/* The words of r, row after row, into raw and their RGBA8 conversions into
 * colour (5-bit channels shifted left by 3, alpha 255 with bit 15). */
void vk_upload_convert(const uint16_t *vram, const UploadRect &r, uint16_t *raw, uint32_t *colour);

}  // namespace qv::vk

#endif
