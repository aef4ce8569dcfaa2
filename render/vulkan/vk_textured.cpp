// render/vulkan/vk_textured.cpp — textured triangles and rectangles, drawn
// with a fragment stage that reads texels and CLUT entries from the raw
// 16-bit mirror of VRAM; the pack step that brings GPU-drawn pixels into
// that mirror before a primitive can read them; the textured batch and its
// two passes for semi-transparency and the mask bit per texel.
#include "render/vulkan/vk_textured.h"

#include <algorithm>

#include "render/vulkan/vk_internal.h"
#include "render/vulkan/vk_textured_rules.h"
#include "runtime/include/qv_assert.h"

namespace qv::vk {

namespace {
// The 48-byte push block of the textured pipeline.
struct TexPush {
  // x_offset and half_width are filled in by tex_draw on each call, pass by draw_passes before
  // each of its two draws; the other fields stay fixed for a whole batch.
  float bias, x_offset, half_width;
  // The two pads bring the scalars to 32 bytes, so window starts on a 16-byte boundary.
  int32_t pass, mask_set, filter, pad0, pad1;
  int32_t window[4];  // mask x, mask y, offset x, offset y
};
static_assert(sizeof(TexPush) == 48);
static_assert(sizeof(TexVertex) == 76);
static_assert(sizeof(GeoVertex) == 24);

// Both rectangles include their last row and column, so sharing a single pixel counts as overlap.
// An invalid rectangle overlaps nothing.
bool overlaps(const DirtyRect &a, int x0, int y0, int x1, int y1) {
  return a.valid && a.x0 <= x1 && x0 <= a.x1 && a.y0 <= y1 && y0 <= a.y1;
}

// Could the primitive read texels the GPU drew since the last pack?
bool reads_stale(const VkTexPage &page, int clut_x, int clut_y) {
  const DirtyRect &d = g_vk_renderer.batch.pack_dirty;
  // Page width in 16-bit VRAM words, not texels: a row of 256 texels takes 256 words at one texel
  // per word, 128 at two and 64 at four.
  const int width = page.depth == 2 ? 256 : page.depth == 1 ? 128 : 64;
  if (overlaps(d, page.x, page.y, page.x + width - 1, page.y + 255)) return true;
  if (page.depth == 2) return false;
  // The CLUT is one row of 16 or 256 words. It can lie far from the page, so it needs its own
  // test.
  return overlaps(d, clut_x, clut_y, clut_x + (page.depth == 0 ? 15 : 255), clut_y);
}

// True when the new primitive can join the queued one under the same latched state. A
// semi-transparent primitive never joins or is joined, so each one gets a batch, and both passes,
// of its own.
bool batch_continues(int semi) {
  const VkBatchState &b = g_vk_renderer.batch;
  const VkDrawState &d = g_vk_renderer.draw;
  // Under mask check an opaque texel stamps its bit 15 only in the second
  // pass, after the whole batch; a later primitive would not see it, so
  // each primitive takes both passes before the next.
  return b.tcount > 0 && semi < 0 && b.tb_semi < 0 && !d.mask_check && b.tb_mask == d.mask_set &&
         b.tb_check == d.mask_check && b.tb_filter == d.texfilter && b.tb_twin[0] == d.tw_mask_x &&
         b.tb_twin[1] == d.tw_mask_y && b.tb_twin[2] == d.tw_off_x && b.tb_twin[3] == d.tw_off_y;
}

// The flush reads these copies rather than the live draw state, which may have changed since the
// triangles were queued. Call it only while the batch is empty, or triangles already waiting would
// be drawn with the wrong state.
void latch(int semi) {
  VkBatchState &b = g_vk_renderer.batch;
  const VkDrawState &d = g_vk_renderer.draw;
  b.tb_semi = semi;
  b.tb_mask = d.mask_set;
  b.tb_check = d.mask_check;
  b.tb_filter = d.texfilter;
  b.tb_twin[0] = d.tw_mask_x;
  b.tb_twin[1] = d.tw_mask_y;
  b.tb_twin[2] = d.tw_off_x;
  b.tb_twin[3] = d.tw_off_y;
}

struct TexTriangle {
  int xs[3], ys[3];
  int us[3], vs[3];
  float r[3], g[3], b[3];
  int texpage, clut_x, clut_y, raw;
};

// The shared per-triangle path; limits (umin, vmin, umax, vmax) come from
// the rectangle path, or are worked out here for a triangle.
void gpu_textured_triangle(TexTriangle t, const int *given_limits) {
  VkDrawState &d = g_vk_renderer.draw;
  VkBatchState &b = g_vk_renderer.batch;
  // -1 stands for opaque; any blend mode is zero or above.
  const int semi = d.semi_en ? d.semi_mode : -1;
  int lim[4];
  if (given_limits) {
    std::copy(given_limits, given_limits + 4, lim);
  } else {
    const VkTexAdjust a = vk_tex_triangle_limits(t.xs, t.ys, t.us, t.vs, d.pq_valid);
    std::copy(a.limits, a.limits + 4, lim);
    for (int i = 0; i < 3; ++i) {
      // t is a by-value copy, so the shift stays local. The rectangle path skips it because its
      // coordinates come already adjusted, together with its limits.
      t.us[i] += a.du;
      t.vs[i] += a.dv;
    }
  }
  const VkTexPage page = vk_tex_page(t.texpage);
  flush_geometry();
  flush_cpu_upload();
  // pack_dirty grows when a triangle is queued, not when it is drawn. If this triangle samples
  // pixels that a queued one will write, the queue must be recorded first; otherwise the pack
  // would copy the old pixels and clear the rectangle as if they were up to date.
  if (reads_stale(page, t.clut_x, t.clut_y)) {
    flush_tex_batch();
    if (g_vk_renderer.o.ready && b.pack_dirty.valid) pack_flush();
  }
  if (!batch_continues(semi) && b.tcount > 0) flush_tex_batch();
  // Flushing empties the batch but may leave its base too near the end of the buffer. Only then is
  // the costlier sync needed to get room for three vertices.
  if (b.tbase + b.tcount + 3 > kVkTexVertices) {
    flush_tex_batch();
    if (b.tbase + 3 > kVkTexVertices) vk_gpu_sync_internal();
  }
  // This comes after every flush above, so the old batch is drawn with its own state and the new
  // one starts with this triangle's.
  if (b.tcount == 0) latch(semi);
  QV_ASSERT_HOT(b.tbase + b.tcount + 3 <= kVkTexVertices);
  for (int i = 0; i < 3; ++i) {
    const float x = d.pc_valid ? d.pc_x[i] : float(t.xs[i]), y = d.pc_valid ? d.pc_y[i] : float(t.ys[i]);
    // Page, CLUT, depth, raw flag and limits are repeated on all three vertices. That is why
    // batch_continues need not compare them: triangles from different pages can share a batch.
    g_vk_renderer.o.tmap[b.tbase + b.tcount++] = TexVertex{x,
                                                           y,
                                                           float(t.us[i]),
                                                           float(t.vs[i]),
                                                           t.r[i],
                                                           t.g[i],
                                                           t.b[i],
                                                           1.0f,
                                                           float(page.x),
                                                           float(page.y),
                                                           float(t.clut_x),
                                                           float(t.clut_y),
                                                           float(page.depth),
                                                           float(t.raw),
                                                           float(lim[0]),
                                                           float(lim[1]),
                                                           float(lim[2]),
                                                           float(lim[3]),
                                                           d.pq_valid ? d.pq[i] : 0.0f};
  }
  DirtyRect area{1, std::min({t.xs[0], t.xs[1], t.xs[2]}), std::min({t.ys[0], t.ys[1], t.ys[2]}),
                 std::max({t.xs[0], t.xs[1], t.xs[2]}), std::max({t.ys[0], t.ys[1], t.ys[2]})};
  // The box is built from the integer positions, but the vertices use the precise ones, whose
  // fraction can reach into the next pixel: an x of 100 drawn at 100.6 touches column 101.
  if (d.pc_valid) {
    area.x1 += 1;
    area.y1 += 1;
  }
  vk_clip_to_draw_area(area);
  if (area.valid) vk_merge_pack_dirty(area.x0, area.y0, area.x1, area.y1);
  b.gpu_dirty = 1;
}

// Splits the rectangle along one diagonal. With x=10, y=20, w=16, h=8 the halves are (10,20)
// (26,20) (10,28) and (26,20) (10,28) (26,28). Both get the same limits, worked out once for the
// whole rectangle.
void gpu_textured_rect(int x, int y, int w, int h, int u0, int v0, int u1, int v1, int clut_x, int clut_y,
                       int texpage) {
  const VkDrawState &d = g_vk_renderer.draw;
  const VkTexRect r = vk_tex_rect_limits(u0, v0, u1, v1);
  const float cr = float(d.mod_r) / 255.0f, cg = float(d.mod_g) / 255.0f, cb = float(d.mod_b) / 255.0f;
  TexTriangle t{{x, x + w, x}, {y, y, y + h}, {r.u0, r.u1, r.u0}, {r.v0, r.v0, r.v1}, {cr, cr, cr}, {cg, cg, cg},
                {cb, cb, cb}, texpage, clut_x, clut_y, d.mod_raw};
  gpu_textured_triangle(t, r.limits);
  // The first half can trigger flushes and a sync, so readiness is tested again before the second
  // half writes to the mapped buffer.
  if (!g_vk_renderer.o.ready) return;
  TexTriangle t2{{x + w, x, x + w}, {y, y + h, y + h}, {r.u1, r.u0, r.u1}, {r.v0, r.v1, r.v1}, {cr, cr, cr},
                 {cg, cg, cg}, {cb, cb, cb}, texpage, clut_x, clut_y, d.mod_raw};
  gpu_textured_triangle(t2, r.limits);
}

// Both triangle entry points end with this, even when nothing was drawn, so precise positions and
// pq values serve one triangle and don't leak into the next primitive.
void clear_precise(void) {
  g_vk_renderer.draw.pc_valid = 0;
  g_vk_renderer.draw.pq_valid = 0;
}

// Draws the same vertex range twice, with pass telling the fragment stage which texels to keep.
// push is a copy, so changing pass doesn't reach the caller.
void draw_passes(VkCommandBuffer cb, int first, int count, TexPush push) {
  const VkBatchState &b = g_vk_renderer.batch;
  VkObjects &o = g_vk_renderer.o;
  const int mode = vk_stencil_mode(b.tb_mask, b.tb_check);
  const bool opaque = b.tb_semi < 0;
  const VkPipeline p1 = get_pipeline(kPipeTex, 0, mode, 0);
  // The second pass draws only texels with bit 15, so under mask check it
  // inverts the stencil (mode 2) whatever mask set says: a blended bit-15
  // texel is protected from later mask-checked draws as an opaque one is.
  const int mode2 = b.tb_check ? 2 : 0;
  const VkPipeline p2 = opaque ? get_pipeline(kPipeTex, 0, mode2, 1)
                               : get_pipeline(kPipeTex, vk_blend_kind(b.tb_semi), mode2, 0);
  // Both pipelines are checked before anything is recorded, so a batch is never left with only its
  // first pass.
  if (!p1 || !p2) return;
  const VkShaderStageFlags stages = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
  push.pass = opaque ? 0 : 1;
  p_vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, p1);
  p_vkCmdSetStencilReference(cb, VK_STENCIL_FACE_FRONT_AND_BACK, uint32_t(vk_stencil_ref(b.tb_mask, b.tb_check)));
  p_vkCmdPushConstants(cb, o.pl_tex, stages, 0, sizeof push, &push);
  p_vkCmdDraw(cb, uint32_t(count), 1, uint32_t(first), 0);
  push.pass = 2;
  p_vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, p2);
  // An inverting stencil operation takes no value from the reference, so under mask check the
  // reference serves the comparison alone.
  p_vkCmdSetStencilReference(cb, VK_STENCIL_FACE_FRONT_AND_BACK, b.tb_check ? 0u : 1u);
  p_vkCmdPushConstants(cb, o.pl_tex, stages, 0, sizeof push, &push);
  p_vkCmdDraw(cb, uint32_t(count), 1, uint32_t(first), 0);
}
}  // namespace

void vkb_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2, int y2,
                                int u2, int v2, uint16_t clut_x, uint16_t clut_y, uint16_t texpage) {
  if (g_vk_renderer.o.ready) {
    const VkDrawState &d = g_vk_renderer.draw;
    const float r = float(d.mod_r) / 255.0f, g = float(d.mod_g) / 255.0f, b = float(d.mod_b) / 255.0f;
    gpu_textured_triangle(TexTriangle{{x0, x1, x2}, {y0, y1, y2}, {u0, u1, u2}, {v0, v1, v2}, {r, r, r}, {g, g, g},
                                      {b, b, b}, texpage, clut_x, clut_y, d.mod_raw},
                          nullptr);
  }
  clear_precise();
}

void vkb_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1, int u1, int v1,
                                       uint32_t c1, int x2, int y2, int u2, int v2, uint32_t c2, uint16_t clut_x,
                                       uint16_t clut_y, uint16_t texpage, int raw) {
  if (g_vk_renderer.o.ready) {
    // Red is in the low byte. For 0x00FF8000, shift 0 gives 0, shift 8 gives 128/255 (about 0.5)
    // and shift 16 gives 1.0.
    auto ch = [](uint32_t c, int shift) { return float((c >> shift) & 255) / 255.0f; };
    gpu_textured_triangle(TexTriangle{{x0, x1, x2},
                                      {y0, y1, y2},
                                      {u0, u1, u2},
                                      {v0, v1, v2},
                                      {ch(c0, 0), ch(c1, 0), ch(c2, 0)},
                                      {ch(c0, 8), ch(c1, 8), ch(c2, 8)},
                                      {ch(c0, 16), ch(c1, 16), ch(c2, 16)},
                                      texpage,
                                      clut_x,
                                      clut_y,
                                      raw ? 1 : 0},
                          nullptr);
  }
  clear_precise();
}

void vkb_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1, uint16_t clut_x,
                                   uint16_t clut_y, uint16_t texpage) {
  if (w <= 0 || h <= 0 || !g_vk_renderer.o.ready) return;
  gpu_textured_rect(x, y, w, h, u0, v0, u1, v1, clut_x, clut_y, texpage);
}

void vkb_draw_textured_rect(int x, int y, int w, int h, int u, int v, uint16_t clut_x, uint16_t clut_y,
                            uint16_t texpage) {
  // One texel per pixel: the end coordinate is the start plus the size, so u=32 with w=16 runs to
  // 48.
  vkb_draw_textured_rect_scaled(x, y, w, h, u, v, u + w, v + h, clut_x, clut_y, texpage);
}

namespace {
// Callback for vk_flush_batch, which supplies the offset and half width. It edits a copy of the
// push block, so each call starts from the same batch values. One descriptor bind serves both
// passes, since they share the pipeline layout.
void tex_draw(VkCommandBuffer cb, int first, int count, float x_offset, float half_width, void *ctx) {
  const VkObjects &o = g_vk_renderer.o;
  p_vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, o.pl_tex, 0, 1, &o.ds_tex, 0, nullptr);
  TexPush push = *static_cast<const TexPush *>(ctx);
  push.x_offset = x_offset;
  push.half_width = half_width;
  draw_passes(cb, first, count, push);
}
}  // namespace

void flush_tex_batch(void) {
  VkBatchState &b = g_vk_renderer.batch;
  VkObjects &o = g_vk_renderer.o;
  if (b.tcount == 0 || !o.ready) return;
  g_vk_renderer.perf_cur.tex++;
  const VkCommandBuffer cb = vk_work_cb();
  if (cb != VK_NULL_HANDLE) img_to(cb, o.raw_img, &o.raw_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  // The 0.0f, 512.0f and pass 0 here are only initial values, overwritten before any draw.
  TexPush push{vk_bias(), 0.0f, 512.0f, 0, b.tb_mask, b.tb_filter, 0, 0,
               {b.tb_twin[0], b.tb_twin[1], b.tb_twin[2], b.tb_twin[3]}};
  vk_flush_batch(cb, true, o.tbuf, b.tbase, b.tcount, tex_draw, &push);
  b.gpu_dirty = 1;
}

// Does not flush the textured batch itself: a caller with queued triangles inside pack_dirty must
// flush them first, as gpu_textured_triangle does.
void pack_flush(void) {
  VkBatchState &b = g_vk_renderer.batch;
  VkObjects &o = g_vk_renderer.o;
  if (!b.pack_dirty.valid) return;
  const DirtyRect r = b.pack_dirty;
  b.pack_dirty = DirtyRect{};
  g_vk_renderer.perf_cur.pack++;
  const VkCommandBuffer cb = vk_work_cb();
  if (cb == VK_NULL_HANDLE) return;
  img_to(cb, o.vram_img, &o.vram_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  // The compute shader writes this image, and storage writes need the general layout; it goes back
  // to the read-only layout below for the textured draws.
  img_to(cb, o.raw_img, &o.raw_layout, VK_IMAGE_LAYOUT_GENERAL);
  p_vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_COMPUTE, o.pipe_pack);
  p_vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_COMPUTE, o.pl_pack, 0, 1, &o.ds_pack, 0, nullptr);
  const int32_t push[3] = {g_vk_renderer.scale, r.x0, r.y0};
  p_vkCmdPushConstants(cb, o.pl_pack, VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof push, push);
  // The bounds are inclusive, so this rounds the size up to whole groups of 8: columns 0 to 7 give
  // 15/8 = 1 group, 0 to 8 give 16/8 = 2. The last group may run past the rectangle.
  p_vkCmdDispatch(cb, uint32_t((r.x1 - r.x0 + 8) / 8), uint32_t((r.y1 - r.y0 + 8) / 8), 1);
  img_to(cb, o.raw_img, &o.raw_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  img_to(cb, o.vram_img, &o.vram_layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
  vk_mark_work();
}

}  // namespace qv::vk
