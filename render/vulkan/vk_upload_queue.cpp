// render/vulkan/vk_upload_queue.cpp — the upload queue's rules.
#include "render/vulkan/vk_upload_queue.h"

#include <algorithm>

namespace qv::vk {

// The first match ends the search. An entry that has grown is not compared with the later ones, so
// queued rectangles may overlap.
int vk_upload_queue_merge(UploadRect *queue, int count, const UploadRect &r) {
  for (int i = 0; i < count; ++i) {
    UploadRect &q = queue[i];
    if (q.x0 <= r.x0 && q.y0 <= r.y0 && q.x1 >= r.x1 && q.y1 >= r.y1) return 1;
    if (r.x0 <= q.x0 && r.y0 <= q.y0 && r.x1 >= q.x1 && r.y1 >= q.y1) {
      q = r;
      return 1;
    }
    // Touching is enough: columns 0 to 9 and 10 to 19 become 0 to 19, while a start at 11 leaves a
    // gap and does not merge.
    if (q.y0 == r.y0 && q.y1 == r.y1 && q.x1 + 1 >= r.x0 && r.x1 >= q.x0 - 1) {
      q.x0 = std::min(q.x0, r.x0);
      q.x1 = std::max(q.x1, r.x1);
      return 1;
    }
    if (q.x0 == r.x0 && q.x1 == r.x1 && q.y1 + 1 >= r.y0 && r.y1 >= q.y0 - 1) {
      q.y0 = std::min(q.y0, r.y0);
      q.y1 = std::max(q.y1, r.y1);
      return 1;
    }
  }
  return 0;
}

void vk_upload_queue_collapse(UploadRect *queue, int &count, const UploadRect &r) {
  UploadRect box = r;
  for (int i = 0; i < count; ++i) {
    box.x0 = std::min(box.x0, queue[i].x0);
    box.y0 = std::min(box.y0, queue[i].y0);
    box.x1 = std::max(box.x1, queue[i].x1);
    box.y1 = std::max(box.y1, queue[i].y1);
  }
  queue[0] = box;
  count = 1;
}

int vk_upload_transfer_parts(int x, int y, int w, int h, UploadRect out[4]) {
  if (w <= 0 || h <= 0) return 0;
  const int x0 = x & 1023, y0 = y & 511;
  // The cap keeps a wrapped part from reaching back to x0 or y0. From x 1000, a width of 100 gives
  // xe 1100, hence columns 1000 to 1023 and 0 to 75.
  const int xe = x0 + std::min(w, 1024), ye = y0 + std::min(h, 512);
  int n = 0;
  out[n++] = UploadRect{1, x0, y0, std::min(xe, 1024) - 1, std::min(ye, 512) - 1};
  if (xe > 1024) out[n++] = UploadRect{1, 0, y0, xe - 1025, std::min(ye, 512) - 1};
  if (ye > 512) out[n++] = UploadRect{1, x0, 0, std::min(xe, 1024) - 1, ye - 513};
  if (xe > 1024 && ye > 512) out[n++] = UploadRect{1, 0, 0, xe - 1025, ye - 513};
  return n;
}

uint64_t vk_upload_even_pixels(const UploadRect &r) {
  const uint64_t n = uint64_t(r.x1 - r.x0 + 1) * uint64_t(r.y1 - r.y0 + 1);
  return (n + 1) & ~uint64_t(1);
}

// Both outputs are packed without row gaps, as the copy regions in upload_rects expect with their
// row length left at 0.
void vk_upload_convert(const uint16_t *vram, const UploadRect &r, uint16_t *raw, uint32_t *colour) {
  const int w = r.x1 - r.x0 + 1;
  for (int y = r.y0; y <= r.y1; ++y) {
    const uint16_t *row = vram + y * 1024 + r.x0;
    for (int i = 0; i < w; ++i) {
      // Red ends up in the lowest byte: 0x801F stays as it is in raw and becomes 0xFF0000F8 in
      // colour.
      const uint32_t v = row[i];
      *raw++ = uint16_t(v);
      *colour++ = ((v & 31) << 3) | (((v >> 5) & 31) << 11) | (((v >> 10) & 31) << 19) | ((v & 0x8000) ? 0xFF000000u : 0);
    }
  }
}

}  // namespace qv::vk
