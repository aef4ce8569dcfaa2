// render/vulkan/vk_present_rules.cpp — presentation's placement and the
// frame statistics text.
#include "render/vulkan/vk_present_rules.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qv::vk {

VkBox vk_fit(int W, int H, int num, int den) {
  const int64_t t = int64_t(den) * W / num;
  if (H < t) {
    const int width = int(int64_t(num) * H / den);
    const int x0 = (W - width) / 2;
    return {x0, 0, x0 + width, H};
  }
  const int y0 = int((H - t) >> 1);
  return {0, y0, W, y0 + int(t)};
}

VkBox vk_fit_wide(int W, int H, int wide_w, int wide_offset) {
  int content = wide_w - 2 * wide_offset;
  if (content <= 0) content = wide_w;
  const int64_t l = int64_t(content) * 3;
  const int64_t u = int64_t(W) * l / (int64_t(wide_w) * 4);
  if (H < u) {
    const int width = int(int64_t(H) * wide_w * 4 / l);
    const int x0 = (W - width) / 2;
    return {x0, 0, x0 + width, H};
  }
  const int y0 = int((H - u) / 2);
  return {0, y0, W, y0 + int(u)};
}

VkBox vk_fit_cpu_lines(const VkBox &box, int h) {
  if (h < 1 || h >= 240) return box;
  const int bh = box.y1 - box.y0;
  int u = int(int64_t(h) * bh / 240);
  if (int64_t(h) * bh < 240) u = 1;
  const int y0 = box.y0 + (bh - u) / 2;
  return {box.x0, y0, box.x1, y0 + u};
}

VkPlace vk_overlay_place(int kind, int W, int H, int w, int h, float slide) {
  switch (kind) {
    case kVkOverlayMessages:
      return {8, 8};
    case kVkOverlayVolume:
      return {w + 8 < W ? W - w - 8 : 8, h < H ? (H - h) / 2 : 8};
    case kVkOverlayRewind: {
      const float s = std::clamp(slide, 0.0f, 1.0f);
      return {w < W ? (W - w) / 2 : 0, H - int(std::floor(float(h) * s + 0.5f))};
    }
    default:
      return {w < W ? (W - w) / 2 : 0, h < H ? (H - h) / 2 : 0};
  }
}

// The right and bottom edges clip; an offset left of or above the image
// skips the overlay's first columns or rows, so a copy never starts
// outside the image.
VkOverlayCopy vk_overlay_clip(int W, int H, int w, int h, int x, int y) {
  VkOverlayCopy c{};
  if (w < 1 || h < 1) return c;
  c.src_x = x < 0 ? -x : 0;
  c.src_y = y < 0 ? -y : 0;
  c.x = std::max(x, 0);
  c.y = std::max(y, 0);
  c.w = std::min(x + w, W) - c.x;
  c.h = std::min(y + h, H) - c.y;
  if (c.w <= 0 || c.h <= 0) c = VkOverlayCopy{};
  return c;
}

namespace {
int format_record(const PerfFrame &r, bool first, char *out, size_t cap) {
  return std::snprintf(out, cap,
                       "%s{\"f\":%u,\"qpc\":%" PRIu64
                       ",\"wait_us\":%u,\"acquire_us\":%u,\"present_us\":%u,\"alloc\":%u,\"alloc_kb\":%u,"
                       "\"oneshot\":%u,\"submit\":%u,\"sync\":%u,\"pack\":%u,\"blit\":%u,\"upload\":%u,\"copy\":%u,"
                       "\"geo\":%u,\"tex\":%u,\"wide\":%u,\"wclr\":%u}",
                       first ? "" : ",", r.f, r.qpc, r.wait_us, r.acquire_us, r.present_us, r.alloc, r.alloc_kb,
                       r.oneshot, r.submit, r.sync, r.pack, r.blit, r.upload, r.copy, r.geo, r.tex, r.wide, r.wclr);
}
}  // namespace

size_t vk_perf_format(const PerfFrame *ring, uint32_t head, uint32_t max_frames, char *buf, size_t size) {
  uint32_t count = std::min({head, max_frames, uint32_t(kVkPerfFrames)});
  char record[512];
  if (!buf) {
    size_t n = 2;
    for (uint32_t i = 0; i < count; ++i)
      n += size_t(format_record(ring[(head - count + i) & (kVkPerfFrames - 1)], i == 0, record, sizeof record));
    return n;
  }
  if (size < 3) {
    if (size > 0) buf[0] = 0;
    return 0;
  }
  size_t len = 0;
  buf[len++] = '[';
  for (uint32_t i = 0; i < count; ++i) {
    if (len + 256 >= size) break;  // stop once 256 bytes or fewer are left
    const int n = format_record(ring[(head - count + i) & (kVkPerfFrames - 1)], i == 0, record, sizeof record);
    if (len + size_t(n) + 2 > size) break;  // with "]" and the NUL
    std::memcpy(buf + len, record, size_t(n));
    len += size_t(n);
  }
  buf[len++] = ']';
  buf[len] = 0;
  return len;
}

}  // namespace qv::vk
