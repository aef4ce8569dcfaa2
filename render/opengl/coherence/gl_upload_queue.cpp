// render/opengl/coherence/gl_upload_queue.cpp — the upload queue's merge rule
// and the CPU word conversion (pure).
#include "render/opengl/coherence/gl_upload_queue.h"

#include <algorithm>

// Merges VRAM rectangles into a small fixed queue and expands 16-bit words to RGBA8. A wrapping
// transfer is split first, and each piece goes through up_queue_add, which takes the queued
// entries in order and stops at the first that can absorb the piece. A full queue matters only
// when no entry absorbs it. The append after a flush indexes with q->n, so the flush callback must
// have lowered that count.
void up_queue_add(GlUploadQueue *q, int x1, int y1, int x2, int y2, GlUploadFlushFn flush) {
  x2 = std::min(x2, 1023);
  y2 = std::min(y2, 511);
  if (x2 < x1 || y2 < y1) return;
  for (int i = 0; i < q->n; ++i) {
    GlUploadRect &r = q->rect[i];
    if (r.x1 <= x1 && x2 <= r.x2 && r.y1 <= y1 && y2 <= r.y2) return;
    if (x1 <= r.x1 && r.x2 <= x2 && y1 <= r.y1 && r.y2 <= y2) {
      r = GlUploadRect{x1, y1, x2, y2, 1};
      return;
    }
    // The ends are inclusive, so the 1 lets neighbours join: queued columns 0-9 and new columns
    // 10-19 become 0-19, while 11-19 leaves a gap and stays separate.
    if (y1 == r.y1 && y2 == r.y2 && x1 <= r.x2 + 1 && r.x1 - 1 <= x2) {
      r.x1 = std::min(r.x1, x1);
      r.x2 = std::max(r.x2, x2);
      return;
    }
    if (x1 == r.x1 && x2 == r.x2 && y1 <= r.y2 + 1 && r.y1 - 1 <= y2) {
      r.y1 = std::min(r.y1, y1);
      r.y2 = std::max(r.y2, y2);
      return;
    }
  }
  if (q->n == kGlUploadQueueMax) {
    if (flush) {
      flush();
    } else {
      // Nothing can be uploaded yet: one rectangle over everything keeps
      // every write without growing the queue.
      GlUploadRect all{x1, y1, x2, y2, 1};
      for (int i = 0; i < q->n; ++i) {
        const GlUploadRect &r = q->rect[i];
        all.x1 = std::min(all.x1, r.x1);
        all.y1 = std::min(all.y1, r.y1);
        all.x2 = std::max(all.x2, r.x2);
        all.y2 = std::max(all.y2, r.y2);
      }
      q->rect[0] = all;
      q->n = 1;
      return;
    }
  }
  q->rect[q->n++] = GlUploadRect{x1, y1, x2, y2, 1};
}

void up_queue_add_transfer(GlUploadQueue *q, uint32_t x, uint32_t y, int w, int h, GlUploadFlushFn flush) {
  if (w <= 0 || h <= 0) return;
  const int x0 = int(x & 1023), y0 = int(y & 511);
  // For x = 1000 and w = 100, ex is 1100: the main part is columns 1000-1023 and the wrapped part
  // 0-75. Capping w at 1024 keeps the wrapped part from running into the main one.
  const int ex = x0 + std::min(w, 1024), ey = y0 + std::min(h, 512);  // exclusive ends
  const int right = std::min(ex, 1024) - 1, bottom = std::min(ey, 512) - 1;
  up_queue_add(q, x0, y0, right, bottom, flush);
  if (ex > 1024) up_queue_add(q, 0, y0, ex - 1025, bottom, flush);
  if (ey > 512) {
    up_queue_add(q, x0, 0, right, ey - 513, flush);
    if (ex > 1024) up_queue_add(q, 0, 0, ex - 1025, ey - 513, flush);
  }
}

void up_convert_rows(const uint16_t *first, int w, int h, uint8_t *out) {
  for (int row = 0; row < h; ++row) {
    // The source steps by the full VRAM width, the output by w alone.
    const uint16_t *in = first + size_t(row) * 1024;
    uint8_t *o = out + size_t(row) * size_t(w) * 4;
    for (int i = 0; i < w; ++i) {
      const unsigned p = in[i];
      o[4 * i + 0] = uint8_t((p & 31) << 3);
      o[4 * i + 1] = uint8_t(((p >> 5) & 31) << 3);
      o[4 * i + 2] = uint8_t(((p >> 10) & 31) << 3);
      o[4 * i + 3] = (p & 0x8000) ? 255 : 0;
    }
  }
}
