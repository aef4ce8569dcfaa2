// render/vulkan/vk_upload.cpp — CPU-side writes (pixel writes, transfers,
// fills) land in the CPU array through the software rasteriser and are
// queued as dirty rectangles, merged as they arrive and carried to the raw
// mirror and the VRAM image in one go before the next GPU operation that
// could see them; VRAM-to-VRAM copies on both copies; VRAM-to-CPU
// transfers; 24-bit video frames, which are presented from the CPU and not
// uploaded; and the full re-upload after a savestate load.
#include "render/vulkan/vk_upload.h"

#include <algorithm>

#include "gpu/gpu.h"
#include "gpu/gpu_display24.h"
#include "gpu/sw/sw_raster.h"
#include "render/vulkan/vk_backend.h"
#include "render/vulkan/vk_internal.h"
#include "render/vulkan/vk_upload_queue.h"

namespace qv::vk {

namespace {
// The 48-byte push block of the blit pipeline.
struct BlitPush {
  float bias;
  // divisor is the scale for uploads, whose source has one texel per VRAM pixel, and 1 for copies,
  // whose source is already scaled. The offsets are source minus destination in scaled pixels.
  int32_t pass, mask_set, divisor, offset_x, offset_y, pad0, pad1;
  int32_t rect[4];  // x0, y0, x1, y1; x1 and y1 exclusive
};
// One float, seven ints and the four of rect: 4 + 28 + 16 = 48, with the pads putting rect at byte
// 32.
static_assert(sizeof(BlitPush) == 48);

void empty_queue(void) { g_vk_renderer.batch.up_nrects = 0; }

// Carries the taken rectangles into the staging buffers and records their
// copies and blits; 0 when staging memory cannot be had.
int upload_rects(const UploadRect *rects, int n) {
  VkObjects &o = g_vk_renderer.o;
  uint64_t total = 0;
  // Each rectangle takes an even number of pixels, so its 2-byte raw data starts at a multiple of
  // 4 in the shared buffer: after a 3-pixel rectangle the next starts at byte 8, not 6.
  for (int i = 0; i < n; ++i) total += vk_upload_even_pixels(rects[i]);
  VkBuffer raw_buf = VK_NULL_HANDLE, col_buf = VK_NULL_HANDLE;
  VkDeviceMemory raw_mem = VK_NULL_HANDLE, col_mem = VK_NULL_HANDLE;
  void *raw_map = nullptr, *col_map = nullptr;
  if (!make_staging(total * 2, &raw_buf, &raw_mem, &raw_map)) return 0;
  if (!make_staging(total * 4, &col_buf, &col_mem, &col_map)) {
    staging_release(raw_buf, raw_mem);
    return 0;
  }
  // No command buffer counts as a failure like missing staging memory: nothing has been recorded
  // yet, so the caller can queue the rectangles again.
  VkCommandBuffer cb = vk_work_cb();
  if (cb == VK_NULL_HANDLE) {
    staging_release(raw_buf, raw_mem);
    staging_release(col_buf, col_mem);
    return 0;
  }
  VkBufferImageCopy raw_regions[kVkUploadRects], col_regions[kVkUploadRects];
  uint64_t at = 0;
  for (int i = 0; i < n; ++i) {
    const UploadRect &r = rects[i];
    const int w = r.x1 - r.x0 + 1, h = r.y1 - r.y0 + 1;
    // The words are read from the CPU array now, not when they were queued, so several writes to
    // one pixel cost one upload of the last value.
    vk_upload_convert(g_vk_renderer.vram, r, static_cast<uint16_t *>(raw_map) + at,
                      static_cast<uint32_t *>(col_map) + at);
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageOffset = {r.x0, r.y0, 0};
    region.imageExtent = {uint32_t(w), uint32_t(h), 1};
    region.bufferOffset = at * 2;
    raw_regions[i] = region;
    region.bufferOffset = at * 4;
    col_regions[i] = region;
    at += vk_upload_even_pixels(r);
  }
  img_to(cb, o.raw_img, &o.raw_layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  p_vkCmdCopyBufferToImage(cb, raw_buf, o.raw_img, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, uint32_t(n), raw_regions);
  img_to(cb, o.raw_img, &o.raw_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  img_to(cb, o.up_img, &o.up_layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  p_vkCmdCopyBufferToImage(cb, col_buf, o.up_img, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, uint32_t(n), col_regions);
  vk_mark_work();
  // The recorded copies still read these buffers, so their release has to wait, unlike on the
  // failure paths above.
  staging_release_deferred(raw_buf, raw_mem);
  staging_release_deferred(col_buf, col_mem);

  VkPipeline pipe = get_pipeline(kPipeBlit, 0, 0, 0);
  if (pipe == VK_NULL_HANDLE) return 1;
  const VkDescriptorSet set = vk_blit_set(o.up_view);
  // Fetching the descriptor set can synchronise the GPU, so the command buffer held until now may
  // no longer be the one being recorded.
  cb = vk_work_cb_again();
  if (cb == VK_NULL_HANDLE) return 1;
  img_to(cb, o.up_img, &o.up_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  img_to(cb, o.vram_img, &o.vram_layout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
  begin_geo_pass(cb);
  const int s = g_vk_renderer.scale;
  const VkViewport vp{0, 0, float(1024 * s), float(512 * s), 0, 1};
  p_vkCmdSetViewport(cb, 0, 1, &vp);
  p_vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipe);
  p_vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, o.pl_blit, 0, 1, &set, 0, nullptr);
  for (int i = 0; i < n; ++i) {
    const UploadRect &r = rects[i];
    // Corners are inclusive, hence the + 1: columns 10 to 19 at scale 2 give a scissor at 20 that
    // is 20 wide.
    const VkRect2D sc{{r.x0 * s, r.y0 * s}, {uint32_t((r.x1 - r.x0 + 1) * s), uint32_t((r.y1 - r.y0 + 1) * s)}};
    p_vkCmdSetScissor(cb, 0, 1, &sc);
    g_vk_renderer.perf_cur.blit++;
    // mask_set is 0 whatever the draw state says, unlike in vkb_copy_rect: the words in the CPU
    // array are already final.
    BlitPush push{vk_bias(), 1, 0, s, 0, 0, 0, 0, {r.x0, r.y0, r.x1 + 1, r.y1 + 1}};
    // A draw has a single stencil reference, so each rectangle is drawn twice, with 0 and then 1;
    // pass tells the shader which draw is running.
    for (int pass = 1; pass <= 2; ++pass) {
      push.pass = pass;
      p_vkCmdSetStencilReference(cb, VK_STENCIL_FACE_FRONT_AND_BACK, pass == 2 ? 1 : 0);
      p_vkCmdPushConstants(cb, o.pl_blit, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof push,
                           &push);
      p_vkCmdDraw(cb, 6, 1, 0, 0);
    }
  }
  p_vkCmdEndRenderPass(cb);
  img_to(cb, o.vram_img, &o.vram_layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
  g_vk_renderer.batch.gpu_dirty = 1;
  vk_mark_work();
  return 1;
}

// The 24-bit state changed since the last CPU-side write: what is queued
// belongs to the other mode.
void note_depth24(int depth24) {
  VkBatchState &b = g_vk_renderer.batch;
  // Only a change of mode empties the queue; a second 24-bit write in a row finds the flag set and
  // keeps what is queued.
  if (depth24 && !b.depth24_skip_up) empty_queue();
  if (!depth24 && b.depth24_skip_up) {
    empty_queue();
    gpu_depth24_upload_span_reset();
  }
  b.depth24_skip_up = depth24;
}

// A transfer that carries a 24-bit video frame into the displayed area.
bool is_video_frame(int x, int y, int w, int h) {
  // A transfer of at most 256 x 256 is never taken for a frame, even inside the displayed area.
  if (w <= 0 || h <= 0 || (w <= 256 && h <= 256)) return false;
  GpuDisplayInfo d{};
  gpu_get_display_info(&d);
  const int dx = int(d.x) & 1023, dy = int(d.y) & 511;
  // A 24-bit pixel takes one and a half VRAM words, rounded up: a width of 320 covers 480 words.
  const int dw = std::max(8, (int(d.width) * 3 + 1) / 2), dh = std::max(1, int(d.height));
  const int tx = x & 1023, ty = y & 511;
  const bool overlap = tx < dx + dw && dx < tx + w && ty < dy + dh && dy < ty + h;
  if (!overlap) return false;
  // Either the shape fits the display or the area is at least half of it. For 320 x 240 that means
  // 232 to 256 rows and 360 words or more across, or 57600 words in all. The 64-bit product avoids
  // overflow.
  return (h >= dh - 8 && h <= dh + 16 && w >= dw * 3 / 4) || int64_t(w) * h >= int64_t(dw) * dh / 2;
}
}  // namespace

// Queues a rectangle with inclusive corners, cut at VRAM's right and bottom edges. Merging is
// tried before the queue's length is looked at, so a full queue still absorbs a neighbour without
// a flush.
void up_add(int x0, int y0, int x1, int y1) {
  VkBatchState &b = g_vk_renderer.batch;
  UploadRect r{1, x0, y0, std::min(x1, 1023), std::min(y1, 511)};
  if (r.x1 < r.x0 || r.y1 < r.y0) return;
  if (vk_upload_queue_merge(b.up_rects, b.up_nrects, r)) return;
  if (b.up_nrects == kVkUploadRects) {
    if (g_vk_renderer.o.ready) flush_cpu_upload();
    // A flush without staging memory puts its rectangles back, so the
    // queue can still be full: the new one joins their bounding box rather
    // than landing past the queue's end.
    if (b.up_nrects == kVkUploadRects) {
      vk_upload_queue_collapse(b.up_rects, b.up_nrects, r);
      return;
    }
  }
  b.up_rects[b.up_nrects++] = r;
}

void up_add_transfer(int x, int y, int w, int h) {
  UploadRect parts[4];
  const int n = vk_upload_transfer_parts(x, y, w, h, parts);
  for (int i = 0; i < n; ++i) up_add(parts[i].x0, parts[i].y0, parts[i].x1, parts[i].y1);
}

// Sends the whole queue to the GPU. Until the Vulkan objects and the CPU array exist it returns
// with the queue untouched, so rectangles queued early are kept for a later flush.
void flush_cpu_upload(void) {
  VkBatchState &b = g_vk_renderer.batch;
  if (b.up_nrects == 0 || !g_vk_renderer.o.ready || !g_vk_renderer.vram) return;
  UploadRect taken[kVkUploadRects];
  const int n = b.up_nrects;
  std::copy(b.up_rects, b.up_rects + n, taken);
  // The queue is emptied before the calls below, so a flush reached from inside them would find
  // nothing to do.
  empty_queue();
  // Batched primitives are recorded ahead of the upload; recorded after it, they would land on top
  // of the newer pixels.
  flush_tex_batch();
  flush_geometry();
  g_vk_renderer.perf_cur.upload++;
  // Without staging memory the rectangles go back into the queue, so the
  // next flush carries them.
  if (!upload_rects(taken, n))
    for (int i = 0; i < n; ++i) {
      if (vk_upload_queue_merge(b.up_rects, b.up_nrects, taken[i])) continue;
      if (b.up_nrects == kVkUploadRects) vk_upload_queue_collapse(b.up_rects, b.up_nrects, taken[i]);
      else b.up_rects[b.up_nrects++] = taken[i];
    }
}

void vkb_vram_write(int x, int y, uint16_t value) {
  sw_vram_write(x, y, value);
  if (!g_vk_renderer.o.ctx_ok) return;
  note_depth24(gpu_display_is_depth24());
  up_add(x & 1023, y & 511, x & 1023, y & 511);
}

void vkb_vram_transfer_in(int x, int y, int w, int h, const uint16_t *src) {
  // The CPU array is written before anything is queued: a wrapped transfer queues up to four
  // parts, and adding a later one can flush an earlier one, which reads the array.
  sw_vram_transfer_in(x, y, w, h, src);
  if (!g_vk_renderer.o.ctx_ok) return;
  const int depth24 = gpu_display_is_depth24();
  if (depth24) {
    note_depth24(1);
    if (is_video_frame(x, y, w, h)) {
      // A frame is normally left out of the queue, but one that covers all of VRAM also replaces
      // everything outside the picture, so it is uploaded.
      if (w > 1023 && h > 511) up_add_transfer(x, y, w, h);
      return;
    }
  } else {
    note_depth24(0);
  }
  up_add_transfer(x, y, w, h);
}

void vkb_fill_rect(int x, int y, int w, int h, uint16_t colour) {
  sw_fill_rect(x, y, w, h, colour);
  if (g_vk_renderer.o.ctx_ok && w > 0 && h > 0) up_add_transfer(x, y, w, h);
}

// Copies on the GPU by way of the scratch image, then repeats the copy in the CPU array. Pending
// uploads and batches go first, so the source holds everything issued before. When a pipeline or
// command buffer is missing, only the CPU copy is made.
void vkb_copy_rect(int sx, int sy, int dx, int dy, int w, int h) {
  VkObjects &o = g_vk_renderer.o;
  if (w <= 0 || h <= 0) return;
  if (o.ctx_ok) {
    flush_cpu_upload();
    flush_tex_batch();
    flush_geometry();
  }
  // A copy is cut at VRAM's edges and does not wrap as transfers do: from sx 1000, a width of 64
  // becomes 24.
  w = std::min({w, 1024 - sx, 1024 - dx});
  if (w < 1) return;
  h = std::min(h, 512 - sy);
  const int rows = std::min(h, 512 - dy);
  if (rows < 1) return;
  const int s = g_vk_renderer.scale;
  const DirtyRect dst{1, dx, dy, dx + w - 1, std::min(dy + h, 512) - 1};
  VkPipeline p1 = VK_NULL_HANDLE, p2 = VK_NULL_HANDLE;
  if (o.ctx_ok && o.ready) {
    p1 = get_pipeline(kPipeBlit, 0, vk_stencil_mode(g_vk_renderer.draw.mask_set, g_vk_renderer.draw.mask_check), 0);
    // The second pass's stencil mode pairs with its reference in refs below: mode 2 with 0 when
    // the mask is checked, mode 0 with 1 when not. Change them together.
    p2 = get_pipeline(kPipeBlit, 0, g_vk_renderer.draw.mask_check ? 2 : 0, 0);
  }
  VkCommandBuffer cb = (p1 && p2) ? vk_work_cb() : VK_NULL_HANDLE;
  VkDescriptorSet set = VK_NULL_HANDLE;
  if (cb != VK_NULL_HANDLE) {
    g_vk_renderer.perf_cur.copy++;
    img_to(cb, o.vram_img, &o.vram_layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    img_to(cb, o.scratch_img, &o.scratch_layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    VkImageCopy region{};
    region.srcSubresource = region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    // The source keeps its own position in the scratch image. Drawing from there lets source and
    // destination overlap, and avoids sampling the image being drawn to.
    region.srcOffset = region.dstOffset = {sx * s, sy * s, 0};
    region.extent = {uint32_t(w * s), uint32_t(rows * s), 1};
    p_vkCmdCopyImage(cb, o.vram_img, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, o.scratch_img,
                     VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    g_vk_renderer.perf_cur.blit++;
    vk_mark_work();
    set = vk_blit_set(o.scratch_view);
    cb = vk_work_cb_again();  // a full ring synchronised in between
  }
  if (cb != VK_NULL_HANDLE) {
    img_to(cb, o.scratch_img, &o.scratch_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    img_to(cb, o.vram_img, &o.vram_layout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    begin_geo_pass(cb);
    const VkViewport vp{0, 0, float(1024 * s), float(512 * s), 0, 1};
    p_vkCmdSetViewport(cb, 0, 1, &vp);
    const VkRect2D sc{{dst.x0 * s, dst.y0 * s}, {uint32_t(w * s), uint32_t((dst.y1 - dst.y0 + 1) * s)}};
    p_vkCmdSetScissor(cb, 0, 1, &sc);
    p_vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, o.pl_blit, 0, 1, &set, 0, nullptr);
    // The offset leads from a destination pixel back to its source: with sx 100, dx 300 and scale
    // 2 it is -400, so column 600 reads scratch column 200.
    BlitPush push{vk_bias(),
                  1,
                  g_vk_renderer.draw.mask_set,
                  1,
                  s * (sx - dx),
                  s * (sy - dy),
                  0,
                  0,
                  {dx, dy, dx + w, std::min(dy + h, 512)}};
    const int check = g_vk_renderer.draw.mask_check;
    const int refs[2] = {vk_stencil_ref(g_vk_renderer.draw.mask_set, check), check ? 0 : 1};
    const VkPipeline pipes[2] = {p1, p2};
    for (int pass = 1; pass <= 2; ++pass) {
      push.pass = pass;
      p_vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipes[pass - 1]);
      p_vkCmdSetStencilReference(cb, VK_STENCIL_FACE_FRONT_AND_BACK, uint32_t(refs[pass - 1]));
      p_vkCmdPushConstants(cb, o.pl_blit, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof push,
                           &push);
      p_vkCmdDraw(cb, 6, 1, 0, 0);
    }
    p_vkCmdEndRenderPass(cb);
    img_to(cb, o.vram_img, &o.vram_layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    vk_mark_work();
    // Reported in unscaled VRAM pixels with inclusive corners; nothing here writes the copied
    // words to the raw mirror.
    vk_merge_pack_dirty(dst.x0, dst.y0, dst.x1, dst.y1);
    g_vk_renderer.batch.gpu_dirty = 1;
  }
  // The CPU copy copies forward, each word read just before it is written;
  // the next read-back replaces it with the GPU's copy, which reads the
  // whole source first.
  if (g_vk_renderer.vram)
    for (int j = 0; j < rows; ++j)
      for (int i = 0; i < w; ++i)
        g_vk_renderer.vram[(dy + j) * 1024 + dx + i] = g_vk_renderer.vram[(sy + j) * 1024 + sx + i];
}

void vkb_vram_transfer_out(int x, int y, int w, int h, uint16_t *out) {
  vk_coherence_step();
  if (w <= 0 || h <= 0) return;
  // The output is packed with no gap between rows, and is filled with zeros when there is no CPU
  // array.
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i)
      out[size_t(j) * size_t(w) + size_t(i)] = g_vk_renderer.vram ? g_vk_renderer.vram[(y + j) * 1024 + x + i] : 0;
}

extern "C" void vk_renderer_restage_vram_after_savestate(void) {
  if (!g_vk_renderer.o.ctx_ok || !g_vk_renderer.vram) return;
  // Whatever is queued lies inside the full rectangle added next, so it can be dropped.
  empty_queue();
  g_vk_renderer.batch.depth24_skip_up = 0;
  up_add(0, 0, 1023, 511);
  flush_cpu_upload();
  // The flag now matches the display, so the next write is not taken for a mode change. That would
  // empty the queue and lose the full rectangle if the flush had put it back.
  if (gpu_display_is_depth24()) g_vk_renderer.batch.depth24_skip_up = 1;
}

}  // namespace qv::vk
