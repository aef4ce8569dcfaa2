// render/vulkan/vk_backend.cpp — the Vulkan backend's operation table, the
// drawing state its setters keep, and VRAM coherence.
//
// The emulated VRAM array stays authoritative. CPU-side writes reach both
// copies (vk_upload.cpp); drawing reaches only the GPU image and sets
// gpu_dirty; a read through the backend first copies the whole GPU picture
// back into the array (one 1 MiB read-back), except during netplay, when
// the array is the only picture that counts.
#include <cstring>

#include "gpu/gpu_backend.h"
#include "gpu/sw/sw_raster.h"
#include "render/vulkan/vk_backend.h"
#include "render/vulkan/vk_geometry.h"
#include "render/vulkan/vk_internal.h"
#include "render/vulkan/vk_textured.h"
#include "render/vulkan/vk_upload.h"
#include "render/vulkan/vk_wide.h"
#include "state/netplay/psx_netplay.h"

namespace qv::vk {

namespace {
// Keeps the drawing state for the Vulkan backend and makes reads see what the GPU has drawn. The
// setters write into g_vk_renderer.draw, and of these only a changed draw area pushes pending
// batches out first. Pixel reads and display renders go through vk_coherence_step, which flushes
// uploads and both batches, refreshes the raw mirror and has read_back copy it into the VRAM
// array. Display pictures are then made by the software rasteriser, which was given the same array
// at init.
void vkb_init(uint16_t *vram) {
  g_vk_renderer.vram = vram;
  g_vk_renderer.draw = VkDrawState{};
  sw_renderer_init(vram);
}
void vkb_set_scale(int scale) {
  // A value outside 1 to 4 is ignored and the last accepted scale stays. The VRAM image takes its
  // size from this when the context is created, so it has to be set before that.
  if (scale >= 1 && scale <= 4) g_vk_renderer.scale = scale;
}
int vkb_scale(void) { return g_vk_renderer.scale; }
void vkb_set_texture_filter(int on) { g_vk_renderer.draw.texfilter = on ? 1 : 0; }
int vkb_texture_filter(void) { return g_vk_renderer.draw.texfilter; }
void vkb_set_semi_transparency(int enable, int mode) {
  g_vk_renderer.draw.semi_en = enable ? 1 : 0;
  g_vk_renderer.draw.semi_mode = mode & 3;
}
void vkb_set_mask_bits(int set, int check) {
  g_vk_renderer.draw.mask_set = set ? 1 : 0;
  g_vk_renderer.draw.mask_check = check ? 1 : 0;
}
// Splits one word into four 5-bit fields, lowest first. For example 0x8C41 gives mask x 1, mask y
// 2, offset x 3 and offset y 1.
void vkb_set_texture_window(uint32_t word) {
  g_vk_renderer.draw.tw_mask_x = int(word & 31);
  g_vk_renderer.draw.tw_mask_y = int((word >> 5) & 31);
  g_vk_renderer.draw.tw_off_x = int((word >> 10) & 31);
  g_vk_renderer.draw.tw_off_y = int((word >> 15) & 31);
}
void vkb_set_color_modulation(int r, int g, int b, int raw) {
  g_vk_renderer.draw.mod_r = r & 255;
  g_vk_renderer.draw.mod_g = g & 255;
  g_vk_renderer.draw.mod_b = b & 255;
  g_vk_renderer.draw.mod_raw = raw ? 1 : 0;
}
void vkb_set_precise_triangle(int enable, int x0, int y0, int x1, int y1, int x2, int y2) {
  VkDrawState &d = g_vk_renderer.draw;
  d.pc_valid = enable ? 1 : 0;
  // Disabling leaves the old coordinates in place, so pc_x and pc_y mean something only while
  // pc_valid is 1.
  if (!enable) return;
  constexpr float kFixed = 1.0f / 65536.0f;  // 16.16
  const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
  for (int i = 0; i < 3; ++i) {
    // 98304 becomes 1.5, for example.
    d.pc_x[i] = float(xs[i]) * kFixed;
    d.pc_y[i] = float(ys[i]) * kFixed;
  }
}
void vkb_set_perspective_triangle(int enable, float q0, float q1, float q2) {
  VkDrawState &d = g_vk_renderer.draw;
  // One zero, negative or NaN q makes the whole triangle invalid here, while the software
  // rasteriser below still gets the caller's enable and values unchanged.
  d.pq_valid = (enable && q0 > 0.0f && q1 > 0.0f && q2 > 0.0f) ? 1 : 0;
  d.pq[0] = q0;
  d.pq[1] = q1;
  d.pq[2] = q2;
  sw_set_perspective_triangle(enable, q0, q1, q2);
}
void vkb_set_draw_area(int x1, int y1, int x2, int y2) {
  VkDrawState &d = g_vk_renderer.draw;
  // Setting the same area again must not flush, or it would break up a batch for nothing.
  if (x1 == d.da_x1 && y1 == d.da_y1 && x2 == d.da_x2 && y2 == d.da_y2) return;
  // Triangles already batched belong to the old area, so they have to leave before the rectangle
  // changes.
  flush_tex_batch();
  flush_geometry();
  d.da_x1 = x1;
  d.da_y1 = y1;
  d.da_x2 = x2;
  d.da_y2 = y2;
}
// A null pointer skips that coordinate.
void vkb_get_draw_area(int *x1, int *y1, int *x2, int *y2) {
  if (x1) *x1 = g_vk_renderer.draw.da_x1;
  if (y1) *y1 = g_vk_renderer.draw.da_y1;
  if (x2) *x2 = g_vk_renderer.draw.da_x2;
  if (y2) *y2 = g_vk_renderer.draw.da_y2;
}
void vkb_set_draw_offset(int, int) {}  // vertices arrive with the offset applied

uint16_t vkb_vram_read(int x, int y) {
  if (!g_vk_renderer.vram) return 0;
  vk_coherence_step();
  // Rows are 1024 pixels wide, so (5, 2) is element 2053. Neither coordinate is range-checked
  // here; callers keep x in 0..1023 and y in 0..511.
  return g_vk_renderer.vram[x + y * 1024];
}
int vkb_render_display(uint32_t *out, int pitch, int x, int y, int w, int h) {
  vk_coherence_step();
  return sw_render_display(out, pitch, x, y, w, h);
}
int vkb_render_display_hires(uint32_t *out, int pitch, int x, int y, int w, int h) {
  vk_coherence_step();
  return sw_render_display_hires(out, pitch, x, y, w, h);
}

// Reads the whole raw mirror back over the CPU array.
void read_back(void) {
  VkBuffer buf = VK_NULL_HANDLE;
  VkDeviceMemory mem = VK_NULL_HANDLE;
  void *mapped = nullptr;
  if (!make_staging(kVkReadbackBytes, &buf, &mem, &mapped)) return;  // tried again by the next read
  VkCommandBuffer cb = vk_work_cb();
  if (cb == VK_NULL_HANDLE) {
    staging_release(buf, mem);
    return;
  }
  img_to(cb, g_vk_renderer.o.raw_img, &g_vk_renderer.o.raw_layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
  // Row length and image height stay 0, which Vulkan takes as tightly packed, so the buffer has
  // the same row layout as the array.
  VkBufferImageCopy region{};
  region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  region.imageExtent = {1024, 512, 1};
  p_vkCmdCopyImageToBuffer(cb, g_vk_renderer.o.raw_img, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buf, 1, &region);
  img_to(cb, g_vk_renderer.o.raw_img, &g_vk_renderer.o.raw_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  vk_mark_work();
  // The copy is only recorded until this point. Reading the mapped memory before the sync would
  // give bytes the GPU has not written yet.
  vk_gpu_sync_internal();
  std::memcpy(g_vk_renderer.vram, mapped, kVkReadbackBytes);
  staging_release(buf, mem);
  // Cleared last, so the early returns above leave the flag as it was.
  g_vk_renderer.batch.gpu_dirty = 0;
}
}  // namespace

// Half of one scaled pixel less 1/64: 0.484375 at scale 1 and 0.109375 at scale 4.
float vk_bias(void) { return 0.5f / float(g_vk_renderer.scale) - 1.0f / 64.0f; }

// Mode 0 is no check, 1 is check only, 2 is check and set. Setting without checking stays in mode
// 0 and is told apart by vk_stencil_ref returning 1.
int vk_stencil_mode(int mask_set, int mask_check) { return mask_check ? (mask_set ? 2 : 1) : 0; }
int vk_stencil_ref(int mask_set, int mask_check) { return (!mask_check && mask_set) ? 1 : 0; }

void vk_rect_union(DirtyRect &r, int x0, int y0, int x1, int y1) {
  // An invalid rectangle is replaced whole, so leftover coordinates cannot widen the result.
  // Otherwise (10,10)-(20,20) joined with (5,15)-(12,30) gives (5,10)-(20,30).
  if (!r.valid) {
    r = DirtyRect{1, x0, y0, x1, y1};
    return;
  }
  if (x0 < r.x0) r.x0 = x0;
  if (y0 < r.y0) r.y0 = y0;
  if (x1 > r.x1) r.x1 = x1;
  if (y1 > r.y1) r.y1 = y1;
}

void vk_merge_pack_dirty(int x0, int y0, int x1, int y1) {
  vk_rect_union(g_vk_renderer.batch.pack_dirty, x0, y0, x1, y1);
}

// Pending work is dropped, not drawn; shutdown relies on that, as the device is already gone when
// it calls this.
void vk_reset_batches(void) { g_vk_renderer.batch = VkBatchState{}; }

// Drawing still in a batch or uploads still queued count as GPU changes
// too: they reach the GPU image when flushed below, and a read must see
// them.
bool gpu_changed(void) {
  const VkBatchState &b = g_vk_renderer.batch;
  return b.gpu_dirty || b.vcount > 0 || b.tcount > 0 || b.up_nrects > 0;
}

void vk_coherence_step(void) {
  // This makes a run of pixel reads affordable: the first one reads back and clears the flag, and
  // the rest return here until something new is drawn or queued.
  if (!g_vk_renderer.o.ready || !gpu_changed() || !g_vk_renderer.vram) return;
  if (psx_netplay_active()) {
    // Only the flag goes; batches and queued uploads are kept for their normal flush.
    g_vk_renderer.batch.gpu_dirty = 0;
    return;
  }
  // All three flushes must come before the pack, because read_back copies the raw mirror and would
  // miss anything not yet in the GPU image.
  flush_cpu_upload();
  flush_tex_batch();
  flush_geometry();
  // The bounds are inclusive, so this marks the full 1024 by 512 area for packing.
  vk_merge_pack_dirty(0, 0, 1023, 511);
  if (g_vk_renderer.o.ready) pack_flush();
  read_back();
}

extern "C" void vk_renderer_sync_cpu(void) {
  if (!g_vk_renderer.o.ctx_ok || !g_vk_renderer.o.ready || !gpu_changed() || !g_vk_renderer.vram) return;
  vk_coherence_step();
}

}  // namespace qv::vk

// render_wide_display is filled, so the dispatcher reports the widescreen
// compositor supported while this backend is active.
extern const GpuRenderBackend VK_BACKEND = {
    "vulkan",
    qv::vk::vkb_init,
    qv::vk::vkb_set_scale,
    qv::vk::vkb_scale,
    qv::vk::vkb_set_texture_filter,
    qv::vk::vkb_texture_filter,
    qv::vk::vkb_set_semi_transparency,
    qv::vk::vkb_set_mask_bits,
    qv::vk::vkb_set_texture_window,
    qv::vk::vkb_set_color_modulation,
    qv::vk::vkb_set_precise_triangle,
    qv::vk::vkb_set_perspective_triangle,
    nullptr,  // set_dither
    qv::vk::vkb_fill_rect,
    qv::vk::vkb_copy_rect,
    qv::vk::vkb_draw_flat_triangle,
    qv::vk::vkb_draw_gouraud_triangle,
    qv::vk::vkb_draw_textured_triangle,
    qv::vk::vkb_draw_shaded_textured_triangle,
    qv::vk::vkb_draw_flat_rect,
    qv::vk::vkb_draw_textured_rect,
    qv::vk::vkb_draw_textured_rect_scaled,
    qv::vk::vkb_draw_line,
    qv::vk::vkb_draw_shaded_line,
    qv::vk::vkb_render_display,
    qv::vk::vkb_render_display_hires,
    qv::vk::vkb_vram_write,
    qv::vk::vkb_vram_read,
    qv::vk::vkb_vram_transfer_in,
    qv::vk::vkb_vram_transfer_out,
    qv::vk::vkb_set_draw_area,
    qv::vk::vkb_get_draw_area,
    qv::vk::vkb_set_draw_offset,
    qv::vk::vkb_wide_configure,
    qv::vk::vkb_wide_set_view,
    qv::vk::vkb_wide_set_target,
    qv::vk::vkb_wide_disable_target,
    qv::vk::vkb_wide_clear,
    qv::vk::vkb_wide_clear_margins,
    qv::vk::vkb_render_wide_display,
    nullptr,  // wide_dump_full
    nullptr,  // set_depth_triangle
    nullptr,  // hd_texture_note
    nullptr,  // vram_upload_open
    nullptr,  // wide_feedback_rect
};

extern "C" const GpuRenderBackend *vk_backend_get(void) { return &VK_BACKEND; }
