// render/vulkan/vk_wide.cpp — widescreen surfaces: images as tall as VRAM
// and wider than the displayed picture, into which every batch drawn while
// a surface is the target is drawn a second time, shifted, so primitives
// outside the console's display area land in side margins. Up to four
// surfaces, one per base (the VRAM x where the 4:3 content starts); the
// widescreen engine configures their width, picks the target, clears them
// and reads them back; the host presents one instead of the VRAM picture.
//
// A VRAM x coordinate X lands at surface x = X + view_shift + offset -
// cur_base; y is unchanged.
#include "render/vulkan/vk_wide.h"

#include <algorithm>

#include "render/vulkan/vk_internal.h"

namespace qv::vk {

namespace {
bool surface_made(int slot) { return g_vk_renderer.o.wide[slot].img != VK_NULL_HANDLE; }

void destroy_slot(VkWideSurface &s) {
  const VkDevice dev = g_vk_renderer.o.dev;
  if (s.fb) p_vkDestroyFramebuffer(dev, s.fb, nullptr);
  if (s.view) p_vkDestroyImageView(dev, s.view, nullptr);
  if (s.img) p_vkDestroyImage(dev, s.img, nullptr);
  if (s.mem) p_vkFreeMemory(dev, s.mem, nullptr);
  if (s.ds_view) p_vkDestroyImageView(dev, s.ds_view, nullptr);
  if (s.ds_img) p_vkDestroyImage(dev, s.ds_img, nullptr);
  if (s.ds_mem) p_vkFreeMemory(dev, s.ds_mem, nullptr);
  s = VkWideSurface{};
  s.layout = VK_IMAGE_LAYOUT_UNDEFINED;
  s.base = -1;
}

void flush_batches(void) {
  flush_tex_batch();
  flush_geometry();
}

// The images and framebuffer of a free slot, cleared to transparent black
// with stencil 0; 0 after a failure, with the slot left free.
int make_surface(VkWideSurface &s) {
  const int sc = g_vk_renderer.scale;
  const uint32_t w = uint32_t(g_vk_renderer.wide.w * sc), h = 512u * uint32_t(sc);
  VkObjects &o = g_vk_renderer.o;
  if (!make_image(VK_FORMAT_R8G8B8A8_UNORM, w, h,
                  VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                      VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT,
                  VK_IMAGE_ASPECT_COLOR_BIT, &s.img, &s.mem, &s.view) ||
      !make_image(o.ds_format, w, h, VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT,
                  VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT, &s.ds_img, &s.ds_mem, &s.ds_view)) {
    destroy_slot(s);
    return 0;
  }
  const VkImageView views[2] = {s.view, s.ds_view};
  VkFramebufferCreateInfo fi{};
  fi.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
  fi.renderPass = o.rpass;
  fi.attachmentCount = 2;
  fi.pAttachments = views;
  fi.width = w;
  fi.height = h;
  fi.layers = 1;
  if (p_vkCreateFramebuffer(o.dev, &fi, nullptr, &s.fb) != VK_SUCCESS) s.fb = VK_NULL_HANDLE;
  const VkCommandBuffer cb = s.fb ? vk_work_cb() : VK_NULL_HANDLE;
  if (cb == VK_NULL_HANDLE) {
    destroy_slot(s);
    return 0;
  }
  s.layout = VK_IMAGE_LAYOUT_UNDEFINED;
  vk_clear_new_colour(cb, s.img, &s.layout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
  vk_clear_new_stencil_plane(cb, s.ds_img);
  vk_mark_work();
  return 1;
}

// Rows (y, y + h) of VRAM at the internal scale inside the surface.
struct Rows {
  int y0, y1;
};
Rows rows_of(int y, int h) {
  const int s = g_vk_renderer.scale;
  return {std::max(y * s, 0), std::min((y + h) * s, 512 * s)};
}

// Clears rects of the surface in slot to colour, stencil to its bit 15.
void clear_rects(int slot, const VkClearRect *rects, uint32_t n, uint16_t colour) {
  VkWideSurface &s = g_vk_renderer.o.wide[slot];
  const VkCommandBuffer cb = vk_work_cb();
  if (cb == VK_NULL_HANDLE) return;
  const int sc = g_vk_renderer.scale;
  img_to(cb, s.img, &s.layout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
  begin_target_pass(cb, s.img, s.ds_img, s.fb, uint32_t(g_vk_renderer.wide.w * sc), 512u * uint32_t(sc));
  if (n > 0) {
    // In the VRAM image's colour basis, so a cleared margin matches the
    // same colour drawn beside it.
    float rgb[3];
    vk_geo_colour(colour, rgb);
    const bool mask = (colour & 0x8000) != 0;
    VkClearAttachment a[2]{};
    a[0].aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    a[0].colorAttachment = 0;
    a[0].clearValue.color = {{rgb[0], rgb[1], rgb[2], mask ? 1.0f : 0.0f}};
    a[1].aspectMask = VK_IMAGE_ASPECT_STENCIL_BIT;
    a[1].clearValue.depthStencil = {0.0f, mask ? 1u : 0u};
    p_vkCmdClearAttachments(cb, 2, a, n, rects);
  }
  p_vkCmdEndRenderPass(cb);
  vk_mark_work();
}
}  // namespace

int wide_slot_holding(int base) {
  for (int i = 0; i < kVkWideSurfaces; ++i)
    if (surface_made(i) && g_vk_renderer.o.wide[i].base == base) return i;
  return -1;
}

int wide_surf_for(int base) {
  if (g_vk_renderer.wide.w <= 0 || !g_vk_renderer.o.ready) return -1;
  const int held = wide_slot_holding(base);
  if (held >= 0) return held;
  for (int i = 0; i < kVkWideSurfaces; ++i) {
    if (surface_made(i)) continue;
    VkWideSurface &s = g_vk_renderer.o.wide[i];
    if (!make_surface(s)) return -1;
    s.base = base;
    return i;
  }
  return -1;  // four bases already hold surfaces; none is evicted
}

void wide_free_all(void) {
  bool any = false;
  for (int i = 0; i < kVkWideSurfaces; ++i) any = any || surface_made(i);
  // Work still being recorded may draw into a surface: it is submitted
  // and waited for before the surfaces go.
  if (any) vk_gpu_sync_internal();
  if (g_vk_renderer.o.dev)
    for (VkWideSurface &s : g_vk_renderer.o.wide) destroy_slot(s);
  g_vk_renderer.wide.cur = -1;
}

float wide_x_offset(void) {
  const VkWideState &w = g_vk_renderer.wide;
  return float(w.view_shift + w.offset - w.cur_base);
}

void wide_pass_begin(VkCommandBuffer cb) {
  const VkWideState &w = g_vk_renderer.wide;
  VkWideSurface &s = g_vk_renderer.o.wide[w.cur];
  const int sc = g_vk_renderer.scale;
  g_vk_renderer.perf_cur.wide++;
  img_to(cb, s.img, &s.layout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
  begin_target_pass(cb, s.img, s.ds_img, s.fb, uint32_t(w.w * sc), 512u * uint32_t(sc));
  const VkViewport vp{0, 0, float(sc * w.w), float(sc * 512), 0, 1};
  p_vkCmdSetViewport(cb, 0, 1, &vp);
  // The drawing area's x limits do not apply in the surface.
  const VkDrawState &d = g_vk_renderer.draw;
  const int y0 = std::max(d.da_y1, 0), y1 = std::min(d.da_y2, 511);
  const int width = std::max(w.w - w.pad_left - w.pad_right, 0), height = std::max(y1 - y0 + 1, 0);
  const VkRect2D sc_rect{{sc * w.pad_left, sc * y0}, {uint32_t(sc * width), uint32_t(sc * height)}};
  p_vkCmdSetScissor(cb, 0, 1, &sc_rect);
}

void wide_fill_full_width(int y, int y1, uint16_t colour) {
  VkBatchState &b = g_vk_renderer.batch;
  VkObjects &o = g_vk_renderer.o;
  const float W = float(g_vk_renderer.wide.w);
  for (int attempt = 0; attempt < 2 && b.vbase + 6 > kVkGeoVertices; ++attempt) {
    flush_geometry();
    if (b.vbase + 6 > kVkGeoVertices) vk_gpu_sync_internal();
  }
  const int semi = g_vk_renderer.draw.semi_en ? g_vk_renderer.draw.semi_mode : -1;
  const int mask_set = g_vk_renderer.draw.mask_set, check = g_vk_renderer.draw.mask_check;
  const VkPipeline pipe = get_pipeline(kPipeGeo, vk_blend_kind(semi), vk_stencil_mode(mask_set, check), 0);
  if (!pipe) return;
  float rgb[3];
  vk_geo_colour(colour, rgb);
  const float m = mask_set ? 1.0f : 0.0f, fy0 = float(y), fy1 = float(y1);
  const int first = b.vbase;
  const float corners[6][2] = {{0, fy0}, {W, fy0}, {W, fy1}, {0, fy0}, {W, fy1}, {0, fy1}};
  for (int i = 0; i < 6; ++i) o.vmap[first + i] = GeoVertex{corners[i][0], corners[i][1], rgb[0], rgb[1], rgb[2], m};
  b.vbase += 6;
  const VkCommandBuffer cb = vk_work_cb();
  if (cb == VK_NULL_HANDLE) return;
  wide_pass_begin(cb);
  p_vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipe);
  p_vkCmdSetStencilReference(cb, VK_STENCIL_FACE_FRONT_AND_BACK, uint32_t(vk_stencil_ref(mask_set, check)));
  const float push[3] = {vk_bias(), 0.0f, W * 0.5f};
  p_vkCmdPushConstants(cb, o.pl_geo, VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof push, push);
  const VkDeviceSize offset = 0;
  p_vkCmdBindVertexBuffers(cb, 0, 1, &o.vbuf, &offset);
  p_vkCmdDraw(cb, 6, 1, uint32_t(first), 0);
  p_vkCmdEndRenderPass(cb);
  vk_mark_work();
}

// ---- the table's widescreen operations ----

void vkb_wide_configure(int width, int offset) {
  VkWideState &w = g_vk_renderer.wide;
  if (!g_vk_renderer.o.ready || (width == w.w && offset == w.offset)) return;
  flush_batches();
  if (width <= 0) {
    wide_free_all();
    w.w = 0;
    w.offset = 0;
    return;
  }
  if (width != w.w) wide_free_all();
  w.w = width;
  w.offset = offset;
}

void vkb_wide_set_view(int enabled, int shift, int pad_left, int pad_right) {
  VkWideState &w = g_vk_renderer.wide;
  const int next[4] = {enabled ? 1 : 0, enabled ? shift : 0, enabled ? pad_left : 0, enabled ? pad_right : 0};
  if (next[0] == w.view_enabled && next[1] == w.view_shift && next[2] == w.pad_left && next[3] == w.pad_right) return;
  flush_batches();
  w.view_enabled = next[0];
  w.view_shift = next[1];
  w.pad_left = next[2];
  w.pad_right = next[3];
}

int vkb_wide_set_target_slot(int base) {
  VkWideState &w = g_vk_renderer.wide;
  if (!g_vk_renderer.o.ready) {
    w.cur = -1;
    return 0;
  }
  if (w.cur < 0 || g_vk_renderer.o.wide[w.cur].base != base) {
    flush_batches();
    w.cur = wide_surf_for(base);
  }
  w.cur_base = base;
  return w.cur;
}
void vkb_wide_set_target(int base) { vkb_wide_set_target_slot(base); }

void vkb_wide_disable_target(void) {
  if (g_vk_renderer.wide.cur < 0) return;
  flush_batches();
  g_vk_renderer.wide.cur = -1;
}

namespace {
// The steps both clears share: the surface's slot and rows, or -1 when
// there is nothing to clear.
int clear_target(int base, int y, int h, bool margins, Rows *rows) {
  if (!g_vk_renderer.o.ready || g_vk_renderer.wide.w <= 0 || (margins && g_vk_renderer.wide.offset <= 0)) return -1;
  flush_batches();
  const int slot = wide_surf_for(base);
  if (slot < 0) return -1;
  g_vk_renderer.perf_cur.wclr++;
  *rows = rows_of(y, h);
  return rows->y0 < rows->y1 ? slot : -1;
}
}  // namespace

void vkb_wide_clear(int base, int y, int h, uint16_t colour) {
  Rows r{};
  const int slot = clear_target(base, y, h, false, &r);
  if (slot < 0) return;
  const VkClearRect rect{
      {{0, r.y0}, {uint32_t(g_vk_renderer.wide.w * g_vk_renderer.scale), uint32_t(r.y1 - r.y0)}}, 0, 1};
  clear_rects(slot, &rect, 1, colour);
}

void vkb_wide_clear_margins(int base, int y, int h, uint16_t colour, int sides) {
  Rows r{};
  const int slot = clear_target(base, y, h, true, &r);
  if (slot < 0) return;
  const int m = g_vk_renderer.scale * g_vk_renderer.wide.offset, W = g_vk_renderer.scale * g_vk_renderer.wide.w;
  if (2 * m >= W) return;
  VkClearRect rects[2]{};
  uint32_t n = 0;
  if (sides & 1) rects[n++] = VkClearRect{{{0, r.y0}, {uint32_t(m), uint32_t(r.y1 - r.y0)}}, 0, 1};
  if (sides & 2) rects[n++] = VkClearRect{{{W - m, r.y0}, {uint32_t(m), uint32_t(r.y1 - r.y0)}}, 0, 1};
  clear_rects(slot, rects, n, colour);
}

int vkb_render_wide_display(uint32_t *out, int stride, int base, int y, int h) {
  VkObjects &o = g_vk_renderer.o;
  if (!o.ready || g_vk_renderer.wide.w <= 0 || !out || stride < 4) return 0;
  const int slot = wide_slot_holding(base);
  if (slot < 0) return 0;
  flush_cpu_upload();
  flush_batches();
  const int s = g_vk_renderer.scale;
  const int y0 = std::max(y * s, 0), rows = std::min(h * s, 512 * s - y0), width = s * g_vk_renderer.wide.w;
  if (rows <= 0) return 0;
  // A row never runs past the caller's stride: a surface wider than the
  // caller's rows gives up its right-hand columns.
  const int cols = std::min(width, stride / 4);
  VkBuffer buf = VK_NULL_HANDLE;
  VkDeviceMemory mem = VK_NULL_HANDLE;
  void *mapped = nullptr;
  if (!make_staging(VkDeviceSize(rows) * VkDeviceSize(width) * 4, &buf, &mem, &mapped)) return 0;
  const VkCommandBuffer cb = vk_work_cb();
  if (cb == VK_NULL_HANDLE) {
    staging_release(buf, mem);
    return 0;
  }
  VkWideSurface &surf = o.wide[slot];
  img_to(cb, surf.img, &surf.layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
  VkBufferImageCopy region{};
  region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  region.imageOffset = {0, y0, 0};
  region.imageExtent = {uint32_t(width), uint32_t(rows), 1};
  p_vkCmdCopyImageToBuffer(cb, surf.img, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buf, 1, &region);
  img_to(cb, surf.img, &surf.layout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
  vk_mark_work();
  vk_gpu_sync_internal();
  const uint8_t *px = static_cast<const uint8_t *>(mapped);
  for (int r = 0; r < rows; ++r) {
    uint32_t *row = reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(out) + size_t(r) * size_t(stride));
    const uint8_t *src = px + size_t(r) * size_t(width) * 4;
    for (int x = 0; x < cols; ++x, src += 4)
      row[x] = 0xFF000000u | uint32_t(src[0]) << 16 | uint32_t(src[1]) << 8 | uint32_t(src[2]);
  }
  staging_release(buf, mem);
  return cols * rows;
}

}  // namespace qv::vk
